// DocPrefsLib: the company file's preferences, for the whole company and per
// host user.  A preference is a named text; names are compared without
// regard to the case of ASCII letters.  An empty text is a value like any
// other: a preference set to "" exists.
#pragma once

#include "host/platform.h"
#include "host/utilitieslib.h"

class DBPreferences {
 public:
  // Reads the company preference `name` into `value`.  Fails with
  // kPrefNotFound (-6018) when the company file holds no such preference and
  // with kNoCompanyFile when none is open; `value` is then unchanged.
  static Util::Status GetCompanyDBPreference(const Util::TString& name, Util::TString& value);
  // Stores the company preference, replacing any earlier value.  An empty
  // name fails with kBadArgument; a failed write keeps the earlier value.
  static Util::Status SetCompanyDBPreference(const Util::TString& name, const Util::TString& value);

  // The same for the preferences of the current host user (PrefsLib
  // GetCurrentUserID); each user has preferences of their own.
  static Util::Status GetUserDBPreference(const Util::TString& name, Util::TString& value);
  static Util::Status SetUserDBPreference(const Util::TString& name, const Util::TString& value);
};
