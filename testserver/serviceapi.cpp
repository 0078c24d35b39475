/*
 * Carries out one request to the test service and builds its reply: XML actions on stores and
 * tables, multipart uploads and file downloads. CarryOut creates a Call, whose Run works out the
 * address from the path, loads the body and dispatches to the handler, while downloads leave by a
 * path of their own. Handlers check address, user, application token and store grant before they
 * touch data, then add their results to the shared reply document. Failures are thrown as
 * ServiceError from whatever depth and turned into an error reply in Run, so handlers must finish
 * their checks before they change state. The changed flag of the reply tells the caller whether
 * stored data was altered.
 */
#include "testserver/serviceapi.h"

#include <algorithm>
#include <functional>
#include <pugixml.hpp>
#include <sstream>

#include "host/standin/xmlwellformed.h"
#include "testserver/csvtext.h"
#include "testserver/multipart.h"
#include "testserver/query.h"
#include "testserver/wireutil.h"

namespace vaultrix::internal {

namespace {

constexpr char kDocumentsAlias[] = "(_dbid_documents)";
constexpr char kInvitationsAlias[] = "(_dbid_invitations)";
constexpr char kInboxQuery[] = "Inbox";

// A service error met while carrying out a call; turned into the reply.
struct ServiceError {
  // This type does not derive from std::exception, so Run needs a handler of its own for it.
  int code;
  std::string detail;
  std::string text;  // empty: ErrorText(code)
};

// Because this never returns, callers go on to use a pointer or iterator right after the test that
// calls it. The detail explains the single case, while the text replaces the standard wording of
// the code.
[[noreturn]] void Fail(int code, std::string detail = {}, std::string text = {}) {
  throw ServiceError{code, std::move(detail), std::move(text)};
}

// Where a call goes.
struct Address {
  // kNone stands for a path that fits no known form; Run refuses it.
  enum Kind { kNone, kMain, kStore, kTable, kFile, kDownload } kind = kNone;
  std::string dbid;
  Table table = Table::kDocuments;
  std::string rid;    // downloads
  std::string field;  // downloads
  std::string token;  // downloads
};

// Sorts a path by its number of parts and its fixed words. For example "/db/x/(_dbid_documents)"
// is the documents table of store x, and "/file/x/(_dbid_documents)/12/6/tok/a.pdf" is a download
// of record 12. Whatever follows the token, such as the file name, is ignored.
Address ParseAddress(const ApiCall& call) {
  Address address;
  std::vector<std::string> parts;
  for (const std::string& part : Split(call.path, '/')) {
    // Empty parts are dropped, so a leading, doubled or trailing slash does not change the
    // address.
    if (!part.empty()) parts.push_back(part);
  }
  if (parts.size() >= 2 && parts[0] == "db") {
    // "main" is tested before the general two-part form, or it would be taken for a store id.
    if (parts.size() == 2 && parts[1] == "main") {
      address.kind = Address::kMain;
    } else if (parts.size() == 2) {
      address.kind = Address::kStore;
      address.dbid = parts[1];
    } else if (parts.size() == 3 && (parts[2] == kDocumentsAlias || parts[2] == kInvitationsAlias)) {
      address.kind = Address::kTable;
      address.dbid = parts[1];
      address.table = parts[2] == kDocumentsAlias ? Table::kDocuments : Table::kInvitations;
    }
  } else if (parts.size() >= 3 && parts[0] == "file" && parts[2] == kDocumentsAlias) {
    address.dbid = parts[1];
    if (parts.size() == 3) {
      address.kind = Address::kFile;
    } else if (parts.size() >= 6) {
      address.kind = Address::kDownload;
      address.rid = parts[3];
      address.field = parts[4];
      address.token = parts[5];
    }
  }
  return address;
}

// The text of a node: its character data and CDATA sections joined.
std::string NodeText(pugi::xml_node node) {
  // Text may be split over several nodes: ab<![CDATA[<c>]]> reads as "ab<c>". Child elements add
  // nothing, so their content is not mixed in.
  std::string text;
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  }
  return text;
}

// A reply document: the action, the error elements, then the data.
class XmlReply {
 public:
  // The elements appear in the reply in the order they are added, so SetError has to be called
  // before data is added. A reply without a known action simply lacks that element.
  explicit XmlReply(const std::string& action) {
    m_root = m_doc.append_child("vrxapi");
    if (!action.empty()) m_root.append_child("action").text().set(action.c_str());
  }

  void SetError(int code, const std::string& text, const std::string& detail) {
    m_root.append_child("errcode").text().set(code);
    m_root.append_child("errtext").text().set((text.empty() ? ErrorText(code) : text).c_str());
    m_root.append_child("errdetail").text().set(detail.c_str());
  }

  pugi::xml_node Root() { return m_root; }

  pugi::xml_node Add(const char* name, const std::string& text) {
    pugi::xml_node node = m_root.append_child(name);
    node.text().set(text.c_str());
    return node;
  }

  // The text is handed out behind a shared pointer because a reply body has that form; a download
  // puts the stored file's own buffer there instead.
  std::shared_ptr<const std::string> Text() const {
    std::ostringstream out;
    m_doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return std::make_shared<const std::string>(out.str());
  }

