/*
 * Keeps the test service's data in memory: it looks up fields, users and stores, and changes
 * records so that their dates and update ids follow real changes. Writes arrive as lists of
 * FieldWrite; AddRecord and EditRecord pass each one to ApplyWrite, whose count of changes decides
 * whether an edited record gets a new modification time and update id. Dates, update ids and
 * ticket expiry all come from Now, so clock_offset_ms shifts them together. CheckStorage only
 * answers whether a file fits; the methods that write do not call it, so the caller has to ask
 * first.
 */
#include "testserver/servicestate.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>

#include "testserver/wireutil.h"

namespace vaultrix::internal {

namespace {

// Stored hashes depend on this count. Changing it makes PasswordMatches fail for each user whose
// hash was made with the old one, users loaded from a saved state included.
constexpr int kPasswordIterations = 4096;

// The ids have gaps, so lookups scan the list instead of indexing it. FieldValue uses several of
// these ids as plain numbers (15, 16, 19 to 22, 26, 27) and must follow if they change.
const std::vector<FieldDef> kDocumentFields = {
    {1, "date_created", FieldKind::kBuiltInDate},
    {2, "date_modified", FieldKind::kBuiltInDate},
    {3, "record_id_", FieldKind::kRecordId},
    {6, "document", FieldKind::kFile},
    {8, "doc_name", FieldKind::kText},
    {9, "doc_description1", FieldKind::kText},
    {10, "doc_description2", FieldKind::kText},
    {11, "doc_description3", FieldKind::kText},
    {12, "doc_kxusername", FieldKind::kText},
    {13, "doc_kxuserid", FieldKind::kText},
    {14, "transaction_viewtype", FieldKind::kText},
    {15, "transaction_id", FieldKind::kText},
    {16, "transaction_doc_", FieldKind::kText},
    {17, "transaction_date", FieldKind::kDate},
    {18, "name_viewtype", FieldKind::kText},
    {19, "name_id", FieldKind::kText},
    {20, "name_fullname", FieldKind::kText},
    {21, "account_id", FieldKind::kText},
    {22, "account_fullname", FieldKind::kText},
    {23, "x_kind", FieldKind::kText},
    {24, "x_type", FieldKind::kText},
    {25, "x_viewtype", FieldKind::kText},
    {26, "x_id", FieldKind::kText},
    {27, "x_fullname", FieldKind::kText},
    {28, "account_type", FieldKind::kText},
    {33, "transaction_amount", FieldKind::kText},
    {34, "access_roles", FieldKind::kText},
    {38, "attached_to", FieldKind::kText},
    {39, "doc_usernamefordisplay", FieldKind::kText},
    {40, "reconcile_orphan", FieldKind::kText},
};

const std::vector<FieldDef> kInvitationFields = {
    {1, "date_created", FieldKind::kBuiltInDate},      {2, "date_modified", FieldKind::kBuiltInDate},
    {3, "record_id_", FieldKind::kRecordId},           {12, "related_document", FieldKind::kText},
    {13, "document_-_access_roles", FieldKind::kText},
};

// The high four bits come first: 0xAF gives "af", and a 32-byte hash gives 64 characters.
std::string HexOf(const unsigned char* data, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 15];
  }
  return out;
}

// The salt's characters go in as they stand and are not decoded from hex, so the salt must be
// stored and reloaded unchanged for the hash to match again.
std::string HashPassword(std::string_view password, const std::string& salt) {
  unsigned char out[32];
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                    kPasswordIterations, EVP_sha256(), sizeof out, out);
  return HexOf(out, sizeof out);
}

std::string Value(const FieldMap& fields, int id) {
  auto it = fields.find(id);
  return it == fields.end() ? std::string() : it->second;
}

}  // namespace

const std::vector<FieldDef>& TableFields(Table table) {
  return table == Table::kDocuments ? kDocumentFields : kInvitationFields;
}

// The result points into a constant list that lives as long as the program, so a FieldWrite can
// hold on to it.
const FieldDef* FindField(Table table, int id) {
  for (const FieldDef& field : TableFields(table)) {
    if (field.id == id) return &field;
  }
  return nullptr;
}

const FieldDef* ResolveField(Table table, std::string_view id_or_name) {
  const std::string text = Trim(id_or_name);
  // Text that reads as a number is taken as an id only and is not tried as a name. The range is
  // checked before the cast, because with a 32-bit int 4294967302 would otherwise turn into field
  // 6.
  if (auto id = ParseInteger(text)) {
    return *id > 0 && *id < 100000 ? FindField(table, static_cast<int>(*id)) : nullptr;
  }
  for (const FieldDef& field : TableFields(table)) {
    if (EqualsNoCase(field.name, text)) return &field;
  }
  return nullptr;
}

