// The data of the test service: users, tickets, stores with their variables,
// grants and tables, and the records with their files. Plain data with the
// operations that keep it consistent; the caller holds the server's lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testserver/vaultrixserver.h"

namespace vaultrix::internal {

// What kind of value a field holds.
enum class FieldKind {
  kText,
  kDate,         // milliseconds since 1970; dates are accepted as written by ParseDateValue
  kRecordId,     // field 3: made by the service, never written
  kBuiltInDate,  // fields 1 and 2: kept by the service, never written
  kFile,         // field 6: the attached file
};

struct FieldDef {
  int id;
  const char* name;
  FieldKind kind;
};

// The fields of a table, in id order.
const std::vector<FieldDef>& TableFields(Table table);
const FieldDef* FindField(Table table, int id);
// By decimal id or by name.
const FieldDef* ResolveField(Table table, std::string_view id_or_name);

inline constexpr int kFieldDateCreated = 1;
inline constexpr int kFieldDateModified = 2;
inline constexpr int kFieldRecordId = 3;
inline constexpr int kFieldDocument = 6;
inline constexpr int kFieldAttachedTo = 38;
inline constexpr int kFieldUserNameForDisplay = 39;

struct User {
  std::string name;
  std::string id;
  std::string salt;  // hex
  std::string hash;  // hex, PBKDF2-HMAC-SHA256 of the password
  std::vector<std::string> roles;
  bool locked = false;
};

struct Ticket {
  std::string user;
  std::int64_t expires_ms = 0;
  bool signed_out = false;
};

struct AttachedFile {
  std::string name;
  std::shared_ptr<const std::string> bytes;
  std::string token;  // secret part of the download address; new with every new file
};

struct Record {
  std::int64_t rid = 0;
  std::string update_id;
  FieldMap fields;  // non-empty values only; never 3 or 6
  std::optional<AttachedFile> file;
  std::string owner;  // name of the user who made it
};

struct TableData {
  std::int64_t next_rid = 1;
  std::map<std::int64_t, Record> records;
};

struct Store {
  std::string dbid;
  std::string name;
  std::map<std::string, std::string> variables;
  std::map<std::string, bool> grants;  // user name -> admin
  std::int64_t application_limit = -1;
  TableData documents;
  TableData invitations;

  TableData& Data(Table table) { return table == Table::kDocuments ? documents : invitations; }
  const TableData& Data(Table table) const { return table == Table::kDocuments ? documents : invitations; }
};

// A table that takes records from anyone who names it with its own
// application token, such as the table of cancelled subscriptions.
struct FeedbackTable {
  std::string app_token;
  std::vector<std::map<std::string, std::string>> records;  // field name -> value, in arrival order
};

// One field value to write into a record.
struct FieldWrite {
  const FieldDef* field = nullptr;
  std::string value;      // text; for the document field the file's bytes
  std::string file_name;  // the document field only
};

class ServiceState {
 public:
  std::map<std::string, User> users;
  std::map<std::string, Ticket> tickets;
  std::vector<std::string> store_order;
  std::map<std::string, Store> stores;
  std::map<std::string, FeedbackTable> feedback_tables;  // by table id
  std::int64_t account_limit = -1;
  std::int64_t ticket_lifetime_ms = TestServer::kDefaultTicketLifetime.count();
  std::int64_t clock_offset_ms = 0;
  std::int64_t last_update_id = 0;

  std::int64_t Now() const;
  // A new update id: the current time in milliseconds, or one more than the
  // last id when the clock has not moved on, so ids always grow (and, having
  // the same number of digits, sort as texts too).
  std::string NextUpdateId();

  Store* FindStore(std::string_view dbid);
  const Store* FindStore(std::string_view dbid) const;
  const User* FindUser(std::string_view name) const;
  const User* FindUserById(std::string_view id) const;

  // Users.
  std::string AddOrUpdateUser(const std::string& name, const std::string& password, std::vector<std::string> roles);
  bool PasswordMatches(const User& user, std::string_view password) const;
  std::string IssueTicket(const std::string& user);

  // Stores.
  std::string AddStore(const std::string& name, const std::string& dbid);
  std::int64_t ApplicationUsage(const Store& store) const;
  std::int64_t AccountUsage() const;

  // The text of a field of a record as the service shows it (computed fields
  // included); "" for an empty field.
  std::string FieldValue(Table table, const Record& record, int id) const;

  // Checks the writes against the storage limits: the service error code, or
  // 0 when they fit. `replaced` is the size of the file they replace.
  int CheckStorage(const Store& store, std::int64_t added, std::int64_t replaced) const;
  // Adds a record with these writes (dates already checked). Returns its id.
  std::int64_t AddRecord(Store& store, Table table, const std::vector<FieldWrite>& writes, const std::string& owner,
                         const FieldMap& preset_dates = {});
  // Applies the writes to a record. Returns how many fields changed; the
  // modification time and update id move on only when something changed.
  int EditRecord(Record& record, const std::vector<FieldWrite>& writes);

 private:
  void ApplyWrite(Record& record, const FieldWrite& write, int* changed);
};

// Converts a field value for storing: dates become milliseconds. Returns
// false when a date cannot be read.
bool NormaliseFieldValue(const FieldDef& field, std::string& value);

}  // namespace vaultrix::internal