 private:
  pugi::xml_document m_doc;
  pugi::xml_node m_root;
};

// HTTP status for a failed download, whose client expects a file and not an XML reply. Other calls
// keep the default status unless the caller of ErrorReply gives one.
int DownloadErrorStatus(int code) {
  switch (code) {
    case errc::kNoSuchRecord:
    case errc::kNoSuchStore:
      return 404;
    case errc::kAccessDenied:
      return 403;
    case errc::kInvalidTicket:
    case errc::kTicketExpired:
    case errc::kUserLocked:
      return 401;
    default:
      return 400;
  }
}

// Uploads and downloads are recognised by their address and may name no action, so a name is
// supplied for the reply. It works from the call alone, because it also serves replies that are
// built outside a Call.
std::string ReplyAction(const ApiCall& call) {
  if (!call.action.empty()) return call.action;
  const Address address = ParseAddress(call);
  if (address.kind == Address::kFile) return "API_AddRecord";
  if (address.kind == Address::kDownload) return "API_Download";
  return std::string();
}

// Carries out one call. Service errors are thrown as ServiceError and become
// the reply in Run().
class Call {
 public:
  // A Call serves a single request and keeps references to its arguments, so they must outlive it.
  Call(ServiceState& state, const ServiceConfig& config, const ApiCall& call)
      : m_state(state), m_config(config), m_call(call), m_reply(ReplyAction(call)) {}

  ApiReply Run() {
    try {
      m_address = ParseAddress(m_call);
      // Downloads go first since they take neither a request body nor an action, and answer with
      // bytes instead of XML.
      if (m_address.kind == Address::kDownload) return Download();
      if (m_address.kind == Address::kNone) Fail(errc::kInvalidInput, "No service at " + m_call.path + ".");
      LoadBody();
      // Success is written before the handler runs so that the error elements come ahead of the
      // data. If the handler throws, this document is dropped and ErrorReply starts a new one, so
      // a half-filled success is never sent.
      m_reply.SetError(errc::kNoError, std::string(), std::string());
      Dispatch();
      ApiReply reply;
      reply.body = m_reply.Text();
      reply.headers = std::move(m_headers);
      reply.changed = m_changed;
      return reply;
    } catch (const ServiceError& error) {
      ApiReply reply = ErrorReply(m_call, error.code, error.text, error.detail);
      // A handler may have changed state before it failed, so the flag is passed on with the error
      // too.
      reply.changed = m_changed;
      return reply;
    } catch (const std::exception& error) {
      return ErrorReply(m_call, errc::kUnknownError, std::string(), error.what());
    }
  }

 private:
  // ---- Reading the request ----

  void LoadBody() {
    if (m_address.kind == Address::kFile) return;  // multipart; read by Upload()
    // A blank body is allowed: m_root stays null and parameters are then looked up in the query
    // string alone.
    if (Trim(m_call.body).empty()) return;
    LoadXml(m_call.body, "The request");
  }

  // Reads a request document as the service does: anything that is not
  // well-formed XML 1.0 in UTF-8 is refused whole.
  void LoadXml(const std::string& text, const char* what) {
    // pugixml accepts some texts that are not well-formed, so the stricter check has to come
    // first. It also yields the byte offset for the error detail.
    const korvex::standin::XmlCheckResult check = korvex::standin::CheckXmlDocument(text.data(), text.size());
    if (!check.ok()) {
      Fail(errc::kInvalidInput,
           std::string(what) + " is not well-formed XML at byte " + std::to_string(check.offset) + ": " + check.reason);
    }
    // A document that declares no encoding is accepted; one that declares another than UTF-8, in
    // whatever letter case, is refused.
    if (!check.declaredEncoding.empty() && !EqualsNoCase(check.declaredEncoding, "UTF-8")) {
      Fail(errc::kInvalidInput, std::string(what) + " is not in UTF-8.");
    }
    // White space is character data like any other: a value of only blanks
    // stays that value.
    const pugi::xml_parse_result parsed =
        m_body.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!parsed) Fail(errc::kInvalidInput, std::string(what) + " is not well-formed XML: " + parsed.description());
    // m_root is a handle into m_body, so loading another document makes earlier node handles
    // invalid.
    m_root = m_body.document_element();
  }

  // A request parameter: an element of the body, else a query parameter.
  std::string Param(const char* name) const {
    // An element in the body wins even when it is empty. A missing parameter and an empty one both
    // give "", so callers that must tell them apart use HasParam.
    if (m_root) {
      if (pugi::xml_node node = m_root.child(name)) return NodeText(node);
    }
    for (const auto& [key, value] : m_call.params) {
      if (key == name) return value;
    }
    return std::string();
  }

  bool HasParam(const char* name) const {
    if (m_root && m_root.child(name)) return true;
    return std::any_of(m_call.params.begin(), m_call.params.end(), [&](const auto& p) { return p.first == name; });
  }

  // ---- Checks ----

