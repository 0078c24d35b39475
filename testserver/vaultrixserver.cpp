/*
 * Runs an HTTP or HTTPS server on its own thread and lets the owner read and change its state,
 * recorded requests and faults while it runs. Serve turns a request into an ApiCall, has Receive
 * record it and pick a fault, carries the call out under the lock, saves, and writes the reply.
 * The public methods take the same mutex and work on the same Impl members. One condition variable
 * wakes both callers waiting for requests and requests held by a fault. Saving takes place after
 * the mutex is released, under save_mutex, which comes first where both are needed.
 */
#include "testserver/vaultrixserver.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <type_traits>

#include "testserver/connection.h"
#include "testserver/journal.h"
#include "testserver/serviceapi.h"
#include "testserver/servicestate.h"
#include "testserver/statefile.h"
#include "testserver/surveyservice.h"
#include "testserver/wireutil.h"

namespace vaultrix {

namespace {

// When one more request than this arrives, Receive drops the oldest.
constexpr std::size_t kMaxKeptRequests = 10000;
// 1,048,576 bytes: the largest body Write hands over in one piece, and the largest piece of a
// streamed one.
constexpr std::size_t kStreamChunk = 1 << 20;
// Not well formed on purpose: errcode is opened twice and never closed, and "<<" cannot start a
// tag, so a conforming XML parser has to reject it.
constexpr char kMalformedBody[] = "<vrxapi>\n  <errcode>0<errcode>\n  <<records>\n";

// Takes the oldest error of this thread's queue and empties the rest, so that a later failure does
// not report a leftover. Gives "" when the queue holds nothing.
std::string OpenSslError() {
  const unsigned long code = ERR_get_error();
  char text[256] = {};
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

// The host and port a client named in its Host header line, when it is a
// plain host name or address; otherwise "".
std::string SafeHost(const std::string& host) {
  // The result goes into URLs the service hands out, so a slash, space, quote or @ anywhere
  // rejects the whole value instead of being cut out. Colon and brackets stay allowed for ports
  // and IPv6 addresses, as in [::1]:8080.
  if (host.empty() || host.size() > 255) return std::string();
  for (char c : host) {
    const bool ok =
        std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return std::string();
  }
  return host;
}

// The first line of that name wins, whatever its case. A missing header and an empty one both give
// ""; HasHeader tells them apart.
std::string FirstHeader(const std::vector<HeaderLine>& lines, std::string_view name) {
  for (const HeaderLine& line : lines) {
    if (internal::EqualsNoCase(line.name, name)) return line.value;
  }
  return std::string();
}

}  // namespace

std::string ErrorText(int code) {
  switch (code) {
    case errc::kNoError:
      return "No error";
    case errc::kUnknownError:
      return "Unknown error";
    case errc::kInvalidInput:
      return "Invalid input";
    case errc::kAccessDenied:
      return "Access denied";
    case errc::kInvalidTicket:
      return "Invalid ticket";
    case errc::kUnknownAction:
      return "Unknown action";
    case errc::kBadCredentials:
      return "Unknown user name or wrong password";
    case errc::kUserLocked:
      return "User account is locked";
    case errc::kTicketExpired:
      return "Ticket expired";
    case errc::kNoSuchStore:
      return "No such store";
    case errc::kNoSuchRecord:
      return "No such record";
    case errc::kNoSuchField:
      return "No such field";
    case errc::kApplicationStorageFull:
      return "Application storage limit reached";
    case errc::kAccountStorageFull:
      return "Account storage limit reached";
    case errc::kInvalidAppToken:
      return "Invalid application token";
    default:
      // A code without a text of its own still gives a readable message: 999 becomes "Error 999".
      return "Error " + std::to_string(code);
  }
}

std::string ReceivedRequest::Header(std::string_view name) const {
  return FirstHeader(headers, name);
}

bool ReceivedRequest::HasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const HeaderLine& line) { return internal::EqualsNoCase(line.name, name); });
}

// Unlike header names, parameter names are compared with case, and the first match wins. A missing
// parameter gives the same "" as an empty one.
std::string ReceivedRequest::Param(std::string_view name) const {
  for (const auto& [key, value] : params) {
    if (key == name) return value;
  }
  return std::string();
}

// Setting errcode makes Serve build the error reply itself, so the action is not carried out and
// the state stays untouched.
Fault Fault::ServiceError(std::string action, int code, std::string errtext, std::string errdetail) {
  Fault fault;
  fault.action = std::move(action);
  fault.errcode = code;
  fault.errtext = std::move(errtext);
  fault.errdetail = std::move(errdetail);
  return fault;
}

// The status replaces that of the finished reply just before it is written, so body and headers
// stay as they were made.
Fault Fault::HttpStatus(std::string action, int status) {
  Fault fault;
  fault.action = std::move(action);
  fault.http_status = status;
  return fault;
}

// The shape takes effect in Write, after the reply is complete, and changes how the body goes out
// rather than what the service did.
Fault Fault::Shape(std::string action, ReplyShape shape) {
  Fault fault;
  fault.action = std::move(action);
  fault.shape = shape;
  return fault;
}

// Serve waits this long before it acts, without holding the lock, so other requests go on
// meanwhile.
Fault Fault::Delay(std::string action, std::chrono::milliseconds delay) {
  Fault fault;
  fault.action = std::move(action);
  fault.delay = delay;
  return fault;
}

// The connection is dropped without a reply. With run_action set the action is still carried out
// and saved first, which shows a client a lost reply to a change that did happen.
Fault Fault::Drop(std::string action) {
  Fault fault;
  fault.action = std::move(action);
  fault.drop_connection = true;
  return fault;
}

// The request is held until ReleaseHungRequests or Stop lets it go, and then goes on through the
// rest of Serve.
Fault Fault::Hang(std::string action) {
  Fault fault;
  fault.action = std::move(action);
  fault.hang = true;
  return fault;
}

