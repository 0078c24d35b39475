// The host's commands: arguments, the command base, command maps, and running
// a command by name.  Every run is recorded for the sim; the host's own
// browser command only records the address it would open.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <set>

#include "host/hostuilib.h"
#include "host/sim.h"
#include "host/standin/hostui.h"

namespace korvex::standin {
namespace {

// Dispatch() handles this name itself, before it looks in any command map.
const char kBrowserCommand[] = "kxw:browser";

// The mutex guards every other field. It is not recursive, so nothing that may come back to these
// records can be called while it is held.
struct CommandRecords {
  std::mutex mutex;
  std::vector<sim::ExecutedCommand> runs;
  std::function<void(const sim::ExecutedCommand&)> observer;
  std::set<std::string> refusedNames;
  std::uint64_t clearings = 0;  // a run finishing after a clearing is not put back
};

// Allocated on first use and never deleted, so code that runs during static destruction can still
// lock the mutex.
CommandRecords& Records() {
  static CommandRecords* records = new CommandRecords;
  return *records;
}

bool IsRefusedName(const std::string& name) {
  std::lock_guard<std::mutex> lock(Records().mutex);
  return Records().refusedNames.count(name) != 0;
}

// A whole decimal number, with an optional sign, within [low, high].
bool ParseWhole(const std::string& text, long low, long high, long& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  // strtol skips leading white space and stops quietly at the first foreign character, so both are
  // tested here: " 5" and "5x" fail, "-5" passes. errno, cleared beforehand, shows a number too
  // large for long.
  bool whole = errno == 0 && end != text.c_str() && *end == 0 && !std::isspace(static_cast<unsigned char>(text[0]));
  if (!whole || value < low || value > high) return false;
  out = value;
  return true;
}

Util::TString Decoded(const std::string& text) {
  Util::TString out(text.c_str());
  Util::DecodeURIComponent(out, 0);
  return out;
}

// Splits "name?key=value&key=value" into the name and its arguments.
void ParseCommandText(const char* text, Util::TString& command, CArguments& args) {
  std::string line = text ? text : "";
  std::size_t question = line.find('?');
  command = line.substr(0, question).c_str();
  if (question == std::string::npos) return;
  std::string rest = line.substr(question + 1);
  std::size_t start = 0;
  // An empty piece is skipped and a key without '=' gets an empty value: "cmd?x=1&&y" gives x="1"
  // and y="". With a trailing '&', start equals the size, and the last pass sees one more empty
  // piece.
  while (start <= rest.size()) {
    std::size_t amp = rest.find('&', start);
    std::string pair = rest.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      std::string key = pair.substr(0, eq);
      std::string value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
      // Decoding comes after the split, so a '&' or '=' that appears only through decoding stays
      // part of its key or value.
      args.Add(Decoded(key), Decoded(value));
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
}

// Runs one command and records it twice: an entry goes in before the command starts, so that
// nested runs are listed after their caller, and is overwritten with the outcome at the end. The
// observer hears of the run only then, so a nested run is reported before its caller.
std::int32_t Dispatch(const CCommandAndArgs& request, bool inCurrentContext) {
  sim::ExecutedCommand run;
  run.command = request.Command().c_str();
  run.inCurrentContext = inCurrentContext;
  const CArguments& args = request.Arguments();
  for (std::size_t i = 0; i < args.Count(); ++i) run.arguments.push_back(args.At(i));

  KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventGeneral)("Running the host command %s.", run.command.c_str());
  std::size_t index;
  std::uint64_t clearings;
  {
    std::lock_guard<std::mutex> lock(Records().mutex);
    // The index and the clearing count are taken under the same lock as the push; together they
    // identify this run's entry later.
    index = Records().runs.size();
    clearings = Records().clearings;
    Records().runs.push_back(run);
  }

  if (run.command == kBrowserCommand) {
    // The host's browser window: the stand-in opens nothing and keeps the
    // address for whoever shows it.
    Util::TString url;
    if (args.GetString("url", url)) run.address = url.c_str();
    run.found = true;
  } else {
    // This map owns the commands put into it and deletes them at the end of this branch, after the
    // command has run. A command found here hides one of the same name in KXCommands.
    KXCommandMap context;
    if (inCurrentContext) FillCommandContext(context);
    const KXCommandMap* map = &context;
    KXCommand* command = inCurrentContext ? context.Find(run.command.c_str()) : nullptr;
    if (command == nullptr) {
      map = &KXCommands;
      command = KXCommands.Find(run.command.c_str());
    }
    run.found = command != nullptr;
    // This result stands for a command that is not found or is refused; only a completed Execute()
    // replaces it.
    run.result = E_FAIL;
    if (command == nullptr) {
      KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)
      ("The host has no command %s.", run.command.c_str());
    } else {
      // Exceptions from the checks or the command end here, so the outcome is still recorded and
      // the observer still called.
      try {
        if (command->IsConstricted(map)) {
          run.refused = true;
          KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)
          ("The command %s is constricted.", run.command.c_str());
        } else if (InModalState() && !command->IsExecutableFromModalState(args, map)) {
          run.refused = true;
          KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)
          ("The command %s may not run while a modal window is shown.", run.command.c_str());
        } else {
          run.result = command->Execute(args, map);
        }
      } catch (const std::exception& e) {
        KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)
        ("The command %s failed: %s", run.command.c_str(), e.what());
        run.result = E_FAIL;
      } catch (...) {
        KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)("The command %s failed.", run.command.c_str());
        run.result = E_FAIL;
      }
    }
  }

  std::function<void(const sim::ExecutedCommand&)> observer;
  {
    std::lock_guard<std::mutex> lock(Records().mutex);
    // The count is needed besides the index: if the records are cleared during run 0 and another
    // command then starts, that one holds index 0, and writing there would overwrite its entry.
    if (clearings == Records().clearings && index < Records().runs.size()) Records().runs[index] = run;
    observer = Records().observer;
  }
  // Called on a copy and without the lock, so the observer may read the records or run further
  // commands without deadlock.
  if (observer) observer(run);
  return run.result;
}

}  // namespace
}  // namespace korvex::standin

