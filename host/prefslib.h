// PrefsLib: the current host user, owner and administrator tests, the
// company name and the company file's totals.
#pragma once

#include <cstdint>

#include "host/platform.h"
#include "host/utilitieslib.h"

// A host user of the open company file.
class CUser {
 public:
  CUser() = default;
  CUser(unsigned short id, bool owner, bool admin) : m_id(id), m_owner(owner), m_admin(admin) {}
  unsigned short GetID() const { return m_id; }
  // The company file's owner (the user it was made with).
  bool IsOwner() const { return m_owner; }
  // An administrator of the company file; the owner always is one.
  bool IsAdmin() const { return m_admin; }

 private:
  unsigned short m_id = 0;
  bool m_owner = false;
  bool m_admin = false;
};

// The number of the current host user; 0 when no company file is open.
unsigned short GetCurrentUserID();
// The current host user.  Never null: with no company file open it is a user
// of number 0 that is neither owner nor administrator.  The object is the
// host's and reflects the current user until the next call.
CUser* GetCurrentUser();
// Whether the current host user is an administrator of the company file.
bool CurrentUserIsAdminUser();

// The name of host user `userID`: with mode 1 the name the user signs in
// with, with mode 0 the full name (the sign-in name when no full name is
// set).  Empty for a user the company file does not hold.
Util::TString KXGetUserName(unsigned short userID, int mode);

// The open company file's preferences as one handle.
class PrefsTag {
 public:
  // The company name of the company file behind `handle` (system-information
  // item 18); empty for a null handle.
  static Util::TString GetCompanyName(PrefsTag* const& handle);
};

// The handle of the open company file's preferences; null when none is open.
PrefsTag* PrefGetPrefHandle();
// Whether the company file behind `handle` is one of the host's sample
// company files; false for a null handle.
bool GetCurrentFileIsSample(PrefsTag* const& handle);

// Totals of the open company file.
class CDynamicPrefs {
 public:
  // The number of transactions (0 when no company file is open).
  static std::int32_t GetTotTrans();
};
