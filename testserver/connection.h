// The HTTP(S) server under the test service: cpp-httplib's request handling
// over connections that this class runs itself, so that a handler can read
// the request's header lines exactly as they arrived (order and case) and can
// drop the connection without sending a byte.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <string>
#include <vector>

#include "testserver/vaultrixserver.h"

namespace vaultrix::internal {

class ConnectionServer : public httplib::Server {
 public:
  // With a TLS context every connection starts with a TLS handshake; null
  // serves plain HTTP. The context must outlive the server.
  explicit ConnectionServer(SSL_CTX* tls);
  ~ConnectionServer() override;

  // For a handler, on its own thread, about the request it serves:
  // the header lines in order, without the request line.
  static std::vector<HeaderLine> CurrentHeaderLines();
  static bool CurrentIsTls();
  // Ends the connection at once; the client receives nothing more.
  static void DropCurrentConnection();

 private:
  bool process_and_close_socket(socket_t sock) override;

  SSL_CTX* m_tls;
};

}  // namespace vaultrix::internal
