// DocCenterDataProvider: the document lists of the host's document windows
// and the operations that change documents, as one class of static
// functions and static data, exported with its data.  It reads the company
// file's attached-document table into records, brings the table in line
// with the online store when a sync is due, and writes records into it.
//
// The Doc Center lists every document of the company file, the attach
// dialog those of the current context (DocManController), the mini Doc
// Center those filed under the Inbox.  Each list owns its records: they
// stay valid until the list is next rebuilt or cleaned up, and the getters
// hand out copies of the list (the pointers only).
//
// Every call comes on the host's UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/attacheddoclib.h"
#include "host/hosttoolslib.h"
#include "host/platform.h"
#include "host/utilitieslib.h"
#include "online/docmanutil.h"

class AttachmentContext;
class AttachmentRecord;

class DocCenterDataProvider {
 public:
  // The lists and their records.
  static std::vector<AttachmentRecord*> s_mainDocList;
  static std::vector<AttachmentRecord*> s_attachDialogDocList;
  static std::vector<AttachmentRecord*> s_miniDocCenterDocList;
  // The lists must be read again from the table (true at load).
  static bool s_isMainDocListDirty;
  static bool s_isAttachDialogDocListDirty;
  static bool s_isMiniDocCenterDocListDirty;
  // A sync of the table with the online store is pending (true at load).
  static bool s_syncOnlineDocs;
  // The records the last sync query returned.
  static std::int32_t s_NumOfOnlineDocs;
  // The sync limit; 0 until it is read.
  static std::int32_t s_synclimit;
  // Set when the company file closes, cleared by the next sync attempt.
  static bool s_isCompanyFileClosing;
  // Online record id to the document's download address.
  static std::unordered_map<std::string, std::string> s_fileLinksMap;

  // ---- The lists -------------------------------------------------------

  // The Doc Center list: every document the current user may view, read
  // again from the table when it is dirty or `force` is set, after a sync
  // with the online store when one is due (or forced) and the user keeps
  // documents online.  While documents are kept online and nobody is
  // signed in, only the locally stored documents are listed.
  static std::vector<AttachmentRecord*> GetAllDocs(unsigned char force);
  // The attach dialog's list: the documents of the current context.  Within
  // the sync limit every call syncs (the user keeping documents online);
  // above it only a pending sync runs, forced or not.  Without a current
  // context the list stays as it was.
  static std::vector<AttachmentRecord*> GetAttachDialogDocs(unsigned char force);
  // The mini Doc Center's list: the documents filed under the Inbox, synced
  // as the attach dialog's.
  static std::vector<AttachmentRecord*> GetMiniDocCenterDocs(unsigned char force);
  // Refills `list` (deleting its records) with one new record per row of
  // `context`'s object, and with `onlineOnly` only the rows that are not
  // locally attached.  Without a context the list is left as it is.  A
  // failed read leaves the list empty.
  static void GetAttachmentsForContext(std::vector<AttachmentRecord*>& list, const AttachmentContext* context,
                                       unsigned char onlineOnly);
  // Removes from `list` (deleting them) the records of objects the current
  // host user may not view; the others keep their order.  Inbox documents
  // always stay.
  static void PermissionFilterDocManList(std::vector<AttachmentRecord*>& list);
  // Whether the Doc Center should read its list again: its list is dirty,
  // or a sync is pending while a user is signed in and keeps documents
  // online.
  static bool ShouldWeRefreshDocCenter();

  static void SetMainDocListDirty();
  static bool IsMainDocListDirty();
  static bool IsCompanyFileClosing();
  static void SetNumOfOnlineDocs(std::int32_t count);
  static int GetCurrentAttachDialogDocListSize();

  // Each deletes its list's records and marks the list dirty;
  // CleanUpAttachDialogLists does so for the mini Doc Center's list and the
  // attach dialog's.
  static void CleanUpMainDocList();
  static void CleanUpMiniDocCenterLists();
  static void CleanUpAttachDialogLists();
  // Called by the host when the company file closes: every list emptied,
  // the links map cleared, every list dirty and a sync pending, the online
  // count and the sync limit forgotten (read again for the next file).
  static void CleanupDataOnCompanyFileClose();

  // Adds the pair unless `recordId` is in the map already (it keeps its
  // first address).
  static void AddToFileLinksMap(Util::TString recordId, Util::TString url);
  static void ClearFileLinksMap();

  // The local storage folder of a locally attached record's object: the
  // local Inbox for kind 6, else the current context's folder, else that of
  // a context made from the record's kind, type and ident; empty when none
  // can be had.
  static Util::TString GetLocalStoragePath(AttachmentRecord* record);
  // The sign-in name of the current host user.
  static Util::TString GetCurrentKXUserName();

  // ---- Adding and changing documents -----------------------------------
  // Each operation a user starts first asks the host's approval of its
  // program feature and does nothing when it is refused.  Records passed in
  // stay the caller's, except in DetachDocuments.

