/*
 * Saves the service's data as an XML file plus a folder with one file per attached document, and
 * reads both back. Capture turns the state into a snapshot without touching the disk; Write works
 * from that snapshot alone. Load fills a fresh ServiceState and replaces the caller's only when
 * everything was read. The set m_written, the documents known to be in the folder, links the
 * calls: Load fills it, and Write uses it to skip files already there and to find those to delete.
 * Tickets and feedback tables are not part of the saved state.
 */
#include "testserver/statefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <pugixml.hpp>
#include <sstream>

#include "testserver/wireutil.h"

namespace vaultrix::internal {

namespace {

// The name of the XML root element; Load rejects a file whose root is called anything else.
constexpr char kRoot[] = "vaultrix-testserver-state";
// 1: values as element text, documents as base64 inside the file.
// 2: values as encoded attributes, documents in the folder beside the file.
constexpr int kVersion = 2;
// WriteFileAtomically adds this ending and RemoveStrayDocuments looks for it. Its dot keeps a
// temporary file from passing as a document name.
constexpr char kTemporarySuffix[] = ".tmp";

// ---- Values ----

// The length of the UTF-8 sequence at text[pos] when it encodes a character
// XML can carry (U+FFFE and U+FFFF excluded), else 0.
std::size_t XmlCharLength(std::string_view text, std::size_t pos) {
  // Reading past the end gives 0, which is no continuation byte, so a sequence cut off by the end
  // of the text is rejected without separate length checks.
  auto at = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  auto continuation = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
    return at(i) >= low && at(i) <= high;
  };
  const unsigned c = at(pos);
  if (c >= 0x20 && c < 0x7F) return 1;
  if (c >= 0xC2 && c <= 0xDF) return continuation(pos + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // The narrower range after 0xE0 shuts out overlong forms, characters written with more bytes
    // than they need. The bounds for 0xF0 and 0xF4 below do the same and stop at U+10FFFF.
    const unsigned low = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = c == 0xED ? 0x9F : 0xBF;  // no surrogates
    if (!continuation(pos + 1, low, high) || !continuation(pos + 2)) return 0;
    const bool non_character = c == 0xEF && at(pos + 1) == 0xBF && at(pos + 2) >= 0xBE;
    return non_character ? 0 : 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned low = c == 0xF0 ? 0x90 : 0x80;
    const unsigned high = c == 0xF4 ? 0x8F : 0xBF;
    return continuation(pos + 1, low, high) && continuation(pos + 2) && continuation(pos + 3) ? 4 : 0;
  }
  return 0;
}

// A value as the file holds it, in an attribute: every byte that XML cannot
// carry or that a reader would change (control characters, tab, CR and LF
// among them; bytes that are not UTF-8 characters) and "%" itself become
// %XX, so that reading gives back exactly the bytes written.
std::string EncodeValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (std::size_t pos = 0; pos < value.size();) {
    // Length 0 sends the byte to the escaping branch. "%" is forced there because DecodeValue
    // takes each "%" as the start of an escape: "50%" and a line feed become "50%25%0A".
    const std::size_t length = value[pos] == '%' ? 0 : XmlCharLength(value, pos);
    if (length > 0) {
      out.append(value.substr(pos, length));
      pos += length;
    } else {
      // Only one byte is consumed, so the search for a valid character starts again at the very
      // next byte and good text after a bad byte stays readable.
      const auto c = static_cast<unsigned char>(value[pos++]);
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Takes lower-case digits too, although EncodeValue writes upper case. The result is -1 for any
// other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> DecodeValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != '%') {
      out += text[pos];
      continue;
    }
    // Two digits must follow the "%". For "%4" the size is 2 and 0 + 2 >= 2, so the value is
    // refused; "%41" passes and gives "A".
    if (pos + 2 >= text.size()) return std::nullopt;
    const int high = HexDigit(text[pos + 1]);
    const int low = HexDigit(text[pos + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    pos += 2;
  }
  return out;
}

// Passing c_str() loses nothing, since a zero byte in the value has already become "%00".
void SetValue(pugi::xml_node node, const char* name, std::string_view value) {
  node.append_attribute(name) = EncodeValue(value).c_str();
}

// Reads the encoded attributes of one element; the first that is damaged
// makes `ok` false.
class ValueReader {
 public:
  // A missing attribute reads as "" and counts as good. Damage also gives "", so callers can read
  // on and test `ok` once at the end, before they use the result; `ok` never returns to true.
  std::string operator()(pugi::xml_node node, const char* name) {
    std::optional<std::string> value = DecodeValue(node.attribute(name).value());
    if (!value) {
      ok = false;
      return std::string();
    }
    return std::move(*value);
  }
  bool ok = true;
};

// A document's name in the folder: the letters and digits of its download
// token, which is unique to one stored file.
bool IsDocumentName(std::string_view name) {
  // Letters and digits alone leave no room for "/" or ".", so a token read from the state file
  // cannot name a path outside the folder. LoadFile checks this before it builds the path.
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// ---- Files ----

std::string Reason(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// One write may take only part of the bytes, so the loop goes on from `done`. A call interrupted
// by a signal is repeated; any other failure, or a write of nothing, ends it.
bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes `bytes` to `path` through a temporary file renamed into place.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  const std::string temporary = path + kTemporarySuffix;
  // The temporary file lies beside the target, so the rename stays within one directory and
  // replaces the old file in one step. Only the owner may read or write it.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    *error = Reason("Cannot write " + temporary);
    return false;
  }
  bool ok = WriteAll(fd, bytes);
  // Flushing comes before the rename, so that the final name does not move to contents the system
  // has yet to store. The call stands before `&& ok` here and for close, so both run even after a
  // failed write and the descriptor is released.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = Reason("Cannot write " + path);
    // The old file at `path` is still whole at this point; only the unfinished copy is removed.
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string bytes;
  // A directory or device is refused, because st_size tells the number of bytes to read for
  // regular files only.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok) bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // End of file before st_size bytes means the file shrank while being read. That counts as a
    // failure, so no half-filled buffer is returned.
    if (n <= 0) ok = false;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

// ---- Loading ----

// What a load has read of the documents: the names the file gives them.
struct LoadContext {
  // Shared by all tables of one load, so that `documents` catches a token used twice anywhere in
  // the file. Fail writes through `error`, which must be set before loading starts.
  int version = kVersion;
  std::string folder;
  std::set<std::string> documents;
  std::string* error = nullptr;

  bool Fail(const std::string& why) {
    *error = why;
    return false;
  }
};

bool LoadFile(pugi::xml_node node, Record& record, LoadContext& context) {
  ValueReader value;
  AttachedFile file;
  file.name = context.version == 1 ? node.attribute("name").value() : value(node, "name");
  file.token = node.attribute("token").value();
  const std::string where = "The document of record " + std::to_string(record.rid);
  // Inserting the token is also the test for duplicates. Two records sharing one file would break
  // Write, which relies on a name standing for one fixed content.
  if (!value.ok || !IsDocumentName(file.token) || !context.documents.insert(file.token).second) {
    return context.Fail(where + " is not named rightly.");
  }
  std::optional<std::string> bytes;
  if (context.version == 1) {
    bytes = Base64Decode(node.text().get());
    if (!bytes) return context.Fail(where + " is damaged.");
  } else {
    const std::string path = context.folder + "/" + file.token;
    bytes = ReadWholeFile(path);
    if (!bytes) return context.Fail(where + " is missing: " + path);
    // The sizes are compared as text: a file of 900 bytes whose element says size="1000" is
    // refused, which reveals a document cut short or replaced.
    if (std::to_string(bytes->size()) != node.attribute("size").value()) {
      return context.Fail(where + " does not have the size the state file gives: " + path);
    }
  }
  file.bytes = std::make_shared<const std::string>(std::move(*bytes));
  record.file = std::move(file);
  return true;
}

bool LoadTable(pugi::xml_node table, TableData& data, LoadContext& context) {
  data.next_rid = table.attribute("next-rid").as_llong(1);
  for (pugi::xml_node node : table.children("record")) {
    Record record;
    record.rid = node.attribute("rid").as_llong();
    ValueReader value;
    if (context.version == 1) {
      record.update_id = node.attribute("update-id").value();
      record.owner = node.attribute("owner").value();
      for (pugi::xml_node field : node.children("f")) {
        record.fields[field.attribute("id").as_int()] = field.text().get();
      }
    } else {
      record.update_id = value(node, "update-id");
      record.owner = value(node, "owner");
      for (pugi::xml_node field : node.children("f"))
        record.fields[field.attribute("id").as_int()] = value(field, "value");
    }
    // In version 1 nothing goes through the reader, so `ok` stays true and this test can only fail
    // for version 2.
    if (!value.ok) return context.Fail("Record " + std::to_string(record.rid) + " is damaged.");
    if (pugi::xml_node file = node.child("file")) {
      if (!LoadFile(file, record, context)) return false;
    }
    // Guards against a counter that lags behind the records: with next-rid 5 and a record 9 it
    // becomes 10, so AddRecord cannot hand out an id in use.
    if (record.rid >= data.next_rid) data.next_rid = record.rid + 1;
    data.records[record.rid] = std::move(record);
  }
  return true;
}

bool LoadState(pugi::xml_node root, ServiceState& loaded, LoadContext& context) {
  const bool v1 = context.version == 1;
  ValueReader value;
  // Version 1 attributes are taken literally. Decoding them would turn a "%41" that was meant as
  // text into "A".
  auto text = [&](pugi::xml_node node, const char* name) {
    return v1 ? node.attribute(name).value() : value(node, name);
  };
  loaded.account_limit = root.attribute("account-limit").as_llong(-1);
  loaded.ticket_lifetime_ms = root.attribute("ticket-lifetime-ms").as_llong(loaded.ticket_lifetime_ms);
  loaded.clock_offset_ms = root.attribute("clock-offset-ms").as_llong(0);
  // Restoring the last id lets update ids go on growing after a restart, even when the clock is
  // behind the time of the save.
  loaded.last_update_id = root.attribute("last-update-id").as_llong(0);
  for (pugi::xml_node node : root.children("user")) {
    User user;
    user.name = text(node, "name");
    user.id = text(node, "id");
    user.salt = text(node, "salt");
    user.hash = text(node, "hash");
    user.locked = node.attribute("locked").as_bool();
    for (pugi::xml_node role : node.children("role"))
      user.roles.push_back(v1 ? role.text().get() : value(role, "name"));
    loaded.users[user.name] = std::move(user);
  }
  for (pugi::xml_node node : root.children("store")) {
    // AddStore also appends to store_order, so the order of the elements in the file becomes the
    // order of the stores.
    const std::string dbid = loaded.AddStore(text(node, "name"), text(node, "dbid"));
    Store& store = loaded.stores.at(dbid);
    store.application_limit = node.attribute("application-limit").as_llong(-1);
    for (pugi::xml_node var : node.children("variable")) {
      store.variables[text(var, "name")] = v1 ? var.text().get() : value(var, "value");
    }
    for (pugi::xml_node grant : node.children("grant")) {
      store.grants[text(grant, "user")] = grant.attribute("admin").as_bool();
    }
    for (pugi::xml_node table : node.children("table")) {
      const std::string name = table.attribute("name").value();
      // Any table name other than "invitations" is read as the documents table.
      if (!LoadTable(table, name == "invitations" ? store.invitations : store.documents, context)) return false;
    }
  }
  // Damaged users and stores are noticed only here, after placeholders have gone into `loaded`.
  // That does no harm because Load discards it on failure.
  if (!value.ok) return context.Fail("A value in the state file is damaged.");
  return true;
}

// Removes the files of the folder that look like documents or their
// temporary files but are not among `kept`.
void RemoveStrayDocuments(const std::string& folder, const std::set<std::string>& kept) {
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened is no error: it does not exist until the first document is
  // saved.
  if (dir == nullptr) return;
  std::vector<std::string> stray;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    std::string document = name;
    const std::size_t suffix = std::strlen(kTemporarySuffix);
    const bool temporary = name.size() > suffix && name.compare(name.size() - suffix, suffix, kTemporarySuffix) == 0;
    if (temporary) document.resize(name.size() - suffix);
    // A temporary file goes even when its document is kept, since it is left over from an
    // unfinished write. Files with other names, such as "notes.txt", stay.
    if (IsDocumentName(document) && (temporary || kept.count(document) == 0)) stray.push_back(name);
  }
  ::closedir(dir);
  // Deleting waits until the listing is closed, because removing entries during readdir leaves
  // open which ones it still returns.
  for (const std::string& name : stray) ::unlink((folder + "/" + name).c_str());
}

// ---- Saving ----

void SaveTable(pugi::xml_node parent, const char* name, const TableData& data, StateSnapshot& snapshot) {
  pugi::xml_node table = parent.append_child("table");
  table.append_attribute("name") = name;
  table.append_attribute("next-rid") = static_cast<long long>(data.next_rid);
  for (const auto& [rid, record] : data.records) {
    pugi::xml_node node = table.append_child("record");
    node.append_attribute("rid") = static_cast<long long>(rid);
    SetValue(node, "update-id", record.update_id);
    SetValue(node, "owner", record.owner);
    for (const auto& [id, value] : record.fields) {
      pugi::xml_node field = node.append_child("f");
      field.append_attribute("id") = id;
      SetValue(field, "value", value);
    }
    if (record.file) {
      pugi::xml_node file = node.append_child("file");
      SetValue(file, "name", record.file->name);
      file.append_attribute("token") = record.file->token.c_str();
      file.append_attribute("size") = static_cast<unsigned long long>(record.file->bytes->size());
      // The snapshot shares the bytes with the record instead of copying them. They are const and
      // a changed file gets a new string, so later edits of the state do not reach the snapshot.
      snapshot.documents.emplace_back(record.file->token, record.file->bytes);
    }
  }
}

}  // namespace

// The folder's name is made from m_path, so the class must declare m_path before m_folder. For
// "state.xml" the folder is "state.xml.documents".
StateFile::StateFile(std::string path) : m_path(std::move(path)), m_folder(m_path + ".documents") {}

StateSnapshot StateFile::Capture(const ServiceState& state) {
  StateSnapshot snapshot;
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child(kRoot);
  root.append_attribute("version") = kVersion;
  root.append_attribute("account-limit") = static_cast<long long>(state.account_limit);
  root.append_attribute("ticket-lifetime-ms") = static_cast<long long>(state.ticket_lifetime_ms);
  root.append_attribute("clock-offset-ms") = static_cast<long long>(state.clock_offset_ms);
  root.append_attribute("last-update-id") = static_cast<long long>(state.last_update_id);
  for (const auto& [name, user] : state.users) {
    pugi::xml_node node = root.append_child("user");
    SetValue(node, "name", user.name);
    SetValue(node, "id", user.id);
    SetValue(node, "salt", user.salt);
    SetValue(node, "hash", user.hash);
    node.append_attribute("locked") = user.locked;
    for (const std::string& role : user.roles) SetValue(node.append_child("role"), "name", role);
  }
  // Goes through store_order and not the map, which would sort the stores by dbid and lose their
  // order. Each id listed must exist in `stores`, or at() throws.
  for (const std::string& dbid : state.store_order) {
    const Store& store = state.stores.at(dbid);
    pugi::xml_node node = root.append_child("store");
    SetValue(node, "dbid", store.dbid);
    SetValue(node, "name", store.name);
    node.append_attribute("application-limit") = static_cast<long long>(store.application_limit);
    for (const auto& [name, value] : store.variables) {
      pugi::xml_node var = node.append_child("variable");
      SetValue(var, "name", name);
      SetValue(var, "value", value);
    }
    for (const auto& [user, admin] : store.grants) {
      pugi::xml_node grant = node.append_child("grant");
      SetValue(grant, "user", user);
      grant.append_attribute("admin") = admin;
    }
    SaveTable(node, "documents", store.documents, snapshot);
    SaveTable(node, "invitations", store.invitations, snapshot);
  }
  std::ostringstream text;
  doc.save(text, "  ");
  snapshot.text = text.str();
  return snapshot;
}

bool StateFile::Write(const StateSnapshot& snapshot, std::string* error) {
  std::string reason;
  // Callers may pass null; the reason then goes into a local string and is dropped.
  if (error == nullptr) error = &reason;
  std::set<std::string> named;
  for (const auto& [name, bytes] : snapshot.documents) {
    named.insert(name);
    // A token is new with every new file, so a name written once never needs writing again. After
    // a failed save the finished documents stay in m_written and the next try skips them.
    if (m_written.count(name) != 0) continue;
    if (::mkdir(m_folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
      *error = Reason("Cannot make " + m_folder);
      return false;
    }
    if (!WriteFileAtomically(m_folder + "/" + name, *bytes, error)) return false;
    m_written.insert(name);
  }
  // This comes after the documents and before the deletions, so that the state file on disk, old
  // or new, names only documents that are present. A failure up to here leaves the previous save
  // loadable.
  if (!WriteFileAtomically(m_path, snapshot.text, error)) return false;
  for (auto it = m_written.begin(); it != m_written.end();) {
    if (named.count(*it) != 0) {
      ++it;
      continue;
    }
    ::unlink((m_folder + "/" + *it).c_str());
    // The name is forgotten even if the unlink failed; RemoveStrayDocuments clears such a leftover
    // at the next load.
    it = m_written.erase(it);
  }
  return true;
}

bool StateFile::Load(ServiceState& state, std::string* error) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(m_path.c_str());
  if (!parsed) {
    *error = "Cannot read the state file " + m_path + ": " + parsed.description();
    return false;
  }
  pugi::xml_node root = doc.child(kRoot);
  LoadContext context;
  // A missing version, or a missing root, reads as 0 and is rejected by the test below.
  context.version = root.attribute("version").as_int();
  context.folder = m_folder;
  context.error = error;
  if (!root || (context.version != 1 && context.version != kVersion)) {
    *error = m_path + " is not a state file of this server.";
    return false;
  }
  ServiceState loaded;
  if (!LoadState(root, loaded, context)) {
    *error = m_path + ": " + *error;
    return false;
  }
  // Replaces everything, so tickets and feedback tables held in `state` before the load are gone
  // afterwards.
  state = std::move(loaded);
  // The earlier format held its documents itself: the first save writes them.
  m_written = context.version == 1 ? std::set<std::string>() : context.documents;
  // After a version 1 load m_written is empty, so every document file in the folder goes, such as
  // those from a conversion that was cut short. The bytes are in memory and the next Write stores
  // them again.
  RemoveStrayDocuments(m_folder, m_written);
  return true;
}

}  // namespace vaultrix::internal
