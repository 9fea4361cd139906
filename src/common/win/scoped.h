#pragma once
// RAII owners of Win32 handles.
#include <windows.h>

#include <utility>

namespace tesvar::wnd {

template <typename H, typename Closer>
class Scoped {
public:
  Scoped() = default;
  explicit Scoped(H h) : h_(h) {}
  ~Scoped() { Reset(); }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  Scoped(Scoped&& o) noexcept : h_(std::exchange(o.h_, H{})) {}
  Scoped& operator=(Scoped&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, H{});
    }
    return *this;
  }
  H Get() const { return h_; }
  explicit operator bool() const { return h_ != H{}; }
  H Release() { return std::exchange(h_, H{}); }
  void Reset(H h = H{}) {
    if (h_ != H{}) Closer{}(h_);
    h_ = h;
  }

private:
  H h_{};
};

struct CloseHKey { void operator()(HKEY h) const { RegCloseKey(h); } };
struct CloseHandleFn { void operator()(HANDLE h) const { CloseHandle(h); } };
struct DeleteGdiObject { void operator()(HGDIOBJ h) const { DeleteObject(h); } };
struct FreeModule { void operator()(HMODULE h) const { FreeLibrary(h); } };
struct Unhook { void operator()(HHOOK h) const { UnhookWindowsHookEx(h); } };

using ScopedHKey = Scoped<HKEY, CloseHKey>;
using ScopedHandle = Scoped<HANDLE, CloseHandleFn>;
using ScopedGdiObject = Scoped<HGDIOBJ, DeleteGdiObject>;
using ScopedModule = Scoped<HMODULE, FreeModule>;
using ScopedHook = Scoped<HHOOK, Unhook>;

template <typename T>
class ScopedGdi : public Scoped<HGDIOBJ, DeleteGdiObject> {
public:
  using Scoped<HGDIOBJ, DeleteGdiObject>::Scoped;
  T Get() const { return static_cast<T>(Scoped<HGDIOBJ, DeleteGdiObject>::Get()); }
};

// A window's device context (client area or whole window), released on scope exit.
class ScopedWindowDc {
public:
  enum class Area { kClient, kWholeWindow };
  explicit ScopedWindowDc(HWND hwnd, Area area = Area::kClient)
      : hwnd_(hwnd), dc_(area == Area::kWholeWindow ? GetWindowDC(hwnd) : GetDC(hwnd)) {}
  ~ScopedWindowDc() {
    if (dc_ != nullptr) ReleaseDC(hwnd_, dc_);
  }
  ScopedWindowDc(const ScopedWindowDc&) = delete;
  ScopedWindowDc& operator=(const ScopedWindowDc&) = delete;
  HDC Get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

private:
  HWND hwnd_;
  HDC dc_;
};

// Selects a GDI object into a device context and puts the previous one back
// on scope exit, so objects are never deleted while selected.
class ScopedSelect {
public:
  ScopedSelect(HDC dc, HGDIOBJ obj) : dc_(dc), previous_(SelectObject(dc, obj)) {}
  ~ScopedSelect() {
    if (previous_ != nullptr && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }
  ScopedSelect(const ScopedSelect&) = delete;
  ScopedSelect& operator=(const ScopedSelect&) = delete;

private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace tesvar::wnd