  const User& UserOfTicket(const std::string& ticket) {
    // Looks the ticket and its user up afresh for the request, so signing out or locking a user
    // takes effect on the next call. Unknown and signed-out tickets give the same code, while
    // expiry and a lock have their own.
    if (ticket.empty()) Fail(errc::kInvalidTicket, "The request carries no ticket.");
    auto it = m_state.tickets.find(ticket);
    if (it == m_state.tickets.end() || it->second.signed_out) Fail(errc::kInvalidTicket);
    // A ticket is no longer valid at the very millisecond of its expiry: with expires_ms 1000 it
    // fails when the clock reads 1000.
    if (it->second.expires_ms <= m_state.Now()) Fail(errc::kTicketExpired);
    const User* user = m_state.FindUser(it->second.user);
    if (user == nullptr) Fail(errc::kInvalidTicket);
    if (user->locked) Fail(errc::kUserLocked);
    return *user;
  }

  const User& RequireUser() {
    // The user is kept after the first success, so handlers can call this repeatedly without
    // another lookup. In an upload it must not run before the request part is loaded, since the
    // ticket may be in there.
    if (m_user == nullptr) m_user = &UserOfTicket(Param("ticket"));
    return *m_user;
  }

  void RequireAppToken() {
    // With no token configured the check is switched off and whatever the client sends is ignored.
    if (m_config.app_token.empty()) return;
    if (Param("apptoken") != m_config.app_token) Fail(errc::kInvalidAppToken);
  }

  // The store of the address, granted to the signed-in user.
  Store& RequireStore(bool admin) {
    const User& user = RequireUser();
    RequireAppToken();
    Store* store = m_state.FindStore(m_address.dbid);
    if (store == nullptr) Fail(errc::kNoSuchStore, "No store " + m_address.dbid + ".");
    auto grant = store->grants.find(user.name);
    if (grant == store->grants.end()) Fail(errc::kAccessDenied, "The store is not granted to this user.");
    // An entry in grants means access, and its value tells whether the user administers the store.
    if (admin && !grant->second) Fail(errc::kAccessDenied, "Only an administrator of the store may do this.");
    return *store;
  }

  // Actions are bound to kinds of address: API_DoQuery sent to "/db/main" is refused although the
  // action exists. Handlers call this first, before the ticket is looked at.
  void RequireAddress(std::initializer_list<Address::Kind> kinds) {
    if (std::find(kinds.begin(), kinds.end(), m_address.kind) == kinds.end()) {
      Fail(errc::kInvalidInput, m_call.action + " is not served at " + m_call.path + ".");
    }
  }

  // ---- Dispatch ----

  void Dispatch() {
    // Uploads are told by their address alone, so this comes before the test for a missing action.
    if (m_address.kind == Address::kFile) {
      if (m_call.method != "POST") Fail(errc::kInvalidInput, "Uploads are POST requests.");
      Upload();
      return;
    }
    // The table is built once and holds member function pointers, so a new action needs only its
    // method and an entry here. Names are matched with exact letter case.
    static const std::map<std::string, void (Call::*)()> kActions = {
        {"API_Authenticate", &Call::Authenticate},
        {"API_SignOut", &Call::SignOut},
        {"API_GrantedDBs", &Call::GrantedDbs},
        {"API_GetUserRole", &Call::GetUserRole},
        {"API_GetFileAttachmentUsage", &Call::GetFileAttachmentUsage},
        {"API_RenameApp", &Call::RenameApp},
        {"API_GetDBvar", &Call::GetDbVar},
        {"API_SetDBvar", &Call::SetDbVar},
        {"API_DoQuery", &Call::DoQuery},
        {"API_AddRecord", &Call::AddRecord},
        {"API_EditRecord", &Call::EditRecord},
        {"API_DeleteRecord", &Call::DeleteRecord},
        {"API_ImportFromCSV", &Call::ImportFromCsv},
        {"API_PurgeRecords", &Call::PurgeRecords},
        {"API_GetNumRecords", &Call::GetNumRecords},
    };
    if (m_call.action.empty()) Fail(errc::kUnknownAction, "The request names no action.");
    auto it = kActions.find(m_call.action);
    if (it == kActions.end()) Fail(errc::kUnknownAction, "Unknown action " + m_call.action + ".");
    (this->*(it->second))();
  }

  // ---- Sign-in ----

  void Authenticate() {
    RequireAddress({Address::kMain});
    const std::string name = Param("username");
    const User* user = nullptr;
    // A user name takes precedence over a ticket sent along with it; the ticket is then not looked
    // at.
    if (!name.empty()) {
      user = m_state.FindUser(name);
      // An unknown name and a wrong password give the same error, and a lock is reported only once
      // the password has matched.
      if (user == nullptr || !m_state.PasswordMatches(*user, Param("password"))) Fail(errc::kBadCredentials);
      if (user->locked) Fail(errc::kUserLocked);
    } else if (HasParam("ticket")) {
      user = &UserOfTicket(Param("ticket"));
    } else {
      Fail(errc::kInvalidInput, "Give a user name and password, or a ticket.");
    }
    // Signing in with a ticket also issues a new one, so a client can renew its session before the
    // old ticket expires.
    const std::string ticket = m_state.IssueTicket(user->name);
    m_reply.Add("ticket", ticket);
    m_reply.Add("userid", user->id);
    // The cookie values are random and nothing in this class reads them back; later calls are
    // recognised by the ticket element.
    for (const std::string* cookie : {&m_config.ticket_cookie, &m_config.authid_cookie, &m_config.agentid_cookie}) {
      m_headers.push_back({"Set-Cookie", *cookie + "=" + RandomToken(32) + "; path=/; HttpOnly"});
    }
  }

