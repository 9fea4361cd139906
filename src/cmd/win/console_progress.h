#pragma once
// A line on the console that says, once a second, how long a long task has
// run, and is cleared when the task ends. Nothing when standard output is
// no console (redirected, or read by a program): its lines stay the report.
#include <functional>
#include <memory>

#include "common/text.h"

namespace tesvar::cmd {

class ConsoleProgress {
 public:
  // `line` makes the text for the seconds run so far.
  explicit ConsoleProgress(std::function<Text(uint64_t seconds)> line);
  ~ConsoleProgress();
  ConsoleProgress(const ConsoleProgress&) = delete;
  ConsoleProgress& operator=(const ConsoleProgress&) = delete;

 private:
  struct Ticker;
  std::unique_ptr<Ticker> ticker_;
};

}  // namespace tesvar::cmd
