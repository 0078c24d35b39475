#include "testserver/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "testserver/multipart.h"
#include "testserver/wireutil.h"

namespace vaultrix::internal {

namespace {

bool IsNameEnd(char c) {
  return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool LooksBinary(std::string_view body) {
  for (char ch : body) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 && c != '\r' && c != '\n' && c != '\t') return true;
  }
  return false;
}

// Shows the base64 text of a document field only by its length.
std::string SummariseDocumentFields(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t start = text.find("<field", pos);
    if (start == std::string_view::npos) break;
    const std::size_t tag_end = text.find('>', start);
    if (tag_end == std::string_view::npos) break;
    const std::string_view tag = text.substr(start, tag_end - start);
    const bool document =
        tag.find("\"document\"") != std::string_view::npos || tag.find("fid=\"6\"") != std::string_view::npos;
    const std::size_t close = text.find("</field>", tag_end);
    if (!document || tag.back() == '/' || close == std::string_view::npos) {
      out.append(text.substr(pos, tag_end + 1 - pos));
      pos = tag_end + 1;
      continue;
    }
    out.append(text.substr(pos, tag_end + 1 - pos));
    out += "[" + std::to_string(close - tag_end - 1) + " characters of base64]";
    pos = close;
  }
  out.append(text.substr(pos));
  return out;
}

std::string MaskXmlText(std::string_view text) {
  return SummariseDocumentFields(MaskElements(text, {"password", "ticket", "apptoken"}));
}

std::string BodySummary(const ReceivedRequest& request) {
  const std::string& body = request.body;
  if (body.empty()) return std::string();
  const std::string content_type = request.Header("Content-Type");
  if (StartsWithNoCase(content_type, "multipart/")) {
    std::vector<FormPart> parts;
    std::string error;
    if (ParseMultipart(body, MultipartBoundary(content_type), &parts, &error)) {
      std::string out;
      for (const FormPart& part : parts) {
        if (part.has_file_name) {
          out += "[file part \"" + part.name + "\", file \"" + part.file_name +
                 "\": " + std::to_string(part.data.size()) + " bytes]\n";
        } else {
          out += "[part \"" + part.name + "\"]\n" + MaskXmlText(part.data) + "\n";
        }
      }
      return out;
    }
  }
  if (LooksBinary(body)) return "[" + std::to_string(body.size()) + " bytes]\n";
  return MaskXmlText(body) + "\n";
}

}  // namespace

std::string MaskElements(std::string_view text, std::initializer_list<std::string_view> names) {
  std::string out(text);
  for (std::string_view name : names) {
    const std::string open = "<" + std::string(name);
    const std::string close = "</" + std::string(name) + ">";
    std::size_t pos = 0;
    while ((pos = out.find(open, pos)) != std::string::npos) {
      const std::size_t after_name = pos + open.size();
      if (after_name >= out.size() || !IsNameEnd(out[after_name])) {
        pos = after_name;
        continue;
      }
      const std::size_t tag_end = out.find('>', after_name);
      if (tag_end == std::string::npos) break;
      if (out[tag_end - 1] == '/') {
        pos = tag_end;
        continue;
      }
      std::size_t end = out.find(close, tag_end);
      if (end == std::string::npos) end = out.size();  // a cut body: mask to its end
      out.replace(tag_end + 1, end - tag_end - 1, kMask);
      pos = tag_end + 1 + std::strlen(kMask);
    }
  }
  return out;
}

std::string MaskQueryValues(std::string_view target, std::initializer_list<std::string_view> names) {
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return std::string(target);
  std::string out(target.substr(0, question + 1));
  bool first = true;
  for (const std::string& part : Split(target.substr(question + 1), '&')) {
    if (!first) out += '&';
    first = false;
    const std::size_t eq = part.find('=');
    const std::string name = UrlDecode(part.substr(0, eq), true);
    bool secret = false;
    for (std::string_view candidate : names) secret = secret || EqualsNoCase(name, candidate);
    out += secret && eq != std::string::npos ? part.substr(0, eq + 1) + kMask : part;
  }
  return out;
}

std::string JournalEntry(const ReceivedRequest& request, std::int64_t now_ms) {
  std::string entry =
      "---- " + FormatTimestamp(now_ms) + " " + request.method + " " +
      MaskQueryValues(request.target, {"password", "ticket", "apptoken", "iamticket", "authid", "agentid"}) +
      (request.tls ? " (https)" : " (http)") + "\n";
  for (const HeaderLine& line : request.headers) {
    const bool secret = EqualsNoCase(line.name, "Cookie") || EqualsNoCase(line.name, "Authorization") ||
                        EqualsNoCase(line.name, "Proxy-Authorization");
    entry += line.name + ": " + (secret ? std::string(kMask) : line.value) + "\n";
  }
  entry += "\n" + BodySummary(request) + "\n";
  return entry;
}

Journal::~Journal() {
  if (m_fd >= 0) ::close(m_fd);
}

bool Journal::Open(const std::string& path, std::string* error) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_fd >= 0) ::close(m_fd);
  m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (m_fd < 0) {
    if (error != nullptr) *error = "Cannot open the journal " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void Journal::Append(const std::string& entry) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_fd < 0) return;
  std::size_t done = 0;
  while (done < entry.size()) {
    const ssize_t n = ::write(m_fd, entry.data() + done, entry.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool Journal::IsOpen() const {
  return m_fd >= 0;
}

}  // namespace vaultrix::internal
