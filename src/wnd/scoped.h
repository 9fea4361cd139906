/*
 * Closes a Win32 handle once, when its owner ends or takes another. Scoped keeps the handle and a
 * stateless Closer type supplies the call that frees it; moving hands the handle on and leaves the
 * source empty.
 */
#pragma once
// RAII owners of Win32 handles.
#include <windows.h>

#include <utility>

namespace tesvar::wnd {

// Empty means H{}, null for handles; another failure value, such as INVALID_HANDLE_VALUE, counts
// as owned.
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
    // Without this test a self-move would close the handle and leave the owner empty.
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, H{});
    }
    return *this;
  }
  H Get() const { return h_; }
  explicit operator bool() const { return h_ != H{}; }
  // Ownership passes to the caller, who must then close the handle.
  H Release() { return std::exchange(h_, H{}); }
  // The old handle is closed before `h` is stored, so `h` must not be the one already held.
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
struct DestroyMenuFn { void operator()(HMENU h) const { DestroyMenu(h); } };

using ScopedHKey = Scoped<HKEY, CloseHKey>;
using ScopedHandle = Scoped<HANDLE, CloseHandleFn>;
using ScopedGdiObject = Scoped<HGDIOBJ, DeleteGdiObject>;
using ScopedModule = Scoped<HMODULE, FreeModule>;
using ScopedHook = Scoped<HHOOK, Unhook>;
using ScopedMenu = Scoped<HMENU, DestroyMenuFn>;

template <typename T>
class ScopedGdi : public Scoped<HGDIOBJ, DeleteGdiObject> {
public:
  using Scoped<HGDIOBJ, DeleteGdiObject>::Scoped;
  T Get() const { return static_cast<T>(Scoped<HGDIOBJ, DeleteGdiObject>::Get()); }
};

}  // namespace tesvar::wnd
