#include "shell/embeddedserver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <utility>

#include "host/sim.h"
#include "host/utilitieslib.h"
#include "testserver/loopbackcert.h"
#include "testserver/vaultrixserver.h"

namespace kxshell {
namespace {

constexpr const char* kServerKey = "DocManServerURLPrefix";
// The survey services of the embedded store, by the debug INI keys that
// name them, and their survey application ids.
constexpr std::pair<const char*, const char*> kSurveyServices[] = {
    {"DocManSurveyServiceURL", "kxhostnps"},
    {"DocManAlternateSurveyServiceURL", "kxhostalt"},
};
constexpr const char* kStoreName = "Korvex Attached Documents";
// As a fresh account of the online service offers: enough stores for several
// company files, each of which claims one of its own.
constexpr std::size_t kDemoStores = 5;

std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool WriteOwnerOnly(const std::filesystem::path& path, const std::string& text) {
  std::string tmp = path.string() + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  std::string line = text + "\n";
  bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ok = ::close(fd) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, path, ec);
  if (!ok || ec) std::filesystem::remove(tmp, ec);
  return ok && !ec;
}

// A password of 20 letters and digits from the system's random source.
std::string NewPassword() {
  static const char kChars[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string password;
  for (int i = 0; i < 20; ++i) password += kChars[pick(random)];
  return password;
}

std::string DebugIniValue(const char* key) {
  char buffer[1024] = {};
  std::string ini = korvex::sim::DebugIniPath();
  Util::_UtilGetPrivateProfileString("debugging", key, "", buffer, sizeof buffer, ini.c_str(), __FILE__, __LINE__);
  return buffer;
}

}  // namespace

// Takes the lock of the store's folder for this process, so that a second
// kxhost on the same data folder does not run the same store beside it (the
// two would overwrite each other's state).  The lock goes with the process.
bool EmbeddedServer::Lock(const std::filesystem::path& folder, std::string* error) {
  std::filesystem::path path = folder / "server.lock";
  m_lockFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (m_lockFd < 0) {
    if (error) *error = "cannot open " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
    char pid[32] = {};
    ssize_t n = ::pread(m_lockFd, pid, sizeof pid - 1, 0);
    std::string holder = n > 0 ? std::string(pid, static_cast<std::size_t>(n)) : std::string();
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
    if (error) {
      *error = "the embedded online store of " + folder.parent_path().string() + " is in use by another kxhost" +
               (holder.empty() ? std::string() : " (process " + holder + ")") +
               "; start this one with \"--offline\", or give it another \"--data-dir\"";
    }
    ::close(m_lockFd);
    m_lockFd = -1;
    return false;
  }
  std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(m_lockFd, 0) != 0 || ::pwrite(m_lockFd, pid.data(), pid.size(), 0) < 0) {
    // The lock holds without the process number; it only helps the message.
  }
  return true;
}

EmbeddedServer::EmbeddedServer() = default;
EmbeddedServer::~EmbeddedServer() {
  Stop();
}

const char* EmbeddedServer::DemoUser() {
  return "demo.user";
}

bool EmbeddedServer::Running() const {
  return m_server != nullptr && m_server->IsRunning();
}

bool EmbeddedServer::Start(const std::filesystem::path& dataFolder, std::ostream& out, std::string* error) {
  std::filesystem::path folder = dataFolder / "vaultrix";
  std::filesystem::path urlFile = folder / "embedded-url.txt";
  std::string ini = korvex::sim::DebugIniPath();
  std::string named = DebugIniValue(kServerKey);
  std::string ours = ReadFileText(urlFile);
  if (!named.empty() && named != ours) {
    out << "Online store: " << named << " (named by the debug INI).\n";
    return true;
  }
  if (!named.empty()) {
    // An earlier kxhost wrote its own store's address into the INI file: it
    // is no setting of the user's, and would only point elsewhere later.
    Util::_UtilWritePrivateProfileString("debugging", kServerKey, nullptr, ini.c_str(), __FILE__, __LINE__);
  }

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  if (!Lock(folder, error)) return false;
  std::filesystem::path cert = folder / "cert.pem", key = folder / "key.pem";
  if (!std::filesystem::exists(cert) || !std::filesystem::exists(key)) {
    if (!vaultrix::MakeLoopbackCertificate(folder, 365, &cert, &key, error)) {
      Stop();
      return false;
    }
  }

  vaultrix::TestServerOptions options;
  options.cert_file = cert.string();
  options.key_file = key.string();
  options.state_file = (folder / "state.txt").string();
  options.journal_file = (folder / "journal.log").string();
  bool firstRun = !std::filesystem::exists(options.state_file);

  // The same port as last time when it is free, so the store keeps its
  // address between sessions; otherwise any free port.
  int lastPort = 0;
  if (std::size_t colon = ours.rfind(':'); colon != std::string::npos) lastPort = std::atoi(ours.c_str() + colon + 1);
  options.port = lastPort;
  m_server = std::make_unique<vaultrix::TestServer>(options);
  std::string startError;
  if (!m_server->Start(&startError) && lastPort != 0) {
    options.port = 0;
    m_server = std::make_unique<vaultrix::TestServer>(options);
    startError.clear();
    m_server->Start(&startError);
  }
  if (!m_server->IsRunning()) {
    if (error) *error = "the embedded online store could not start: " + startError;
    Stop();
    return false;
  }

  m_passwordFile = folder / "demo-password.txt";
  if (firstRun || !std::filesystem::exists(m_passwordFile)) {
    std::string password = NewPassword();
    if (!WriteOwnerOnly(m_passwordFile, password)) {
      if (error) *error = "cannot write " + m_passwordFile.string();
      Stop();
      return false;
    }
    m_server->AddUser(DemoUser(), password, {"Administrator"});
    std::fill(password.begin(), password.end(), '\0');
  }
  // A store folder made by an earlier kxhost may hold fewer stores.
  for (std::size_t n = m_server->StoreIds().size(); n < kDemoStores; ++n) {
    m_server->GrantStore(DemoUser(), m_server->AddStore(kStoreName), true);
  }
  m_server->SaveState();

  // The module finds the store through this process's own setting, never
  // through the INI file that other sessions and the user share.
  std::string url = m_server->BaseUrl();
  korvex::sim::SetExtraCaFile(cert.string());
  korvex::sim::SetSessionIniValue(ini, "debugging", kServerKey, url);
  for (const auto& [key, app] : kSurveyServices) {
    korvex::sim::SetSessionIniValue(ini, "debugging", key, m_server->SurveyServiceUrl(app));
  }
  m_sessionIni = ini;
  if (url != ours) WriteOwnerOnly(urlFile, url);
  out << "Online store: " << url << " (embedded test server; \"--offline\" goes without it).\n"
      << "Demo user: " << DemoUser() << "; its password is in " << m_passwordFile.string() << "\n";
  return true;
}

void EmbeddedServer::Stop() {
  if (m_server) m_server->Stop();
  m_server.reset();
  if (!m_sessionIni.empty()) {
    korvex::sim::SetSessionIniValue(m_sessionIni, "debugging", kServerKey, "");
    for (const auto& service : kSurveyServices) {
      korvex::sim::SetSessionIniValue(m_sessionIni, "debugging", service.first, "");
    }
  }
  m_sessionIni.clear();
  if (m_lockFd >= 0) ::close(m_lockFd);
  m_lockFd = -1;
}

}  // namespace kxshell