// Holds what the public methods and the server's worker threads share. Its own methods differ in
// locking: MarkChanged, TakeFault and BaseUrl take no lock, while SaveChanges, Receive and Serve
// lock the mutex themselves and would deadlock if called with it held.
class TestServer::Impl {
 public:
  explicit Impl(TestServerOptions o) : options(std::move(o)) {
    if (!options.state_file.empty()) state_file = std::make_unique<internal::StateFile>(options.state_file);
    config.app_token = options.app_token;
    config.ticket_cookie = options.ticket_cookie;
    config.authid_cookie = options.authid_cookie;
    config.agentid_cookie = options.agentid_cookie;
  }

  ~Impl() {
    if (tls != nullptr) SSL_CTX_free(tls);
  }

  // Start refuses a certificate without a key and the reverse, so a running server has both or
  // neither.
  bool Tls() const { return !options.cert_file.empty() && !options.key_file.empty(); }

  std::string BaseUrl() const {
    const std::string host = options.host == "0.0.0.0" || options.host.empty() ? "127.0.0.1" : options.host;
    return std::string(Tls() ? "https" : "http") + "://" + host + ":" + std::to_string(port);
  }

  bool MakeTlsContext(std::string* error) {
    tls = SSL_CTX_new(TLS_server_method());
    if (tls == nullptr) {
      *error = "Cannot make a TLS context: " + OpenSslError();
      return false;
    }
    SSL_CTX_set_min_proto_version(tls, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(tls, options.cert_file.c_str()) != 1) {
      *error = "Cannot use the certificate " + options.cert_file + ": " + OpenSslError();
      return false;
    }
    // The key is also compared with the certificate loaded above, so a pair that does not belong
    // together fails here and not in each client's handshake.
    if (SSL_CTX_use_PrivateKey_file(tls, options.key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(tls) != 1) {
      *error = "Cannot use the private key " + options.key_file + ": " + OpenSslError();
      return false;
    }
    return true;
  }

  // Marks the state as to be saved (the lock is held); the save itself runs
  // once the lock is released (SaveChanges), so that a save never holds up
  // the other requests.
  void MarkChanged() {
    // Without a state file, or before Start and after Stop, nothing is marked, and SaveChanges
    // then has no work to do.
    if (state_file && running) dirty = true;
  }

  // Saves the state when a change marked it. Called without the lock.
  // Saves are made one at a time, each of the state as it then is.
  bool SaveChanges(std::string* error = nullptr) {
    if (!state_file) return true;
    // Held during the file writing too, so a second saver waits here and then captures a newer
    // state. An older snapshot can therefore never overwrite a newer one.
    std::lock_guard<std::mutex> one_at_a_time(save_mutex);
    internal::StateSnapshot snapshot;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // A save that finished while this one waited may have covered the change already, and then
      // there is nothing left to write.
      if (!dirty) return true;
      // Cleared in the same locked block as the capture: a change made during the writing sets it
      // again and is picked up by its own save.
      dirty = false;
      snapshot = internal::StateFile::Capture(state);
    }
    if (state_file->Write(snapshot, error)) return true;
    std::lock_guard<std::mutex> lock(mutex);
    // Set again because the snapshot that held the change did not reach the disk.
    dirty = true;  // tried again after the next change
    return false;
  }

  // Declared before the lock of a changing call: saves once the lock is gone.
  class SaveAfterUnlock {
   public:
    explicit SaveAfterUnlock(Impl& impl) : m_impl(impl) {}
    // Locals are destroyed in reverse order, so with this object declared first the lock is gone
    // when the destructor runs. Declared after the lock, it would lock the same mutex twice on one
    // thread. A failed save is not reported here; the state just stays marked.
    ~SaveAfterUnlock() { m_impl.SaveChanges(); }
    SaveAfterUnlock(const SaveAfterUnlock&) = delete;
    SaveAfterUnlock& operator=(const SaveAfterUnlock&) = delete;

   private:
    Impl& m_impl;
  };

  // The first fault that takes this request, used up by one.
  std::optional<Fault> TakeFault(const internal::ApiCall& call) {
    // Faults are tried in the order they were added. An empty action or path prefix matches
    // everything, and when both are given both must match.
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      if (!it->action.empty() && it->action != call.action) continue;
      if (!it->path_prefix.empty() && call.path.compare(0, it->path_prefix.size(), it->path_prefix) != 0) continue;
      // Copied before the count goes down, because erase destroys the element.
      Fault fault = *it;
      // With times at 2, the first match leaves 1, and the second leaves 0 and removes the fault.
      // A negative count is never lowered, so such a fault stays until ClearFaults.
      if (it->times > 0 && --it->times == 0) faults.erase(it);
      return fault;
    }
    return std::nullopt;
  }

  void Serve(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);
  void Write(httplib::Response& res, const internal::ApiReply& reply, ReplyShape shape);
  internal::ApiCall CallOf(const httplib::Request& req, const std::vector<HeaderLine>& headers) const;
  // Keeps the request for Requests() and the journal; returns the fault
  // that takes it (none for a refused request). `body` is null for a body
  // refused unread.
  std::optional<Fault> Receive(const internal::ApiCall& call, const httplib::Request& req,
                               std::vector<HeaderLine> headers, const std::string* body, std::uint64_t body_size);
  // Answers a request whose body is larger than the service takes with the
  // size error, and closes its connection once the reply is out.
  void RefuseTooLarge(const internal::ApiCall& call, const httplib::Request& req, std::vector<HeaderLine> headers,
                      std::uint64_t body_size, httplib::Response& res);
  // For a request whose head announces a body larger than the service
  // takes (or a body of unknown length where none is read): refuses it
  // before the body is read, and returns true.
  bool RefuseAnnouncedBody(const httplib::Request& req, httplib::Response& res);

  TestServerOptions options;
  internal::ServiceConfig config;
  mutable std::mutex mutex;
  // Signalled when a request is recorded, when one begins or ends hanging, on a release and on
  // Stop. Waiters with different conditions share it, hence notify_all throughout.
  mutable std::condition_variable changed;
  internal::ServiceState state;
  std::deque<ReceivedRequest> requests;
  // Keeps counting when old requests are dropped from the deque, so WaitForRequests can wait for
  // more than the deque holds.
  std::size_t requests_seen = 0;
  std::size_t kept_body_bytes = 0;  // of the bodies in `requests`
  std::vector<Fault> faults;
  // Requests held by a hang fault right now, not a total: it goes down again when they are let go.
  std::size_t hung = 0;
  // Goes up by one at each release. A held request waits for a number other than the one it saw
  // when it began.
  std::uint64_t release_generation = 0;
  // Ends the waits in Serve early while Stop is at work.
  bool stopping = false;
  // Stays true until Stop has made its last save, because MarkChanged depends on it.
  bool running = false;
  int port = 0;
  SSL_CTX* tls = nullptr;
  std::unique_ptr<internal::ConnectionServer> server;
  std::thread thread;
  internal::Journal journal;
  internal::SurveyState survey;
  std::unique_ptr<internal::StateFile> state_file;  // when the options name one
  bool dirty = false;                               // a change is not saved yet
  std::mutex save_mutex;                            // taken before `mutex`, never after
};

