// Reading rows of the attached-document table into records.
#include <charconv>
#include <cstdio>

#include "attachments/localstoragenames.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/doccenterdataprovider.h"

namespace {

using namespace AttachedDocField;

// to_chars writes no terminating zero, so the length is passed on explicitly. The longest value,
// -2147483648, takes 11 characters, so the 16-byte buffer cannot run out.
Util::TString DecimalText(std::int32_t value) {
  char text[16];
  std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  return Util::TString(text, static_cast<int>(written.ptr - text));
}

}  // namespace

// The order of this list is a contract with CreateAttachmentRecordFromDQE, which reads the columns
// by position: kAttachedDocID is 0, kEntityKind is 1, and so on to kNppUpdateID at 17. A column
// added anywhere but at the end shifts the later positions there.
void DocCenterDataProvider::SetDocListDQEQueryFields(DQEWrapper& query) {
  static const std::int32_t kColumns[] = {
      kAttachedDocID,  kEntityKind,      kEntityType, kEntityIdent,     kAttachmentSize, kIsLocal,
      kNppRecordIdent, kDocCreationDate, kFileName,   kDisplayFileName, kTitle,          kDescription,
      kKeywords,       kComments,        kAttachedTo, kKxUserName,      kNppUserIdent,   kNppUpdateID};
  for (std::int32_t column : kColumns) query.SetSelect(column);
}

void DocCenterDataProvider::CreateAttachmentRecordFromDQE(AttachmentRecord* record, DQEWrapper& query,
                                                          DQE::IDBResultSetRow* row) {
  if (record == nullptr || row == nullptr) return;
  record->SetAttachedDocID(DecimalText(query.GetInt(row, 0)));
  short kind = query.GetShort(row, 1);
  record->SetEntityKind(kind);
  // Kind 6 is the Inbox, so a document filed there does not count as attached.
  record->SetIsAttached(kind != 6);
  record->SetEntityType(query.GetShort(row, 2));
  record->SetEntityIdent(query.GetInt(row, 3));
  std::int32_t size = query.GetInt(row, 4);
  record->SetFileSizeNumeric(size);
  char sizeText[64] = {};
  // When the size cannot be formatted, the record keeps its previous size text; the numeric size
  // is already set.
  if (StrFormatByteSizeA(static_cast<DWORD>(size), sizeText, sizeof sizeText) != nullptr) record->SetFileSize(sizeText);
  record->SetIsLocallyAttached(query.GetBoolean(row, 5) ? 1 : 0);
  record->SetRecordID(DecimalText(query.GetInt(row, 6)));
  record->SetDateAttachedInSeconds(DBAttachedDoc::ConvertDBDateTimeStringToSeconds(query.GetString(row, 7)));
  record->SetFileName(query.GetString(row, 8));
  record->SetName(query.GetString(row, 9));
  record->SetTitle(query.GetString(row, 10));
  record->SetDescription1(query.GetString(row, 11));
  record->SetDescription2(query.GetString(row, 12));
  record->SetDescription3(query.GetString(row, 13));
  record->SetAttachedTo(query.GetString(row, 14));
  record->SetKXUserName(query.GetString(row, 15));
  record->SetUserName(query.GetString(row, 16));
  record->SetUpdateID(query.GetString(row, 17));
  // This has to come last, because it reads the name, local flag, record id, kind and file name
  // set above. No context is passed, so a local row outside the Inbox gets an empty link path
  // here.
  SetOpenFileCommandDetail(record, nullptr);
}

