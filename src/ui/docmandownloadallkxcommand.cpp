/*
 * Runs the bulk download between taking and giving back a host lock, and passes the download's
 * result on to the caller. A refused lock gives 0, the same value as S_OK, so the result alone
 * does not show that a download ran.
 */
#include "ui/docmandownloadallkxcommand.h"

#include "host/appcorelib.h"
#include "paperdeck/docmanbulkdownload.h"

namespace {

// The host's single-user feature lock of the migration.
constexpr std::int32_t kMigrationLock = 83;

}  // namespace

DocManDownloadAllKXCommand::DocManDownloadAllKXCommand()
    : KXCommand("kxw:docman_downloadall", "docman_downloadall", "") {}

DocManDownloadAllKXCommand::~DocManDownloadAllKXCommand() = default;

std::int32_t DocManDownloadAllKXCommand::Execute(const CArguments& /*args*/, const KXCommandMap* /*map*/) {
  ASingleUserOnlyFeature lock;
  if (!lock.AcquireLock(kMigrationLock)) return 0;
  // Kept in a local so that the lock is given back before the result is returned.
  HRESULT result = DocManBulkDownload::GetInstance()->BulkDownloadToLocal();
  lock.ReleaseLock();
  return result;
}

bool DocManDownloadAllKXCommand::IsExecutableFromModalState(const CArguments&, const KXCommandMap*) {
  return true;
}
