/*
 * Seeds a new generator from two clocks and the process id on each call, so no generator state is
 * shared between calls.
 */
#include "project/fresh_code.h"

#include <chrono>
#include <random>

#include "project/code_serial.h"

namespace tesvar {

Text FreshManufacturerCode(int32_t format, uint64_t processId) {
  const auto ticks = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  const auto wall = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  // A seed_seq keeps 32 bits of each number, so every 64-bit value goes in as two halves.
  std::seed_seq seed{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32), static_cast<uint32_t>(wall),
                     static_cast<uint32_t>(wall >> 32), static_cast<uint32_t>(processId),
                     static_cast<uint32_t>(processId >> 32)};
  std::mt19937 generator(seed);
  // Without its top bit the draw fits a non-negative int.
  return RandomManufacturerCode(format, [&generator] { return static_cast<int>(generator() & 0x7FFFFFFF); });
}

}  // namespace tesvar
