#include "host/hosttoolslib.h"
#include "host/standin/hoststate.h"

Util::TString GetDebugIniFileName() { return Util::TString(korvex::standin::DebugIniPath().c_str()); }
Util::TString GetDataIniFileName() { return Util::TString(korvex::standin::DataIniPath().c_str()); }
