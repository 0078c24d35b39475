// The machine's part of the registry: text values by key and name, held in
// this process.  Keys and names are compared without regard to ASCII case,
// as Windows does.
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "host/sim.h"
#include "host/winbase.h"
#include "host/winreg.h"

namespace korvex::standin {
namespace {

// A null text folds to "", so a query with a null name looks up the value stored under the empty
// name.
std::string Folded(const char* text) {
  std::string folded = text != nullptr ? text : "";
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::map<std::string, std::string>> keys;  // folded key -> folded name -> value
  // An open key holds the folded key name, not a pointer into `keys`, so removing the key leaves
  // no dangling entry here.
  std::map<std::uintptr_t, std::string> open;                      // open key -> folded key
  std::uintptr_t next = 0x5000;
};

Registry& State() {
  // Never deleted, so calls made while static objects are being destroyed still find the registry.
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace
}  // namespace korvex::standin

namespace korvex::sim {

void SetMachineRegistryValue(const std::string& key, const std::string& name, const std::string& value) {
  standin::Registry& r = standin::State();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Creates the key when it is new and replaces a value that is already there.
  r.keys[standin::Folded(key.c_str())][standin::Folded(name.c_str())] = value;
}

void RemoveMachineRegistryValue(const std::string& key, const std::string& name) {
  standin::Registry& r = standin::State();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.keys.find(standin::Folded(key.c_str()));
  if (it == r.keys.end()) return;
  it->second.erase(standin::Folded(name.c_str()));
  // A key exists only while it holds a value: without this, RegOpenKeyExA would still open a key
  // whose last value is gone.
  if (it->second.empty()) r.keys.erase(it);
}

}  // namespace korvex::sim

using korvex::standin::Folded;
using korvex::standin::Registry;

extern "C" {

LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD options, REGSAM access, HKEY* result) {
  if (result == nullptr || subKey == nullptr || options != 0 || root != HKEY_LOCAL_MACHINE) {
    return ERROR_INVALID_PARAMETER;
  }
  *result = nullptr;
  // Any access bit outside KEY_READ is refused; by then *result is already null.
  if ((access & ~static_cast<REGSAM>(KEY_READ)) != 0) return ERROR_ACCESS_DENIED;
  Registry& r = korvex::standin::State();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::string key = Folded(subKey);
  if (r.keys.find(key) == r.keys.end()) return ERROR_FILE_NOT_FOUND;
  std::uintptr_t value = r.next;
  // Numbers are not handed out again after a close: the first open key is 0x5000, the next 0x5004.
  r.next += 4;
  r.open.emplace(value, key);
  *result = reinterpret_cast<HKEY>(value);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
  if (reserved != nullptr || size == nullptr) return ERROR_INVALID_PARAMETER;
  Registry& r = korvex::standin::State();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto open = r.open.find(reinterpret_cast<std::uintptr_t>(key));
  if (open == r.open.end()) return ERROR_INVALID_HANDLE;
  auto values = r.keys.find(open->second);
  // The key can have been removed since it was opened; the handle stays valid and the query finds
  // nothing.
  if (values == r.keys.end()) return ERROR_FILE_NOT_FOUND;
  auto value = values->second.find(Folded(name));
  if (value == values->second.end()) return ERROR_FILE_NOT_FOUND;
  // The size counts the terminating zero, so "abc" needs 4 bytes.
  const DWORD needed = static_cast<DWORD>(value->second.size() + 1);
  if (type != nullptr) *type = REG_SZ;
  if (data == nullptr) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  // A buffer that is too small is left untouched and the caller learns the size to retry with. For
  // "abc" and a size of 3, *size becomes 4.
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, value->second.c_str(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  Registry& r = korvex::standin::State();
  std::lock_guard<std::mutex> lock(r.mutex);
  // erase() returns how many entries it removed, so closing the same key twice gives
  // ERROR_INVALID_HANDLE the second time.
  return r.open.erase(reinterpret_cast<std::uintptr_t>(key)) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // extern "C"
