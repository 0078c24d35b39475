// HostMainModule: the host's own instance handle, through which the host's
// string tables (such as the message table 2003) are loaded.
#pragma once

#include "host/platform.h"

HINSTANCE GetKXWinInstance();
