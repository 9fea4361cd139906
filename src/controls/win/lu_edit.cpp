/*
 * Ties an edit field to its balloon. Attach sets the parent and owner, takes over the edit and
 * enables the balloon; from then on the edit calls ShowTip and HideTip as focus comes and goes.
 * Text and placement are only stored until the next ShowTip, which works out the position afresh
 * from the field's current rectangle.
 */
#include "controls/win/lu_edit.h"

namespace tesvar {

namespace {
constexpr char16_t kTrailingBlanks[] = u" \t\r\n\v\f";
}  // namespace

CLUEdit::CLUEdit() = default;
CLUEdit::~CLUEdit() = default;

void CLUEdit::Init(HWND parent) {
  parent_ = parent;
  edit_.SetOwner(this);
}

CLUEdit::AttachResult CLUEdit::Attach(HWND dialog, int editId) {
  // Comes first because the balloon is created with parent_, and the edit needs its owner when
  // focus messages arrive.
  Init(dialog);
  if (!edit_.SubclassDlgItem(editId, dialog)) return AttachResult::NotSubclassed;
  balloonEnabled_ = true;
  return CreateBalloonIfMissing() ? AttachResult::Attached : AttachResult::NoBalloon;
}

bool CLUEdit::CreateBalloonIfMissing() {
  return balloon_.Hwnd() != nullptr ||
         balloon_.CreateBalloon(parent_, kBalloonPointSize, kBalloonMargin, kBalloonMargin);
}

void CLUEdit::SetPlacement(int placement, int anchorX, int anchorY) {
  placement_ = placement;
  anchorX_ = anchorX;
  anchorY_ = anchorY;
}

RECT CLUEdit::FieldRect() const {
  RECT r{};
  GetWindowRect(edit_.Hwnd(), &r);
  // A null source window means screen coordinates; the rectangle is converted as its two corner
  // points.
  MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void CLUEdit::SetTipText(TextView text) {
  balloonText_ = text;
  if (!CreateBalloonIfMissing()) return;
  balloon_.SetText(TrimRight(text, kTrailingBlanks));
}

void CLUEdit::ShowTip() {
  if (!balloonEnabled_) return;
  const RECT field = FieldRect();
  const int x = anchorX_ != kFromField ? anchorX_ : field.left;
  int y = 0;
  if (placement_ == kBelow) {
    y = anchorY_ != kFromField ? anchorY_ : field.bottom;
  } else if (placement_ == kAbove) {
    // Measured on the text as given, trailing line breaks included.
    const int top = anchorY_ != kFromField ? anchorY_ : field.top;
    // The margin counts above and below the text: with the field's top at 100 and a text 20 high,
    // y is 100 - 20 - 4 = 76.
    y = top - balloon_.MeasureText(balloonText_).cy - 2 * kBalloonMargin;
  } else {
    y = anchorY_ != kFromField ? anchorY_ : field.top;
  }
  balloon_.ShowAt(x, y);
}

void CLUEdit::HideTip() {
  if (balloonEnabled_ && balloon_.Hwnd() != nullptr) balloon_.Hide();
}

}  // namespace tesvar