  // Signing out needs no proof: a known ticket in the request is ended, and
  // a request without one has nothing to end.
  void SignOut() {
    RequireAddress({Address::kMain});
    auto it = m_state.tickets.find(Param("ticket"));
    // The ticket is marked and not removed. UserOfTicket then refuses it with the same code as an
    // unknown one, and signing out twice does no harm.
    if (it != m_state.tickets.end()) it->second.signed_out = true;
  }

  // ---- Account and store ----

  void GrantedDbs() {
    RequireAddress({Address::kMain});
    const User& user = RequireUser();
    const bool admin_only = Param("adminOnly") == "1";
    pugi::xml_node databases = m_reply.Root().append_child("databases");
    // The stores are listed in the sequence of store_order. An id there that is missing from
    // stores makes at() throw, which Run reports as an unknown error, so the two must be kept in
    // step.
    for (const std::string& dbid : m_state.store_order) {
      const Store& store = m_state.stores.at(dbid);
      auto grant = store.grants.find(user.name);
      // With adminOnly set to "1", stores the user can merely use are left out as well.
      if (grant == store.grants.end() || (admin_only && !grant->second)) continue;
      pugi::xml_node info = databases.append_child("dbinfo");
      info.append_child("dbname").text().set(store.name.c_str());
      info.append_child("dbid").text().set(store.dbid.c_str());
    }
  }

  void GetUserRole() {
    RequireAddress({Address::kStore, Address::kTable});
    RequireStore(false);
    const User& user = RequireUser();
    const std::string asked = Param("userid");
    // A user may ask only about himself; leaving out the id means the same.
    if (!asked.empty() && asked != user.id) Fail(errc::kAccessDenied, "Roles of another user.");
    m_reply.Add("userid", user.id);
    pugi::xml_node roles = m_reply.Root().append_child("roles");
    int id = 10;
    for (const std::string& name : user.roles) {
      pugi::xml_node role = roles.append_child("role");
      // The ids are counted up from 10 by position and not stored with the role, so the third role
      // gets 12.
      role.append_attribute("id").set_value(id++);
      role.append_child("name").text().set(name.c_str());
    }
  }

  void GetFileAttachmentUsage() {
    RequireAddress({Address::kStore, Address::kTable});
    const Store& store = RequireStore(false);
    m_reply.Add("accountLimit", std::to_string(m_state.account_limit));
    m_reply.Add("accountUsage", std::to_string(m_state.AccountUsage()));
    m_reply.Add("applicationLimit", std::to_string(store.application_limit));
    m_reply.Add("applicationUsage", std::to_string(m_state.ApplicationUsage(store)));
  }

  void RenameApp() {
    RequireAddress({Address::kStore});
    // Renaming needs an administrator grant, unlike reading or writing records.
    Store& store = RequireStore(true);
    const std::string name = Trim(Param("newappname"));
    if (name.empty()) Fail(errc::kInvalidInput, "No new name was given.");
    store.name = name;
    m_changed = true;
    m_reply.Add("newappname", name);
  }

  void GetDbVar() {
    RequireAddress({Address::kStore});
    const Store& store = RequireStore(false);
    const std::string name = Param("varname");
    if (name.empty()) Fail(errc::kInvalidInput, "No variable name was given.");
    auto it = store.variables.find(name);
    // The message goes in as the error text and not as the detail, so it replaces the standard
    // wording for the code.
    if (it == store.variables.end()) Fail(errc::kInvalidInput, std::string(), "Variable " + name + " not found.");
    m_reply.Add("value", it->second);
  }

  void SetDbVar() {
    RequireAddress({Address::kStore});
    Store& store = RequireStore(true);
    const std::string name = Param("varname");
    if (name.empty()) Fail(errc::kInvalidInput, "No variable name was given.");
    // A missing value stores an empty text, and the variable then exists: GetDbVar returns "" for
    // it and no error.
    store.variables[name] = Param("value");
    m_changed = true;
  }

  // ---- Tables ----

  Store& RequireTable() {
    RequireAddress({Address::kTable});
    return RequireStore(false);
  }

  // The query of the request: its "query" text and its "qname".
  Query SelectionOfRequest() {
    Query query;
    std::string error;
    if (!query.Parse(Param("query"), m_address.table, &error)) Fail(errc::kInvalidInput, error);
    return query;
  }

  // A record belongs to the Inbox while it has no entry for these four fields. Only the presence
  // of an entry counts, not what it holds.
  bool InInbox(const Record& record) const {
    for (int id : {15, 19, 21, 26}) {
      if (record.fields.count(id) != 0) return false;
    }
    return true;
  }

  // The records the request selects, in record id order.
  std::vector<const Record*> Select(const Store& store) {
    const Query query = SelectionOfRequest();
    const std::string qname = Param("qname");
    // The Inbox is the sole named query and exists for documents alone. It narrows the query text
    // and does not replace it: a record must pass both.
    if (!qname.empty() && !(qname == kInboxQuery && m_address.table == Table::kDocuments)) {
      Fail(errc::kInvalidInput, "No query named " + qname + ".");
    }
    std::vector<const Record*> out;
    for (const auto& entry : store.Data(m_address.table).records) {
      const Record& record = entry.second;
      if (!qname.empty() && !InInbox(record)) continue;
      // Values are fetched through the state and not from the record's own map, because that
      // lookup also takes the table and can answer for built-in fields.
      auto value = [&](int id) { return m_state.FieldValue(m_address.table, record, id); };
      if (query.Matches(value)) out.push_back(&record);
    }
    return out;
  }

