#include "host/standin/hoststate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace korvex::standin {
namespace {

struct FaultSwitch {
  int calls = 0;
  int nth = 0;  // 0: off
  bool fromThenOn = false;
};

std::mutex g_mutex;
std::array<FaultSwitch, static_cast<std::size_t>(FaultKind::kCount)> g_faults;
// Whether a switch of the kind is set, read without the lock: the calls of a
// kind no switch watches (nearly all of them) take no lock.
std::array<std::atomic<bool>, static_cast<std::size_t>(FaultKind::kCount)> g_armed{};
std::filesystem::path g_dataFolder;
std::filesystem::path g_sharedMemoryFolder = "/dev/shm";
std::string g_debugIni;
std::string g_dataIni;
std::atomic<DWORD> g_fileFaultError{5};  // ERROR_ACCESS_DENIED

// The seam observer; read without the lock on every pass.
std::mutex g_seamMutex;
std::shared_ptr<const std::function<void(Seam)>> g_seamObserver;
std::atomic<bool> g_seamWatched{false};

std::filesystem::path DefaultDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && *xdg == '/') return std::filesystem::path(xdg) / "korvex";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') return std::filesystem::path(home) / ".local" / "share" / "korvex";
  return std::filesystem::temp_directory_path() / ("korvex-" + std::to_string(getuid()));
}

}  // namespace

bool ConsumeFault(FaultKind kind) {
  if (!g_armed[static_cast<std::size_t>(kind)].load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  FaultSwitch& f = g_faults[static_cast<std::size_t>(kind)];
  if (f.nth == 0) return false;
  ++f.calls;
  if (f.calls == f.nth) return true;
  return f.fromThenOn && f.calls > f.nth;
}

void SetFault(FaultKind kind, int nth, bool fromThenOn) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_faults[static_cast<std::size_t>(kind)] = FaultSwitch{0, nth, fromThenOn};
  g_armed[static_cast<std::size_t>(kind)].store(nth != 0, std::memory_order_release);
}

void ClearFaults() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_faults = {};
  for (std::atomic<bool>& armed : g_armed) armed.store(false, std::memory_order_release);
}

DWORD FileFaultError() {
  return g_fileFaultError;
}

void SetFileFaultError(DWORD error) {
  g_fileFaultError = error;
}

void PassSeam(Seam seam) {
  if (!g_seamWatched.load(std::memory_order_acquire)) return;
  std::shared_ptr<const std::function<void(Seam)>> observer;
  {
    std::lock_guard<std::mutex> lock(g_seamMutex);
    observer = g_seamObserver;
  }
  if (observer && *observer) (*observer)(seam);
}

void SetSeamObserver(std::function<void(Seam)> observer) {
  std::lock_guard<std::mutex> lock(g_seamMutex);
  g_seamObserver = observer ? std::make_shared<const std::function<void(Seam)>>(std::move(observer)) : nullptr;
  g_seamWatched.store(g_seamObserver != nullptr, std::memory_order_release);
}

std::filesystem::path DataFolder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_dataFolder.empty()) g_dataFolder = DefaultDataFolder();
  std::error_code ec;
  if (!std::filesystem::exists(g_dataFolder, ec)) {
    std::filesystem::create_directories(g_dataFolder, ec);
    ::chmod(g_dataFolder.c_str(), 0700);
  }
  return g_dataFolder;
}

std::filesystem::path SharedMemoryFolder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_sharedMemoryFolder;
}

void SetSharedMemoryFolder(const std::filesystem::path& folder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sharedMemoryFolder = folder;
}

void SetDataFolder(const std::filesystem::path& folder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_dataFolder = folder;
  g_debugIni.clear();
  g_dataIni.clear();
}

std::string DebugIniPath() {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    path = g_debugIni;
  }
  return path.empty() ? (DataFolder() / "kxdebug.ini").string() : path;
}

std::string DataIniPath() {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    path = g_dataIni;
  }
  return path.empty() ? (DataFolder() / "kxdata.ini").string() : path;
}

void SetDebugIniPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_debugIni = path;
}

void SetDataIniPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_dataIni = path;
}

HWND HostFrameWindow() {
  // The host's frame window is a single object of the stand-in; its handle
  // only has to be stable and non-null.
  static int frame;
  return reinterpret_cast<HWND>(&frame);
}

}  // namespace korvex::standin
