// The HTTP(S) server under the test service: cpp-httplib's request handling
// over connections that this class runs itself, so that a handler can read
// the request's header lines exactly as they arrived (order and case) and can
// drop the connection without sending a byte.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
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

  // How long a client may take to send a request. A connection's TLS
  // handshake and a request's head must arrive within `limit` of their
  // start; a body within `limit` after the head, plus one second for every
  // kMinBodyBytesPerSecond it has sent. A client that is slower loses its
  // connection, so that slow clients cannot hold the server's threads.
  // Set before the server starts.
  void SetRequestTimeLimit(std::chrono::milliseconds limit);
  static constexpr std::size_t kMinBodyBytesPerSecond = 256 * 1024;

  // For a handler, on its own thread, about the request it serves:
  // the header lines in order, without the request line.
  static std::vector<HeaderLine> CurrentHeaderLines();
  static bool CurrentIsTls();
  // Ends the connection at once; the client receives nothing more.
  static void DropCurrentConnection();
  // Ends the connection once the current reply is out. For a request whose
  // body is left unread: what the client still sends is read and dropped
  // for a moment, so that the client can read the reply instead of losing
  // it to a reset connection.
  static void CloseCurrentConnectionAfterReply();

 private:
  bool process_and_close_socket(socket_t sock) override;

  SSL_CTX* m_tls;
  std::chrono::milliseconds m_requestTimeLimit{10000};
};

}  // namespace vaultrix::internal