internal::ApiCall TestServer::Impl::CallOf(const httplib::Request& req, const std::vector<HeaderLine>& headers) const {
  internal::ApiCall call;
  call.method = req.method;
  call.path = req.path;
  const std::size_t question = req.target.find('?');
  // The query is parsed from the raw target, after the first question mark; the path comes without
  // it.
  if (question != std::string::npos) call.params = internal::ParseQueryString(req.target.substr(question + 1));
  // The header takes precedence over the query, where the first parameter named "a" is used, even
  // when its value is empty.
  call.action = internal::Trim(FirstHeader(headers, "VAULTRIX-ACTION"));
  if (call.action.empty()) {
    for (const auto& [name, value] : call.params) {
      if (name == "a") {
        call.action = value;
        break;
      }
    }
  }
  call.content_type = FirstHeader(headers, "Content-Type");
  const std::string host = SafeHost(FirstHeader(headers, "Host"));
  call.base_url = host.empty() ? BaseUrl() : std::string(Tls() ? "https" : "http") + "://" + host;
  return call;
}

std::optional<Fault> TestServer::Impl::Receive(const internal::ApiCall& call, const httplib::Request& req,
                                               std::vector<HeaderLine> headers, const std::string* body,
                                               std::uint64_t body_size) {
  ReceivedRequest received;
  received.method = call.method;
  // The password is masked in the target and in the parsed parameters alike, as both are kept and
  // either would reveal it.
  received.target = internal::MaskQueryValues(req.target, {"password"});
  received.path = call.path;
  received.params = call.params;
  for (auto& [name, value] : received.params) {
    if (internal::EqualsNoCase(name, "password")) value = internal::kMask;
  }
  received.headers = std::move(headers);
  received.body_size = body_size;
  received.action = call.action;
  received.tls = internal::ConnectionServer::CurrentIsTls();
  // The body is read (masked, summarised) without the lock: it may be large.
  if (body != nullptr) {
    received.body = internal::KeptBody(*body, call.content_type, kKeptBodyBytes);
  }
  // The lock is held just long enough to read the service's clock, which tests can move. Making
  // and appending the entry happens outside it, so a slow disk does not hold up other requests.
  if (journal.IsOpen()) {
    std::int64_t now = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      now = state.Now();
    }
    journal.Append(
        internal::JournalEntry(received, body != nullptr ? std::optional<std::string_view>(*body) : std::nullopt, now));
  }

  std::lock_guard<std::mutex> lock(mutex);
  kept_body_bytes += received.body.size();
  requests.push_back(std::move(received));
  ++requests_seen;
  auto let_go = [this](ReceivedRequest& request) {
    // The size has to be taken off the total before the text is gone. Swapping with an empty
    // string gives the memory back, which clear() need not do.
    kept_body_bytes -= request.body.size();
    std::string().swap(request.body);
  };
  if (requests.size() > kMaxKeptRequests) {
    let_go(requests.front());
    requests.pop_front();
  }
  // Bodies are emptied from the oldest on until the total fits, while the requests themselves stay
  // listed with their body_size. Those emptied earlier count as 0 and are simply passed over.
  for (auto it = requests.begin(); kept_body_bytes > kKeptBodiesBytes && it != requests.end(); ++it) let_go(*it);
  changed.notify_all();
  // A refused request does not use up a fault, so the fault stays for a request that is really
  // served.
  if (body == nullptr) return std::nullopt;
  return TakeFault(call);
}

void TestServer::Impl::RefuseTooLarge(const internal::ApiCall& call, const httplib::Request& req,
                                      std::vector<HeaderLine> headers, std::uint64_t body_size,
                                      httplib::Response& res) {
  // Recorded with a null body, so it still shows up in Requests() and wakes the waiters. The fault
  // result is ignored, as there is none for a null body.
  Receive(call, req, std::move(headers), nullptr, body_size);
  const std::string detail = "The service takes request bodies of at most " + std::to_string(options.max_request_body) +
                             " bytes; this one has " + std::to_string(body_size) +
                             (body_size > options.max_request_body ? "." : " or more.");
  internal::ApiReply reply = internal::ErrorReply(call, errc::kInvalidInput, "Request too large", detail, 413);
  // The rest of the body may still be on its way, and on a connection kept open it would be read
  // as the next request. The header tells the client; the call below does the closing.
  reply.headers.push_back({"Connection", "close"});
  internal::ConnectionServer::CloseCurrentConnectionAfterReply();
  Write(res, reply, ReplyShape::kNormal);
}

