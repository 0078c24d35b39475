#include "maintenance/resynconlineattacheddocs.h"

#include <memory>
#include <vector>

#include "attachments/docmanonlinesync.h"
#include "host/attacheddoclib.h"
#include "host/hosttoolslib.h"
#include "online/docmanuploader.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/doccenterdataprovider.h"

namespace {

using Util::Ops::kEventDocMan;
using Util::Ops::kLevelError;

// Replaces the table's online rows by `records` inside one database
// transaction; false, with the table as it was, when any write fails.
bool ReplaceOnlineRows(DocManOnlineSync& sync, std::vector<AttachmentRecord*>& records,
                       const DocManOnlineSync::EntityMap& entities) {
  if (TransactionManager::BeginTransaction() != 0) {
    KX_MESSAGE(kLevelError, kEventDocMan)("DocMan- The online rows are not refilled: no transaction could begin.");
    return false;
  }
  bool written = DBAttachedDoc::DeleteOnlineorLocalAttachedDocs(false).Succeeded() &&
                 (records.empty() || sync.MergeOnlineRecords(records, entities, true));
  if (written && TransactionManager::EndTransaction() == 0) return true;
  TransactionManager::AbortTransaction();
  KX_MESSAGE(kLevelError, kEventDocMan)("DocMan- The online rows could not be refilled; the table keeps its rows.");
  return false;
}

}  // namespace

void ResyncOnlineAttachedDocs() {
  auto uploader = std::make_unique<DocManUploader>(DocManUploader::kSendData);
  {
    DocManOnlineSync sync(uploader.get(), DocManUtil::kSyncDocCenter);
    std::vector<AttachmentRecord*> records;
    DocManOnlineSync::EntityMap entities;
    // The rows are replaced only once the store's records are in hand: a
    // failed query or reply leaves the rows the table has.
    if (sync.FetchOnlineRecords(true, records, entities)) ReplaceOnlineRows(sync, records, entities);
    for (AttachmentRecord* record : records) delete record;
  }
  DocCenterDataProvider::SetMainDocListDirty();
}
