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

  // ---- Sign-in and ticket ----------------------------------------------

  // ---- Local storage paths, files and dates ----------------------------

  // ---- Storage usage and shared messages -------------------------------
};
