// HostToolsLib: the host's tools as the module calls them: data queries on
// the company file, database transactions, the working display, paths and
// files, the debug and data INI file names, date formatting.
#pragma once

#include <cstdint>

#include "host/hosttypes.h"
#include "host/platform.h"
#include "host/utilitieslib.h"

// ---- The debug and data INI files --------------------------------------
// Full paths of the host's debug INI file and data INI file.
Util::TString GetKXDebugIniFileName();
Util::TString GetKXDataIniFileName();

// ---- Data queries (DQEWrapper) -----------------------------------------

// ---- Working display ---------------------------------------------------
// The host's working display: a title, a progress bar and a cancel button
// that the host shows over its main window while the UI thread is busy.

// Starts the display for a piece of work of `total` units; `table` and
// `textId` name the entry of `instance`'s string tables that the display
// shows, `flags` the host's display options.  The cancel button starts
// released.
void DoWorking(HINSTANCE instance, std::int32_t total, short table, short textId, int flags);
// Reports that `done` units of the total are finished.  `redrawNow` asks for
// the display to be drawn before the call returns.
void PercentValue(std::int32_t done, bool redrawNow);
// Reports `step` more finished units.
void Percent(std::int32_t step, bool redrawNow);
// True once the user has pressed the cancel button.
bool UserAborted();
// Presses (true) or releases (false) the cancel button.
void SetUserAborted(bool aborted);
// Replaces the display's title.
void SetWorkingClientTitleString(const char* title);
// Takes the display down.
void EndWorking();

// ---- Paths and files ---------------------------------------------------

// ---- Dates -------------------------------------------------------------
