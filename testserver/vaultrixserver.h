// The online document service on loopback.
//
// TestServer is a model of the online document service as its client speaks
// to it: users with passwords, sign-in tickets that expire, stores
// (applications) with names and variables granted per user, and in every store
// a documents table and an invitations table whose records hold fields by id,
// record ids, update ids and attached files. It serves the service's addresses
// over real HTTP, or HTTPS with a certificate the caller supplies, on its own
// threads, and answers with the service's XML replies and error codes.
//
// Tests start it in-process on an ephemeral loopback port, seed its data,
// inspect the requests it received and make chosen requests fail. The program
// vaultrix-testserver wraps the same class.
//
// Every member function may be called from any thread; the server's state is
// guarded by one lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vaultrix {

// The service's error codes as the server writes them into "errcode" (and into
// the "VAULTRIX-ERRCODE" header line of a failed download).
namespace errc {
inline constexpr int kNoError = 0;
inline constexpr int kUnknownError = 1;
// A missing or malformed parameter, a bad query, a bad value; also a store
// variable that does not exist ("Variable NAME not found.").
inline constexpr int kInvalidInput = 2;
// The signed-in user may not do this in this store.
inline constexpr int kAccessDenied = 3;
// The ticket is missing, unknown or signed out.
inline constexpr int kInvalidTicket = 4;
// No action, or an action the service does not know.
inline constexpr int kUnknownAction = 11;
// Unknown user name or wrong password (the reply does not say which).
inline constexpr int kBadCredentials = 20;
// The user's account is locked.
inline constexpr int kUserLocked = 21;
// The ticket was valid once and has expired.
inline constexpr int kTicketExpired = 22;
// No store with that id.
inline constexpr int kNoSuchStore = 24;
// No record with that id (also a download address that names no file).
inline constexpr int kNoSuchRecord = 30;
// A field id or name the table does not have, or a field that cannot be written.
inline constexpr int kNoSuchField = 31;
// The store's (application's) storage limit would be exceeded.
inline constexpr int kApplicationStorageFull = 70;
// The account's storage limit would be exceeded.
inline constexpr int kAccountStorageFull = 71;
// The request's application token is not the one the server requires.
inline constexpr int kInvalidAppToken = 83;
}  // namespace errc

// The usual text of an error code ("No error", "Invalid ticket", ...).
std::string ErrorText(int code);

// The two tables of every store, addressed as "/db/<dbid>/(_dbid_documents)"
// and "/db/<dbid>/(_dbid_invitations)".
enum class Table { kDocuments, kInvitations };

// One record's fields by field id. Date fields (1 date_created, 2
// date_modified and, in the documents table, 17 transaction_date) hold
// milliseconds since 1970 as decimal text.
using FieldMap = std::map<int, std::string>;

// A file attached to a record (field 6 "document" of the documents table).
struct StoredFile {
  std::string name;   // file name with extension, no folder
  std::string bytes;  // the file's bytes, exactly as uploaded
};

// A record as the server holds it.
struct StoredRecord {
  std::string rid;        // record id, decimal (also field 3)
  std::string update_id;  // changes with every change of the record; later ids sort after earlier ones as texts
  // Every non-empty field as a query shows it: 1, 2 and 3 included, 6 the
  // file name, 38 attached_to and 39 doc_usernamefordisplay as the service
  // makes them when they were not written.
  FieldMap fields;
  bool has_file = false;
  std::int64_t file_size = 0;
};

// One header line of a request, as sent.
struct HeaderLine {
  std::string name;
  std::string value;
};

