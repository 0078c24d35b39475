#include "online/docmanutil.h"

// ---- Service addresses and debug switches ------------------------------

// ---- Sign-in and ticket ------------------------------------------------

// ---- Local storage paths, files and dates ------------------------------

// ---- Storage usage and shared messages ---------------------------------
