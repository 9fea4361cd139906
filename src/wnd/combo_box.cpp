/*
 * Wraps plain message sends to a combo box or check box, so the control itself holds all state and
 * a change is in place when the call returns.
 */
#include "wnd/combo_box.h"

#include "common/win/win_text.h"

namespace tesvar::wnd {

void ComboBox::Reset() const { SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0); }

void ComboBox::Add(const Text& item) const { SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item))); }

// The old items go first, so a second Fill replaces the list, and an empty vector just empties it.
void ComboBox::Fill(const std::vector<Text>& items) const {
  Reset();
  for (const Text& item : items) Add(item);
}

void ComboBox::Select(int index) const { SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

int ComboBox::Selection() const {
  const LRESULT selected = SendMessageW(hwnd_, CB_GETCURSEL, 0, 0);
  return selected == CB_ERR ? -1 : static_cast<int>(selected);
}

int ComboBox::Count() const { return static_cast<int>(SendMessageW(hwnd_, CB_GETCOUNT, 0, 0)); }

int ComboBox::Find(const Text& prefix) const {
  // A start index of -1 begins the search before the first item and so covers the whole list.
  const LRESULT found = SendMessageW(hwnd_, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(W(prefix)));
  return found == CB_ERR ? -1 : static_cast<int>(found);
}

bool CheckBox::Checked() const { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void CheckBox::SetChecked(bool checked) const {
  SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace tesvar::wnd
