/*
 * Decides whether a text fits a mask, and works out the text an editing key would leave so that it
 * can be tested before the key takes effect. SetMask checks and stores the mask and template pair,
 * which stay equal in length. TextFitsMask then walks text and cells together, asking CellAccepts
 * about each character. The Candidate functions hold no state and know nothing of masks.
 */
#include "controls/input_mask.h"

#include <algorithm>

namespace tesvar::controls {

namespace {
constexpr char16_t kBackspace = 8;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsLatinLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsSign(char16_t c) { return c == u'+' || c == u'-'; }

// Only the ASCII characters of each letter's class fit; nothing is case-folded.
bool LetterAccepts(char16_t letter, char16_t c) {
  switch (letter) {
    case u'D': return IsDigit(c);
    case u'H': return IsDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    case u'B': return c == u'0' || c == u'1';
    case u'A': return IsDigit(c) || IsLatinLetter(c);
    case u'C': return IsLatinLetter(c);
    case u'S': return IsSign(c);
    default: return false;
  }
}

bool IsMaskLetter(char16_t c) { return TextView(u"DHBACS").find(c) != TextView::npos; }

// The selection with both ends inside the text and in order.
std::pair<size_t, size_t> Clamp(TextView text, size_t start, size_t end) {
  start = std::min(start, text.size());
  end = std::min(end, text.size());
  return {std::min(start, end), std::max(start, end)};
}

Text WithoutRange(TextView text, size_t start, size_t end) {
  Text out(text.substr(0, start));
  out.append(text.substr(end));
  return out;
}
}  // namespace

bool InputMask::SetMask(TextView mask, TextView inputTemplate) {
  if (mask.size() != inputTemplate.size()) return false;
  for (size_t i = 0; i < mask.size(); ++i) {
    const bool freeCell = inputTemplate[i] == u'_';
    // The template decides what a cell is: mask "D" is a free digit under "_" but a literal letter
    // under "D".
    if (freeCell ? !IsMaskLetter(mask[i]) : inputTemplate[i] != mask[i]) return false;
  }
  mask_ = mask;
  template_ = inputTemplate;
  return true;
}

bool InputMask::CellAccepts(char16_t c, size_t& cell) const {
  if (IsLiteral(cell)) return c == template_[cell];
  // With mask "SDD" and template "___", a "5" at cell 0 is tested at cell 1, and the caller
  // continues from cell 2.
  if (mask_[cell] == u'S' && !IsSign(c)) {
    // The sign is optional: the character may take the next cell instead.
    if (++cell == mask_.size()) return false;
    return IsLiteral(cell) ? c == template_[cell] : LetterAccepts(mask_[cell], c);
  }
  return LetterAccepts(mask_[cell], c);
}

bool InputMask::TextFitsMask(TextView text) const {
  const size_t cells = template_.size();
  size_t i = 0;
  size_t j = 0;
  while (j < cells && i < text.size()) {
    // A copy, because CellAccepts may move it on even when it then refuses the character.
    size_t at = j;
    if (CellAccepts(text[i], at)) {
      ++i;
      j = at + 1;
      continue;
    }
    // Typing a literal's character early jumps over the free cells before it.
    size_t scan = j;
    while (scan < cells && !IsLiteral(scan)) ++scan;
    // With mask "DD.DD" and template "__.__", "1.5" fits: the point fails at cell 1, j jumps to
    // cell 2, and the next pass matches it there. A literal that does not match stops the walk, so
    // it cannot loop in place.
    if (scan == cells || template_[scan] != text[i]) break;
    j = scan;
  }
  // Unfilled cells are fine, since a half-typed text must pass; leftover characters are not.
  return i == text.size();
}

Text CandidateAfterChar(TextView text, size_t start, size_t end, char16_t c) {
  const auto [from, to] = Clamp(text, start, end);
  if (c != kBackspace) {
    Text out = WithoutRange(text, from, to);
    out.insert(out.begin() + static_cast<ptrdiff_t>(from), c);
    return out;
  }
  if (from != to) return WithoutRange(text, from, to);
  // Backspace at caret 2 of "1234" gives "134"; at the start of the text it changes nothing.
  return from == 0 ? Text(text) : WithoutRange(text, from - 1, from);
}

Text CandidateAfterDelete(TextView text, size_t start, size_t end) {
  const auto [from, to] = Clamp(text, start, end);
  if (from != to) return WithoutRange(text, from, to);
  return from == text.size() ? Text(text) : WithoutRange(text, from, from + 1);
}

}  // namespace tesvar::controls
