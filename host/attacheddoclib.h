// AttachedDocLib: the company file's attached-document table, one row per
// attached document.  Rows are written through the statics of DBAttachedDoc
// and read through the host's query engine (DQEWrapper, by the field codes
// below).
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include "host/platform.h"
#include "host/utilitieslib.h"

// One row of the attached-document table.  The attached-to object is kept as
// kind (1 name, 2 account, 3 item, 4 company, 5 transaction, 6 the Inbox),
// type and ident (its record number).
struct DBAttachedDocStruct {
  std::int32_t attachedDocID = 0;  // 0: not stored yet
  std::int16_t kind = -1;
  std::int16_t type = -1;
  std::int32_t ident = 0;
  std::int32_t size = 0;  // bytes
  bool locallyAttached = true;
  std::int32_t recordID = 0;  // online record id; 0 for none
  // Seconds since 1970.  The first is the host's own time of the row, which
  // the module never sets.
  std::int64_t entryTime;
  std::int64_t timeAdded;
  std::int64_t timeModified;
  Util::TString fileName;
  Util::TString name;
  Util::TString title;
  Util::TString description1;
  Util::TString description2;
  Util::TString description3;
  Util::TString attachedTo;
  Util::TString kxUserName;  // the host user who added the document
  Util::TString userName;    // the online user shown as having added it
  Util::TString updateID;

  // A new row: the values above and the current time in all three times.
  DBAttachedDocStruct() {
    std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    entryTime = timeAdded = timeModified = now;
  }
};

// Host field codes of the table's columns, for DQEWrapper.
namespace AttachedDocField {
inline constexpr std::int32_t kAttachedDocID = 917643;      // attached_doc_id, int
inline constexpr std::int32_t kEntityKind = 917987;         // entity_kind, small int
inline constexpr std::int32_t kEntityType = 917988;         // entity_type, small int
inline constexpr std::int32_t kEntityIdent = 917986;        // entity_ident, int
inline constexpr std::int32_t kAttachmentSize = 917644;     // attachment_size, int
inline constexpr std::int32_t kIsLocal = 918222;            // is_local, bool
inline constexpr std::int32_t kNppRecordIdent = 918123;     // npp_record_ident, int
inline constexpr std::int32_t kDocCreationDate = 917891;    // doc_creation_date: time added, date-time text
inline constexpr std::int32_t kFileName = 918029;           // filename
inline constexpr std::int32_t kDisplayFileName = 917887;    // display_filename: the name
inline constexpr std::int32_t kTitle = 919133;              // title
inline constexpr std::int32_t kDescription = 917874;        // description: description 1
inline constexpr std::int32_t kKeywords = 918345;           // keywords: description 2
inline constexpr std::int32_t kComments = 917755;           // comments: description 3
inline constexpr std::int32_t kAttachedTo = 917532;         // X_attached_to
inline constexpr std::int32_t kKxUserName = 918686;         // kxuser_name: the host user name
inline constexpr std::int32_t kNppUserIdent = 918126;       // npp_user_ident: the user name
inline constexpr std::int32_t kNppUpdateID = 918125;        // npp_update_id
inline constexpr std::int32_t kDocLastAccessDate = 917892;  // doc_last_access_date: time modified, date-time text
}  // namespace AttachedDocField

// The table's writes.  Every write needs an open company file (else
// kNoCompanyFile); every failure is logged and changes nothing.  A batch runs
// in one database transaction: all of its rows are written or none.
class DBAttachedDoc {
 public:
  // Id 0 adds a row; another id replaces the row of that id, which must
  // exist (else kNotFound, nothing added).  A time outside the years 0 to
  // 9999 or a negative id fails with kBadArgument.
  static Util::Status SetAttachedDocRecord(const DBAttachedDocStruct& row);
  // The same; when a row was added, its new id is written into `row`.
  static Util::Status SetAttachedDocRecord(DBAttachedDocStruct& row);
  // Fills `row` from the row of its id; kNotFound (and `row` unchanged) when
  // there is none.
  static Util::Status GetAttachedDocRecord(DBAttachedDocStruct& row);
  // kNotFound when there is no row of that id.
  static Util::Status DeleteAttachedDocRecord(std::int32_t attachedDocID);

  // Adds every row of `rows` as a new row, whatever id it holds, and on
  // success writes the new ids into `rows`.
  static Util::Status SetAttachedDocAsBatch(std::vector<DBAttachedDocStruct>& rows);
  // Replaces the rows of the given ids; fails (and changes nothing) when any
  // of them does not exist.
  static Util::Status UpdateAttachedDocAsBatch(std::vector<DBAttachedDocStruct>& rows);
  // Deletes the rows of the given ids; fails (and deletes nothing) when any
  // of them does not exist.
  static Util::Status DeleteAttachedDocAsBatch(std::vector<std::int32_t>& attachedDocIDs);
  // Deletes every row whose locally-attached flag equals `locallyAttached`.
  static Util::Status DeleteOnlineorLocalAttachedDocs(bool locallyAttached);

  // The record number in a list ident or transaction id "%lX-%ld" whose
  // first part has bit 31 set ("8000002A-1000" gives 42).  False (and
  // `recnum` 0) for any other text.
  static bool ConvertListIdToRecnum(Util::TString listId, std::uint32_t& recnum);
  // The table's date-time text as decimal seconds since 1970; "" for an
  // empty text or one that is no date-time.
  static Util::TString ConvertDBDateTimeStringToSeconds(const Util::TString& dateTime);
};
