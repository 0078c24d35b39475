// The shell's commands on the host's commands: running one as a link does,
// the host's command map, its icon bar, the usage events its tracker
// recorded, and the constrictors that the host's menus follow.
#include <algorithm>
#include <cctype>
#include <iomanip>
#include <sstream>

#include "host/sim.h"
#include "shell/shell.h"

namespace kxshell {
namespace {

// Lets names be compared without regard to case. The unsigned char parameter matters: std::tolower
// is undefined for the negative values a plain char can hold.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The host's own command, which is in no command map.
constexpr char kBrowserCommand[] = "kxw:browser";

}  // namespace

// Tells a missing or refused command from one that ran and failed, which the result alone does not
// show. It notes how many runs the host has recorded, runs the command and then looks only at the
// records added since.
std::string RunHostCommand(const std::string& line, std::int32_t& result) {
  std::size_t first = korvex::sim::ExecutedCommands().size();
  result = korvex::sim::RunCommand(line);
  // Compared without the arguments: "kxw:docman_logout?A=1" is looked up as "kxw:docman_logout".
  // Without a "?" the whole line is the name.
  std::string name = line.substr(0, line.find('?'));
  std::vector<korvex::sim::ExecutedCommand> runs = korvex::sim::ExecutedCommands();
  // A command's own run starts before those it runs itself.
  for (std::size_t i = first; i < runs.size(); ++i) {
    // Skips runs of other commands; the first record with this name decides, and the break keeps a
    // later nested run of the same name from being judged.
    if (runs[i].command != name) continue;
    if (!runs[i].found) return "the host has no command " + name + " (\"commands\" lists them)";
    if (runs[i].refused) return "the host may not run " + name + " now (see \"log\")";
    break;
  }
  // Failure codes have the top bit set and so are negative as 32-bit numbers: 0x80004005 is
  // -2147467259. Zero and positive answers count as success.
  if (result < 0) return name + " answered " + Hex(result);
  return "";
}

// True says only that the command was registered and run; its answer is dropped, so a caller that
// needs it should use RunHostCommand.
bool RunIfRegistered(const std::string& command) {
  const std::vector<std::string> known = korvex::sim::CommandNames();
  if (std::find(known.begin(), known.end(), command) == known.end()) return false;
  korvex::sim::RunCommand(command);
  return true;
}

bool Shell::CmdRun(const std::vector<std::string>& args) {
  // rfind with position 0 tests the start of the word only, and the size test refuses a bare
  // "kxw:" with no name after it. Unquoted blanks split the line into more words and end up here
  // too.
  if (args.size() != 2 || args[1].rfind("kxw:", 0) != 0 || args[1].size() <= 4) {
    return Fail("usage: run \"kxw:NAME[?KEY=VALUE&...]\" (quote it when it holds \"&\" or blanks)");
  }
  std::int32_t result = 0;
  std::string failure = RunHostCommand(args[1], result);
  if (!failure.empty()) return Fail("run: " + failure);
  m_out << args[1].substr(0, args[1].find('?')) << ": " << result << "\n";
  return true;
}

bool Shell::CmdCommands(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: commands");
  std::vector<std::string> names = korvex::sim::CommandNames();
  for (const std::string& name : names) m_out << "  " << name << "\n";
  // Added by hand, because CommandNames does not list it.
  m_out << "  " << kBrowserCommand << "  (the host's own: shows the address it would open)\n";
  return true;
}

bool Shell::CmdIconBar(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: iconbar");
  std::vector<korvex::sim::IconBarButton> buttons = korvex::sim::IconBarButtons();
  if (buttons.empty()) m_out << "The icon bar has no buttons.\n";
  for (const korvex::sim::IconBarButton& b : buttons) {
    // The type shown here is the value that press hands to the host for the button.
    m_out << "  [" << b.name << "]  runs " << (b.command.empty() ? "nothing" : b.command) << "  (type " << b.commandType
          << ", icon " << b.icon << (b.valid ? "" : ", not valid") << ")\n";
    if (!b.description.empty()) m_out << "      " << b.description << "\n";
  }
  return true;
}

// Finds the button by name but presses it by its command type, then checks the new run records as
// RunHostCommand does, with messages that name the button.
bool Shell::CmdPress(const std::vector<std::string>& args) {
  if (args.size() != 2) return Fail("usage: press BUTTON (\"iconbar\" shows them)");
  // A local copy, so the iterator into it stays valid even if the command changes the icon bar
  // while it runs.
  std::vector<korvex::sim::IconBarButton> buttons = korvex::sim::IconBarButtons();
  auto it = std::find_if(buttons.begin(), buttons.end(),
                         [&](const korvex::sim::IconBarButton& b) { return Lower(b.name) == Lower(args[1]); });
  if (it == buttons.end()) return Fail("press: the icon bar has no button " + args[1] + " (\"iconbar\" shows them)");
  // Refused before pressing, since the check of the records below needs a command name to look
  // for.
  if (it->command.empty()) return Fail("press: the button " + it->name + " runs no command");
  // Counted before the press, so that an earlier run of the same command is not taken for this
  // one.
  std::size_t first = korvex::sim::ExecutedCommands().size();
  std::int32_t result = korvex::sim::PressIconBarButton(it->commandType);
  std::vector<korvex::sim::ExecutedCommand> runs = korvex::sim::ExecutedCommands();
  for (std::size_t i = first; i < runs.size(); ++i) {
    if (runs[i].command != it->command) continue;
    if (!runs[i].found) {
      return Fail("press " + it->name + ": the button runs " + it->command + ", and the host has no such command");
    }
    if (runs[i].refused) return Fail("press " + it->name + ": the host may not run " + it->command + " now");
    break;
  }
  if (result < 0) return Fail("press " + it->name + ": " + it->command + " answered " + Hex(result));
  m_out << "Pressed " << it->name << ": " << it->command << " ran.\n";
  // The window the button brought forward takes the user's next lines.
  TurnToFrontWindow();
  return true;
}

bool Shell::CmdUsageEvents(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: usage-events");
  std::vector<korvex::sim::UsageEvent> events = korvex::sim::UsageEvents();
  if (events.empty()) {
    m_out << "No usage events have been recorded.\n";
    return true;
  }
  // The alignment stays set on the stream, and ShowConstrictors leaves it at left, so right is set
  // again here. The widths hold for one value each and are therefore repeated in every row.
  m_out << std::right << std::setw(6) << "type" << std::setw(8) << "id" << std::setw(8) << "value"
        << "\n";
  for (const korvex::sim::UsageEvent& e : events) {
    m_out << std::setw(6) << e.eventType << std::setw(8) << e.eventId << std::setw(8) << e.value << "\n";
  }
  return true;
}

// Prints each constrictor with the text for its present state, then the menu sections that depend
// on at least one.
void Shell::ShowConstrictors() {
  std::vector<korvex::sim::ConstrictorInfo> constrictors = korvex::sim::Constrictors();
  m_out << "Constrictors:\n";
  if (constrictors.empty()) m_out << "  (none registered)\n";
  for (const korvex::sim::ConstrictorInfo& c : constrictors) {
    m_out << "  " << std::left << std::setw(17) << c.name << std::setw(6) << (c.state ? "on" : "off")
          << (c.state ? c.trueText : c.falseText) << "\n";
  }
  std::vector<std::int32_t> sections = korvex::sim::Sections();
  bool any = false;
  for (std::int32_t id : sections) {
    std::vector<std::string> names = korvex::sim::SectionConstrictors(id);
    // A section without constrictors is left out, and the heading waits for the first one that has
    // some, so it never stands over an empty list.
    if (names.empty()) continue;
    if (!any) m_out << "Menu sections:\n";
    any = true;
    std::string joined;
    // The separator goes before every name but the first, so two names A and B read "A, B".
    for (const std::string& n : names) joined += (joined.empty() ? "" : ", ") + n;
    m_out << "  " << std::left << std::setw(17) << id
          << (korvex::sim::IsSectionConstricted(id) ? "constricted (needs " : "offered (needs ") << joined << ")\n";
  }
}

}  // namespace kxshell
