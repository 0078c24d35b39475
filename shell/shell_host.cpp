// The shell's commands on the host itself: its INI files and its log.
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "host/sim.h"
#include "host/utilitieslib.h"
#include "shell/shell.h"

namespace kxshell {

// Both forms fill the same four variables, so one check and one write serve them. The command word
// itself is args[0], hence the counts of 4 and 5: "ini debug Trace 1" writes Trace=1 under
// [debugging].
bool Shell::CmdIni(const std::vector<std::string>& args) {
  std::string file, section, key, value;
  if (args.size() == 4 && args[1] == "debug") {
    file = korvex::sim::DebugIniPath();
    section = "debugging";
    key = args[2];
    value = args[3];
  } else if (args.size() == 5 && args[1] == "data") {
    file = korvex::sim::DataIniPath();
    section = args[2];
    key = args[3];
    value = args[4];
  } else {
    return Fail("usage: ini debug KEY VALUE | ini data SECTION KEY VALUE");
  }
  // These characters are part of the INI syntax, and one inside a key, section or value would
  // change how the file is read back. Only the key has to be non-empty; an empty value is passed
  // on.
  if (key.empty() || key.find_first_of("=[]\r\n") != std::string::npos || section.find_first_of("[]\r\n") != std::string::npos ||
      value.find_first_of("\r\n") != std::string::npos) {
    return Fail("ini: a key may not hold \"=\", brackets or line breaks, a value no line breaks");
  }
  if (!Util::_UtilWritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), file.c_str(), __FILE__,
                                            __LINE__)) {
    return Fail("ini: cannot write " + file);
  }
  m_out << "[" << section << "] " << key << "=" << value << " in " << file << "\n";
  return true;
}

bool Shell::CmdLog(const std::vector<std::string>& args) {
  int count = 10;
  if (args.size() == 2) {
    char* end = nullptr;
    long n = std::strtol(args[1].c_str(), &end, 10);
    // No digits at all, trailing characters as in "10x", and zero or less are refused.
    if (end == args[1].c_str() || *end != 0 || n <= 0) return Fail("usage: log [N]");
    // The cap comes before the cast to int, so a huge number ends up as 1000.
    count = static_cast<int>(std::min(n, 1000L));
  } else if (args.size() != 1) {
    return Fail("usage: log [N]");
  }
  // Entries are blocks ended by an empty line; show the last `count`.
  std::string text = korvex::sim::ReadLog();
  std::vector<std::string> entries;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\n\n", pos);
    // A last entry without an empty line after it runs to the end of the text; pos then passes the
    // size and ends the loop.
    if (end == std::string::npos) end = text.size();
    entries.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  // The sizes are unsigned, so the subtraction is made only when it cannot wrap: 12 entries with a
  // count of 10 start at index 2, 3 entries start at 0.
  std::size_t first = entries.size() > static_cast<std::size_t>(count) ? entries.size() - count : 0;
  for (std::size_t i = first; i < entries.size(); ++i) m_out << entries[i] << "\n\n";
  if (entries.empty()) m_out << "The log " << korvex::sim::LogPath().string() << " is empty.\n";
  return true;
}

}  // namespace kxshell