// Runs from two places, before routing and on "Expect: 100-continue". It looks at the head alone
// and leaves the request untouched when it returns false.
bool TestServer::Impl::RefuseAnnouncedBody(const httplib::Request& req, httplib::Response& res) {
  const bool chunked = internal::EqualsNoCase(internal::Trim(req.get_header_value("Transfer-Encoding")), "chunked");
  const std::string length_text = internal::Trim(req.get_header_value("Content-Length"));
  std::optional<std::int64_t> length = internal::ParseInteger(length_text);
  bool refuse = false;
  std::uint64_t size = 0;
  if (chunked) {
    // A POST's body is read in pieces and refused once it grows too large;
    // any other request would have its body read whole.
    refuse = req.method != "POST";
  } else if (!length_text.empty()) {
    // A body of exactly the limit is accepted: with a limit of 1000, a length of 1000 passes and
    // 1001 is refused. A length that is negative or not a number is not judged here.
    refuse = length && *length > 0 && static_cast<std::uint64_t>(*length) > options.max_request_body;
    size = refuse ? static_cast<std::uint64_t>(*length) : 0;
  }
  if (!refuse) return false;
  std::vector<HeaderLine> headers = internal::ConnectionServer::CurrentHeaderLines();
  RefuseTooLarge(CallOf(req, headers), req, std::move(headers), size, res);
  return true;
}

// The reader is null for GET, which counts as an empty body. Runs on a worker thread and takes the
// mutex in short stretches, never while it reads the body or saves.
void TestServer::Impl::Serve(const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader* reader) {
  // The header lines are read before the body, which the stream would
  // otherwise count as part of the next request's head.
  std::vector<HeaderLine> headers = internal::ConnectionServer::CurrentHeaderLines();
  internal::ApiCall call = CallOf(req, headers);
  std::uint64_t body_size = 0;
  bool too_large = false;
  bool complete = true;
  if (reader != nullptr) {
    complete = (*reader)([&](const char* data, std::size_t size) {
      // Counted before the test, so the piece that goes over the limit is never appended and the
      // memory used stays within the limit. Returning false stops the reading, which then also
      // reports as incomplete.
      body_size += size;
      if (body_size > options.max_request_body) {
        too_large = true;
        return false;
      }
      call.body.append(data, size);
      return true;
    });
  }
  if (!complete && !too_large) {
    // The client stopped sending, or sent too slowly: a request cut short
    // is never carried out.
    internal::ConnectionServer::DropCurrentConnection();
    return;
  }
  if (too_large) {
    // What was gathered so far is of no use to the refusal, so it is emptied first.
    call.body.clear();
    RefuseTooLarge(call, req, std::move(headers), body_size, res);
    return;
  }
  // Recorded before any delay or hang, so WaitForRequests sees a request that has not been
  // answered yet.
  std::optional<Fault> fault = Receive(call, req, std::move(headers), &call.body, body_size);

  if (fault && (fault->delay.count() > 0 || fault->hang)) {
    std::unique_lock<std::mutex> lock(mutex);
    // Waiting on the condition releases the mutex, and Stop can end the delay early. A fault with
    // both a delay and a hang first waits out the delay.
    if (fault->delay.count() > 0) changed.wait_for(lock, fault->delay, [&] { return stopping; });
    if (fault->hang) {
      // Read under the lock before waiting, so a release that comes later always changes the
      // number. A release made earlier has no effect on this request.
      const std::uint64_t generation = release_generation;
      ++hung;
      // Wakes WaitForHungRequests, which is waiting for the count to rise.
      changed.notify_all();
      changed.wait(lock, [&] { return stopping || release_generation != generation; });
      --hung;
      changed.notify_all();
    }
  }

  // True without a fault, or with one that has no error code and asks for the action. A request
  // let through after a delay thus changes the state only when run_action is set.
  const bool run = !fault || (!fault->errcode && fault->run_action);
  // Dropped before the action, so the state stays as it was. The other drop, further down, comes
  // after the action was carried out and saved.
  if (fault && fault->drop_connection && !run) {
    internal::ConnectionServer::DropCurrentConnection();
    return;
  }
  internal::ApiReply reply;
  if (fault && fault->errcode) {
    reply = internal::ErrorReply(call, *fault->errcode, fault->errtext, fault->errdetail, fault->http_status);
  } else if (run) {
    {
      // The call is carried out whole under the lock, so two requests never see each other's
      // half-made changes.
      std::lock_guard<std::mutex> lock(mutex);
      if (internal::IsSurveyCall(call)) {
        // The survey service keeps its answers in memory only.
        reply = internal::CarryOutSurvey(state, survey, config, call);
      } else {
        reply = internal::CarryOut(state, config, call);
        if (reply.changed) MarkChanged();
      }
    }
    // Saved before the reply is written, so a client with an answer in hand can rely on the save
    // having been tried. A failed save does not alter the reply, and the state stays marked for
    // the next one.
    SaveChanges();
  } else {
    reply = internal::EmptyReply(call);
  }
  if (fault && fault->drop_connection) {
    internal::ConnectionServer::DropCurrentConnection();
    return;
  }
  // Comes after the reply is made so that the fault has the last word; 0 means the fault sets no
  // status.
  if (fault && fault->http_status != 0) reply.status = fault->http_status;
  Write(res, reply, fault ? fault->shape : ReplyShape::kNormal);
}