// ---- Arguments -------------------------------------------------------------

const std::string* CArguments::Find(const char* key) const {
  if (key == nullptr) return nullptr;
  for (const auto& item : m_items) {
    if (item.first == key) return &item.second;
  }
  return nullptr;
}

// A key occurs once: adding it again replaces the value and keeps its position. A null key is
// ignored, and a null value is stored as empty text.
void CArguments::Add(const char* key, const char* value) {
  if (key == nullptr) return;
  std::string text = value ? value : "";
  for (auto& item : m_items) {
    if (item.first == key) {
      item.second = text;
      return;
    }
  }
  m_items.emplace_back(key, text);
}

bool CArguments::GetString(const char* key, Util::TString& value) const {
  const std::string* found = Find(key);
  if (found == nullptr) return false;
  value = found->c_str();
  return true;
}

// Accepts the signed and the unsigned 16-bit range and keeps the bit pattern: "65535" gives -1 and
// "40000" gives -25536. On failure the caller's value stays as it was.
bool CArguments::GetShort(const char* key, short& value) const {
  const std::string* found = Find(key);
  long number;
  if (found == nullptr || !korvex::standin::ParseWhole(*found, -32768, 65535, number)) return false;
  value = static_cast<short>(static_cast<std::uint16_t>(number));
  return true;
}

bool CArguments::GetLong(const char* key, std::int32_t& value) const {
  const std::string* found = Find(key);
  long number;
  if (found == nullptr || !korvex::standin::ParseWhole(*found, INT32_MIN, INT32_MAX, number)) return false;
  value = static_cast<std::int32_t>(number);
  return true;
}

// ---- The command base ------------------------------------------------------

KXCommand::KXCommand(const char* name, const char* visibleName, const char* tooltip)
    : m_name(name), m_visibleName(visibleName), m_tooltip(tooltip) {}

KXCommand::~KXCommand() = default;

Util::TString KXCommand::VisibleName() const {
  return m_visibleName;
}
void KXCommand::SetVisibleName(const char* text) {
  m_visibleName = text;
}
Util::TString KXCommand::Tooltip() const {
  return m_tooltip;
}
void KXCommand::SetTooltip(const char* text) {
  m_tooltip = text;
}
Util::TString KXCommand::HelpDescription() const {
  return m_helpDescription;
}
void KXCommand::SetHelpDescription(const char* text) {
  m_helpDescription = text;
}
std::int32_t KXCommand::SmallBitmap() const {
  return 0;
}
std::int32_t KXCommand::LargeBitmap() const {
  return 0;
}
std::int32_t KXCommand::ExecuteRestAPI(const CArguments&, const KXCommandMap*) {
  return E_NOTIMPL;
}
bool KXCommand::IsConstricted(const KXCommandMap*) const {
  return false;
}
// With this default, Dispatch() refuses the command while a modal window is shown; a command that
// may run then has to override it.
bool KXCommand::IsExecutableFromModalState(const CArguments&, const KXCommandMap*) {
  return false;
}
bool KXCommand::RequiresInternetConnection() const {
  return false;
}
// With this default, KXCommandMap::Add() rejects a second command of the same name.
bool KXCommand::DoesThisCommandSupercede(const KXCommand*) const {
  return false;
}

