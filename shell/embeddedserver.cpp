#include "shell/embeddedserver.h"

#include <sys/stat.h>

#include <fstream>
#include <ostream>
#include <random>
#include <sstream>

#include "host/sim.h"
#include "host/utilitieslib.h"
#include "testserver/loopbackcert.h"
#include "testserver/vaultrixserver.h"

namespace kxshell {
namespace {

constexpr const char* kServerKey = "DocManServerURLPrefix";

std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool WriteOwnerOnly(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    ::chmod(tmp.c_str(), 0600);
    out << text << "\n";
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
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

EmbeddedServer::EmbeddedServer() = default;
EmbeddedServer::~EmbeddedServer() { Stop(); }

const char* EmbeddedServer::DemoUser() { return "demo.user"; }

bool EmbeddedServer::Running() const { return m_server != nullptr && m_server->IsRunning(); }

bool EmbeddedServer::Start(const std::filesystem::path& dataFolder, std::ostream& out, std::string* error) {
  std::filesystem::path folder = dataFolder / "vaultrix";
  std::filesystem::path urlFile = folder / "embedded-url.txt";
  std::string named = DebugIniValue(kServerKey);
  std::string ours = ReadFileText(urlFile);
  if (!named.empty() && named != ours) {
    out << "Online store: " << named << " (named by the debug INI).\n";
    return true;
  }

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  std::filesystem::path cert = folder / "cert.pem", key = folder / "key.pem";
  if (!std::filesystem::exists(cert) || !std::filesystem::exists(key)) {
    if (!vaultrix::MakeLoopbackCertificate(folder, 365, &cert, &key, error)) return false;
  }

  vaultrix::TestServerOptions options;
  options.cert_file = cert.string();
  options.key_file = key.string();
  options.state_file = (folder / "state.txt").string();
  options.journal_file = (folder / "journal.log").string();
  bool firstRun = !std::filesystem::exists(options.state_file);

  // The same port as last time when it is free, so the address in the INI
  // file stays right; otherwise any free port.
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
    m_server.reset();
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
  if (firstRun) {
    std::string store = m_server->AddStore("Korvex Attached Documents");
    m_server->GrantStore(DemoUser(), store, true);
    m_server->SaveState();
  }

  std::string url = m_server->BaseUrl();
  korvex::sim::SetExtraCaFile(cert.string());
  if (url != named) {
    std::string ini = korvex::sim::DebugIniPath();
    if (!Util::_UtilWritePrivateProfileString("debugging", kServerKey, url.c_str(), ini.c_str(), __FILE__, __LINE__) ||
        !WriteOwnerOnly(urlFile, url)) {
      if (error) *error = "cannot point the debug INI file at the embedded online store";
      Stop();
      return false;
    }
  }
  out << "Online store: " << url << " (embedded test server; \"--offline\" goes without it).\n"
      << "Demo user: " << DemoUser() << "; its password is in " << m_passwordFile.string() << "\n";
  return true;
}

void EmbeddedServer::Stop() {
  if (m_server) m_server->Stop();
  m_server.reset();
}

}  // namespace kxshell
