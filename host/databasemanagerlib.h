// DatabaseManagerLib: the host's file manager of the open company file, as
// far as the module keeps values in it: the id of the online store the
// company file is associated with, the previously associated store's id,
// and the company file's system information.
#pragma once

#include <cstdint>

#include "host/platform.h"
#include "host/utilitieslib.h"

namespace DBMgr {

// System-information items of a company file.
enum SysInfoItem : int {
  kSysInfoCompanyName = 18,  // the company's name
  kSysInfoCompanyGUID = 22,  // the company file's GUID, made with the file: "{8-4-4-4-12}" hexadecimal
};

// The file manager of the open company file.  Every call fails with
// kNoCompanyFile once the company file it belongs to has closed.
class FileMgr {
 public:
  // The associated store id (the DBID); empty when the company file holds
  // none.
  Util::Status GetDocManDBID(Util::TString& dbid) const;
  // Stores the associated store id; an empty text clears it.
  Util::Status SetDocManDBID(const Util::TString& dbid);
  // The same for the previously associated store id.
  Util::Status GetPrevDocManDBID(Util::TString& dbid) const;
  Util::Status SetPrevDocManDBID(const Util::TString& dbid);

  // Copies system-information item `item` with its terminator into `buffer`
  // of `size` bytes.  Fails with kNotFound for an item the company file does
  // not hold and kBadArgument when the text does not fit (nothing copied).
  Util::Status GetSysInfo(int item, char* buffer, DWORD size) const;

  // 1 when the company file is open for several users, 0 when for one (the
  // stand-in opens it for one unless the sim says otherwise).
  int GetMultiUserMode() const;
};

class DBManager {
 public:
  // The file manager of the open company file; null when none is open.
  static FileMgr* GetActiveFileMgr();
};

// Joins the work of the open host database transaction (TransactionManager)
// to a file manager, for the queries that run inside it.
class DMTransactionHelper {
 public:
  explicit DMTransactionHelper(FileMgr* fileMgr) : m_fileMgr(fileMgr) {}
  FileMgr* GetFileMgr() const { return m_fileMgr; }

 private:
  FileMgr* m_fileMgr;
};

}  // namespace DBMgr
