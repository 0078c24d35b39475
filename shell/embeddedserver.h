// The host shell's embedded online store: the project's test server on
// loopback over HTTPS, with a demo user and five stores, kept in the host's
// data folder between sessions.  The shell trusts its certificate and points
// the module at it through a setting of its own process (never written to the
// debug INI file), unless that INI already names another server.  One kxhost
// at a time runs the store of a data folder.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

namespace vaultrix {
class TestServer;
}

namespace kxshell {

class EmbeddedServer {
 public:
  EmbeddedServer();
  ~EmbeddedServer();
  EmbeddedServer(const EmbeddedServer&) = delete;
  EmbeddedServer& operator=(const EmbeddedServer&) = delete;

  // The demo user's sign-in name.
  static const char* DemoUser();

  // Starts the server in `dataFolder`/vaultrix unless the debug INI names a
  // server other than this one.  Returns true when the server runs or was not
  // wanted (`Running()` tells which); false with `error` set when it could not
  // start, also when another process runs it.  Tells the user on `out` where
  // it is and where the demo user's password lies.
  bool Start(const std::filesystem::path& dataFolder, std::ostream& out, std::string* error);
  void Stop();
  bool Running() const;
  vaultrix::TestServer* Server() { return m_server.get(); }
  const std::filesystem::path& PasswordFile() const { return m_passwordFile; }

 private:
  bool Lock(const std::filesystem::path& folder, std::string* error);

  std::unique_ptr<vaultrix::TestServer> m_server;
  std::filesystem::path m_passwordFile;
  std::string m_sessionIni;  // the INI file whose session value points at the server
  int m_lockFd = -1;
};

}  // namespace kxshell
