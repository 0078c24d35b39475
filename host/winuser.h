// The Windows user-interface calls the module makes beyond host/platform.h:
// windows (the host's frame window and the forms library's form windows)
// and window and thread timers.  A timer fires in the host's message loop on the
// UI thread: the loop calls its procedure with the window, WM_TIMER, the
// timer's id and the host's clock in milliseconds.
#pragma once

#include <cstdint>

#include "host/platform.h"

typedef std::uintptr_t UINT_PTR;

typedef void (*TIMERPROC)(HWND window, UINT message, UINT_PTR id, DWORD time);

#define WM_TIMER 0x0113
#define USER_TIMER_MINIMUM 0x0000000Au
#define USER_TIMER_MAXIMUM 0x7FFFFFFFu

// ShowWindow's commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9

extern "C" {

// TRUE when `window` names an existing window: the host's frame window, or
// a form window from its creation until it has closed.  A handle of a
// closed window names none.
BOOL IsWindow(HWND window);
// TRUE when the window exists, has been shown and is not hidden.  A
// minimised window is visible.
BOOL IsWindowVisible(HWND window);
// TRUE when the window exists and is minimised.
BOOL IsIconic(HWND window);
// Shows the window as `command` says: SW_HIDE hides it; SW_SHOWNORMAL,
// SW_RESTORE and SW_SHOW show it in its normal place (restoring it when
// minimised or maximised; SW_SHOW keeps either); SW_SHOWMINIMIZED and
// SW_MINIMIZE minimise it; SW_SHOWMAXIMIZED maximises it.  Returns TRUE when
// the window was visible before the call, FALSE when it was hidden or is no
// window.
BOOL ShowWindow(HWND window, int command);
// Brings the window in front of the host's other windows.  FALSE when it is
// no window.
BOOL BringWindowToTop(HWND window);
// Gives `window` the keyboard focus; returns the window that had it (null
// for none), or null without a change when `window` is no window.
HWND SetFocus(HWND window);

// Starts a timer that fires every `elapse` milliseconds (held to
// USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM) and calls `proc`.
// With a window: a timer of that window with the same id is replaced, its
// period starting again; the timer's id is `id`, and the call returns it.  An
// id of 0 gets a new id instead, which the call returns.
// Without a window (a thread timer): `id` names the timer to replace when it
// is one of the thread timers; otherwise a new id is made.  Returns the id.
// A timer without a procedure fires without effect.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);

// Stops the timer; it does not fire again, even when it was due.  FALSE
// when no such timer runs.
BOOL KillTimer(HWND window, UINT_PTR id);

}  // extern "C"