  void DoQuery() {
    const Store& store = RequireTable();
    std::vector<const Record*> records = Select(store);
    const Table table = m_address.table;
    std::string error;
    std::vector<const FieldDef*> columns;
    const std::string clist = Param("clist");
    // Without a column list the reply shows all fields. An empty sort list, in contrast, yields no
    // sort fields and leaves the records in id order.
    if (!ParseFieldList(clist.empty() ? std::string("a") : clist, table, &columns, &error)) {
      Fail(errc::kNoSuchField, error);
    }
    std::vector<const FieldDef*> sort_fields;
    if (!ParseFieldList(Param("slist"), table, &sort_fields, &error)) Fail(errc::kNoSuchField, error);
    QueryOptions options;
    if (!ParseOptions(Param("options"), &options, &error)) Fail(errc::kInvalidInput, error);

    // The sort is stable, so records equal in all sort fields stay in id order and paging gives
    // the same pages each time.
    std::stable_sort(records.begin(), records.end(), [&](const Record* a, const Record* b) {
      for (std::size_t i = 0; i < sort_fields.size(); ++i) {
        const int order = CompareFieldValues(m_state.FieldValue(table, *a, sort_fields[i]->id),
                                             m_state.FieldValue(table, *b, sort_fields[i]->id));
        // The first field that differs decides. Equal records must give false in both directions,
        // or the comparison would not be a valid strict order.
        if (order != 0) return options.Descending(i) ? order > 0 : order < 0;
      }
      return false;
    });
    // Skipping comes before limiting: of 10 records, "skp-8.num-5" returns the last 2. The skip is
    // capped at the number of records, since erasing past the end is undefined.
    const std::size_t skip = std::min(options.skip.value_or(0), records.size());
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(skip));
    if (options.num && records.size() > *options.num) records.resize(*options.num);

