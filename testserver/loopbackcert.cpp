/*
 * Runs the openssl command directly, without a shell, to make a key and a self-signed certificate
 * in the folder, and waits for it to end. The command's output goes to openssl.log beside them,
 * which supplies the reason when it fails. The two result paths are set only after the command has
 * succeeded and both files exist.
 */
#include "testserver/loopbackcert.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

// POSIX leaves this declaration to the program. It hands the caller's environment on to the
// command.
extern char** environ;

namespace vaultrix {

bool MakeLoopbackCertificate(const std::filesystem::path& folder, int days, std::filesystem::path* certFile,
                             std::filesystem::path* keyFile, std::string* error) {
  const std::filesystem::path cert = folder / "cert.pem";
  const std::filesystem::path key = folder / "key.pem";
  const std::filesystem::path log = folder / "openssl.log";
  // -nodes leaves the key unencrypted, so that openssl does not ask for a passphrase.
  std::vector<std::string> args = {
      "openssl",    "req",   "-x509",         "-newkey",    "rsa:2048",
      "-nodes",     "-subj", "/CN=localhost", "-addext",    "subjectAltName=DNS:localhost,IP:127.0.0.1",
      "-days",      std::to_string(days),     "-keyout",       key.string(), "-out",
      cert.string()};
  std::vector<char*> argv;
  // The pointers refer into args, which must not change before the spawn; a null pointer ends the
  // list.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Must follow the open of stdout, so that error messages land in the log too.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    *error = "Cannot run openssl.";
    return false;
  }
  int status = 0;
  pid_t waited;
  // A signal can interrupt the wait before the child has ended.
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !std::filesystem::exists(cert) ||
      !std::filesystem::exists(key)) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    *error = "openssl could not make the certificate: " + text.str();
    return false;
  }
  std::filesystem::permissions(key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  *certFile = cert;
  *keyFile = key;
  return true;
}

}  // namespace vaultrix
