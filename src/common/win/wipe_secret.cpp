/*
 * Zeroes the characters before clear(), because size() is 0 afterwards.
 */
#include "common/win/wipe_secret.h"

#include <windows.h>

namespace tesvar {

void WipeSecret(Text& secret) {
  SecureZeroMemory(secret.data(), secret.size() * sizeof(char16_t));
  secret.clear();
}

}  // namespace tesvar