void TestServer::Impl::Write(httplib::Response& res, const internal::ApiReply& reply, ReplyShape shape) {
  res.status = reply.status;
  for (const HeaderLine& line : reply.headers) res.headers.emplace(line.name, line.value);
  // A reply without a body is treated as an empty one, so the shapes below need no null check.
  std::shared_ptr<const std::string> body = reply.body ? reply.body : std::make_shared<const std::string>();
  switch (shape) {
    case ReplyShape::kNormal:
      if (body->size() <= kStreamChunk) {
        res.set_content(*body, reply.content_type);
      } else {
        // The lambda holds its own shared pointer, since the provider is called after this method
        // has returned. A body of 2.5 MiB goes out in at least three pieces.
        res.set_content_provider(body->size(), reply.content_type,
                                 [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                   return sink.write(body->data() + offset, std::min(length, kStreamChunk));
                                 });
      }
      break;
    case ReplyShape::kTruncated:
      // The length header matches the half that is sent, so for HTTP the reply is complete and
      // just the content breaks off: 101 bytes become 50.
      res.set_content(body->substr(0, body->size() / 2), reply.content_type);
      break;
    case ReplyShape::kMalformed:
      res.set_content(kMalformedBody, reply.content_type);
      break;
    case ReplyShape::kEmpty:
      res.set_content(std::string(), reply.content_type);
      break;
    case ReplyShape::kCutConnection:
      // The full size is announced, but the connection ends after half of it, so the client sees a
      // transfer cut short. This is where it differs from kTruncated, whose length is right.
      res.set_content_provider(body->size(), reply.content_type,
                               [body](std::size_t offset, std::size_t /*length*/, httplib::DataSink& sink) {
                                 const std::size_t half = body->size() / 2;
                                 if (offset < half) sink.write(body->data() + offset, half - offset);
                                 internal::ConnectionServer::DropCurrentConnection();
                                 return false;
                               });
      break;
  }
}

TestServer::TestServer(TestServerOptions options) : m_impl(std::make_unique<Impl>(std::move(options))) {}

TestServer::~TestServer() {
  // The server thread uses Impl, so it has to end before the members go. Does nothing when the
  // server is not running.
  Stop();
}

// Checks, loads and binds on the caller's thread, so each of these failures comes back with its
// reason. The listening thread starts last, once nothing can fail any more. The error pointer may
// be null.
bool TestServer::Start(std::string* error) {
  std::string reason;
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  Impl& impl = *m_impl;
  if (IsRunning()) return fail("The server is running already.");
  // True when exactly one of the two paths is given.
  if (!impl.options.cert_file.empty() != !impl.options.key_file.empty()) {
    return fail("HTTPS needs both a certificate and a key.");
  }
  if (impl.Tls() && impl.tls == nullptr && !impl.MakeTlsContext(&reason)) return fail(reason);
  if (impl.state_file && std::filesystem::exists(impl.state_file->Path())) {
    // Same order as in SaveChanges, save_mutex first; the reverse order could deadlock with a
    // save. A file that exists replaces the state, so users and stores added before Start give way
    // to its content. A missing file is no error and leaves the state as set up.
    std::lock_guard<std::mutex> save(impl.save_mutex);
    std::lock_guard<std::mutex> lock(impl.mutex);
    if (!impl.state_file->Load(impl.state, &reason)) return fail(reason);
  }
  if (!impl.options.journal_file.empty() && !impl.journal.Open(impl.options.journal_file, &reason)) {
    return fail(reason);
  }

  impl.server = std::make_unique<internal::ConnectionServer>(impl.Tls() ? impl.tls : nullptr);
  // At least two workers, also for a setting of 0 or 1: a request held by a hang fault occupies
  // its worker, and another must be free to answer meanwhile.
  const int threads = std::max(2, impl.options.threads);
  impl.server->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  // Address reuse for quick restarts, but no port sharing: a port that is
  // taken makes Start() fail instead of splitting the clients.
  impl.server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  impl.server->SetRequestTimeLimit(impl.options.request_time_limit);
  // A body too large is refused from the request's head, before it is read;
  // a client that waits for "100 Continue" gets the refusal instead.
  impl.server->set_payload_max_length(static_cast<std::size_t>(impl.options.max_request_body));
  // Handled ends the request with the refusal already written, so no handler runs and Serve never
  // sees it.
  impl.server->set_pre_routing_handler([&impl](const httplib::Request& req, httplib::Response& res) {
    return impl.RefuseAnnouncedBody(req, res) ? httplib::Server::HandlerResponse::Handled
                                              : httplib::Server::HandlerResponse::Unhandled;
  });
  // 100 tells the client to send its body, 413 that it should not.
  impl.server->set_expect_100_continue_handler([&impl](const httplib::Request& req, httplib::Response& res) {
    return impl.RefuseAnnouncedBody(req, res) ? 413 : 100;
  });
  impl.server->set_keep_alive_max_count(100);
  // The pattern matches all paths, as the choice of service is made in Serve. Handlers exist for
  // GET and POST; other methods do not reach Serve.
  impl.server->Get(".*",
                   [&impl](const httplib::Request& req, httplib::Response& res) { impl.Serve(req, res, nullptr); });
  impl.server->Post(".*", [&impl](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) { impl.Serve(req, res, &reader); });

  int port = impl.options.port;
  if (port == 0) {
    // Port 0 lets the system choose a free port; the one chosen is stored below, so Port() and the
    // URLs show the real number.
    port = impl.server->bind_to_any_port(impl.options.host);
    if (port <= 0) return fail("Cannot listen on " + impl.options.host + ".");
  } else if (!impl.server->bind_to_port(impl.options.host, port)) {
    return fail("Cannot listen on " + impl.options.host + ":" + std::to_string(port) + ".");
  }
  {
    // Set before the thread starts, so the first request already finds the right port and is not
    // taken for one during a stop.
    std::lock_guard<std::mutex> lock(impl.mutex);
    impl.port = port;
    impl.stopping = false;
    impl.running = true;
  }
  impl.thread = std::thread([&impl] { impl.server->listen_after_bind(); });
  // stop() only reaches a server that has begun listening.
  for (int i = 0; i < 2000 && !impl.server->is_running(); ++i) {
    // At most 2000 sleeps of one millisecond, so the wait for the listener is limited to roughly
    // two seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void TestServer::Stop() {
  Impl& impl = *m_impl;
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    if (!impl.running) return;
    // Held requests have to be woken before stop() and join(), which wait for the workers. The
    // lock is given up first, because those workers need it to finish.
    impl.stopping = true;
    impl.changed.notify_all();
  }
  impl.server->stop();
  if (impl.thread.joinable()) impl.thread.join();
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    // Has to come while running is still true, or nothing would be marked. With a state file, Stop
    // thus saves even when no change is open, including what was set up before Start.
    impl.MarkChanged();
  }
  impl.SaveChanges();
  std::lock_guard<std::mutex> lock(impl.mutex);
  // By now the workers are done and the state is saved, so Start may be called again.
  impl.running = false;
  impl.stopping = false;
  impl.server.reset();
}

