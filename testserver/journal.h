// What the server keeps of a request (its body with secrets masked) and the
// request journal file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "testserver/vaultrixserver.h"

namespace vaultrix::internal {

inline constexpr char kMask[] = "********";

// Replaces the values of these query parameters (compared without case) in a
// request target ("/file/x?ticket=...") with the mask.
std::string MaskQueryValues(std::string_view target, std::initializer_list<std::string_view> names);

// The body as Requests() keeps it: the body as sent when it holds no
// password element; otherwise the XML as parsed, with the content and
// attribute values of every password element masked. A body that cannot be
// parsed (XML, or the XML parts of a multipart body) and may hold a
// password is replaced by a note of its size. At most `limit` bytes.
std::string KeptBody(std::string_view body, std::string_view content_type, std::size_t limit);

// The journal's text for one request: a line with the time, method, target
// and transport, the header lines, a blank line and a summary of the body.
// The body is parsed: the content of every password, ticket and apptoken
// element and every cookie and credential parameter are masked, documents
// (base64 fields and uploaded files) are shown by their size, long values
// by their start and length, and a body that cannot be parsed only by its
// size. `body` is the whole body as received; nullopt for a body that was
// refused unread (request.body_size gives its announced size).
std::string JournalEntry(const ReceivedRequest& request, std::optional<std::string_view> body, std::int64_t now_ms);

// An append-only file of journal entries (owner read/write only).
class Journal {
 public:
  Journal() = default;
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Opens (creates) the file; false with a reason when it cannot.
  bool Open(const std::string& path, std::string* error);
  void Append(const std::string& entry);
  bool IsOpen() const;

 private:
  mutable std::mutex m_mutex;
  int m_fd = -1;
};

}  // namespace vaultrix::internal