// A request as the server received it.
struct ReceivedRequest {
  std::string method;                                       // "GET", "POST"
  std::string target;                                       // path and query string as sent
  std::string path;                                         // the path, URL-decoded, without the query string
  std::vector<std::pair<std::string, std::string>> params;  // query parameters, decoded, in order
  std::vector<HeaderLine> headers;                          // in order, names in the case sent
  // The body as sent, except that the content of every password element is
  // masked (a body that is not XML and may hold one is not kept at all).
  // At most TestServer::kKeptBodyBytes of it are kept, and the bodies of
  // older requests are let go once the kept bodies pass
  // TestServer::kKeptBodiesBytes.
  std::string body;
  std::uint64_t body_size = 0;  // the body's length as sent (for a refused body, as announced)
  std::string action;           // "API_DoQuery" from the "VAULTRIX-ACTION" header line or the "a" parameter; else empty
  bool tls = false;

  // The value of the first header line with that name (compared without
  // case), or "" when there is none.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  // The value of the first query parameter with that name, or "".
  std::string Param(std::string_view name) const;
};

// How a fault shapes the reply body.
enum class ReplyShape {
  kNormal,         // the reply as the server made it
  kTruncated,      // the first half of the reply, sent as a complete HTTP reply
  kMalformed,      // a body that is not XML
  kEmpty,          // an empty body
  kCutConnection,  // the headers announce the whole reply; half of it is sent, then the connection is closed
};

// A fault for the next requests that match it. The action runs (and changes
// the server's state) unless the fault sets an errcode or clears run_action.
struct Fault {
  // Which requests it takes (every condition given must hold).
  // The action the request names ("API_DoQuery"); empty: any request. Uploads
  // and downloads name none: take them by path_prefix ("/file/").
  std::string action;
  std::string path_prefix;  // "/file/"; empty: any path
  int times = 1;            // how many matching requests it takes; negative: all from now on

  // What it does to them.
  std::optional<int> errcode;  // answer with this service error instead of carrying out the action
  std::string errtext;         // with errcode: the error text; empty: ErrorText(errcode)
  std::string errdetail;
  int http_status = 0;  // 0: the status the reply would have had
  ReplyShape shape = ReplyShape::kNormal;
  std::chrono::milliseconds delay{0};  // wait this long before carrying out the request
  bool hang = false;                   // hold the request until ReleaseHungRequests() (or Stop())
  bool drop_connection = false;        // close the connection without sending any byte of a reply
  bool run_action = true;              // carry out the action (ignored when errcode is set)

  // Shorthands for the common faults.
  static Fault ServiceError(std::string action, int code, std::string errtext = {}, std::string errdetail = {});
  static Fault HttpStatus(std::string action, int status);
  static Fault Shape(std::string action, ReplyShape shape);
  static Fault Delay(std::string action, std::chrono::milliseconds delay);
  static Fault Drop(std::string action);
  static Fault Hang(std::string action);
};

// What the satisfaction survey service offers an eligible store.
struct SurveyOffer {
  std::string survey_id = "KXAD-NPS-1";
  std::string cohort_id = "A";
  std::string subscription_start_date = "2024-01-15";
};

// One answer that the survey page sent to the survey service.
struct SurveyAnswer {
  std::string app;  // the survey application id of the address it was sent to
  std::string dbid;
  std::string survey_id;
  int score = 0;  // 0 to 10
  std::string comment;
};

struct TestServerOptions {
  std::string host = "127.0.0.1";  // address to listen on
  int port = 0;                    // 0: any free port
  // HTTPS when both are set: the certificate (PEM, chain allowed) and its private key.
  std::string cert_file;
  std::string key_file;
  // When set: the state is read from this file at Start() (when it exists) and
  // written back after every change and at Stop(). Tickets are never written.
  // The stored documents live apart, one file each, in the folder named as
  // the file with ".documents" added; each is written once, when stored.
  std::string state_file;
  // When set: a summary of every request received is appended to this file,
  // with the values of passwords, tickets, application tokens and cookies
  // masked and long values shortened.
  std::string journal_file;
  // When set: requests that carry an application token must carry this one.
  std::string app_token;
  // Names of the three cookies a sign-in sets.
  std::string ticket_cookie = "kxn.ticket";
  std::string authid_cookie = "kxn.authid";
  std::string agentid_cookie = "kxn.agentid";
  // Worker threads (a hung request holds one).
  int threads = 16;
  // Requests with a larger body are refused, before their body is read,
  // with HTTP status 413 and the service's error (the internet client
  // reports 413 as a request too large). The default takes a document of
  // the module's largest size (100 MB) as base64 in a request.
  std::uint64_t max_request_body = 140u * 1024 * 1024;
  // A connection's TLS handshake and a request's head must arrive within
  // this time, and a body within it plus a second for every 256 KB; a
  // slower client loses its connection, so that slow clients cannot hold
  // every worker thread.
  std::chrono::milliseconds request_time_limit{10000};
};

