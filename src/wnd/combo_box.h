#pragma once
// Stateless helpers for a combo box: one method, one message (Fill resets
// and adds).
#include <windows.h>

#include <vector>

#include "common/text.h"

namespace tesvar::wnd {

class ComboBox {
public:
  explicit ComboBox(HWND hwnd) : hwnd_(hwnd) {}

  void Reset() const;
  void Add(const Text& item) const;
  void Fill(const std::vector<Text>& items) const;
  void Select(int index) const;
  // -1 when nothing is selected.
  int Selection() const;
  int Count() const;
  // -1 when no item begins with the text (letter case ignored).
  int Find(const Text& prefix) const;

private:
  HWND hwnd_;
};

class CheckBox {
public:
  explicit CheckBox(HWND hwnd) : hwnd_(hwnd) {}

  bool Checked() const;
  void SetChecked(bool checked) const;

private:
  HWND hwnd_;
};

}  // namespace tesvar::wnd