// Rewrites `value` in place for the two date kinds and leaves it untouched on failure. An empty
// date passes, since ApplyWrite takes an empty value as clearing the field.
bool NormaliseFieldValue(const FieldDef& field, std::string& value) {
  if (field.kind != FieldKind::kDate && field.kind != FieldKind::kBuiltInDate) return true;
  if (value.empty()) return true;
  auto ms = ParseDateValue(value);
  if (!ms) return false;
  value = std::to_string(*ms);
  return true;
}

std::int64_t ServiceState::Now() const {
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return now.count() + clock_offset_ms;
}

std::string ServiceState::NextUpdateId() {
  // With a last id of 1000, a clock at 990 gives 1001 and a clock at 1500 gives 1500, so setting
  // the clock back cannot repeat an id.
  last_update_id = std::max(Now(), last_update_id + 1);
  return std::to_string(last_update_id);
}

Store* ServiceState::FindStore(std::string_view dbid) {
  auto it = stores.find(std::string(dbid));
  return it == stores.end() ? nullptr : &it->second;
}

const Store* ServiceState::FindStore(std::string_view dbid) const {
  auto it = stores.find(std::string(dbid));
  return it == stores.end() ? nullptr : &it->second;
}

const User* ServiceState::FindUser(std::string_view name) const {
  auto it = users.find(std::string(name));
  return it == users.end() ? nullptr : &it->second;
}

const User* ServiceState::FindUserById(std::string_view id) const {
  for (const auto& [name, user] : users) {
    if (user.id == id) return &user;
  }
  return nullptr;
}

std::string ServiceState::AddOrUpdateUser(const std::string& name, const std::string& password,
                                          std::vector<std::string> roles) {
  // An existing user keeps the id and the locked flag, while the salt, hash and roles are
  // replaced. Tickets already issued to the name are not touched.
  User& user = users[name];
  user.name = name;
  if (user.id.empty()) user.id = RandomToken(8, "0123456789") + "." + RandomToken(4, "abcdefghijkmnpqrstuvwxyz");
  user.salt = RandomToken(32);
  user.hash = HashPassword(password, user.salt);
  user.roles = std::move(roles);
  return user.id;
}

bool ServiceState::PasswordMatches(const User& user, std::string_view password) const {
  const std::string hash = HashPassword(password, user.salt);
  // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides. Its running time does not depend on where the bytes differ.
  return hash.size() == user.hash.size() && CRYPTO_memcmp(hash.data(), user.hash.data(), hash.size()) == 0;
}

std::string ServiceState::IssueTicket(const std::string& user) {
  std::string ticket = "9_" + RandomToken(46, "abcdefghijklmnopqrstuvwxyz0123456789");
  // The expiry is fixed here, so a later change of ticket_lifetime_ms affects new tickets only.
  tickets[ticket] = Ticket{user, Now() + ticket_lifetime_ms, false};
  return ticket;
}

std::string ServiceState::AddStore(const std::string& name, const std::string& dbid) {
  std::string id = dbid;
  // A given dbid is used as it is, even when it exists already. Only a generated id is drawn again
  // until it is unused.
  while (id.empty() || (dbid.empty() && stores.count(id) != 0)) {
    id = "b" + RandomToken(8, "abcdefghijklmnopqrstuvwxyz0123456789");
  }
  auto [it, added] = stores.try_emplace(id);
  it->second.dbid = id;
  it->second.name = name;
  // An existing store is just renamed and keeps its place; adding its id again would list and save
  // it twice.
  if (added) store_order.push_back(id);
  return id;
}

// Summed afresh from the attached files on each call. Field texts and the invitations table do not
// count.
std::int64_t ServiceState::ApplicationUsage(const Store& store) const {
  std::int64_t total = 0;
  for (const auto& [rid, record] : store.documents.records) {
    if (record.file) total += static_cast<std::int64_t>(record.file->bytes->size());
  }
  return total;
}

std::int64_t ServiceState::AccountUsage() const {
  std::int64_t total = 0;
  for (const auto& [dbid, store] : stores) total += ApplicationUsage(store);
  return total;
}

