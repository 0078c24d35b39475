// Masking of secrets in what the server keeps of a request, and the request
// journal file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

#include "testserver/vaultrixserver.h"

namespace vaultrix::internal {

inline constexpr char kMask[] = "********";

// Replaces the text of every element of these names (<password>...</password>)
// with the mask. Works on any text, well-formed or not.
std::string MaskElements(std::string_view text, std::initializer_list<std::string_view> names);

// Replaces the values of these query parameters (compared without case) in a
// request target ("/file/x?ticket=...") with the mask.
std::string MaskQueryValues(std::string_view target, std::initializer_list<std::string_view> names);

// The journal's text for one request: a line with the time, method, target
// and transport, the header lines, a blank line and the body, with every
// password, ticket, application token and cookie value masked, base64
// documents and uploaded files shown only by their size.
std::string JournalEntry(const ReceivedRequest& request, std::int64_t now_ms);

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
  std::mutex m_mutex;
  int m_fd = -1;
};

}  // namespace vaultrix::internal