    const bool structured = Param("fmt") == "structured";
    pugi::xml_node parent = m_reply.Root();
    // The structured form nests the rows in table and records and marks cells as <f id="8">; the
    // plain form puts rows directly under the root and names cells after their fields.
    if (structured) parent = parent.append_child("table").append_child("records");
    for (const Record* record : records) {
      pugi::xml_node row = parent.append_child("record");
      for (const FieldDef* column : columns) {
        pugi::xml_node cell = structured ? row.append_child("f") : row.append_child(column->name);
        if (structured) cell.append_attribute("id").set_value(column->id);
        if (column->kind == FieldKind::kFile) {
          // A file cell mixes its name as text with url and size elements. A record without a file
          // still gets the empty cell, as does an empty field further down, so rows keep the same
          // columns.
          if (record->file) {
            cell.append_child(pugi::node_pcdata).set_value(record->file->name.c_str());
            cell.append_child("url").text().set(DownloadUrlOf(store, *record).c_str());
            cell.append_child("size").text().set(std::to_string(record->file->bytes->size()).c_str());
          }
          continue;
        }
        const std::string value = m_state.FieldValue(table, *record, column->id);
        if (!value.empty()) cell.text().set(value.c_str());
      }
      // Added to each row whatever columns were asked for.
      row.append_child("update_id").text().set(record->update_id.c_str());
    }
  }

  std::string DownloadUrlOf(const Store& store, const Record& record) const {
    // Builds the path that ParseAddress reads back as a download, and needs record.file to be set.
    // The name at the end is there for the client; the record id, field and token are what
    // Download checks.
    return m_call.base_url + "/file/" + store.dbid + "/" + kDocumentsAlias + "/" + std::to_string(record.rid) + "/" +
           std::to_string(kFieldDocument) + "/" + record.file->token + "/" + UrlPathSegment(record.file->name);
  }

  // The field elements of a record write: <field name="doc_name">...</field>
  // or <field fid="8">...</field>; the document as base64 with its file name.
  std::vector<FieldWrite> FieldWritesOf(pugi::xml_node root) const {
    // Turns the request's fields into a list of writes without touching a record, so an error in
    // the last field still leaves the store as it was. A request without a document gives an empty
    // list.
    std::vector<FieldWrite> writes;
    if (!root) return writes;
    for (pugi::xml_node node : root.children("field")) {
      std::string ref = node.attribute("name").value();
      // The name attribute wins over fid. Both go through the same lookup, which takes an id or a
      // name.
      if (ref.empty()) ref = node.attribute("fid").value();
      const FieldDef* field = ResolveField(m_address.table, ref);
      if (field == nullptr) Fail(errc::kNoSuchField, "No such field: " + ref + ".");
      // Record ids and built-in dates are kept by the service itself, so a client's attempt to set
      // them is an error and not silently dropped.
      if (field->kind == FieldKind::kRecordId || field->kind == FieldKind::kBuiltInDate) {
        Fail(errc::kNoSuchField, std::string("The field ") + field->name + " cannot be written.");
      }
      FieldWrite write;
      write.field = field;
      if (field->kind == FieldKind::kFile) {
        auto bytes = Base64Decode(NodeText(node));
        if (!bytes) Fail(errc::kInvalidInput, "The document is not valid base64.");
        // For a file field the value holds the decoded bytes, which is why FileBytesOf can take
        // its size as the size of the file.
        write.value = std::move(*bytes);
        write.file_name = node.attribute("filename").value();
        if (write.file_name.empty()) write.file_name = "document";
      } else {
        write.value = NodeText(node);
        if (!NormaliseFieldValue(*field, write.value)) {
          Fail(errc::kInvalidInput, std::string("Not a date in ") + field->name + ": " + write.value);
        }
      }
      writes.push_back(std::move(write));
    }
    return writes;
  }

  // The size of the files among the writes.
  static std::int64_t FileBytesOf(const std::vector<FieldWrite>& writes) {
    std::int64_t total = 0;
    for (const FieldWrite& write : writes) {
      if (write.field->kind == FieldKind::kFile) total += static_cast<std::int64_t>(write.value.size());
    }
    return total;
  }

  Record& RequireRecord(Store& store, const std::string& rid_text) {
    if (Trim(rid_text).empty()) Fail(errc::kInvalidInput, "No record id was given.");
    auto rid = ParseInteger(Trim(rid_text));
    TableData& data = store.Data(m_address.table);
    // A text that is not a number is treated like an id that does not exist, so "abc" gives
    // kNoSuchRecord; only a blank id is invalid input.
    auto it = rid ? data.records.find(*rid) : data.records.end();
    if (it == data.records.end()) Fail(errc::kNoSuchRecord, "No record " + rid_text + ".");
    return it->second;
  }

  void AddRecord() {
    if (m_address.kind == Address::kStore) {
      // Feedback tables are reached at a store address and need no ticket. For another store
      // address the code goes on to RequireTable, which refuses it.
      auto feedback = m_state.feedback_tables.find(m_address.dbid);
      if (feedback != m_state.feedback_tables.end()) {
        AddFeedbackRecord(feedback->second);
        return;
      }
    }
    Store& store = RequireTable();
    const std::vector<FieldWrite> writes = FieldWritesOf(m_root);
    // CheckStorage gives 0 when the files fit and otherwise the error code to report. It must run
    // before the record is created.
    if (int full = m_state.CheckStorage(store, FileBytesOf(writes), 0)) Fail(full);
    const std::int64_t rid = m_state.AddRecord(store, m_address.table, writes, RequireUser().name);
    m_changed = true;
    m_reply.Add("rid", std::to_string(rid));
    m_reply.Add("update_id", store.Data(m_address.table).records.at(rid).update_id);
  }

  // A record of a feedback table: its token is the only proof asked for;
  // the fields are kept by name as sent.
  void AddFeedbackRecord(FeedbackTable& table) {
    if (Param("apptoken") != table.app_token) Fail(errc::kInvalidAppToken);
    std::map<std::string, std::string> record;
    if (m_root) {
      for (pugi::xml_node node : m_root.children("field")) {
        const std::string name = node.attribute("name").value();
        if (name.empty()) Fail(errc::kNoSuchField, "A field of this table is named, never numbered.");
        // When a name is sent twice, the later value replaces the earlier one.
        record[name] = NodeText(node);
      }
    }
    table.records.push_back(std::move(record));
    m_changed = true;
    // The record was already appended, so the count serves as its id: the first record gets 1.
    m_reply.Add("rid", std::to_string(table.records.size()));
  }

  void EditRecord() {
    Store& store = RequireTable();
    Record& record = RequireRecord(store, Param("rid"));
    const std::vector<FieldWrite> writes = FieldWritesOf(m_root);
    // The size of the present file has to be read before the edit replaces it, so that the storage
    // check can take it into account.
    const std::int64_t replaced = record.file ? static_cast<std::int64_t>(record.file->bytes->size()) : 0;
    // An edit that brings no file bytes skips the storage check, so texts can still be changed
    // when the storage is full.
    if (FileBytesOf(writes) > 0) {
      if (int full = m_state.CheckStorage(store, FileBytesOf(writes), replaced)) Fail(full);
    }
    const int changed = m_state.EditRecord(record, writes);
    // An edit that leaves the fields as they were succeeds with a count of 0 and does not mark the
    // state as changed.
    m_changed = changed > 0;
    m_reply.Add("rid", std::to_string(record.rid));
    m_reply.Add("num_fields_changed", std::to_string(changed));
    m_reply.Add("update_id", record.update_id);
  }

  void DeleteRecord() {
    Store& store = RequireTable();
    Record& record = RequireRecord(store, Param("rid"));
    // The id is copied out because the erase destroys the record that the reference points to.
    const std::int64_t rid = record.rid;
    store.Data(m_address.table).records.erase(rid);
    m_changed = true;
    m_reply.Add("rid", std::to_string(rid));
  }

  void PurgeRecords() {
    Store& store = RequireTable();
    std::vector<std::int64_t> doomed;
    // Ids are collected first, since erasing while going through the selection would leave
    // pointers to destroyed records. Without a query and a qname this empties the whole table.
    for (const Record* record : Select(store)) doomed.push_back(record->rid);
    for (std::int64_t rid : doomed) store.Data(m_address.table).records.erase(rid);
    m_changed = !doomed.empty();
    m_reply.Add("num_records_deleted", std::to_string(doomed.size()));
  }

  void GetNumRecords() {
    const Store& store = RequireTable();
    m_reply.Add("num_records", std::to_string(Select(store).size()));
  }

  // Rows of a CSV import: with a record id in column 3 a row changes that
  // record, without one it adds a record. The whole import is checked before
  // any record changes, so a bad row changes nothing.
  void ImportFromCsv() {
    Store& store = RequireTable();
    std::string error;
    std::vector<const FieldDef*> columns;
    if (Trim(Param("clist")).empty()) Fail(errc::kInvalidInput, "No column list was given.");
    if (!ParseFieldList(Param("clist"), m_address.table, &columns, &error)) Fail(errc::kNoSuchField, error);
    // -1 means the list names no record id column, so all rows add records. With "3.8" the key is
    // column 0 and field 8 is the only value written.
    int key_column = -1;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (columns[i]->kind == FieldKind::kRecordId) {
        key_column = static_cast<int>(i);
      } else if (columns[i]->kind != FieldKind::kText && columns[i]->kind != FieldKind::kDate) {
        // Only texts and dates can come from a CSV; a file column or a built-in date makes the
        // whole import fail.
        Fail(errc::kNoSuchField, std::string("The field ") + columns[i]->name + " cannot be imported.");
      }
    }
    std::vector<std::vector<std::string>> rows;
    if (!ParseCsv(Param("records_csv"), &rows, &error)) Fail(errc::kInvalidInput, error);

    struct Planned {
      // This points into the store from the planning pass to the end of the reply, so adding
      // records must not move the existing ones.
      Record* record;  // null: a new record
      std::vector<FieldWrite> writes;
    };
    std::vector<Planned> plan;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::vector<std::string>& row = rows[r];
      // Rows must have exactly as many values as there are columns. They are counted from 1 in
      // messages, so index 0 is reported as row 1.
      if (row.size() != columns.size()) {
        Fail(errc::kInvalidInput, "CSV row " + std::to_string(r + 1) + " has " + std::to_string(row.size()) +
                                      " values for " + std::to_string(columns.size()) + " columns.");
      }
      Planned planned{nullptr, {}};
      for (std::size_t c = 0; c < columns.size(); ++c) {
        if (static_cast<int>(c) == key_column) {
          // A blank key cell leaves the pointer null, which makes the row an addition. An unknown
          // id fails here, while nothing has been written yet.
          if (!Trim(row[c]).empty()) planned.record = &RequireRecord(store, row[c]);
          continue;
        }
        FieldWrite write{columns[c], row[c], {}};
        if (!NormaliseFieldValue(*columns[c], write.value)) {
          Fail(errc::kInvalidInput, "Not a date in CSV row " + std::to_string(r + 1) + ": " + row[c]);
        }
        planned.writes.push_back(std::move(write));
      }
      plan.push_back(std::move(planned));
    }

    std::size_t added = 0;
    std::size_t updated = 0;
    std::vector<const Record*> touched;
    // Second pass: the writes are applied in row order, so if two rows name the same record the
    // later one has the last word. RequireUser cannot fail here, as RequireTable has already
    // signed the user in.
    for (Planned& planned : plan) {
      Record* record = planned.record;
      if (record == nullptr) {
        const std::int64_t rid = m_state.AddRecord(store, m_address.table, planned.writes, RequireUser().name);
        record = &store.Data(m_address.table).records.at(rid);
        ++added;
      } else if (m_state.EditRecord(*record, planned.writes) > 0) {
        // Only rows that altered something are counted, so the added and updated counts may sum to
        // less than the number of rows.
        ++updated;
      }
      touched.push_back(record);
    }
    m_changed = added + updated > 0;
    m_reply.Add("num_recs_input", std::to_string(rows.size()));
    m_reply.Add("num_recs_added", std::to_string(added));
    m_reply.Add("num_recs_updated", std::to_string(updated));
    pugi::xml_node rids = m_reply.Root().append_child("rids");
    // Ids are listed in row order, rows without effect included, so a client can match them to
    // what it sent.
    for (const Record* record : touched) {
      pugi::xml_node rid = rids.append_child("rid");
      rid.append_attribute("update_id").set_value(record->update_id.c_str());
      rid.text().set(std::to_string(record->rid).c_str());
    }
  }

  // ---- Files ----

  // A multipart upload to the file address: the "vrxapi" part holds the
  // request (ticket, application token, fields, optionally "rid" to replace
  // the file of a record), the part with a file name holds the file. The
  // ticket and the token may come as query parameters instead.
  void Upload() {
    // The body is not loaded yet, so the field id can only come from the query string.
    if (m_call.params.empty() || !HasParam("fid")) Fail(errc::kInvalidInput, "The upload names no field (fid).");
    const FieldDef* field = ResolveField(Table::kDocuments, Param("fid"));
    if (field == nullptr || field->kind != FieldKind::kFile)
      Fail(errc::kNoSuchField, "Uploads go to the document field.");
    std::vector<FormPart> parts;
    std::string error;
    if (!ParseMultipart(m_call.body, MultipartBoundary(m_call.content_type), &parts, &error)) {
      Fail(errc::kInvalidInput, "Bad multipart body: " + error);
    }
    const FormPart* file = nullptr;
    // The parts may come in either order. The request part is recognised by its name first, even
    // if it carries a file name; of several file parts the last one is used.
    for (const FormPart& part : parts) {
      if (part.name == "vrxapi") {
        LoadXml(part.data, "The request part");
      } else if (part.has_file_name) {
        file = &part;
      }
    }
    if (file == nullptr) Fail(errc::kInvalidInput, "The upload holds no file.");
    m_address.table = Table::kDocuments;
    m_address.kind = Address::kTable;  // the checks below see a table request
    // The grant can be checked only now, because the ticket and the token may have come in the
    // request part read above.
    Store& store = RequireStore(false);

    std::vector<FieldWrite> writes = FieldWritesOf(m_root);
    // File fields inside the request part are discarded, so the write added below is the only one
    // for the document.
    writes.erase(std::remove_if(writes.begin(), writes.end(),
                                [](const FieldWrite& w) { return w.field->kind == FieldKind::kFile; }),
                 writes.end());
    writes.push_back(FieldWrite{field, file->data, file->file_name.empty() ? "document" : file->file_name});

    const std::string rid_text = Param("rid");
    // With a record id the upload replaces that record's file and sets the fields sent with it;
    // without one it creates a record.
    Record* record = rid_text.empty() ? nullptr : &RequireRecord(store, rid_text);
    const std::int64_t replaced = record && record->file ? static_cast<std::int64_t>(record->file->bytes->size()) : 0;
    if (int full = m_state.CheckStorage(store, static_cast<std::int64_t>(file->data.size()), replaced)) Fail(full);
    if (record == nullptr) {
      const std::int64_t rid = m_state.AddRecord(store, Table::kDocuments, writes, RequireUser().name);
      record = &store.documents.records.at(rid);
    } else {
      m_reply.Add("num_fields_changed", std::to_string(m_state.EditRecord(*record, writes)));
    }
    m_changed = true;
    m_reply.Add("rid", std::to_string(record->rid));
    m_reply.Add("update_id", record->update_id);
  }

  // A download at the address a query returned. The address itself is the
  // proof: its token is secret and changes with every new file.
  ApiReply Download() {
    Store* store = m_state.FindStore(m_address.dbid);
    if (store == nullptr) Fail(errc::kNoSuchStore);
    auto rid = ParseInteger(m_address.rid);
    auto it = rid ? store->documents.records.find(*rid) : store->documents.records.end();
    // The order matters: the record must exist and have a file before its token can be read. All
    // these failures give the same error, so the reply does not tell which part of the address was
    // wrong.
    if (it == store->documents.records.end() || !it->second.file || m_address.field != "6" ||
        it->second.file->token != m_address.token) {
      Fail(errc::kNoSuchRecord, "No file at this address.");
    }
    const AttachedFile& file = *it->second.file;
    ApiReply reply;
    reply.content_type = "application/octet-stream";
    // The reply shares the stored buffer instead of copying it, so the bytes stay alive even if
    // the record is deleted before they are sent.
    reply.body = file.bytes;
    std::string quoted;
    // Quotes, backslashes and control characters would break the quoted header value, so a"b.pdf
    // is sent as a_b.pdf.
    for (char c : file.name) quoted += (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    reply.headers.push_back({"Content-Disposition", "attachment; filename=\"" + quoted + "\""});
    return reply;
  }

  ServiceState& m_state;
  const ServiceConfig& m_config;
  const ApiCall& m_call;
  Address m_address;
  pugi::xml_document m_body;
  // Null until LoadXml has succeeded, which Param and FieldWritesOf allow for.
  pugi::xml_node m_root;
  const User* m_user = nullptr;
  XmlReply m_reply;
  std::vector<HeaderLine> m_headers;
  // Handlers set this right after altering stored data, and Run copies it to the reply.
  bool m_changed = false;
};

}  // namespace

