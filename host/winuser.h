// The Windows user-interface calls the module makes beyond host/platform.h:
// window and thread timers.  A timer fires in the host's message loop on the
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

extern "C" {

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
