// multipart/form-data bodies of uploads to the file address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vaultrix::internal {

struct FormPart {
  std::string name;       // the "name" of its Content-Disposition
  std::string file_name;  // its "filename", when it has one
  bool has_file_name = false;
  std::string content_type;
  std::string data;
};

// The boundary of a "multipart/form-data; boundary=..." content type (quotes
// and trailing white space removed), or "" when there is none.
std::string MultipartBoundary(std::string_view content_type);

// Splits a multipart body into its parts. Returns false with a reason when
// the body does not start with the boundary line or is not closed.
bool ParseMultipart(std::string_view body, std::string_view boundary, std::vector<FormPart>* parts, std::string* error);

}  // namespace vaultrix::internal
