// The service's actions: one request in, one reply out, over the service's
// data. Knows nothing of sockets; the caller holds the server's lock.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testserver/servicestate.h"
#include "testserver/vaultrixserver.h"

namespace vaultrix::internal {

struct ServiceConfig {
  std::string app_token;  // required token; empty: any
  std::string ticket_cookie;
  std::string authid_cookie;
  std::string agentid_cookie;
};

// A request as the actions see it.
struct ApiCall {
  std::string method;                                       // "GET", "POST"
  std::string path;                                         // URL-decoded, without the query string
  std::vector<std::pair<std::string, std::string>> params;  // decoded query parameters
  std::string action;                                       // "API_DoQuery", or ""
  std::string content_type;
  std::string body;
  std::string base_url;  // scheme, host and port the client used; download addresses start with it
};

struct ApiReply {
  int status = 200;
  std::string content_type = "text/xml";
  std::shared_ptr<const std::string> body;
  std::vector<HeaderLine> headers;  // extra header lines (Set-Cookie, the download error lines)
  bool changed = false;             // the action changed the service's data
};

// Whether the call fetches a file from a download address (a download's
// errors travel in header lines as well as in the body).
bool IsDownload(const ApiCall& call);

// Carries out the call on the data. Never throws: every failure is a reply
// with the service's error code.
ApiReply CarryOut(ServiceState& state, const ServiceConfig& config, const ApiCall& call);

// The reply of a call that fails with this service error; `text` empty means
// ErrorText(code), `status` 0 the usual HTTP status.
ApiReply ErrorReply(const ApiCall& call, int code, const std::string& text, const std::string& detail, int status = 0);

// A reply with errcode 0 and no data, for a call that was not carried out.
ApiReply EmptyReply(const ApiCall& call);

}  // namespace vaultrix::internal
