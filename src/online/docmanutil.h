// DocManUtil: the module's shared toolbox, a class of static functions: the
// service addresses and debug switches, the sign-in ticket, local storage
// paths and files, dates, storage usage and shared messages.
#pragma once

#include <cstdint>

#include "host/hosttypes.h"
#include "host/platform.h"
#include "host/utilitieslib.h"

class DocManUtil {
 public:
  // ---- Service addresses and debug switches ----------------------------

  // True when the debug INI's "TurnOnDocManRequestLogging" (section
  // "debugging") starts with Y or y: each request's address, header lines
  // and body (credentials left out) go to the host log, and the exchange's
  // files are kept.  Read on the first call and kept for the life of the
  // module.
  static bool IsRequestLoggingOn();

  // ---- Sign-in and ticket ----------------------------------------------

  // ---- Local storage paths, files and dates ----------------------------

  // ---- Storage usage and shared messages -------------------------------
};
