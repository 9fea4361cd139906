// The manufacturer-code and serial-number fields of the main window: masks,
// range tips and format changes. What a field may hold is the core's rule.
#include "app/tesvar_app.h"
#include "res/resource.h"
#include "ui/win/tesvar_dlg.h"
#include "wnd/combo_box.h"
#include "common/win/win_text.h"

namespace tesvar {

using wnd::W;

namespace {
int ComboOf(IdField field) { return field == IdField::Code ? IDC_CODE_FORMAT : IDC_SN_FORMAT; }
}  // namespace

// Attaches both fields to their dialog items, then places the serial tip and applies masks and
// tips last, because they go to the controls attached here. A failed attach is only logged, and
// the loop goes on to the next field.
void CTesvarDlg::SetUpControls() {
  for (const IdField field : {IdField::Code, IdField::Serial}) {
    // Neither is a reason to stop production; the engineer finds the cause
    // in the debugger output.
    switch (Field(field).Attach(Hwnd(), field == IdField::Code ? IDC_EDIT_CODE : IDC_EDIT_SN)) {
      case CLUEdit::AttachResult::Attached:
        break;
      case CLUEdit::AttachResult::NoBalloon:
        OutputDebugStringW(L"Tesvar: a field's balloon tip could not be created; the field runs without it\n");
        break;
      case CLUEdit::AttachResult::NotSubclassed:
        OutputDebugStringW(L"Tesvar: a field could not be subclassed; it runs without mask and tip\n");
        break;
    }
  }
  // The serial field's tip is anchored at the field's own bottom right corner, with the placement
  // set to below.
  const RECT serialRect = serialField_.FieldRect();
  serialField_.SetPlacement(CLUEdit::kBelow, serialRect.right, serialRect.bottom);
  const HWND picture = Item(IDC_RESULT_PICTURE);
  // The new styles are added to those already set, so the control keeps the rest of its style.
  // SS_BITMAP lets the static control show a bitmap, and SS_CENTERIMAGE centres it.
  SetWindowLongPtrW(picture, GWL_STYLE, GetWindowLongPtrW(picture, GWL_STYLE) | SS_BITMAP | SS_CENTERIMAGE);
  ApplyFormatMasks();
}

// The mask, its input template and the tip are all looked up by the project's current format.
// Whoever changes the format or replaces the project must call this afterwards, as OnFormatChange
// and LoadProject do.
void CTesvarDlg::ApplyFormatMasks() {
  for (const IdField field : {IdField::Code, IdField::Serial}) {
    const FieldMask& mask = FieldMaskOf(field, FormatOf(field));
    (void)Field(field).Edit().SetMask(mask.mask, mask.inputTemplate);
  }
  ApplyTipTexts();
}

void CTesvarDlg::ApplyTipTexts() {
  for (const IdField field : {IdField::Code, IdField::Serial}) {
    Field(field).SetTipText(TheApp().GetLanguageText(FieldMaskOf(field, FormatOf(field)).tipKey));
  }
}

bool CTesvarDlg::SetFieldText(IdField field, const Text& text) {
  const HWND edit = Field(field).Edit().Hwnd();
  SetWindowTextW(edit, W(text));
  RedrawWindow(edit, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  return true;
}

// Order matters: the text is read and converted while the project still holds the old format, then
// the format is stored, the masks follow, and the converted text is put in through the core.
void CTesvarDlg::OnFormatChange(IdField field) {
  const int32_t selection = wnd::ComboBox(Item(ComboOf(field))).Selection();
  // A negative selection means that nothing is chosen. Choosing the current format again must not
  // mark the project as changed.
  if (selection < 0 || selection == FormatOf(field)) return;
  const Text text = wnd::WindowText(Field(field).Edit().Hwnd());
  // FormatOf still gives the old format here. With format 0 stored and entry 1 chosen, the text is
  // converted from 0 to 1, and only then does the project take 1.
  const Text converted = ConvertedFieldText(field, text, FormatOf(field), selection);
  FormatOf(field) = selection;
  ApplyFormatMasks();
  (void)station_.PutFieldText(field, converted);
  MarkSettingsChanged();
  station_.AuditChanges();
}

// The flag makes OnOpenProject ask about saving first; a successful save or open clears it.
void CTesvarDlg::MarkSettingsChanged() {
  settingsChanged_ = true;
  UpdateTitle();
}

// The typed text is not copied into the project here; SaveProject reads both fields itself.
void CTesvarDlg::OnFieldEdited() { MarkSettingsChanged(); }

void CTesvarDlg::OnAutoIncrementClicked() {
  station_.Project().autoIncrement = AutoIncrementChecked();
  MarkSettingsChanged();
  station_.AuditChanges();
}

Text CTesvarDlg::FieldText(IdField field) { return wnd::WindowText(Field(field).Edit().Hwnd()); }

bool CTesvarDlg::AutoIncrementChecked() { return wnd::CheckBox(Item(IDC_AUTO_INC)).Checked(); }

void CTesvarDlg::ShowAutoIncrement(bool checked) { wnd::CheckBox(Item(IDC_AUTO_INC)).SetChecked(checked); }

}  // namespace tesvar
