#pragma once
// A text that holds a password (a connection string with PWD=): kept once,
// shared by whoever needs it, and wiped when the last one lets it go, so
// that no stale copy of the password stays in the process's memory.
#include <memory>
#include <string>

namespace tesvar::records {

// Overwrites the text's whole buffer with zeros, in a way the compiler
// cannot leave out, and empties it.
void WipeText(std::string& text);

class SecretText {
 public:
  // Takes the text's buffer over; the caller's string is left empty.
  explicit SecretText(std::string&& text) : text_(std::move(text)) {}
  ~SecretText() { WipeText(text_); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

using SharedSecret = std::shared_ptr<const SecretText>;

}  // namespace tesvar::records
