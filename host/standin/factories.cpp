// The host's factory registry: factories by key, registered by the libraries
// that hold them, and the loading of a factory's library on first request.
#include <map>
#include <mutex>
#include <string>

#include "host/sim.h"
#include "host/utilitiesfactory.h"
#include "host/utilitieslib.h"
#include "host/winlibrary.h"

namespace korvex::standin {
namespace {

// The mutex guards both maps. The factory pointers are borrowed: removing an entry does not delete
// the factory.
struct Registry {
  std::mutex mutex;
  std::map<std::string, Util::BasicDeferredFactory*> factories;
  std::map<std::string, int> requests;
};

Registry& Factories() {
  // Created on first use, so libraries can register during static initialization in whatever
  // order. It is never deleted, so they can still unregister while the program exits.
  static Registry* registry = new Registry;
  return *registry;
}

// Takes the mutex itself, and the mutex is not recursive, so a caller must not already hold it.
Util::BasicDeferredFactory* Find(const std::string& key) {
  std::lock_guard<std::mutex> lock(Factories().mutex);
  auto it = Factories().factories.find(key);
  return it == Factories().factories.end() ? nullptr : it->second;
}

}  // namespace
}  // namespace korvex::standin

namespace Util {

bool FactoryRegistrar::RegisterFactory(const TString& key, BasicDeferredFactory* factory) {
  if (key.IsEmpty() || factory == nullptr) {
    KX_MESSAGE(Ops::kLevelWarning, Ops::kEventGeneral)("A factory without a key or object was not registered.");
    return false;
  }
  auto& registry = korvex::standin::Factories();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // The first registration of a key wins; emplace leaves the existing entry untouched.
  if (!registry.factories.emplace(key.c_str(), factory).second) {
    KX_MESSAGE(Ops::kLevelWarning, Ops::kEventGeneral)("The factory %s is registered already.", key.c_str());
    return false;
  }
  return true;
}

void FactoryRegistrar::UnregisterFactory(const TString& key, const BasicDeferredFactory* factory) {
  auto& registry = korvex::standin::Factories();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.factories.find(key.c_str());
  // The object is compared as well as the key, so a factory whose registration was refused as a
  // duplicate cannot remove the one that holds the key.
  if (it != registry.factories.end() && it->second == factory) registry.factories.erase(it);
}

BasicDeferredFactory* FactoryRegistrar::GetFactory(const TString& key, const TString& library) {
  std::string name = key.c_str();
  {
    auto& registry = korvex::standin::Factories();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Each request is counted, found or not. The block ends here to release the mutex, because
    // Find locks it again and a library registering its factories during loading needs it too.
    ++registry.requests[name];
  }
  if (BasicDeferredFactory* factory = korvex::standin::Find(name)) return factory;
  // The library registers its factories as it is loaded; it is loaded from
  // the program folder only, never found along a search path.
  std::string path = (korvex::sim::ProgramFolder() / library.c_str()).string();
  HMODULE module = library.IsEmpty() ? nullptr : LoadLibraryA(path.c_str());
  // Looks again, since loading may have added the key. An empty library name skips the load and
  // ends in the warning and null.
  BasicDeferredFactory* factory = module != nullptr ? korvex::standin::Find(name) : nullptr;
  if (factory == nullptr) {
    KX_MESSAGE(Ops::kLevelWarning, Ops::kEventGeneral)
    ("No factory is registered under %s (library %s).", name.c_str(), library.c_str());
    // A library that did not bring the factory is let go again. On success it stays loaded,
    // because the factory lives in it.
    if (module != nullptr) FreeLibrary(module);
  }
  return factory;
}

}  // namespace Util

namespace korvex::sim {

int FactoryRequests(const std::string& key) {
  auto& registry = standin::Factories();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Uses find and not the index operator, so asking about an unknown key adds no entry.
  auto it = registry.requests.find(key);
  return it == registry.requests.end() ? 0 : it->second;
}

}  // namespace korvex::sim
