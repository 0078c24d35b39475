// The document lists of the three document windows: the sync gate and its
// limit, rebuilding a list from the table, the view filter, the links map
// and the clean-up when the company file closes.
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>

#include "attachments/doccenterpermissions.h"
#include "attachments/docmanonlinesync.h"
#include "host/hosttoolslib.h"
#include "online/docmanuploader.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"
#include "ui/doccenterform.h"

namespace {

using namespace AttachedDocField;

constexpr std::int32_t kDefaultSyncLimit = 1000;
constexpr int kActionView = 2;

}  // namespace

// Syncs when forced or when s_syncOnlineDocs says something is pending, and only with online
// storage in use. Any call, even one that returns early, also ends the closing state set by
// CleanupDataOnCompanyFileClose.
void DocCenterDataProvider::SyncOnlineDocs(unsigned char force, DocManUtil::SyncOperation operation) {
  s_isCompanyFileClosing = false;
  if (!force && !s_syncOnlineDocs) return;
  if (!DocManController::IsUsingOnlineStorage()) return;
  // Cleared before the sync and set again if it fails, so the next call retries. Success marks all
  // three lists dirty, because each window reads the same table.
  s_syncOnlineDocs = false;
  auto uploader = std::make_unique<DocManUploader>(DocManUploader::kSendData);
  DocManOnlineSync sync(uploader.get(), operation);
  if (sync.Sync(force != 0, operation)) {
    s_isMainDocListDirty = true;
    s_isAttachDialogDocListDirty = true;
    s_isMiniDocCenterDocListDirty = true;
  } else {
    s_syncOnlineDocs = true;
  }
}

// The limit is read once and cached; 0 means not read yet. A missing entry comes back as "-1" and,
// like an empty value, leaves the default of 1000. The comparison is strict, so 1000 documents are
// within that limit and 1001 exceed it.
bool DocCenterDataProvider::SyncOnlineLimitExceeded() {
  if (s_synclimit == 0) {
    s_synclimit = kDefaultSyncLimit;
    Util::TString ini = GetKXDataIniFileName();
    if (!ini.IsEmpty()) {
      char value[20] = {};
      Util::_UtilGetPrivateProfileString("MISC", "DOCMANSYNCLIMIT", "-1", value, sizeof value, ini.c_str(), __FILE__,
                                         __LINE__);
      if (value[0] != 0) s_synclimit = static_cast<std::int32_t>(std::strtol(value, nullptr, 10));
      if (s_synclimit == -1) s_synclimit = kDefaultSyncLimit;
    }
  }
  return s_NumOfOnlineDocs > s_synclimit;
}

// Unlike the two dialog lists, this one ignores the sync limit, and force rebuilds it even when no
// sync took place.
std::vector<AttachmentRecord*> DocCenterDataProvider::GetAllDocs(unsigned char force) {
  SyncOnlineDocs(force, DocManUtil::kSyncDocCenter);
  if (force || s_isMainDocListDirty) {
    s_isMainDocListDirty = false;
    GenerateListofDocsFromDB();
  }
  // Runs on each call, not just after a rebuild, so a right withdrawn meanwhile takes effect. It
  // deletes the records it rejects, so pointers from an earlier call may no longer be valid.
  PermissionFilterDocManList(s_mainDocList);
  DocCenterForm::UpdateTitleCount(static_cast<int>(s_mainDocList.size()));
  return s_mainDocList;
}

std::vector<AttachmentRecord*> DocCenterDataProvider::GetAttachDialogDocs(unsigned char force) {
  if (SyncOnlineLimitExceeded()) {
    // Above the limit a forced sync is dropped, though one already pending still runs. Below it
    // the flag is raised, so each opening of the dialog syncs.
    force = 0;
  } else {
    s_syncOnlineDocs = true;
  }
  SyncOnlineDocs(force, DocManUtil::kSyncAttachDialog);
  // The sync must come first, because it is what marks the list dirty when it brings changes.
  if (s_isAttachDialogDocListDirty) {
    GenerateAttachDialogDocListFromDB();
    s_isAttachDialogDocListDirty = false;
  }
  return s_attachDialogDocList;
}

std::vector<AttachmentRecord*> DocCenterDataProvider::GetMiniDocCenterDocs(unsigned char force) {
  if (SyncOnlineLimitExceeded()) {
    force = 0;
  } else {
    s_syncOnlineDocs = true;
  }
  SyncOnlineDocs(force, DocManUtil::kSyncMiniDocCenter);
  if (s_isMiniDocCenterDocListDirty) {
    GenerateMiniDocCenterDocListFromDB();
    s_isMiniDocCenterDocListDirty = false;
  }
  return s_miniDocCenterDocList;
}

void DocCenterDataProvider::GenerateListofDocsFromDB() {
  ClearDocList(s_mainDocList);
  DQEWrapper query;
  SetDocListDQEQueryFields(query);
  Util::TString ticket;
  // Kept online and nobody signed in: only what lies in local storage can
  // be reached.
  if (DocManController::RecommendationOnlineSelected() && !DocManController::IsLoggedIn(ticket)) {
    query.SetStatement(kIsLocal, DQE::kOpEqual, true);
  }
  AppendRecordsOfQuery(query, s_mainDocList, "the Doc Center");
}