class TestServer {
 public:
  static constexpr std::chrono::milliseconds kDefaultTicketLifetime = std::chrono::hours(12);
  // How much of the requests' bodies Requests() keeps (see ReceivedRequest::body).
  static constexpr std::size_t kKeptBodyBytes = 8u * 1024 * 1024;
  static constexpr std::size_t kKeptBodiesBytes = 64u * 1024 * 1024;

  explicit TestServer(TestServerOptions options = {});
  ~TestServer();  // Stop()
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Loads the state file (when set and present), binds the port and starts
  // serving on the server's own threads. Returns false with a reason in *error
  // when the certificate, the state file or the port cannot be used.
  bool Start(std::string* error = nullptr);
  // Releases hung requests, stops serving, joins the threads and writes the
  // state file (when set). Safe to call more than once.
  void Stop();
  bool IsRunning() const;

  int Port() const;                                                  // the bound port; 0 before Start()
  std::string BaseUrl() const;                                       // "https://127.0.0.1:PORT" (or "http://...")
  std::string MainUrl() const;                                       // BaseUrl() + "/db/main"
  std::string StoreUrl(const std::string& dbid) const;               // BaseUrl() + "/db/" + dbid
  std::string TableUrl(const std::string& dbid, Table table) const;  // StoreUrl(dbid) + "/(_dbid_documents)"
  std::string FileUrl(const std::string& dbid) const;  // BaseUrl() + "/file/" + dbid + "/(_dbid_documents)"

  // ---- Users and tickets ----
  // Adds a user, or gives an existing one the new password and roles. Returns
  // the user's id (the "userid" of a sign-in). The password is kept only as a
  // salted hash.
  std::string AddUser(const std::string& name, const std::string& password, std::vector<std::string> roles = {});
  bool SetUserRoles(const std::string& name, std::vector<std::string> roles);
  bool SetUserLocked(const std::string& name, bool locked);
  // The user's id, or "" for an unknown user.
  std::string UserId(const std::string& name) const;
  // A fresh ticket for the user, as a sign-in would give; "" for an unknown user.
  std::string IssueTicket(const std::string& name);
  // Makes `ticket` a valid ticket of the user, as a session the service
  // knows without a sign-in through this client (a silent sign-in sends
  // such a ticket to be refreshed). False for an unknown user or an empty
  // ticket.
  bool AcceptTicket(const std::string& ticket, const std::string& name);
  bool IsTicketValid(const std::string& ticket) const;
  // Lifetime of tickets issued from now on.
  void SetTicketLifetime(std::chrono::milliseconds lifetime);
  // Moves the server's clock (tickets, record times, update ids) forward.
  void AdvanceClock(std::chrono::milliseconds by);
  std::int64_t NowMilliseconds() const;

