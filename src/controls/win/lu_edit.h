#pragma once
// An entry field with its balloon: the composite that ties a masked edit of
// a dialog to the balloon that shows the field's accepted range while the
// field has the keyboard focus. Its address is the field's identity in the
// UM_EDIT_* notifications.
#include <windows.h>

#include "common/text.h"
#include "controls/win/lu_mask_edit.h"
#include "controls/win/tool_tip2.h"

namespace tesvar {

class CLUEdit {
public:
  // Where the balloon stands; any other value puts it at the anchor itself.
  static constexpr int kAbove = 0;  // lower edge on the field's upper edge
  static constexpr int kBelow = 1;  // upper edge on the field's lower edge
  static constexpr int kFromField = -1;  // an anchor coordinate taken from the field
  static constexpr int kBalloonPointSize = 14;
  static constexpr int kBalloonMargin = 2;  // between the balloon's edge and its text

  CLUEdit();
  virtual ~CLUEdit();
  CLUEdit(const CLUEdit&) = delete;
  CLUEdit& operator=(const CLUEdit&) = delete;

  // Records the parent and makes this composite the edit's owner identity.
  void Init(HWND parent);
  // Puts this composite over edit `editId` of `dialog`: Init, subclass the
  // edit, enable the balloon and create its window (14 points, margins 2).
  // False when the edit cannot be taken over or the balloon not created.
  // A field that cannot be subclassed keeps the platform's edit (no mask,
  // no tip); one without its balloon works without the tip.
  enum class AttachResult { Attached, NoBalloon, NotSubclassed };
  [[nodiscard]] AttachResult Attach(HWND dialog, int editId);
  // Placement of the balloon and its anchor, in the parent's client
  // coordinates; kFromField takes the coordinate from the field.
  void SetPlacement(int placement, int anchorX, int anchorY);
  // The edit's window rectangle in the parent's client coordinates.
  RECT FieldRect() const;

  // Stores the text (creating the balloon window if needed) and gives the
  // balloon the text without trailing white space. Neither shows nor repaints.
  void SetTipText(TextView text);
  // Called by the edit when it gains and loses the focus.
  void ShowTip();
  void HideTip();

  CLUMaskEdit& Edit() { return edit_; }
  const CLUMaskEdit& Edit() const { return edit_; }
  const CToolTip2& Balloon() const { return balloon_; }
  // Forwarded colour query of the parent; see CLUMaskEdit::OnCtlColor.
  bool OnCtlColor(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) const {
    return edit_.OnCtlColor(msg, wParam, lParam, result);
  }

private:
  bool CreateBalloonIfMissing();

  HWND parent_ = nullptr;
  CLUMaskEdit edit_;
  CToolTip2 balloon_;
  Text balloonText_;
  bool balloonEnabled_ = false;
  int placement_ = kAbove;
  int anchorX_ = kFromField;
  int anchorY_ = kFromField;
};

}  // namespace tesvar
