/*
 * Takes a multipart body apart by searching for its boundary. A caller gets the boundary from the
 * content type with MultipartBoundary and passes it to ParseMultipart, which copies each part's
 * name, file name, type and data into a FormPart. Text before the first boundary and after the
 * closing one is ignored. On failure the parts already read stay in the list.
 */
#include "testserver/multipart.h"

#include "testserver/wireutil.h"

namespace vaultrix::internal {

namespace {

// The value of a parameter ("name", "filename") of a Content-Disposition
// value, quoted or not.
bool DispositionParam(std::string_view header, std::string_view param, std::string* out) {
  // Goes through the items between semicolons; one without "=", such as "form-data", is passed
  // over. If the parameter is absent, *out keeps its value.
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t semi = header.find(';', pos);
    if (semi == std::string_view::npos) semi = header.size();
    const std::string item = Trim(header.substr(pos, semi - pos));
    pos = semi + 1;
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos || !EqualsNoCase(Trim(item.substr(0, eq)), param)) continue;
    std::string value = Trim(item.substr(eq + 1));
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    *out = value;
    return true;
  }
  return false;
}

}  // namespace

std::string MultipartBoundary(std::string_view content_type) {
  std::size_t pos = 0;
  while (pos < content_type.size()) {
    std::size_t semi = content_type.find(';', pos);
    if (semi == std::string_view::npos) semi = content_type.size();
    const std::string item = Trim(content_type.substr(pos, semi - pos));
    pos = semi + 1;
    // From multipart/form-data; boundary="x1" this gives x1. Without the parameter the result is
    // empty, which ParseMultipart refuses.
    if (StartsWithNoCase(item, "boundary=")) {
      std::string value = Trim(item.substr(9));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return value;
    }
  }
  return std::string();
}

bool ParseMultipart(std::string_view body, std::string_view boundary, std::vector<FormPart>* parts,
                    std::string* error) {
  if (boundary.empty()) {
    *error = "The content type names no boundary.";
    return false;
  }
  // The first boundary may open the body, so it is searched without a line break. Before later
  // ones the CR LF belongs to the delimiter and not to the part's data.
  const std::string first = "--" + std::string(boundary);
  const std::string delimiter = "\r\n" + first;
  std::size_t pos = body.find(first);
  if (pos == std::string_view::npos) {
    *error = "The body does not hold the boundary.";
    return false;
  }
  pos += first.size();
  while (true) {
    if (body.substr(pos, 2) == "--") return true;  // the closing delimiter
    if (body.substr(pos, 2) != "\r\n") {
      *error = "A boundary line is not followed by a line end.";
      return false;
    }
    pos += 2;
    const std::size_t headers_end = body.find("\r\n\r\n", pos);
    if (headers_end == std::string_view::npos) {
      *error = "A part has no end of its header lines.";
      return false;
    }
    FormPart part;
    for (const std::string& line : Split(body.substr(pos, headers_end - pos), '\n')) {
      const std::string text = Trim(line);
      const std::size_t colon = text.find(':');
      if (colon == std::string::npos) continue;
      const std::string name = Trim(text.substr(0, colon));
      const std::string value = Trim(text.substr(colon + 1));
      if (EqualsNoCase(name, "Content-Disposition")) {
        DispositionParam(value, "name", &part.name);
        // True even for filename="", so a file part without a name is still told apart from a
        // plain field.
        part.has_file_name = DispositionParam(value, "filename", &part.file_name);
      } else if (EqualsNoCase(name, "Content-Type")) {
        part.content_type = value;
      }
    }
    const std::size_t data_start = headers_end + 4;
    const std::size_t data_end = body.find(delimiter, data_start);
    if (data_end == std::string_view::npos) {
      *error = "The body is not closed by its boundary.";
      return false;
    }
    part.data = std::string(body.substr(data_start, data_end - data_start));
    parts->push_back(std::move(part));
    // Leaves pos just behind the boundary, where the loop expects it. With boundary b and the body
    // "--b", CR LF, "H", CR LF, CR LF, "xy", CR LF, "--b--", the data is bytes 10 and 11, pos
    // becomes 17, and the "--" there ends the loop.
    pos = data_end + delimiter.size();
  }
}

}  // namespace vaultrix::internal
