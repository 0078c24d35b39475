// The company file's stored procedures (DQECannedObject) and the sim's
// switch that makes one fail.
#include <mutex>
#include <set>
#include <string>

#include "host/docquerylib.h"
#include "host/sim.h"
#include "host/standin/companyfile.h"

namespace {

using Util::Status;
using Util::Ops::kEventGeneral;
using Util::Ops::kLevelError;

// The factory compares against this exact text, so a name that differs only in case is turned
// away.
const char kClearHasAttachments[] = "DocManClearHasAttachmentsProc";

std::mutex g_mutex;
// Guarded by g_mutex. Names are stored unchecked, and Execute() looks its own up at each run, so a
// switch set after the object was made still takes effect.
std::set<std::string> g_failing;

bool Fails(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_failing.count(name) != 0;
}

}  // namespace

namespace korvex::sim {

void FailCannedQuery(const std::string& name, bool fail) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (fail) {
    g_failing.insert(name);
  } else {
    g_failing.erase(name);
  }
}

}  // namespace korvex::sim

namespace DQE {

DQECannedObject::DQECannedObject(std::string name) : m_name(std::move(name)) {}

DQECannedObject::~DQECannedObject() = default;

// The result is 0 until the savepoint has been released, so each early return leaves 0 beside its
// error status. The simulated failure is tested before the savepoint opens and therefore touches
// no table. The SQL is the same whatever m_name holds; the factory's name check ties the two
// together.
Status DQECannedObject::Execute() {
  m_result = 0;
  sqlite3* db = korvex::standin::CompanyDb();
  if (db == nullptr) {
    KX_MESSAGE(kLevelError, kEventGeneral)("DQECannedObject::Execute(%s): no company file is open.", m_name.c_str());
    return Status(Status::kNoCompanyFile);
  }
  if (Fails(m_name)) {
    KX_MESSAGE(kLevelError, kEventGeneral)("DQECannedObject::Execute(%s): the procedure failed.", m_name.c_str());
    return Status(Status::kIOError);
  }
  // One savepoint: the procedure changes everything or nothing.
  korvex::standin::SqlSavepoint savepoint(db);
  // The chain stops at the first failure, and the savepoint's destructor then undoes any updates
  // already made. The WHERE clauses leave rows that are already 0 unwritten.
  bool ok = savepoint.ok() &&
            korvex::standin::ExecSql(db,
                                     "UPDATE Transactions SET has_attachments_bool = 0 WHERE has_attachments_bool <> 0;"
                                     "UPDATE Names SET has_attachments_bool = 0 WHERE has_attachments_bool <> 0;"
                                     "UPDATE Items SET has_attachments_bool = 0 WHERE has_attachments_bool <> 0;"
                                     "UPDATE Accounts SET has_attachments_bool = 0 WHERE has_attachments_bool <> 0;",
                                     "DQECannedObject::Execute") &&
            savepoint.Release();
  if (!ok) return Status(Status::kIOError);
  m_result = 1;
  return Status::OK();
}

// Returns null when no company file is open or the name is not the known one. The null test must
// come first, because building a std::string from a null pointer is undefined.
std::unique_ptr<DQECannedObject> DQEFactory::GetDQECannedObject(const char* name,
                                                                DBMgr::DMTransactionHelper* /*transaction*/) {
  if (korvex::standin::CompanyDb() == nullptr) {
    KX_MESSAGE(kLevelError, kEventGeneral)("DQEFactory::GetDQECannedObject: no company file is open.");
    return nullptr;
  }
  if (name == nullptr || std::string(name) != kClearHasAttachments) {
    KX_MESSAGE(kLevelError, kEventGeneral)("DQEFactory::GetDQECannedObject: no procedure %s.", name ? name : "(null)");
    return nullptr;
  }
  return std::make_unique<DQECannedObject>(name);
}

}  // namespace DQE
