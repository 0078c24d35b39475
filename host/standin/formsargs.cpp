// Tokens for the objects that event arguments and answers carry: a 32-bit
// number per object, valid while the event call that made it is running.
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host/standin/forms.h"

namespace korvex::standin::forms {
namespace {

// Holds a borrowed pointer beside the type it was minted under. Nothing here owns or deletes the
// object, so it must outlive the scope its token belongs to.
struct Entry {
  const void* object;
  const std::type_info* type;
};

struct Registry {
  std::mutex mutex;
  std::unordered_map<std::int32_t, Entry> entries;
  // A stack: the back entry lists the tokens of the innermost running scope.
  std::vector<std::vector<std::int32_t>> scopes;
  std::vector<std::int32_t> loose;  // made outside any event call
  std::int32_t next = 1;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

void EraseAll(Registry& r, const std::vector<std::int32_t>& tokens) {
  for (std::int32_t t : tokens) r.entries.erase(t);
}

}  // namespace

ArgScope::ArgScope() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.scopes.emplace_back();
}

ArgScope::~ArgScope() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.scopes.empty()) return;
  EraseAll(r, r.scopes.back());
  r.scopes.pop_back();
  // Loose tokens have no scope of their own, so they expire when the outermost scope ends.
  if (r.scopes.empty()) {
    EraseAll(r, r.loose);
    r.loose.clear();
  }
}

}  // namespace korvex::standin::forms

using korvex::standin::forms::TheRegistry;

std::int32_t FormArgMint(const void* object, const std::type_info& type) {
  if (object == nullptr) return 0;
  auto& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::int32_t token;
  // Zero is kept for null, so the counter wraps from INT32_MAX to 1; the loop then steps over
  // numbers still in use.
  do {
    token = r.next;
    r.next = r.next == INT32_MAX ? 1 : r.next + 1;
  } while (r.entries.count(token) != 0);
  r.entries[token] = {object, &type};
  (r.scopes.empty() ? r.loose : r.scopes.back()).push_back(token);
  return token;
}

void* FormArgResolve(std::int32_t token, const std::type_info& type) {
  if (token == 0) return nullptr;
  auto& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.entries.find(token);
  // An expired token and a type mismatch both give null. The types must be equal; a base class
  // does not match.
  if (it == r.entries.end() || *it->second.type != type) return nullptr;
  return const_cast<void*>(it->second.object);
}
