// Private-profile (INI) files: "[section]" lines and "key=value" lines.
// Sections and keys are matched without regard to case; values are trimmed
// and a value wholly in double quotes loses them.  A write rewrites the file
// through a temporary file of its own, so a reader never sees half a file and
// two processes writing the same file never share one.  A new file is made
// owner-only; a rewritten one keeps its mode.  Besides the files, a process
// can hold session values that it reads where a file does not hold the key.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "host/standin/hoststate.h"
#include "host/utilitieslib.h"

namespace Util {
namespace {

std::mutex g_profileMutex;

// Session values by file, section and key (sections and keys in lower case).
std::map<std::tuple<std::string, std::string, std::string>, std::string>& SessionValues() {
  static std::map<std::tuple<std::string, std::string, std::string>, std::string> values;
  return values;
}

std::string Lower(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Writes `text` to a new temporary file beside `file` and renames it over
// `file`; false, with nothing changed, when any step fails.
bool ReplaceFile(const char* file, const std::string& text) {
  struct stat old {};
  mode_t mode = ::stat(file, &old) == 0 ? (old.st_mode & 07777) : 0600;
  std::string tmp = std::string(file) + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(tmp.c_str(), file) == 0) return true;
  std::remove(tmp.c_str());
  return false;
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool SameName(const std::string& a, const char* b) {
  return CompareStrings(a.c_str(), b, kCaseInsensitive) == 0;
}

std::vector<std::string> ReadLines(const char* file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Section name of a "[name]" line, or false.
bool SectionOf(const std::string& line, std::string& name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  std::size_t close = t.find(']');
  if (close == std::string::npos) return false;
  name = Trim(t.substr(1, close - 1));
  return true;
}

bool KeyOf(const std::string& line, std::string& key, std::string& value) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '#') return false;
  std::size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return true;
}

}  // namespace

DWORD _UtilGetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                   DWORD size, const char* file, const char* /*sourceFile*/, int /*sourceLine*/) {
  if (buffer == nullptr || size == 0) return 0;
  std::string result = defaultValue ? defaultValue : "";
  if (section != nullptr && key != nullptr && file != nullptr) {
    std::lock_guard<std::mutex> lock(g_profileMutex);
    auto session = SessionValues().find({file, Lower(section), Lower(key)});
    if (session != SessionValues().end()) result = session->second;
    bool inSection = false;
    for (const std::string& line : ReadLines(file)) {
      std::string name, k, v;
      if (SectionOf(line, name)) {
        inSection = SameName(name, section);
      } else if (inSection && KeyOf(line, k, v) && SameName(k, key)) {
        result = v;
        break;
      }
    }
  }
  std::size_t n = result.size() < size - 1 ? result.size() : size - 1;
  std::memcpy(buffer, result.data(), n);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

BOOL _UtilWritePrivateProfileString(const char* section, const char* key, const char* value, const char* file,
                                    const char* /*sourceFile*/, int /*sourceLine*/) {
  if (section == nullptr || file == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(g_profileMutex);
  std::vector<std::string> lines = ReadLines(file);
  std::vector<std::string> out;
  bool inSection = false, written = false;
  for (const std::string& line : lines) {
    std::string name, k, v;
    if (SectionOf(line, name)) {
      if (inSection && !written && key != nullptr && value != nullptr) {
        out.push_back(std::string(key) + "=" + value);
        written = true;
      }
      inSection = SameName(name, section);
      if (inSection && key == nullptr) continue;  // the whole section goes
      out.push_back(line);
      continue;
    }
    if (inSection) {
      if (key == nullptr) continue;
      if (KeyOf(line, k, v) && SameName(k, key)) {
        if (value != nullptr && !written) out.push_back(std::string(key) + "=" + value);
        written = true;
        continue;
      }
    }
    out.push_back(line);
  }
  if (key != nullptr && value != nullptr && !written) {
    if (!inSection) out.push_back(std::string("[") + section + "]");  // the section did not exist
    out.push_back(std::string(key) + "=" + value);
  }
  std::string text;
  for (const std::string& line : out) text += line + "\r\n";
  return ReplaceFile(file, text) ? TRUE : FALSE;
}

}  // namespace Util

namespace korvex::standin {

void SetSessionProfileValue(const std::string& file, const std::string& section, const std::string& key,
                            const std::string& value) {
  std::lock_guard<std::mutex> lock(Util::g_profileMutex);
  auto name = std::make_tuple(file, Util::Lower(section.c_str()), Util::Lower(key.c_str()));
  if (value.empty()) {
    Util::SessionValues().erase(name);
  } else {
    Util::SessionValues()[name] = value;
  }
}

}  // namespace korvex::standin
