#include "records/secret_text.h"

namespace tesvar::records {

void WipeText(std::string& text) {
  // Past the size too: a text that shrank keeps its old characters there.
  text.resize(text.capacity());
  volatile char* bytes = text.data();
  for (size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
  text.clear();
}

}  // namespace tesvar::records
