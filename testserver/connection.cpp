#include "testserver/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "testserver/wireutil.h"

namespace vaultrix::internal {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kPollSliceMs = 50;
// How long a connection closed after an unread body goes on reading what
// the client still sends.
constexpr auto kLingerTime = std::chrono::seconds(2);

int TimeoutMs(time_t sec, time_t usec) {
  return static_cast<int>(sec * 1000 + usec / 1000);
}

// Milliseconds from now until `deadline` (0 once it has passed), at most `cap`.
int MsUntil(Clock::time_point deadline, int cap) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, cap));
}

bool PollFor(int sock, short events, int timeout_ms) {
  pollfd fd{sock, events, 0};
  int rc;
  do {
    rc = ::poll(&fd, 1, timeout_ms);
  } while (rc < 0 && errno == EINTR);
  return rc > 0 && (fd.revents & (events | POLLHUP | POLLERR)) != 0;
}

// The TLS handshake on a non-blocking socket, finished by `deadline`;
// false when it fails, runs late or the server stops.
template <typename Stopping>
bool AcceptTls(SSL* ssl, int sock, Clock::time_point deadline, Stopping stopping) {
  while (true) {
    const int accepted = SSL_accept(ssl);
    if (accepted == 1) return true;
    const int error = SSL_get_error(ssl, accepted);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
    const short events = error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
    while (!PollFor(sock, events, MsUntil(deadline, kPollSliceMs))) {
      if (stopping() || Clock::now() >= deadline) return false;
    }
  }
}

