// HostMainModule: the host's own instance handle, through which the host's
// string tables (such as the message table 2003) are loaded.
#pragma once

#include "host/platform.h"

HINSTANCE GetKXWinInstance();

// Copies entry `index` of string table `table` of `instance` into `buffer`
// of `size` bytes, cut to fit, and returns `buffer`.  A missing entry
// copies the empty text.
char* GetIndStringC(HINSTANCE instance, short table, short index, char* buffer, int size);
