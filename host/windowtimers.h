// The platform's window timers, as the module sets them on the host's main
// frame window.  A timer calls its procedure from the window's message loop
// each time its period has passed, until it is killed.
#pragma once

#include <cstdint>

#include "host/platform.h"

typedef std::uintptr_t UINT_PTR;
typedef void (*TIMERPROC)(HWND window, UINT message, UINT_PTR id, DWORD time);

#define WM_TIMER 0x0113

extern "C" {
// Starts timer `id` of `window`, or, when the window has that timer already,
// starts its period anew with `elapse` ms and `proc`.  With id 0 a new id is
// chosen.  Returns the timer's id, or 0 for a null window or procedure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
// Ends the timer; FALSE when the window has no such timer.
BOOL KillTimer(HWND window, UINT_PTR id);
}

// The host's main frame window, which carries the module's timers.
HWND GetKXFrameWind();