void AddressOf(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int rc = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                      : getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
  if (rc != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

// One connection's byte stream, plain or TLS, over a non-blocking socket,
// with a read-ahead buffer. For the current request (BeginRequest) it keeps
// the bytes of its head (request line and header lines) as they were
// consumed, and it ends the connection when the request arrives more slowly
// than the server's time limit allows.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int sock, SSL* ssl, int read_timeout_ms, int write_timeout_ms, std::chrono::milliseconds time_limit)
      : m_sock(sock),
        m_ssl(ssl),
        m_readTimeoutMs(read_timeout_ms),
        m_writeTimeoutMs(write_timeout_ms),
        m_timeLimit(time_limit) {
    m_buffer.resize(kBufferSize);
  }

  // The next bytes read belong to a new request.
  void BeginRequest() {
    m_head.clear();
    m_headComplete = false;
    m_started = false;
    m_bodyBytes = 0;
  }

  bool is_readable() const override { return Buffered() || WaitFor(POLLIN, m_readTimeoutMs); }

  bool is_writable() const override { return !m_dropped && WaitFor(POLLOUT, m_writeTimeoutMs); }

  ssize_t read(char* ptr, size_t size) override {
    if (m_dropped) return -1;
    if (!m_started) {
      m_started = true;
      m_startedAt = Clock::now();
    }
    if (m_begin == m_end) {
      const ssize_t got = Fill();
      if (got <= 0) return got;
    }
    const std::size_t n = std::min(size, m_end - m_begin);
    std::memcpy(ptr, m_buffer.data() + m_begin, n);
    m_begin += n;
    Keep(ptr, n);
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (m_dropped) return -1;
    std::size_t done = 0;
    while (done < size) {
      if (!WaitFor(POLLOUT, m_writeTimeoutMs)) return -1;
      ssize_t n;
      if (m_ssl != nullptr) {
        n = SSL_write(m_ssl, ptr + done, static_cast<int>(std::min<std::size_t>(size - done, 1 << 30)));
        if (n <= 0) {
          const int error = SSL_get_error(m_ssl, static_cast<int>(n));
          if (error == SSL_ERROR_WANT_READ && !WaitFor(POLLIN, m_writeTimeoutMs)) return -1;
          if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) continue;
          ERR_clear_error();
          return -1;
        }
      } else {
        n = ::send(m_sock, ptr + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return -1;
      }
      done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { AddressOf(m_sock, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { AddressOf(m_sock, false, ip, port); }
  socket_t socket() const override { return m_sock; }

  // Waits for the next request for at most `timeout_ms`, watching `stopping`.
  template <typename Stopping>
  bool WaitForRequest(int timeout_ms, Stopping stopping) const {
    for (int waited = 0; waited < timeout_ms; waited += kPollSliceMs) {
      if (stopping() || m_dropped) return false;
      if (Buffered() || WaitFor(POLLIN, std::min(kPollSliceMs, timeout_ms - waited))) return true;
    }
    return false;
  }

  std::vector<HeaderLine> HeadLines() const {
    std::vector<HeaderLine> lines;
    std::size_t pos = m_head.find("\r\n");  // after the request line
    while (pos != std::string::npos) {
      pos += 2;
      const std::size_t end = m_head.find("\r\n", pos);
      if (end == std::string::npos || end == pos) break;
      const std::string line = m_head.substr(pos, end - pos);
      if ((line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
        lines.back().value += " " + Trim(line);
      } else {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) lines.push_back({line.substr(0, colon), Trim(line.substr(colon + 1))});
      }
      pos = end;
    }
    return lines;
  }

  void Drop() {
    m_dropped = true;
    ::shutdown(m_sock, SHUT_RDWR);
  }
  bool dropped() const { return m_dropped; }
  bool tls() const { return m_ssl != nullptr; }
  void CloseAfterReply() { m_closeAfterReply = true; }
  bool closeAfterReply() const { return m_closeAfterReply; }
  // A read has failed for lack of bytes: the connection is not used again.
  bool timedOut() const { return m_timedOut; }

 private:
  bool Buffered() const { return m_begin < m_end || (m_ssl != nullptr && SSL_pending(m_ssl) > 0); }

  bool WaitFor(short events, int timeout_ms) const { return PollFor(m_sock, events, timeout_ms); }

  // When the rest of the current request must have arrived.
  Clock::time_point Deadline() const {
    if (!m_headComplete) return m_startedAt + m_timeLimit;
    const auto body_time = std::chrono::microseconds(
        static_cast<long long>(m_bodyBytes * 1000000 / ConnectionServer::kMinBodyBytesPerSecond));
    return m_headDoneAt + m_timeLimit + body_time;
  }

  // Waits until bytes can be read: false after the read timeout, or when
  // the request has taken longer than its time limit.
  bool WaitToRead() {
    if (Buffered()) return true;
    const Clock::time_point deadline = Deadline();
    if (Clock::now() < deadline && WaitFor(POLLIN, MsUntil(deadline, m_readTimeoutMs))) return true;
    m_timedOut = true;
    return false;
  }

  ssize_t Fill() {
    m_begin = m_end = 0;
    while (true) {
      if (!WaitToRead()) return -1;
      if (m_ssl != nullptr) {
        const int n = SSL_read(m_ssl, m_buffer.data(), static_cast<int>(m_buffer.size()));
        if (n > 0) {
          m_end = static_cast<std::size_t>(n);
          return n;
        }
        const int error = SSL_get_error(m_ssl, n);
        if (error == SSL_ERROR_WANT_WRITE && !WaitFor(POLLOUT, MsUntil(Deadline(), m_readTimeoutMs))) return -1;
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) continue;
        ERR_clear_error();
        return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
      }
      const ssize_t n = ::recv(m_sock, m_buffer.data(), m_buffer.size(), 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n > 0) m_end = static_cast<std::size_t>(n);
      return n;
    }
  }

  // Keeps consumed bytes until the head of the request is complete, and
  // counts those of its body.
  void Keep(const char* ptr, std::size_t n) {
    if (m_headComplete) {
      m_bodyBytes += n;
      return;
    }
    const std::size_t old_size = m_head.size();
    m_head.append(ptr, n);
    const std::size_t end = m_head.find("\r\n\r\n", old_size >= 3 ? old_size - 3 : 0);
    if (end != std::string::npos) {
      m_bodyBytes = m_head.size() - (end + 4);
      m_head.resize(end + 4);
      m_headComplete = true;
      m_headDoneAt = Clock::now();
    }
  }

  int m_sock;
  SSL* m_ssl;
  int m_readTimeoutMs;
  int m_writeTimeoutMs;
  std::chrono::milliseconds m_timeLimit;
  std::vector<char> m_buffer;
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
  std::string m_head;
  bool m_headComplete = false;
  bool m_started = false;
  Clock::time_point m_startedAt{};
  Clock::time_point m_headDoneAt{};
  std::uint64_t m_bodyBytes = 0;
  bool m_dropped = false;
  bool m_closeAfterReply = false;
  bool m_timedOut = false;
};

// Closes the write side and reads what the client still sends, for at most
// kLingerTime or until it closes its side.
void LingeringClose(int sock) {
  ::shutdown(sock, SHUT_WR);
  const Clock::time_point deadline = Clock::now() + kLingerTime;
  char sink[16 * 1024];
  while (Clock::now() < deadline) {
    if (!PollFor(sock, POLLIN, MsUntil(deadline, kPollSliceMs))) continue;
    const ssize_t n = ::recv(sock, sink, sizeof sink, 0);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) break;
  }
}

thread_local ConnectionStream* t_current = nullptr;

}  // namespace

ConnectionServer::ConnectionServer(SSL_CTX* tls) : m_tls(tls) {}

ConnectionServer::~ConnectionServer() = default;

void ConnectionServer::SetRequestTimeLimit(std::chrono::milliseconds limit) {
  m_requestTimeLimit = limit;
}

std::vector<HeaderLine> ConnectionServer::CurrentHeaderLines() {
  return t_current != nullptr ? t_current->HeadLines() : std::vector<HeaderLine>();
}

bool ConnectionServer::CurrentIsTls() {
  return t_current != nullptr && t_current->tls();
}

void ConnectionServer::DropCurrentConnection() {
  if (t_current != nullptr) t_current->Drop();
}

void ConnectionServer::CloseCurrentConnectionAfterReply() {
  if (t_current != nullptr) t_current->CloseAfterReply();
}

bool ConnectionServer::process_and_close_socket(socket_t sock) {
  const int read_timeout_ms = TimeoutMs(read_timeout_sec_, read_timeout_usec_);
  const int write_timeout_ms = TimeoutMs(write_timeout_sec_, write_timeout_usec_);
  auto stopping = [this] { return svr_sock_ == INVALID_SOCKET; };

  // The socket does not block: every wait is a poll with its own limit, so
  // that a client sending a byte now and then cannot stretch a read, a TLS
  // record or the handshake beyond the request's time limit.
  const int flags = fcntl(sock, F_GETFL, 0);
  if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) != 0) {
    ::close(sock);
    return false;
  }
  // Replies go out as soon as they are written; without this a reply on a
  // kept connection waits for the client's delayed acknowledgement.
  const int no_delay = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);

  SSL* ssl = nullptr;
  if (m_tls != nullptr) {
    ssl = SSL_new(m_tls);
    if (ssl == nullptr || SSL_set_fd(ssl, sock) != 1 ||
        !AcceptTls(ssl, sock, Clock::now() + m_requestTimeLimit, stopping)) {
      if (ssl != nullptr) SSL_free(ssl);
      ERR_clear_error();
      ::shutdown(sock, SHUT_RDWR);
      ::close(sock);
      return false;
    }
  }

  bool ok = false;
  bool linger = false;
  {
    ConnectionStream stream(sock, ssl, read_timeout_ms, write_timeout_ms, m_requestTimeLimit);
    t_current = &stream;
    const int keep_alive_ms = static_cast<int>(keep_alive_timeout_sec_ * 1000);
    std::size_t count = keep_alive_max_count_;
    while (count > 0 && stream.WaitForRequest(keep_alive_ms, stopping)) {
      stream.BeginRequest();
      bool closed = false;
      // Multipart bodies reach the handler as raw bytes: httplib would
      // otherwise take them apart itself, and the service reads them whole.
      ok = process_request(stream, count == 1, closed, [](httplib::Request& request) {
        auto it = request.headers.find("Content-Type");
        if (it != request.headers.end() && StartsWithNoCase(it->second, "multipart/")) {
          it->second = "application/octet-stream";
        }
      });
      if (!ok || closed || stream.dropped() || stream.closeAfterReply() || stream.timedOut()) break;
      --count;
    }
    if (ssl != nullptr && !stream.dropped()) SSL_shutdown(ssl);
    linger = stream.closeAfterReply() && !stream.dropped();
    t_current = nullptr;
  }
  if (ssl != nullptr) SSL_free(ssl);
  ERR_clear_error();
  if (linger) LingeringClose(sock);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace vaultrix::internal
