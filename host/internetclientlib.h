// InternetClientLib: the host's HTTP client as the module calls it.
#pragma once

#include "host/platform.h"