std::string ServiceState::FieldValue(Table table, const Record& record, int id) const {
  if (id == kFieldRecordId) return std::to_string(record.rid);
  if (table == Table::kDocuments && id == kFieldDocument) return record.file ? record.file->name : std::string();
  // A stored value wins over a computed one; the computed texts below appear only while the field
  // is empty.
  std::string stored = Value(record.fields, id);
  if (!stored.empty() || table != Table::kDocuments) return stored;
  if (id == kFieldUserNameForDisplay) return record.owner;
  if (id == kFieldAttachedTo) {
    // The summary of the object the document is attached to, as the service's
    // formula makes it from the context fields.
    const FieldMap& f = record.fields;
    // The first id that is set decides, in the order transaction, name, account, x. With field 16
    // "1042" and field 20 "Sample" the text is "#1042 for Sample"; without field 16 it is
    // "Transaction for Sample".
    if (!Value(f, 15).empty()) {
      std::string text = Value(f, 16).empty() ? std::string("Transaction") : "#" + Value(f, 16);
      if (!Value(f, 20).empty()) text += " for " + Value(f, 20);
      return text;
    }
    if (!Value(f, 19).empty()) return Value(f, 20);
    if (!Value(f, 21).empty()) return Value(f, 22);
    if (!Value(f, 26).empty()) return Value(f, 27);
    return std::string();
  }
  return stored;
}

int ServiceState::CheckStorage(const Store& store, std::int64_t added, std::int64_t replaced) const {
  // A file no larger than the one it replaces passes even when the store is already over its
  // limit. Otherwise only the growth counts: with 90 of 100 bytes used, replacing 25 bytes by 30
  // gives 95 and fits.
  if (added <= replaced) return errc::kNoError;
  const std::int64_t growth = added - replaced;
  // A negative limit means no limit, while 0 leaves no room for growth. The store's own limit is
  // tested before the account's, so it names the error when both are exceeded.
  if (store.application_limit >= 0 && ApplicationUsage(store) + growth > store.application_limit) {
    return errc::kApplicationStorageFull;
  }
  if (account_limit >= 0 && AccountUsage() + growth > account_limit) return errc::kAccountStorageFull;
  return errc::kNoError;
}

void ServiceState::ApplyWrite(Record& record, const FieldWrite& write, int* changed) {
  if (write.field->kind == FieldKind::kFile) {
    AttachedFile file{write.file_name, std::make_shared<const std::string>(write.value), RandomToken(24)};
    // Writing the same name and bytes again keeps the old file with its token, so its download
    // address stays valid and no change is counted.
    const bool same = record.file && record.file->name == file.name && *record.file->bytes == *file.bytes;
    if (!same) {
      record.file = std::move(file);
      ++*changed;
    }
    return;
  }
  auto it = record.fields.find(write.field->id);
  // An empty value removes the entry instead of storing "", which keeps the rule that `fields`
  // holds non-empty values only.
  if (write.value.empty()) {
    if (it != record.fields.end()) {
      record.fields.erase(it);
      ++*changed;
    }
  } else if (it == record.fields.end() || it->second != write.value) {
    record.fields[write.field->id] = write.value;
    ++*changed;
  }
}

std::int64_t ServiceState::AddRecord(Store& store, Table table, const std::vector<FieldWrite>& writes,
                                     const std::string& owner, const FieldMap& preset_dates) {
  TableData& data = store.Data(table);
  Record record;
  record.rid = data.next_rid++;
  record.owner = owner;
  int changed = 0;
  for (const FieldWrite& write : writes) ApplyWrite(record, write, &changed);
  const std::string now = std::to_string(Now());
  record.fields[kFieldDateCreated] = now;
  record.fields[kFieldDateModified] = now;
  // Preset dates go in last so that they replace the current time set above; empty ones leave it
  // in place.
  for (const auto& [id, value] : preset_dates) {
    if (!value.empty()) record.fields[id] = value;
  }
  record.update_id = NextUpdateId();
  // The id is copied out first because the record is moved into the table on the next line.
  const std::int64_t rid = record.rid;
  data.records.emplace(rid, std::move(record));
  return rid;
}

int ServiceState::EditRecord(Record& record, const std::vector<FieldWrite>& writes) {
  int changed = 0;
  for (const FieldWrite& write : writes) ApplyWrite(record, write, &changed);
  if (changed > 0) {
    record.fields[kFieldDateModified] = std::to_string(Now());
    record.update_id = NextUpdateId();
  }
  return changed;
}

}  // namespace vaultrix::internal