bool TestServer::IsRunning() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->running;
}

int TestServer::Port() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->port;
}

std::string TestServer::BaseUrl() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->BaseUrl();
}

std::string TestServer::MainUrl() const {
  // Calls the public BaseUrl, which locks, so this and the other URL methods built on it must not
  // be called with the mutex held.
  return BaseUrl() + "/db/main";
}

std::string TestServer::StoreUrl(const std::string& dbid) const {
  return BaseUrl() + "/db/" + dbid;
}

std::string TestServer::TableUrl(const std::string& dbid, Table table) const {
  return StoreUrl(dbid) + (table == Table::kDocuments ? "/(_dbid_documents)" : "/(_dbid_invitations)");
}

std::string TestServer::FileUrl(const std::string& dbid) const {
  return BaseUrl() + "/file/" + dbid + "/(_dbid_documents)";
}

// ---- Satisfaction survey ----

std::string TestServer::SurveyServiceUrl(const std::string& app) const {
  return BaseUrl() + "/s/" + app;
}

void TestServer::SetSurveyOffer(const SurveyOffer& offer) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->survey.offer = offer;
}

bool TestServer::SetSurveyEligible(const std::string& dbid, bool eligible) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // An unknown store is refused, so a mistyped id does not leave an entry nobody asks for. Nothing
  // is marked for saving, as survey data lives in memory only.
  if (m_impl->state.FindStore(dbid) == nullptr) return false;
  m_impl->survey.eligible[dbid] = eligible;
  return true;
}

std::vector<SurveyAnswer> TestServer::SurveyAnswers() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // Returned as a copy, since the list can grow once the lock is gone. The other getters copy for
  // the same reason.
  return m_impl->survey.answers;
}

// ---- Users and tickets ----

std::string TestServer::AddUser(const std::string& name, const std::string& password, std::vector<std::string> roles) {
  // Must stand before the lock guard, here and in the other changing methods, so that the save
  // runs after the unlock.
  Impl::SaveAfterUnlock save(*m_impl);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  std::string id = m_impl->state.AddOrUpdateUser(name, password, std::move(roles));
  m_impl->MarkChanged();
  return id;
}

bool TestServer::SetUserRoles(const std::string& name, std::vector<std::string> roles) {
  Impl::SaveAfterUnlock save(*m_impl);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  auto it = m_impl->state.users.find(name);
  // Leaves without marking, so the save at the end of the scope has nothing to write on account of
  // this call.
  if (it == m_impl->state.users.end()) return false;
  it->second.roles = std::move(roles);
  m_impl->MarkChanged();
  return true;
}

bool TestServer::SetUserLocked(const std::string& name, bool locked) {
  Impl::SaveAfterUnlock save(*m_impl);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  auto it = m_impl->state.users.find(name);
  if (it == m_impl->state.users.end()) return false;
  it->second.locked = locked;
  m_impl->MarkChanged();
  return true;
}

std::string TestServer::UserId(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  const internal::User* user = m_impl->state.FindUser(name);
  return user != nullptr ? user->id : std::string();
}

std::string TestServer::IssueTicket(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // An unknown user gets no ticket but an empty string. Tickets are not part of the state file, so
  // nothing is marked.
  if (m_impl->state.FindUser(name) == nullptr) return std::string();
  return m_impl->state.IssueTicket(name);
}

bool TestServer::AcceptTicket(const std::string& ticket, const std::string& name) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  if (ticket.empty() || m_impl->state.FindUser(name) == nullptr) return false;
  // Expiry is a fixed point on the service's clock: at 1000 with a lifetime of 500 the ticket ends
  // at 1500. A ticket already known is replaced, so it gets a new expiry and possibly another
  // user.
  m_impl->state.tickets[ticket] = internal::Ticket{name, m_impl->state.Now() + m_impl->state.ticket_lifetime_ms, false};
  return true;
}

bool TestServer::IsTicketValid(const std::string& ticket) const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  auto it = m_impl->state.tickets.find(ticket);
  // The ticket ends at its expiry time and not after it: one that expires at 1500 is invalid once
  // the clock shows 1500.
  return it != m_impl->state.tickets.end() && !it->second.signed_out && it->second.expires_ms > m_impl->state.Now();
}

void TestServer::SetTicketLifetime(std::chrono::milliseconds lifetime) {
  Impl::SaveAfterUnlock save(*m_impl);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // Tickets taken by AcceptTicket before this keep their expiry, as that is stored as a point in
  // time.
  m_impl->state.ticket_lifetime_ms = lifetime.count();
  m_impl->MarkChanged();
}

void TestServer::AdvanceClock(std::chrono::milliseconds by) {
  Impl::SaveAfterUnlock save(*m_impl);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // Calls add up: two of 60000 put the clock 120000 ms ahead. Tickets whose expiry is passed that
  // way become invalid without any real waiting.
  m_impl->state.clock_offset_ms += by.count();
  m_impl->MarkChanged();
}

std::int64_t TestServer::NowMilliseconds() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->state.Now();
}

// ---- Stores ----

