#include "online/docmanutil.h"

#include "host/hosttoolslib.h"

// ---- Service addresses and debug switches ------------------------------

namespace {

// A switch of the debug INI's section "debugging": on when its value starts
// with Y or y.
bool ReadDebugSwitch(const char* key, const char* defaultValue) {
  char value[2] = {0, 0};
  Util::TString file = GetKXDebugIniFileName();
  Util::_UtilGetPrivateProfileString("debugging", key, defaultValue, value, sizeof value, file.c_str(), __FILE__,
                                    __LINE__);
  return value[0] == 'Y' || value[0] == 'y';
}

}  // namespace

bool DocManUtil::IsRequestLoggingOn() {
  static const bool on = ReadDebugSwitch("TurnOnDocManRequestLogging", "N");
  return on;
}

// ---- Sign-in and ticket ------------------------------------------------

// ---- Local storage paths, files and dates ------------------------------

// ---- Storage usage and shared messages ---------------------------------
