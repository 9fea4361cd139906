#pragma once
// Every private window message of the station, with its parameters. Numbers
// are fixed by the device libraries and the controls; never reuse one.
#include <cstdint>

namespace tesvar::msg {

// Masked edit -> parent window (sent). The owner identity is the address of
// the field composite (CLUEdit) that owns the edit.
// UM_EDIT_FOCUS_GAINED: wParam 0, lParam = owner identity.
// UM_EDIT_FOCUS_LOST: wParam 1 (the control applies no range itself), lParam = owner identity.
inline constexpr uint32_t UM_EDIT_FOCUS_GAINED = 0x0401;
inline constexpr uint32_t UM_EDIT_FOCUS_LOST = 0x0402;
// UM_EDIT_ENTER: Enter was pressed in the edit; wParam = owner identity, lParam 0.
inline constexpr uint32_t UM_EDIT_ENTER = 0x0405;

// Initialisation thread -> window (sent). UWM_INIT_END also posted by the
// writer-change handling: wParam 0 first preparation, 1 repeated; lParam 0.
inline constexpr uint32_t UWM_INIT_BEGIN = 0x590;
inline constexpr uint32_t UWM_INIT_END = 0x591;
// Action thread and production cycle -> window (sent). UWM_ACTION_END:
// wParam = run result (0 success), lParam = address of the ChipDataHandle.
inline constexpr uint32_t UWM_ACTION_BEGIN = 0x592;
inline constexpr uint32_t UWM_ACTION_END = 0x593;

// Programmer-control library -> window.
inline constexpr uint32_t UWM_WRITER_NOTIFY_A = 0x720;  // ignored, answer 0
inline constexpr uint32_t UWM_WRITER_NOTIFY_B = 0x721;  // ignored, answer 0
inline constexpr uint32_t UWM_WRITER_MESSAGE = 0x722;   // lParam = UTF-16 message text
inline constexpr uint32_t UWM_WRITER_CHANGED = 0x723;   // writer set changed; 1 taken, 0 during init

// Gang session -> gang window (posted): a site's line waits in the queue;
// wParam and lParam 0.
inline constexpr uint32_t UWM_GANG_LINE = 0x5A0;

}  // namespace tesvar::msg