std::string TestServer::AddStore(const std::string& name, const std::string& dbid) {
  // The id becomes part of URLs such as /db/<id>, so characters with a meaning there are refused.
  // An empty id passes this test and goes on to the state as it is.
  const bool plain = std::all_of(dbid.begin(), dbid.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
  if (!plain) return std::string();
  Impl::SaveAfterUnlock save(*m_impl);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  std::string id = m_impl->state.AddStore(name, dbid);
  m_impl->MarkChanged();
  return id;
}

bool TestServer::GrantStore(const std::string& user, const std::string& dbid, bool admin) {
  Impl::SaveAfterUnlock save(*m_impl);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  internal::Store* store = m_impl->state.FindStore(dbid);
  if (store == nullptr || m_impl->state.FindUser(user) == nullptr) return false;
  // A user who has a grant already gets the new admin flag in its place, so calling this again can
  // raise or lower the right.
  store->grants[user] = admin;
  m_impl->MarkChanged();
  return true;
}

bool TestServer::RevokeStore(const std::string& user, const std::string& dbid) {
  Impl::SaveAfterUnlock save(*m_impl);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  internal::Store* store = m_impl->state.FindStore(dbid);
  // Revoking a grant that does not exist is a failure, not a silent success, and marks nothing.
  if (store == nullptr || store->grants.erase(user) == 0) return false;
  m_impl->MarkChanged();
  return true;
}

std::vector<std::string> TestServer::StoreIds() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->state.store_order;
}

std::string TestServer::StoreName(const std::string& dbid) const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  const internal::Store* store = m_impl->state.FindStore(dbid);
  return store != nullptr ? store->name : std::string();
}

std::optional<std::string> TestServer::StoreVariable(const std::string& dbid, const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  const internal::Store* store = m_impl->state.FindStore(dbid);
  // No value means that the store or the variable does not exist; a variable set to "" gives an
  // empty string instead.
  if (store == nullptr) return std::nullopt;
  auto it = store->variables.find(name);
  if (it == store->variables.end()) return std::nullopt;
  return it->second;
}

bool TestServer::SetStoreVariable(const std::string& dbid, const std::string& name, const std::string& value) {
  Impl::SaveAfterUnlock save(*m_impl);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  internal::Store* store = m_impl->state.FindStore(dbid);
  if (store == nullptr) return false;
  store->variables[name] = value;
  m_impl->MarkChanged();
  return true;
}

bool TestServer::SetApplicationLimit(const std::string& dbid, std::int64_t bytes) {
  Impl::SaveAfterUnlock save(*m_impl);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  internal::Store* store = m_impl->state.FindStore(dbid);
  if (store == nullptr) return false;
  store->application_limit = bytes;
  m_impl->MarkChanged();
  return true;
}

void TestServer::SetAccountLimit(std::int64_t bytes) {
  Impl::SaveAfterUnlock save(*m_impl);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->state.account_limit = bytes;
  m_impl->MarkChanged();
}

std::int64_t TestServer::ApplicationUsage(const std::string& dbid) const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  const internal::Store* store = m_impl->state.FindStore(dbid);
  return store != nullptr ? m_impl->state.ApplicationUsage(*store) : 0;
}

std::int64_t TestServer::AccountUsage() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->state.AccountUsage();
}

// ---- Records ----

namespace {

// Splits test data into writes and preset dates; false for a field the table
// does not have or cannot take.
bool WritesOfFields(Table table, const FieldMap& fields, std::vector<internal::FieldWrite>* writes, FieldMap* dates) {
  // Stops at the first bad field and may leave the outputs partly filled. The callers change the
  // state only after a true result, so a bad field never leads to half a record.
  for (const auto& [id, raw] : fields) {
    const internal::FieldDef* field = internal::FindField(table, id);
    // Record ids are not for callers to choose, and a file comes through AddRecord's own parameter
    // instead.
    if (field == nullptr || field->kind == internal::FieldKind::kRecordId ||
        field->kind == internal::FieldKind::kFile) {
      return false;
    }
    // A copy, since normalising rewrites the value in place and the caller's map is const.
    std::string value = raw;
    if (!internal::NormaliseFieldValue(*field, value)) return false;
    // Built-in dates are kept apart from the ordinary writes and handed over separately.
    if (field->kind == internal::FieldKind::kBuiltInDate) {
      (*dates)[id] = value;
    } else {
      writes->push_back(internal::FieldWrite{field, value, {}});
    }
  }
  return true;
}

StoredRecord ToStored(const internal::ServiceState& state, Table table, const internal::Record& record) {
  StoredRecord out;
  out.rid = std::to_string(record.rid);
  out.update_id = record.update_id;
  for (const internal::FieldDef& field : internal::TableFields(table)) {
    std::string value = state.FieldValue(table, record, field.id);
    // Empty values are left out, so a field missing from the result may be unset or empty.
    if (!value.empty()) out.fields[field.id] = std::move(value);
  }
  out.has_file = record.file.has_value();
  out.file_size = record.file ? static_cast<std::int64_t>(record.file->bytes->size()) : 0;
  return out;
}

// The record of that id in a store (const or not), or null.
template <typename StoreT>
auto FindRecord(StoreT* store, Table table, const std::string& rid) {
  using RecordT = std::conditional_t<std::is_const_v<StoreT>, const internal::Record, internal::Record>;
  RecordT* found = nullptr;
  auto id = internal::ParseInteger(rid);
  // Both a missing store and an id that is not a number give null, so callers need one test for
  // all three failures. The pointer leads into the state and is good only under the lock.
  if (store == nullptr || !id) return found;
  auto& records = store->Data(table).records;
  auto it = records.find(*id);
  if (it != records.end()) found = &it->second;
  return found;
}

}  // namespace

