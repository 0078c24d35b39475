// The host's constrictor manager and the sections of its user interface that
// constrictors govern.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/hostuilib.h"
#include "host/sim.h"

// Keeps named true/false conditions and the menu sections that depend on them, and works out
// whether a section is constricted. A caller registers a constrictor by name and gets an owner id,
// which it must present to change the state. Sections store their bindings by name alone, so
// binding and registering may happen in either order; the two meet when IsSectionConstricted looks
// each name up. The manager's methods and the free functions work on one shared State(), whose
// mutex also guards the bindings inside the sections.
class ASection {
 public:
  explicit ASection(AWellKnownID id) : m_id(id) {}
  struct Binding {
    std::string name;
    AConstrictorDomain domain;
  };
  AWellKnownID m_id;
  std::vector<Binding> m_bindings;
};

namespace korvex::standin {
namespace {

struct Constrictor {
  std::string trueText;
  std::string falseText;
  // Ids are handed out from 1 upwards, so 0 belongs to no registered constrictor.
  std::int32_t ownerId = 0;
  // Starts false, so a section bound to a newly registered constrictor stays constricted until the
  // owner sets it to true.
  bool state = false;
};

// The sections of the stand-in host's menus that carry a well-known id.
const AWellKnownID kWellKnownSections[] = {2587, 2593, 2601, 2603};

struct Constrictors {
  std::mutex mutex;
  std::map<std::string, Constrictor> byName;
  std::int32_t nextOwnerId = 1;
  std::map<AWellKnownID, ASection*> sections;

  Constrictors() {
    for (AWellKnownID id : kWellKnownSections) sections[id] = new ASection(id);
  }
};

// Never destroyed: sections handed out stay valid while the process runs.
Constrictors& State() {
  static Constrictors* state = new Constrictors;
  return *state;
}

}  // namespace
}  // namespace korvex::standin

using korvex::standin::State;

// Registering a name again returns the id it already has and replaces both texts, but leaves the
// state as it was.
bool KXConstrictorManager::RegisterConstrictor(const char* name, const char* trueText, const char* falseText,
                                               std::int32_t* ownerId) {
  if (name == nullptr || *name == 0 || ownerId == nullptr) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)
    ("A constrictor without a name or owner id was refused.");
    return false;
  }
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // try_emplace leaves an existing entry alone, so an id is used up just for a new name: "A", "B"
  // and "A" again yield 1, 2 and 1.
  auto [it, added] = s.byName.try_emplace(name);
  korvex::standin::Constrictor& c = it->second;
  if (added) c.ownerId = s.nextOwnerId++;
  c.trueText = trueText ? trueText : "";
  c.falseText = falseText ? falseText : "";
  *ownerId = c.ownerId;
  return true;
}

bool KXConstrictorManager::SetConstrictorState(const char* name, std::int32_t ownerId, bool state) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // A null name must not reach find, which would build a std::string from it.
  auto it = name ? s.byName.find(name) : s.byName.end();
  if (it == s.byName.end()) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)
    ("The constrictor %s is not registered.", name ? name : "(null)");
    return false;
  }
  if (it->second.ownerId != ownerId) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)
    ("Owner id %d may not set the constrictor %s.", static_cast<int>(ownerId), name);
    return false;
  }
  it->second.state = state;
  return true;
}

bool KXConstrictorManager::GetConstrictorState(const char* name, bool* state) const {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = name ? s.byName.find(name) : s.byName.end();
  if (it == s.byName.end()) return false;
  // A null `state` is allowed, for a caller that asks just whether the name is registered.
  if (state != nullptr) *state = it->second.state;
  return true;
}

KXConstrictorManager* GetKXConstrictorManager() {
  static KXConstrictorManager manager;
  return &manager;
}

ASection* FindSectionByWellKnownID(AWellKnownID id) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.sections.find(id);
  return it == s.sections.end() ? nullptr : it->second;
}

bool SetConstrictor(ASection* section, const char* name, AConstrictorDomain domain) {
  if (section == nullptr || name == nullptr || *name == 0) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventGeneral)
    ("A section constrictor without a section or name was refused.");
    return false;
  }
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // A section holds one binding per name, so binding a name again changes its domain instead of
  // adding a second entry.
  for (ASection::Binding& b : section->m_bindings) {
    if (b.name == name) {
      b.domain = domain;
      return true;
    }
  }
  section->m_bindings.push_back({name, domain});
  return true;
}

namespace korvex::sim {

std::vector<ConstrictorInfo> Constrictors() {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<ConstrictorInfo> out;
  // The entries are copied under the lock, so the caller holds a snapshot, sorted by name as the
  // map is.
  for (const auto& [name, c] : s.byName) out.push_back({name, c.trueText, c.falseText, c.ownerId, c.state});
  return out;
}

bool ConstrictorState(const std::string& name, bool* state) {
  // The lock is left to GetConstrictorState: the mutex is not recursive, and taking it here as
  // well would deadlock.
  return GetKXConstrictorManager()->GetConstrictorState(name.c_str(), state);
}

std::vector<std::string> SectionConstrictors(std::int32_t wellKnownId) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<std::string> out;
  auto it = s.sections.find(wellKnownId);
  if (it == s.sections.end()) return out;
  for (const ASection::Binding& b : it->second->m_bindings) out.push_back(b.name);
  return out;
}

std::vector<std::int32_t> Sections() {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<std::int32_t> out;
  for (const auto& entry : s.sections) out.push_back(entry.first);
  return out;
}

bool IsSectionConstricted(std::int32_t wellKnownId) {
  auto& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.sections.find(wellKnownId);
  if (it == s.sections.end()) return false;
  for (const ASection::Binding& b : it->second->m_bindings) {
    auto c = s.byName.find(b.name);
    // One failing binding is enough, and a name nobody has registered fails too. With "A" true and
    // "B" unregistered the section is constricted; with no bindings it is not.
    if (c == s.byName.end() || !c->second.state) return true;
  }
  return false;
}

}  // namespace korvex::sim
