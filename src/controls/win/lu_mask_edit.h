#pragma once
// A dialog's single-line edit made into an entry field: typed input filtered
// through an input mask, a flat frame with the line centred vertically, and
// focus and Enter notifications to the parent that carry the owning
// composite's identity.
#include <windows.h>

#include "common/text.h"
#include "controls/input_mask.h"
#include "common/win/scoped.h"

namespace tesvar {

class CLUEdit;

class CLUMaskEdit {
public:
  CLUMaskEdit();
  ~CLUMaskEdit();
  CLUMaskEdit(const CLUMaskEdit&) = delete;
  CLUMaskEdit& operator=(const CLUMaskEdit&) = delete;

  // Takes over edit control `id` of `dialog` and recomputes its frame. False
  // when there is no such control or this object already has a window.
  [[nodiscard]] bool SubclassDlgItem(int id, HWND dialog);
  HWND Hwnd() const { return hwnd_; }
  // The composite whose address travels in every notification.
  void SetOwner(CLUEdit* owner) { owner_ = owner; }

  // See controls::InputMask. The field's text is never changed here.
  [[nodiscard]] bool SetMask(TextView mask, TextView inputTemplate) { return mask_.SetMask(mask, inputTemplate); }
  bool IsMaskActive() const { return mask_.IsActive(); }
  bool TextFitsMask(TextView text) const { return mask_.TextFitsMask(text); }

  // The parent forwards WM_CTLCOLOREDIT and WM_CTLCOLORSTATIC here, since
  // colour queries go to the parent. True when the query was about this edit
  // and answered; `result` is then the brush to return from the dialog
  // procedure.
  bool OnCtlColor(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) const;

private:
  // Replaces the edit's window procedure rather than using the common
  // controls' subclass chain, which looks its data up as a window property on
  // every message: a round trip to the window server under Wine, dozens of
  // times per chip for the two fields.
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam) const;
  // True when the text that the key would leave fits the mask.
  bool CharFits(char16_t c) const;
  bool DeleteFits() const;
  void OnNcCalcSize(RECT& client) const;
  void OnNcPaint() const;
  // Read-only or disabled fields show light grey.
  bool IsGreyed() const;
  LPARAM OwnerIdentity() const { return reinterpret_cast<LPARAM>(owner_); }
  void Detach();

  HWND hwnd_ = nullptr;
  WNDPROC previous_ = nullptr;
  CLUEdit* owner_ = nullptr;
  controls::InputMask mask_;
  wnd::ScopedGdi<HBRUSH> whiteBrush_;
  wnd::ScopedGdi<HBRUSH> greyBrush_;
};

}  // namespace tesvar