bool IsDownload(const ApiCall& call) {
  return ParseAddress(call).kind == Address::kDownload;
}

ApiReply CarryOut(ServiceState& state, const ServiceConfig& config, const ApiCall& call) {
  return Call(state, config, call).Run();
}

// A status of 0 leaves the choice to this function: downloads then get one from the error code,
// other calls keep the default and carry the error in the body alone.
ApiReply ErrorReply(const ApiCall& call, int code, const std::string& text, const std::string& detail, int status) {
  XmlReply xml(ReplyAction(call));
  xml.SetError(code, text, detail);
  ApiReply reply;
  reply.body = xml.Text();
  if (IsDownload(call)) {
    reply.status = status != 0 ? status : DownloadErrorStatus(code);
    // A download client may not read an XML body, so the code and text are repeated as headers.
    reply.headers.push_back({"VAULTRIX-ERRCODE", std::to_string(code)});
    reply.headers.push_back({"VAULTRIX-ERRTEXT", text.empty() ? ErrorText(code) : text});
  } else if (status != 0) {
    reply.status = status;
  }
  return reply;
}

// A success reply with the error elements and no data. No action is carried out and the changed
// flag keeps its default.
ApiReply EmptyReply(const ApiCall& call) {
  XmlReply xml(ReplyAction(call));
  xml.SetError(errc::kNoError, std::string(), std::string());
  ApiReply reply;
  reply.body = xml.Text();
  return reply;
}

}  // namespace vaultrix::internal