  // ---- Stores ----
  // Adds a store with that name and returns its id; with an empty dbid a new
  // id of 9 lower-case letters and digits is made. An existing dbid keeps its
  // data and gets the name. A dbid with characters other than letters,
  // digits, "-" and "_" is refused with "".
  std::string AddStore(const std::string& name, const std::string& dbid = {});
  // Grants the store to the user; an admin grant also lists it for "adminOnly"
  // and allows renaming it and setting its variables.
  bool GrantStore(const std::string& user, const std::string& dbid, bool admin = true);
  bool RevokeStore(const std::string& user, const std::string& dbid);
  std::vector<std::string> StoreIds() const;  // in the order they were added
  std::string StoreName(const std::string& dbid) const;
  std::optional<std::string> StoreVariable(const std::string& dbid, const std::string& name) const;
  bool SetStoreVariable(const std::string& dbid, const std::string& name, const std::string& value);
  // Storage limits in bytes; -1 means no limit (the default).
  bool SetApplicationLimit(const std::string& dbid, std::int64_t bytes);
  void SetAccountLimit(std::int64_t bytes);
  // Bytes of the files stored in one store / in all stores.
  std::int64_t ApplicationUsage(const std::string& dbid) const;
  std::int64_t AccountUsage() const;

  // ---- Records ----
  // Adds a record with these fields (date fields in milliseconds or as dates
  // the service accepts; 1 and 2 default to now) and, in the documents table,
  // the file. Returns its record id, or "" when the store does not exist or a
  // field is not one the table takes (3 and 6 never are: the file goes in
  // `file`). The record has no owner, so 39 stays empty unless written.
  std::string AddRecord(const std::string& dbid, Table table, const FieldMap& fields,
                        std::optional<StoredFile> file = std::nullopt);
  // Changes the given fields of a record (an empty value clears a field).
  bool EditRecord(const std::string& dbid, Table table, const std::string& rid, const FieldMap& fields);
  std::vector<StoredRecord> Records(const std::string& dbid, Table table) const;  // by record id
  std::optional<StoredRecord> Record(const std::string& dbid, Table table, const std::string& rid) const;
  // The bytes of a documents-table record's file.
  std::optional<std::string> FileBytes(const std::string& dbid, const std::string& rid) const;
  // The download address the server returns for a record's file; "" when it has none.
  std::string DownloadUrl(const std::string& dbid, const std::string& rid) const;

  // ---- Satisfaction survey ----
  // The survey service answers at BaseUrl() + "/s/" + any survey
  // application id (9 lower-case letters and digits): a store is eligible
  // until it answers the survey or is made ineligible here.  Its answers
  // are kept in memory only, never in the state file.
  // The survey service's address for the survey application `app`.
  std::string SurveyServiceUrl(const std::string& app) const;
  // What an eligible store is offered (SurveyOffer's defaults at start).
  void SetSurveyOffer(const SurveyOffer& offer);
  // False for a store the server does not have.
  bool SetSurveyEligible(const std::string& dbid, bool eligible);
  // The answers taken, oldest first.
  std::vector<SurveyAnswer> SurveyAnswers() const;
  // ---- Feedback tables ----
  // Adds (or, for an existing id, gives a new token to) a table of the
  // service that takes records at "/db/<tableId>" with API_AddRecord from
  // anyone who sends `appToken`, without a ticket, such as the table of
  // cancelled subscriptions. Its records hold fields by name. False for an
  // id with characters other than letters and digits, or one of a store.
  bool AddFeedbackTable(const std::string& tableId, const std::string& appToken);
  // The records of a feedback table in arrival order (field name -> value).
  std::vector<std::map<std::string, std::string>> FeedbackRecords(const std::string& tableId) const;

  // ---- Requests received ----
  std::vector<ReceivedRequest> Requests() const;
  std::vector<ReceivedRequest> RequestsWithAction(const std::string& action) const;
  void ClearRequests();
  // Waits until at least `count` requests were received; false on timeout.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  // ---- Faults ----
  // Faults are tried in the order added; the first that matches a request takes it.
  void AddFault(Fault fault);
  void ClearFaults();
  // Lets every hung request go on.
  void ReleaseHungRequests();
  std::size_t HungRequests() const;
  // Waits until at least `count` requests are hung; false on timeout.
  bool WaitForHungRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  // ---- State ----
  // Writes the state file now (false with a reason when it cannot).
  bool SaveState(std::string* error = nullptr) const;

  class Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace vaultrix