std::string TestServer::AddRecord(const std::string& dbid, Table table, const FieldMap& fields,
                                  std::optional<StoredFile> file) {
  Impl::SaveAfterUnlock save(*m_impl);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  internal::Store* store = m_impl->state.FindStore(dbid);
  std::vector<internal::FieldWrite> writes;
  FieldMap dates;
  // Everything is checked before the state is touched; an empty string as the id means that no
  // record was added.
  if (store == nullptr || !WritesOfFields(table, fields, &writes, &dates)) return std::string();
  if (file) {
    // A file given for another table fails the whole call rather than being ignored.
    if (table != Table::kDocuments) return std::string();
    writes.push_back(
        internal::FieldWrite{internal::FindField(table, internal::kFieldDocument), file->bytes, file->name});
  }
  const std::int64_t rid = m_impl->state.AddRecord(*store, table, writes, std::string(), dates);
  m_impl->MarkChanged();
  return std::to_string(rid);
}

bool TestServer::EditRecord(const std::string& dbid, Table table, const std::string& rid, const FieldMap& fields) {
  Impl::SaveAfterUnlock save(*m_impl);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  internal::Store* store = m_impl->state.FindStore(dbid);
  internal::Record* record = FindRecord(store, table, rid);
  std::vector<internal::FieldWrite> writes;
  FieldMap dates;
  if (record == nullptr || !WritesOfFields(table, fields, &writes, &dates)) return false;
  m_impl->state.EditRecord(*record, writes);
  // EditRecord takes the writes alone, so the preset dates are stored directly, and last, so that
  // the given values stand.
  for (const auto& [id, value] : dates) record->fields[id] = value;
  m_impl->MarkChanged();
  return true;
}

std::vector<StoredRecord> TestServer::Records(const std::string& dbid, Table table) const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  std::vector<StoredRecord> out;
  const internal::Store* store = m_impl->state.FindStore(dbid);
  if (store == nullptr) return out;
  for (const auto& [rid, record] : store->Data(table).records) out.push_back(ToStored(m_impl->state, table, record));
  return out;
}

std::optional<StoredRecord> TestServer::Record(const std::string& dbid, Table table, const std::string& rid) const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  const internal::Store* store = m_impl->state.FindStore(dbid);
  const internal::Record* record = FindRecord(store, table, rid);
  if (record == nullptr) return std::nullopt;
  return ToStored(m_impl->state, table, *record);
}

std::optional<std::string> TestServer::FileBytes(const std::string& dbid, const std::string& rid) const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  const internal::Record* record = FindRecord(m_impl->state.FindStore(dbid), Table::kDocuments, rid);
  if (record == nullptr || !record->file) return std::nullopt;
  return *record->file->bytes;
}

std::string TestServer::DownloadUrl(const std::string& dbid, const std::string& rid) const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  const internal::Record* record = FindRecord(m_impl->state.FindStore(dbid), Table::kDocuments, rid);
  if (record == nullptr || !record->file) return std::string();
  // Uses the Impl version of BaseUrl because the mutex is already held and cannot be locked twice.
  // The file name is encoded, as it may hold spaces or slashes that would break the path.
  return m_impl->BaseUrl() + "/file/" + dbid + "/(_dbid_documents)/" + rid + "/6/" + record->file->token + "/" +
         internal::UrlPathSegment(record->file->name);
}

// ---- Requests received ----

// ---- Feedback tables ----

bool TestServer::AddFeedbackTable(const std::string& tableId, const std::string& appToken) {
  if (tableId.empty()) return false;
  for (char c : tableId) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // An id must not name both a store and a feedback table. Adding a table that exists replaces its
  // token and keeps its records.
  if (m_impl->state.FindStore(tableId) != nullptr) return false;
  m_impl->state.feedback_tables[tableId].app_token = appToken;
  return true;
}

std::vector<std::map<std::string, std::string>> TestServer::FeedbackRecords(const std::string& tableId) const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  auto it = m_impl->state.feedback_tables.find(tableId);
  if (it == m_impl->state.feedback_tables.end()) return {};
  return it->second.records;
}

std::vector<ReceivedRequest> TestServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return std::vector<ReceivedRequest>(m_impl->requests.begin(), m_impl->requests.end());
}

std::vector<ReceivedRequest> TestServer::RequestsWithAction(const std::string& action) const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  std::vector<ReceivedRequest> out;
  for (const ReceivedRequest& request : m_impl->requests) {
    if (request.action == action) out.push_back(request);
  }
  return out;
}

void TestServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->requests.clear();
  m_impl->requests_seen = 0;
}

bool TestServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_impl->mutex);
  // Counts requests as they arrive, before they are answered, and returns at once when enough have
  // been seen. The result is false on a timeout.
  return m_impl->changed.wait_for(lock, timeout, [&] { return m_impl->requests_seen >= count; });
}

// ---- Faults ----

void TestServer::AddFault(Fault fault) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // TakeFault never uses up a fault whose count is 0, so one that is to apply zero times must not
  // get into the list.
  if (fault.times != 0) m_impl->faults.push_back(std::move(fault));
}

void TestServer::ClearFaults() {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->faults.clear();
}

void TestServer::ReleaseHungRequests() {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // Lets go the requests held now and no later ones: going from 3 to 4 frees those that noted 3,
  // while a request that hangs afterwards notes 4 and waits for the next release.
  ++m_impl->release_generation;
  m_impl->changed.notify_all();
}

std::size_t TestServer::HungRequests() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->hung;
}

bool TestServer::WaitForHungRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_impl->mutex);
  // Looks at the requests held at this moment, so a test can be sure one is really waiting before
  // it releases it or stops the server.
  return m_impl->changed.wait_for(lock, timeout, [&] { return m_impl->hung >= count; });
}

// ---- State ----

bool TestServer::SaveState(std::string* error) const {
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (!m_impl->state_file) {
      if (error != nullptr) *error = "The server has no state file.";
      return false;
    }
    // Forces a write even when no change is open. If another save takes the mark first,
    // SaveChanges waits for it, and then either finds the work done or tries again after its
    // failure.
    m_impl->dirty = true;
  }
  return m_impl->SaveChanges(error);
}

}  // namespace vaultrix
