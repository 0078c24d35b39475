#include "host/hosttoolslib.h"
#include "host/standin/hoststate.h"

Util::TString GetKXDebugIniFileName() { return Util::TString(korvex::standin::DebugIniPath().c_str()); }
Util::TString GetKXDataIniFileName() { return Util::TString(korvex::standin::DataIniPath().c_str()); }
