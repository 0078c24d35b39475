// DocCenterDataProvider: the document lists of the host's document windows
// and the operations that change documents, as one class of static
// functions and static data, exported with its data.  It reads the company
// file's attached-document table into records and writes records into it.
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

class AttachmentContext;
class AttachmentRecord;

class DocCenterDataProvider {
 public:
  // The lists must be read again from the table (true at load).
  static bool s_isMainDocListDirty;
  static bool s_isAttachDialogDocListDirty;
  static bool s_isMiniDocCenterDocListDirty;
  // A sync of the table with the online store is pending (true at load).
  static bool s_syncOnlineDocs;
  // Online record id to the document's download address.
  static std::unordered_map<std::string, std::string> s_fileLinksMap;

  // Refills `list` (deleting its records) with one new record per row of
  // `context`'s object, and with `onlineOnly` only the rows that are not
  // locally attached.  Without a context the list is left as it is.  A
  // failed read leaves the list empty.
  static void GetAttachmentsForContext(std::vector<AttachmentRecord*>& list, const AttachmentContext* context,
                                       unsigned char onlineOnly);

  static void SetMainDocListDirty();
  static bool IsMainDocListDirty();

  // The local storage folder of a locally attached record's object: the
  // local Inbox for kind 6, else the current context's folder, else that of
  // a context made from the record's kind, type and ident; empty when none
  // can be had.
  static Util::TString GetLocalStoragePath(AttachmentRecord* record);
  // The sign-in name of the current host user.
  static Util::TString GetCurrentKXUserName();

  // Attaches the new local document `record` (its file name the full path
  // of the file) to the current context once the host approves feature 1039
  // and the user may change the context's documents (else message 2281):
  // the file is copied (with `move`: moved) into the context's folder and
  // its row is written.  Should the row not be written, the stored file is
  // taken back (a moved file returns to where it was), the user is told,
  // and the record keeps its path.
  static void AddDocumentWithAttachment(AttachmentRecord* record, unsigned char move);
  // Files `record` under the Inbox once the host approves feature 1041: a
  // local document is copied (moved) into the local Inbox, an online one
  // saved online without a context and its row written.
  static void AddDocumentToInbox(AttachmentRecord* record, unsigned char move);

  // Deletes one row; success marks the three lists dirty.
  static void DeleteDocRecordFromDB(std::int32_t attachedDocId);
  // Writes the record's row: with `attach` attached to the current context
  // (whose key and summary the record takes), otherwise filed under the
  // Inbox.  Fails without a record, without an open company file, or with
  // `attach` and no current context.  Success marks the three lists dirty.
  static Util::Status WriteAttachmentRecordToDB(AttachmentRecord* record, unsigned char attach);
  // Writes the record's row with its own kind, type and ident.
  static Util::Status WriteDocRecordToDB(AttachmentRecord* record);
  // Whether the current host user may change the documents of the record's
  // object, or without a record those of `context`'s object.
  static bool IsAllowedToEdit(const AttachmentRecord* record, const AttachmentContext* context);
  // Shows the host message of a known online failure; true when the caller
  // stops (not signed in, sign-in cancelled, 0x80043807).
  static bool HandleAndShowAppropriateErrors(HRESULT result);

 private:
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
