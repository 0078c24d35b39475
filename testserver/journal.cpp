/*
 * Produces two masked views of a request: KeptBody gives the body for Requests(), rewritten only
 * where a password element has to be hidden, and JournalEntry gives a shortened summary that
 * Journal appends to a file. Both parse XML into a tree, let MaskSecrets overwrite the secret
 * elements and save the tree as text again. Masking comes before any cut of that text, so a cut
 * cannot leave part of a secret element behind. The only lasting state is Journal's file
 * descriptor, guarded by its mutex.
 */
#include "testserver/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>
#include <vector>

#include "testserver/multipart.h"
#include "testserver/wireutil.h"

namespace vaultrix::internal {

namespace {

// A text or attribute value longer than this is shown by its start and length.
constexpr std::size_t kShownValueBytes = 256;
// A body's summary is cut here.
constexpr std::size_t kShownBodyBytes = 64 * 1024;

// Element names whose content the journal never shows.
constexpr std::string_view kJournalSecrets[] = {"password", "ticket", "apptoken"};
// Element names whose content Requests() does not keep.
constexpr std::string_view kKeptSecrets[] = {"password"};

// Taking the array by reference lets the compiler deduce its length, so one function serves both
// lists. The whole name must match: "Password" does, "password2" does not.
template <std::size_t N>
bool IsSecret(std::string_view name, const std::string_view (&secrets)[N]) {
  return std::any_of(std::begin(secrets), std::end(secrets),
                     [&](std::string_view secret) { return EqualsNoCase(name, secret); });
}

// Whether `text` holds any of the names, compared without case. A body
// without one cannot hold such an element, whatever its shape.
template <std::size_t N>
bool Mentions(std::string_view text, const std::string_view (&names)[N]) {
  for (std::string_view name : names) {
    // tolower accepts only unsigned char values and EOF, so the bytes of a UTF-8 sequence,
    // negative where char is signed, need the cast.
    auto same = [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    if (std::search(text.begin(), text.end(), name.begin(), name.end(), same) != text.end()) return true;
  }
  return false;
}

// Parses `text` as the service parses a request, keeping what a faithful
// rewrite needs.
bool ParseXml(std::string_view text, pugi::xml_document* doc) {
  // By default pugixml drops the declaration, comments, processing instructions and text that is
  // only white space; these flags keep them, so that SaveXml can write them back.
  const unsigned options =
      pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata;
  return static_cast<bool>(doc->load_buffer(text.data(), text.size(), options, pugi::encoding_utf8));
}

std::string SaveXml(const pugi::xml_document& doc) {
  std::ostringstream out;
  // Raw format adds no indents or line breaks. A declaration that was parsed is a node of the tree
  // and is still written; the flag only stops pugixml from adding one to a text that had none.
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return out.str();
}

// The next node of a walk over the whole tree in document order; with
// `skip_children`, the node's own subtree is passed over. Iterative, so a
// deeply nested body cannot exhaust the stack.
pugi::xml_node NextNode(pugi::xml_node node, bool skip_children) {
  if (!skip_children && node.first_child()) return node.first_child();
  while (node && !node.next_sibling()) node = node.parent();
  // A null node means that the climb has left the top of the document, which ends the caller's
  // loop.
  return node ? node.next_sibling() : pugi::xml_node();
}

// Replaces the content and the attribute values of a secret element with
// the mask.
void MaskElement(pugi::xml_node element) {
  while (pugi::xml_node child = element.first_child()) element.remove_child(child);
  // Nested elements have gone with the children, and the mask's fixed length tells nothing about
  // the length of the secret.
  element.append_child(pugi::node_pcdata).set_value(kMask);
  for (pugi::xml_attribute attribute : element.attributes()) attribute.set_value(kMask);
}

// Masks every element of a secret name; returns how many there were.
template <std::size_t N>
int MaskSecrets(pugi::xml_document& doc, const std::string_view (&secrets)[N]) {
  int masked = 0;
  for (pugi::xml_node node = doc.first_child(); node;) {
    const bool secret = node.type() == pugi::node_element && IsSecret(node.name(), secrets);
    if (secret) {
      MaskElement(node);
      ++masked;
    }
    // A masked element holds nothing but the mask now, so its subtree is passed over.
    node = NextNode(node, secret);
  }
  return masked;
}

// The longest start of `text` of at most `limit` bytes that does not end
// inside a UTF-8 sequence.
std::string_view Start(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte left out. If it continues a character, the cut would split that
  // character: with a limit of 256 and a two-byte character at 255 and 256, the end moves back to
  // 255.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string Shortened(std::string_view value) {
  if (value.size() <= kShownValueBytes) return std::string(value);
  // A value of 300 ASCII bytes becomes its first 256 followed by "[... 300 bytes in all]".
  return std::string(Start(value, kShownValueBytes)) + "[... " + std::to_string(value.size()) + " bytes in all]";
}

// A field counts when its name is "document" or its fid is 6; an absent attribute reads as an
// empty string and matches neither.
bool IsDocumentField(pugi::xml_node node) {
  if (!EqualsNoCase(node.name(), "field")) return false;
  return EqualsNoCase(node.attribute("name").value(), "document") || Trim(node.attribute("fid").value()) == "6";
}

// A file name or similar text from the request, on one line.
std::string OneLine(std::string_view text) {
  std::string out;
  for (char c : Start(text, kShownValueBytes)) {
    // Control characters and double quotes become "?", so a name can neither start a new journal
    // line nor close the quotes that BodySummary puts around it.
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '"' ? '?' : c;
  }
  return out;
}

// The journal's summary of an XML text, or false when it is not XML the
// service can read.
bool SummariseXml(std::string_view text, std::string* out) {
  pugi::xml_document doc;
  if (!ParseXml(text, &doc)) return false;
  MaskSecrets(doc, kJournalSecrets);
  for (pugi::xml_node node = doc.first_child(); node;) {
    bool skip = false;
    if (node.type() == pugi::node_element) {
      if (IsDocumentField(node)) {
        std::size_t characters = 0;
        while (pugi::xml_node child = node.first_child()) {
          // Text and CDATA children add their length; an element child has an empty value and adds
          // 0.
          characters += std::strlen(child.value());
          node.remove_child(child);
        }
        node.append_child(pugi::node_pcdata)
            .set_value(("[" + std::to_string(characters) + " characters of base64]").c_str());
        // The only child is now the size note, which the walk need not visit.
        skip = true;
      }
      for (pugi::xml_attribute attribute : node.attributes()) {
        if (std::strlen(attribute.value()) > kShownValueBytes)
          attribute.set_value(Shortened(attribute.value()).c_str());
      }
    } else if (std::strlen(node.value()) > kShownValueBytes) {
      node.set_value(Shortened(node.value()).c_str());
    }
    node = NextNode(node, skip);
  }
  *out = SaveXml(doc);
  if (out->size() > kShownBodyBytes) {
    // The full size is read before the cut, for the note. The note follows the cut text, so the
    // result is a little longer than kShownBodyBytes.
    const std::size_t whole = out->size();
    out->resize(Start(*out, kShownBodyBytes).size());
    *out += "[... the summary is cut at " + std::to_string(out->size()) + " of " + std::to_string(whole) + " bytes]";
  }
  return true;
}

std::string NotXml(std::size_t size) {
  return "[" + std::to_string(size) + " bytes that are not well-formed XML]";
}

std::string BodySummary(const ReceivedRequest& request, std::optional<std::string_view> body) {
  // A missing body and an empty one differ: the first was announced but refused and gets a line
  // with its size, the second adds nothing to the entry.
  if (!body) {
    return "[a body of " + std::to_string(request.body_size) + " bytes, refused unread as too large]\n";
  }
  if (body->empty()) return std::string();
  const std::string content_type = request.Header("Content-Type");
  std::string summary;
  if (StartsWithNoCase(content_type, "multipart/")) {
    std::vector<FormPart> parts;
    std::string error;
    if (!ParseMultipart(*body, MultipartBoundary(content_type), &parts, &error)) {
      return "[" + std::to_string(body->size()) + " bytes of a multipart body that cannot be read]\n";
    }
    std::string out;
    for (const FormPart& part : parts) {
      // A part with a file name is shown by its size whatever it holds; the others are tried as
      // XML.
      if (part.has_file_name) {
        out += "[file part \"" + OneLine(part.name) + "\", file \"" + OneLine(part.file_name) +
               "\": " + std::to_string(part.data.size()) + " bytes]\n";
      } else {
        out += "[part \"" + OneLine(part.name) + "\"]\n" +
               (SummariseXml(part.data, &summary) ? summary : NotXml(part.data.size())) + "\n";
      }
    }
    return out;
  }
  return (SummariseXml(*body, &summary) ? summary : NotXml(body->size())) + "\n";
}

}  // namespace

// For the names {"ticket"}, "/file/x?ticket=abc&a=1" becomes "/file/x?ticket=********&a=1". A
// target without "?" is returned as it is.
std::string MaskQueryValues(std::string_view target, std::initializer_list<std::string_view> names) {
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return std::string(target);
  std::string out(target.substr(0, question + 1));
  bool first = true;
  for (const std::string& part : Split(target.substr(question + 1), '&')) {
    if (!first) out += '&';
    first = false;
    const std::size_t eq = part.find('=');
    // The name goes through UrlDecode for the comparison only; the output keeps the spelling that
    // was sent. Without "=", eq is npos, the whole part is the name, and the part is copied
    // unchanged since it has no value to hide.
    const std::string name = UrlDecode(part.substr(0, eq), true);
    bool secret = false;
    for (std::string_view candidate : names) secret = secret || EqualsNoCase(name, candidate);
    out += secret && eq != std::string::npos ? part.substr(0, eq + 1) + kMask : part;
  }
  return out;
}

std::string KeptBody(std::string_view body, std::string_view content_type, std::size_t limit) {
  // This search spares most of the work: without the word anywhere, the bytes are kept as sent,
  // cut at `limit`, and need not be well-formed.
  if (!Mentions(body, kKeptSecrets)) return std::string(body.substr(0, limit));
  const std::string not_kept =
      "[" + std::to_string(body.size()) + " bytes that may hold a password and cannot be masked; not kept]";
  // A multipart body that mentions a password is not taken apart here; just its size is noted.
  if (StartsWithNoCase(content_type, "multipart/")) return not_kept;
  pugi::xml_document doc;
  if (!ParseXml(body, &doc)) return not_kept;
  // The word stood outside a password element, for instance in a title, so the bytes as sent are
  // kept instead of the rewritten XML.
  if (MaskSecrets(doc, kKeptSecrets) == 0) return std::string(body.substr(0, limit));
  std::string masked = SaveXml(doc);
  if (masked.size() > limit) {
    masked.resize(limit);
    // resize alone keeps the capacity of the full text, which would stay allocated as long as the
    // string is held.
    masked.shrink_to_fit();
  }
  return masked;
}

std::string JournalEntry(const ReceivedRequest& request, std::optional<std::string_view> body, std::int64_t now_ms) {
  std::string entry =
      "---- " + FormatTimestamp(now_ms) + " " + request.method + " " +
      MaskQueryValues(request.target, {"password", "ticket", "apptoken", "iamticket", "authid", "agentid"}) +
      (request.tls ? " (https)" : " (http)") + "\n";
  for (const HeaderLine& line : request.headers) {
    // These headers carry credentials, so their names are shown and their values are not.
    const bool secret = EqualsNoCase(line.name, "Cookie") || EqualsNoCase(line.name, "Authorization") ||
                        EqualsNoCase(line.name, "Proxy-Authorization");
    entry += line.name + ": " + (secret ? std::string(kMask) : line.value) + "\n";
  }
  entry += "\n" + BodySummary(request, body) + "\n";
  return entry;
}

Journal::~Journal() {
  if (m_fd >= 0) ::close(m_fd);
}

bool Journal::Open(const std::string& path, std::string* error) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A second Open replaces the first file. If it fails, m_fd is -1 and Append drops its entries.
  if (m_fd >= 0) ::close(m_fd);
  // O_APPEND puts each write at the current end of the file, and O_CLOEXEC keeps the descriptor
  // out of programs that this process executes. The owner-only mode takes effect only when the
  // file is created.
  m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (m_fd < 0) {
    if (error != nullptr) *error = "Cannot open the journal " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void Journal::Append(const std::string& entry) {
  // Held until the whole entry is out, so that entries from several threads do not mix.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_fd < 0) return;
  std::size_t done = 0;
  while (done < entry.size()) {
    // write may take fewer bytes than asked, so the loop goes on behind those done. An interrupted
    // call is repeated; another error drops the rest of the entry, and the caller is not told.
    const ssize_t n = ::write(m_fd, entry.data() + done, entry.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool Journal::IsOpen() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_fd >= 0;
}

}  // namespace vaultrix::internal