  // Attaches the new document `record` (its file name the full path of the
  // file) to the current context once the host approves feature 1039 and
  // the user may change the context's documents (else message 2281).  A
  // local document is copied (with `move`: moved) into the context's folder
  // and its row written; should the row not be written, the stored file is
  // taken back (a moved file returns to where it was), the user is told,
  // and the record keeps its path.  An online document is uploaded
  // (UpdateOnlineDocuments with operation 1).
  static void AddDocumentWithAttachment(AttachmentRecord* record, unsigned char move);
  // Files `record` under the Inbox once the host approves feature 1041: a
  // local document is copied (moved) into the local Inbox, an online one
  // saved online without a context and its row written.
  static void AddDocumentToInbox(AttachmentRecord* record, unsigned char move);
  // Saves each record online by `operation` (0 into the Inbox, 1 attach to
  // the current context, 2 unattach, 3 save with the current context) once
  // the host approves feature 1041, writing the rows of those saved.  A
  // document over 104857600 bytes is refused (message 2242) and the next
  // one goes on; a record whose object the user may not change is refused
  // (message 2281, once); a missing context stops at once (2246); a
  // failure that means the user is not signed in stops the batch.  Any
  // failure ends with message 2246 and a failed status.
  static Util::Status UpdateOnlineDocuments(std::vector<AttachmentRecord*>& records,
                                            DocManUtil::DocOperation operation);
  // Saves an edited document once the host approves feature 1041 and the
  // user may change its object (else message 2281): its row, and first its
  // online record for an online document.  An online document whose object
  // cannot be found is not saved (message 2246).
  static void SaveDocument(AttachmentRecord* record);
  // Once the host approves feature 1041: files each record of `toInbox`
  // into the Inbox (moved), and unattaches the online records of
  // `toUnattach`.  Records whose object the user may not change are
  // refused (message 2281, once).  Every record of both lists is deleted.
  static void DetachDocuments(std::vector<AttachmentRecord*>& toInbox, std::vector<AttachmentRecord*>& toUnattach);
  // Deletes each record's document that the user may change once the host
  // approves feature 1040 (message 2281 once for the others).  Returns the
  // default status whatever happened.
  static Util::Status DeleteAttachmentRecords(std::vector<AttachmentRecord*>& records);

  // Deletes one row; success marks the three lists dirty.
  static void DeleteDocRecordFromDB(std::int32_t attachedDocId);
  // Writes the record's row: with `attach` attached to the current context
  // (whose key and summary the record takes), otherwise filed under the
  // Inbox.  A record without a row gets one, whose id the record then
  // holds, so a second write replaces that row.  Fails without a record,
  // without an open company file, or with `attach` and no current context.
  // Success marks the three lists dirty.
  static Util::Status WriteAttachmentRecordToDB(AttachmentRecord* record, unsigned char attach);
  // Writes the record's row with its own kind, type and ident, as above.
  static Util::Status WriteDocRecordToDB(AttachmentRecord* record);
  // Whether the current host user may change the documents of the record's
  // object, or without a record those of `context`'s object.
  static bool IsAllowedToEdit(const AttachmentRecord* record, const AttachmentContext* context);
  // Shows the host message of a known online failure; true when the caller
  // stops (not signed in, sign-in cancelled, 0x80043807).
  static bool HandleAndShowAppropriateErrors(HRESULT result);

 private:
  // Runs the sync with the online store for `operation` when one is pending
  // or forced and the user keeps documents online; success marks the lists
  // dirty, failure leaves the sync pending.
  static void SyncOnlineDocs(unsigned char force, DocManUtil::SyncOperation operation);
  // Whether the last sync counted more online documents than the sync
  // limit (1000, or the data INI's DOCMANSYNCLIMIT).
  static bool SyncOnlineLimitExceeded();
  static void GenerateListofDocsFromDB();
  static void GenerateAttachDialogDocListFromDB();
  static void GenerateMiniDocCenterDocListFromDB();
  // Appends one new record per row of `query`, which must have been given
  // the 18 columns; false (logged) when the query fails.
  static bool AppendRecordsOfQuery(DQEWrapper& query, std::vector<AttachmentRecord*>& list, const char* what);
  // The 18 columns every list reads.
  static void SetDocListDQEQueryFields(DQEWrapper& query);
  // Fills `record` from `row` of `query`; nothing when either is null.
  static void CreateAttachmentRecordFromDQE(AttachmentRecord* record, DQEWrapper& query, DQE::IDBResultSetRow* row);
  // Completes the record's link: its file name, and its address (URI-
  // encoded): an online record's download address from the links map, a
  // local record's folder (the Inbox for kind 6, else `context`'s) and file.
  static void SetOpenFileCommandDetail(AttachmentRecord* record, AttachmentContext* context);
  // Deletes every record of `list` and empties it.
  static void ClearDocList(std::vector<AttachmentRecord*>& list);
  // The record as a new row of the table.
  static void AttachmentRecordToDBStruct(AttachmentRecord* record, DBAttachedDocStruct& row);
};