// ---- Command maps ----------------------------------------------------------

struct KXCommandMap::Impl {
  std::vector<KXCommand*> commands;
};

// The storage exists only after a first Add() of a non-null command, so an unused map has nothing
// to free.
KXCommandMap::~KXCommandMap() {
  if (m_impl == nullptr) return;
  for (KXCommand* command : m_impl->commands) delete command;
  delete m_impl;
}

// Takes ownership whatever the outcome: the command is either held by the map or deleted before
// false is returned, so the caller must not touch it after a refusal.
bool KXCommandMap::Add(KXCommand* command) {
  if (command == nullptr) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)("A null command was not added.");
    return false;
  }
  std::string name = command->Name().c_str();
  const char* why = nullptr;
  if (name.empty()) {
    why = "it has no name";
  } else if (korvex::standin::IsRefusedName(name)) {
    why = "the host refuses it";
  }
  if (m_impl == nullptr) m_impl = new Impl;
  auto& commands = m_impl->commands;
  if (why == nullptr) {
    // The loop variable is a reference to the stored pointer, so a superseding command takes over
    // the old one's slot and the order of names stays the same. The new command is asked while the
    // old one still exists, as it receives a pointer to it.
    for (KXCommand*& held : commands) {
      if (held->Name() != command->Name()) continue;
      if (!command->DoesThisCommandSupercede(held)) {
        why = "the map holds a command of that name";
        break;
      }
      delete held;
      held = command;
      return true;
    }
  }
  if (why != nullptr) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)
    ("The command %s was not added: %s.", name.c_str(), why);
    delete command;
    return false;
  }
  commands.push_back(command);
  return true;
}

KXCommand* KXCommandMap::Find(const char* name) const {
  if (m_impl == nullptr || name == nullptr) return nullptr;
  for (KXCommand* command : m_impl->commands) {
    if (command->Name() == name) return command;
  }
  return nullptr;
}

std::vector<std::string> KXCommandMap::Names() const {
  std::vector<std::string> names;
  if (m_impl == nullptr) return names;
  for (KXCommand* command : m_impl->commands) names.push_back(command->Name().c_str());
  return names;
}

// Constant initialization makes the map usable before any dynamic initializer runs, so static
// objects in other source files can add commands whatever the link order.
constinit KXCommandMap KXCommands;

// ---- Running commands ------------------------------------------------------

CCommandAndArgs::CCommandAndArgs(const char* command) {
  korvex::standin::ParseCommandText(command, m_command, m_args);
}

// The separate arguments are added last and so win over those in the text: "cmd?x=1" with x=2 runs
// with x=2.
CCommandAndArgs::CCommandAndArgs(const char* command, const CArguments& args) {
  korvex::standin::ParseCommandText(command, m_command, m_args);
  for (std::size_t i = 0; i < args.Count(); ++i) m_args.Add(args.At(i).first.c_str(), args.At(i).second.c_str());
}

std::int32_t ExecuteCommand(const CCommandAndArgs& command) {
  return korvex::standin::Dispatch(command, false);
}

std::int32_t ExecuteCommandInCurrentContext(const CCommandAndArgs& command) {
  return korvex::standin::Dispatch(command, true);
}

namespace korvex::sim {

std::vector<ExecutedCommand> ExecutedCommands() {
  std::lock_guard<std::mutex> lock(standin::Records().mutex);
  return standin::Records().runs;
}

// The count goes up under the same lock, which tells runs still under way that their entries are
// gone.
void ClearExecutedCommands() {
  std::lock_guard<std::mutex> lock(standin::Records().mutex);
  standin::Records().runs.clear();
  ++standin::Records().clearings;
}

// An empty function turns observing off. A run that has already copied the previous observer still
// calls that one.
void SetCommandObserver(std::function<void(const ExecutedCommand&)> observer) {
  std::lock_guard<std::mutex> lock(standin::Records().mutex);
  standin::Records().observer = std::move(observer);
}

std::int32_t RunCommand(const std::string& commandLine) {
  return ExecuteCommand(CCommandAndArgs(commandLine.c_str()));
}

std::vector<std::string> CommandNames() {
  return KXCommands.Names();
}

// Affects later additions only; a command that a map already holds stays there.
void RefuseCommandAdd(const std::string& name, bool refuse) {
  std::lock_guard<std::mutex> lock(standin::Records().mutex);
  if (refuse) {
    standin::Records().refusedNames.insert(name);
  } else {
    standin::Records().refusedNames.erase(name);
  }
}

}  // namespace korvex::sim
