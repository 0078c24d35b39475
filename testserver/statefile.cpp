#include "testserver/statefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>

#include "testserver/wireutil.h"

namespace vaultrix::internal {

namespace {

constexpr char kRoot[] = "vaultrix-testserver-state";

void SaveTable(pugi::xml_node parent, const char* name, const TableData& data) {
  pugi::xml_node table = parent.append_child("table");
  table.append_attribute("name") = name;
  table.append_attribute("next-rid") = static_cast<long long>(data.next_rid);
  for (const auto& [rid, record] : data.records) {
    pugi::xml_node node = table.append_child("record");
    node.append_attribute("rid") = static_cast<long long>(rid);
    node.append_attribute("update-id") = record.update_id.c_str();
    node.append_attribute("owner") = record.owner.c_str();
    for (const auto& [id, value] : record.fields) {
      pugi::xml_node field = node.append_child("f");
      field.append_attribute("id") = id;
      field.text().set(value.c_str());
    }
    if (record.file) {
      pugi::xml_node file = node.append_child("file");
      file.append_attribute("name") = record.file->name.c_str();
      file.append_attribute("token") = record.file->token.c_str();
      file.text().set(Base64Encode(*record.file->bytes).c_str());
    }
  }
}

bool LoadTable(pugi::xml_node table, TableData& data, std::string* error) {
  data.next_rid = table.attribute("next-rid").as_llong(1);
  for (pugi::xml_node node : table.children("record")) {
    Record record;
    record.rid = node.attribute("rid").as_llong();
    record.update_id = node.attribute("update-id").value();
    record.owner = node.attribute("owner").value();
    for (pugi::xml_node field : node.children("f")) record.fields[field.attribute("id").as_int()] = field.text().get();
    if (pugi::xml_node file = node.child("file")) {
      auto bytes = Base64Decode(file.text().get());
      if (!bytes) {
        *error = "A file of record " + std::to_string(record.rid) + " is damaged.";
        return false;
      }
      record.file = AttachedFile{file.attribute("name").value(), std::make_shared<const std::string>(std::move(*bytes)),
                                 file.attribute("token").value()};
    }
    if (record.rid >= data.next_rid) data.next_rid = record.rid + 1;
    data.records[record.rid] = std::move(record);
  }
  return true;
}

}  // namespace

bool SaveStateFile(const ServiceState& state, const std::string& path, std::string* error) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child(kRoot);
  root.append_attribute("version") = 1;
  root.append_attribute("account-limit") = static_cast<long long>(state.account_limit);
  root.append_attribute("ticket-lifetime-ms") = static_cast<long long>(state.ticket_lifetime_ms);
  root.append_attribute("clock-offset-ms") = static_cast<long long>(state.clock_offset_ms);
  root.append_attribute("last-update-id") = static_cast<long long>(state.last_update_id);
  for (const auto& [name, user] : state.users) {
    pugi::xml_node node = root.append_child("user");
    node.append_attribute("name") = user.name.c_str();
    node.append_attribute("id") = user.id.c_str();
    node.append_attribute("salt") = user.salt.c_str();
    node.append_attribute("hash") = user.hash.c_str();
    node.append_attribute("locked") = user.locked;
    for (const std::string& role : user.roles) node.append_child("role").text().set(role.c_str());
  }
  for (const std::string& dbid : state.store_order) {
    const Store& store = state.stores.at(dbid);
    pugi::xml_node node = root.append_child("store");
    node.append_attribute("dbid") = store.dbid.c_str();
    node.append_attribute("name") = store.name.c_str();
    node.append_attribute("application-limit") = static_cast<long long>(store.application_limit);
    for (const auto& [name, value] : store.variables) {
      pugi::xml_node var = node.append_child("variable");
      var.append_attribute("name") = name.c_str();
      var.text().set(value.c_str());
    }
    for (const auto& [user, admin] : store.grants) {
      pugi::xml_node grant = node.append_child("grant");
      grant.append_attribute("user") = user.c_str();
      grant.append_attribute("admin") = admin;
    }
    SaveTable(node, "documents", store.documents);
    SaveTable(node, "invitations", store.invitations);
  }

  std::ostringstream text;
  doc.save(text, "  ");
  const std::string bytes = text.str();
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    if (error != nullptr) *error = "Cannot write " + temporary + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    if (error != nullptr) *error = "Cannot write " + path + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

bool LoadStateFile(ServiceState& state, const std::string& path, std::string* error) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(path.c_str());
  if (!parsed) {
    *error = "Cannot read the state file " + path + ": " + parsed.description();
    return false;
  }
  pugi::xml_node root = doc.child(kRoot);
  if (!root || root.attribute("version").as_int() != 1) {
    *error = path + " is not a state file of this server.";
    return false;
  }
  ServiceState loaded;
  loaded.account_limit = root.attribute("account-limit").as_llong(-1);
  loaded.ticket_lifetime_ms = root.attribute("ticket-lifetime-ms").as_llong(loaded.ticket_lifetime_ms);
  loaded.clock_offset_ms = root.attribute("clock-offset-ms").as_llong(0);
  loaded.last_update_id = root.attribute("last-update-id").as_llong(0);
  for (pugi::xml_node node : root.children("user")) {
    User user;
    user.name = node.attribute("name").value();
    user.id = node.attribute("id").value();
    user.salt = node.attribute("salt").value();
    user.hash = node.attribute("hash").value();
    user.locked = node.attribute("locked").as_bool();
    for (pugi::xml_node role : node.children("role")) user.roles.emplace_back(role.text().get());
    loaded.users[user.name] = std::move(user);
  }
  for (pugi::xml_node node : root.children("store")) {
    const std::string dbid = loaded.AddStore(node.attribute("name").value(), node.attribute("dbid").value());
    Store& store = loaded.stores.at(dbid);
    store.application_limit = node.attribute("application-limit").as_llong(-1);
    for (pugi::xml_node var : node.children("variable"))
      store.variables[var.attribute("name").value()] = var.text().get();
    for (pugi::xml_node grant : node.children("grant")) {
      store.grants[grant.attribute("user").value()] = grant.attribute("admin").as_bool();
    }
    for (pugi::xml_node table : node.children("table")) {
      const std::string name = table.attribute("name").value();
      if (!LoadTable(table, name == "invitations" ? store.invitations : store.documents, error)) return false;
    }
  }
  state = std::move(loaded);
  return true;
}

}  // namespace vaultrix::internal
