/*
 * Checks that wiping clears a text's whole allocation, and that SecretText takes the caller's
 * string over by moving it.
 */
#include "records/secret_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tesvar::records {
namespace {

TEST(SecretText, WipingZeroesTheWholeBufferAndEmptiesTheText) {
  std::string text = "Driver={PostgreSQL Unicode};Server=db;PWD=s3cret-s3cret-s3cret;";
  text.resize(20);  // the password now lies past the size
  const char* buffer = text.data();
  const size_t capacity = text.capacity();
  WipeText(text);
  EXPECT_TRUE(text.empty());
  // If the text had moved to another buffer, the bytes read below would belong to freed memory.
  ASSERT_EQ(text.data(), buffer);
  EXPECT_TRUE(std::all_of(buffer, buffer + capacity, [](char c) { return c == 0; }));
}

TEST(SecretText, TakesTheCallersBufferOverWithoutACopy) {
  // Long enough for the heap: a short string's characters lie inside the object and change address
  // when moved.
  std::string text = "Driver={PostgreSQL Unicode};Server=db;PWD=s3cret-s3cret-s3cret;";
  const char* buffer = text.data();
  const auto secret = std::make_shared<const SecretText>(std::move(text));
  EXPECT_EQ(secret->Text().data(), buffer);
  EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace tesvar::records
