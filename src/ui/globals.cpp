// The module's global objects, built in this order when the host loads the
// module and destroyed in the reverse order when it unloads it.
#include "ui/cdllwinapp.h"

CDllWinApp theApp;
