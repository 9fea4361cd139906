#pragma once
// The input mask of an entry field: which characters may stand in which
// position. Plain text processing, so the rules are tested without a window.
#include <cstddef>

#include "common/text.h"

namespace tesvar::controls {

class InputMask {
public:
  // Accepts two empty texts (filtering off) or a mask and a template of equal
  // length where every template "_" (a free cell) stands under one of the
  // letters D H B A C S and every other template character repeats the
  // mask's character (a literal cell). On refusal the previous mask stays.
  [[nodiscard]] bool SetMask(TextView mask, TextView inputTemplate);
  bool IsActive() const { return !mask_.empty(); }
  // True when every character of the text finds a cell, in order; an empty
  // text fits any mask.
  bool TextFitsMask(TextView text) const;

private:
  bool IsLiteral(size_t cell) const { return template_[cell] != u'_'; }
  // Tests c at `cell`; an optional sign cell may be passed over, which moves
  // `cell` on.
  bool CellAccepts(char16_t c, size_t& cell) const;

  Text mask_;
  Text template_;
};

// The text an editing key would leave, for the selection [start, end) of
// `text` (start == end is the caret). Positions beyond the text are clamped.
Text CandidateAfterChar(TextView text, size_t start, size_t end, char16_t c);  // Backspace is code 8
Text CandidateAfterDelete(TextView text, size_t start, size_t end);

}  // namespace tesvar::controls