void DocCenterDataProvider::GenerateAttachDialogDocListFromDB() {
  // The list belongs to the context that is current at this moment. Since it is rebuilt only when
  // dirty, a switch of context has to go through CleanUpAttachDialogLists or set the flag
  // otherwise.
  GetAttachmentsForContext(s_attachDialogDocList, DocManController::GetCurrentContext(), false);
}

void DocCenterDataProvider::GenerateMiniDocCenterDocListFromDB() {
  ClearDocList(s_miniDocCenterDocList);
  DQEWrapper query;
  SetDocListDQEQueryFields(query);
  // Kind 6 marks the records that lie in the Inbox and are attached to no object.
  query.SetStatement(kEntityKind, DQE::kOpEqual, 6);
  AppendRecordsOfQuery(query, s_miniDocCenterDocList, "the Inbox");
}

// Compacts the list in place and frees the records that fail. With A allowed, B denied and C
// allowed, A stays at 0, B is deleted, C moves to 1 and the size becomes 2. The write position
// never passes the read position, so no unread entry is overwritten. The list must hold no null
// pointers.
void DocCenterDataProvider::PermissionFilterDocManList(std::vector<AttachmentRecord*>& list) {
  // Many documents share an object; each object's answer is asked once.
  std::map<std::tuple<short, short, std::int32_t>, bool> answers;
  std::size_t kept = 0;
  for (AttachmentRecord* record : list) {
    const std::tuple<short, short, std::int32_t> object{record->GetEntityKind(), record->GetEntityType(),
                                                        record->GetEntityIdent()};
    auto known = answers.find(object);
    if (known == answers.end()) {
      const bool allowed =
          ObjectPermission(std::get<0>(object), std::get<1>(object), std::get<2>(object), kActionView, true, true);
      known = answers.emplace(object, allowed).first;
    }
    if (known->second) {
      list[kept++] = record;
    } else {
      delete record;
    }
  }
  list.resize(kept);
}

// A dirty list is enough by itself. A pending sync counts only if the user is signed in and online
// storage is in use, since otherwise a refresh would bring nothing new.
bool DocCenterDataProvider::ShouldWeRefreshDocCenter() {
  if (s_isMainDocListDirty) return true;
  Util::TString ticket;
  return DocManController::IsLoggedIn(ticket) && DocManController::IsUsingOnlineStorage() && s_syncOnlineDocs;
}

void DocCenterDataProvider::SetMainDocListDirty() {
  s_isMainDocListDirty = true;
}

bool DocCenterDataProvider::IsMainDocListDirty() {
  return s_isMainDocListDirty;
}

bool DocCenterDataProvider::IsCompanyFileClosing() {
  return s_isCompanyFileClosing;
}

void DocCenterDataProvider::SetNumOfOnlineDocs(std::int32_t count) {
  s_NumOfOnlineDocs = count;
}

int DocCenterDataProvider::GetCurrentAttachDialogDocListSize() {
  return static_cast<int>(s_attachDialogDocList.size());
}

void DocCenterDataProvider::CleanUpMainDocList() {
  ClearDocList(s_mainDocList);
  s_isMainDocListDirty = true;
}

void DocCenterDataProvider::CleanUpMiniDocCenterLists() {
  ClearDocList(s_miniDocCenterDocList);
  s_isMiniDocCenterDocListDirty = true;
}

void DocCenterDataProvider::CleanUpAttachDialogLists() {
  // The Inbox list is dropped along with the dialog's own, and both are rebuilt on their next
  // request.
  CleanUpMiniDocCenterLists();
  ClearDocList(s_attachDialogDocList);
  s_isAttachDialogDocListDirty = true;
}

// Returns the shared state to its starting point, so nothing of this company file shows up in the
// next. The zero limit makes the ini file be read again, and the raised flags force a sync and
// fresh lists.
void DocCenterDataProvider::CleanupDataOnCompanyFileClose() {
  s_isCompanyFileClosing = true;
  ClearDocList(s_mainDocList);
  ClearDocList(s_attachDialogDocList);
  ClearDocList(s_miniDocCenterDocList);
  ClearFileLinksMap();
  s_isMainDocListDirty = true;
  s_isAttachDialogDocListDirty = true;
  s_isMiniDocCenterDocListDirty = true;
  s_syncOnlineDocs = true;
  s_NumOfOnlineDocs = 0;
  s_synclimit = 0;
}

void DocCenterDataProvider::AddToFileLinksMap(Util::TString recordId, Util::TString url) {
  // emplace keeps an existing entry, so a new link for the same record id is ignored until the map
  // is cleared.
  s_fileLinksMap.emplace(recordId.c_str(), url.c_str());
}

void DocCenterDataProvider::ClearFileLinksMap() {
  // Swapping with a fresh map also releases the bucket memory, which clear() may keep.
  std::unordered_map<std::string, std::string>(8).swap(s_fileLinksMap);
}