void DocCenterDataProvider::SetOpenFileCommandDetail(AttachmentRecord* record, AttachmentContext* context) {
  if (record == nullptr) return;
  LinkMsgTag& link = record->GetLink();
  link.fileName = record->GetName();
  // An online document's address comes from the links map, keyed by the record id as text. A
  // record without an entry keeps the path its link already had.
  if (!record->GetIsLocallyAttached()) {
    auto it = s_fileLinksMap.find(record->GetRecordID().c_str());
    if (it != s_fileLinksMap.end()) link.path = Util::EncodeURIComponent(Util::TString(it->second.c_str()), 0);
    return;
  }
  Util::TString folder;
  if (record->GetEntityKind() == 6) {
    folder = DocManUtil::GetInboxPath();
  } else if (context != nullptr) {
    context->GetLocalStoragePath(folder);
  }
  // Without a folder the path is left for BuildFileLink to find (a bare
  // file name would name a file wherever the host happens to run).  A file
  // name from the table is joined to the folder only when it names one
  // file in it; otherwise the link names no place.
  if (folder.IsEmpty()) {
    link.path.Empty();
    return;
  }
  if (!LocalStorageNames::IsOnePathComponent(record->GetFileName())) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
    ("DocMan- Row %s names no single file: %s", record->GetAttachedDocID().c_str(), record->GetFileName().c_str());
    link.path.Empty();
    return;
  }
  // Nothing is put between folder and file name, so the folder text has to end with its own
  // separator.
  link.path = Util::EncodeURIComponent(folder + record->GetFileName(), 0);
}

// The list owns its records, so pointers to them kept elsewhere dangle after this call.
void DocCenterDataProvider::ClearDocList(std::vector<AttachmentRecord*>& list) {
  for (AttachmentRecord* record : list) delete record;
  list.clear();
}

// Without a context the list keeps its old contents. With one, the old records are deleted before
// the query runs, so a failed read leaves an empty list and is only logged.
void DocCenterDataProvider::GetAttachmentsForContext(std::vector<AttachmentRecord*>& list,
                                                     const AttachmentContext* context, unsigned char onlineOnly) {
  if (context == nullptr) return;
  ClearDocList(list);
  DocManUtil::ContextInfoForDBTag key = context->GetContextInfoForDB();
  DQEWrapper query;
  SetDocListDQEQueryFields(query);
  DQE::Statement* where = query.SetStatement(kEntityKind, DQE::kOpEqual, static_cast<int>(key.kind));
  // How much of the key is matched depends on the kind. Kind 5 with type 19 or 9 ignores the type,
  // so the key (5, 9, 120) also finds rows stored as (5, 19, 120). Kind 4 matches on the kind
  // alone, and other keys need kind, type and ident.
  if (key.kind == 5 && (key.type == 19 || key.type == 9)) {
    where = query.SetStatement(where, DQE::kOpAnd, query.SetStatement(kEntityIdent, DQE::kOpEqual, key.ident));
  } else if (key.kind != 4) {
    where = query.SetStatement(where, DQE::kOpAnd,
                               query.SetStatement(kEntityType, DQE::kOpEqual, static_cast<int>(key.type)));
    where = query.SetStatement(where, DQE::kOpAnd, query.SetStatement(kEntityIdent, DQE::kOpEqual, key.ident));
  }
  if (onlineOnly) query.SetStatement(where, DQE::kOpAnd, query.SetStatement(kIsLocal, DQE::kOpEqual, false));
  Util::TString what;
  what.Format("the object of kind %d, ident %d", key.kind, static_cast<int>(key.ident));
  AppendRecordsOfQuery(query, list, what.c_str());
}

// Adds to whatever the list already holds and leaves it unchanged when the query fails. The query
// must have its columns selected by SetDocListDQEQueryFields, and the new records belong to the
// list's owner.
bool DocCenterDataProvider::AppendRecordsOfQuery(DQEWrapper& query, std::vector<AttachmentRecord*>& list,
                                                 const char* what) {
  Util::Status status = query.DoQuery();
  if (status.Failed()) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocMan- The documents of %s could not be read (status %d).", what, static_cast<int>(status.GetCode()));
    return false;
  }
  for (DQE::IDBResultSetRow* row = query.First(); row != nullptr; row = query.Next()) {
    auto* record = new AttachmentRecord;
    CreateAttachmentRecordFromDQE(record, query, row);
    list.push_back(record);
  }
  return true;
}
