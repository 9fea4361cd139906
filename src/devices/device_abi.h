#pragma once
// Shared pieces of the device-library ABI: the calling convention of every
// export and byte access to records that are laid out by the maker's
// libraries. Records are read and written at byte offsets only; no C++ struct
// is trusted to reproduce their layout.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32) && !defined(_WIN64)
#define TESVAR_DEVCALL __stdcall
#else
#define TESVAR_DEVCALL
#endif

namespace tesvar::devices {

// Pointer-sized fields are 4 bytes in the 32-bit station (the maker's layout)
// and 8 bytes in the 64-bit builds; see each record's header.
inline constexpr size_t kPointerSize = sizeof(void*);

inline int32_t ReadI32(const void* base, size_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const unsigned char*>(base) + offset, sizeof v);
  return v;
}
inline void WriteI32(void* base, size_t offset, int32_t v) {
  std::memcpy(static_cast<unsigned char*>(base) + offset, &v, sizeof v);
}
inline uint32_t ReadU32(const void* base, size_t offset) {
  uint32_t v;
  std::memcpy(&v, static_cast<const unsigned char*>(base) + offset, sizeof v);
  return v;
}
inline void WriteU32(void* base, size_t offset, uint32_t v) {
  std::memcpy(static_cast<unsigned char*>(base) + offset, &v, sizeof v);
}
inline uint16_t ReadU16(const void* base, size_t offset) {
  uint16_t v;
  std::memcpy(&v, static_cast<const unsigned char*>(base) + offset, sizeof v);
  return v;
}
inline void WriteU16(void* base, size_t offset, uint16_t v) {
  std::memcpy(static_cast<unsigned char*>(base) + offset, &v, sizeof v);
}
inline uint8_t ReadU8(const void* base, size_t offset) {
  return static_cast<const unsigned char*>(base)[offset];
}
inline void WriteU8(void* base, size_t offset, uint8_t v) {
  static_cast<unsigned char*>(base)[offset] = v;
}
inline void* ReadPtr(const void* base, size_t offset) {
  void* v;
  std::memcpy(&v, static_cast<const unsigned char*>(base) + offset, sizeof v);
  return v;
}
inline void WritePtr(void* base, size_t offset, void* v) {
  std::memcpy(static_cast<unsigned char*>(base) + offset, &v, sizeof v);
}
inline unsigned char* BytesAt(void* base, size_t offset) {
  return static_cast<unsigned char*>(base) + offset;
}
inline const unsigned char* BytesAt(const void* base, size_t offset) {
  return static_cast<const unsigned char*>(base) + offset;
}

// Copies an 8-bit text into a fixed field of `capacity` bytes, always leaving
// a NUL; returns false (and writes nothing) when the text does not fit.
inline bool WriteFixedText(void* base, size_t offset, size_t capacity, const char* text, size_t length) {
  if (length + 1 > capacity) return false;
  std::memcpy(BytesAt(base, offset), text, length);
  BytesAt(base, offset)[length] = 0;
  return true;
}

// Reads a NUL-terminated 8-bit text from a field of at most `capacity` bytes;
// a field without a NUL is read up to its end, never beyond.
inline const char* FixedTextEnd(const void* base, size_t offset, size_t capacity) {
  const char* p = reinterpret_cast<const char*>(BytesAt(base, offset));
  const void* nul = std::memchr(p, 0, capacity);
  return nul ? static_cast<const char*>(nul) : p + capacity;
}

}  // namespace tesvar::devices
