#include "tests/shell/kxhost_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace kxtest {
namespace {

// argv and envp for execve, made before fork so the child only execs.
struct Exec {
  std::vector<std::string> args, env;
  std::vector<char*> argv, envp;

  Exec(const std::vector<std::string>& arguments, const std::vector<std::string>& extra) {
    args.push_back(KxhostPath());
    args.insert(args.end(), arguments.begin(), arguments.end());
    // `extra` replaces a variable of the same name.
    for (char** e = environ; *e != nullptr; ++e) {
      std::string variable = *e;
      std::string name = variable.substr(0, variable.find('=') + 1);
      bool replaced = false;
      for (const std::string& x : extra) replaced = replaced || x.compare(0, name.size(), name) == 0;
      if (!replaced) env.push_back(variable);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int ExitStatus(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string KxhostPath() {
  return std::string(KX_BINARY_DIR) + "/bin/kxhost";
}

KxhostRun RunKxhost(const std::vector<std::string>& args, const std::string& input, const std::vector<std::string>& env,
                    int umask) {
  KxhostRun run;
  char folder[] = "/tmp/kxrun.XXXXXX";
  if (::mkdtemp(folder) == nullptr) return run;
  std::filesystem::path dir = folder;
  std::ofstream(dir / "in", std::ios::binary) << input;
  Exec exec(args, env);
  std::string in = (dir / "in").string(), out = (dir / "out").string(), err = (dir / "err").string();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (umask >= 0) ::umask(static_cast<mode_t>(umask));
    int i = ::open(in.c_str(), O_RDONLY), o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
        e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A pipe, not a file, as a script piped to the program would be.
    int p[2];
    if (i < 0 || o < 0 || e < 0 || ::pipe(p) != 0) ::_exit(127);
    if (::fork() == 0) {
      ::close(p[0]);
      char buffer[4096];
      for (ssize_t n; (n = ::read(i, buffer, sizeof buffer)) > 0;) {
        if (::write(p[1], buffer, static_cast<std::size_t>(n)) != n) break;
      }
      ::_exit(0);
    }
    ::close(p[1]);
    ::dup2(p[0], 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execve(exec.argv[0], exec.argv.data(), exec.envp.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) run.status = ExitStatus(status);
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return run;
}

KxhostRun RunScript(const std::filesystem::path& folder, const std::string& script,
                    const std::vector<std::string>& extra) {
  std::filesystem::path path = folder / "script.kx";
  std::ofstream(path) << script;
  std::vector<std::string> args = {"--data-dir", (folder / "data").string(), "--script", path.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunKxhost(args);
}

PtyKxhost::PtyKxhost(const std::vector<std::string>& args) {
  Exec exec(args, {"TERM=dumb"});
  winsize size{};
  size.ws_row = 50;
  size.ws_col = 80;
  m_pid = ::forkpty(&m_master, nullptr, nullptr, &size);
  if (m_pid == 0) {
    ::execve(exec.argv[0], exec.argv.data(), exec.envp.data());
    ::_exit(127);
  }
}

PtyKxhost::~PtyKxhost() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
  }
  if (m_master >= 0) ::close(m_master);
}

bool PtyKxhost::ReadSome(int timeoutMs) {
  pollfd p{m_master, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return true;
  char buffer[4096];
  ssize_t n = ::read(m_master, buffer, sizeof buffer);
  if (n <= 0) return false;  // the program has ended
  m_output.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool PtyKxhost::Expect(const std::string& text, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::size_t at = m_output.find(text, m_mark);
    if (at != std::string::npos) {
      m_mark = at + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() >= end || !ReadSome(50)) return false;
  }
}

void PtyKxhost::Send(const std::string& keys) {
  // A person types after the prompt has shown; the terminal's own line
  // editing then gets the keys one line at a time.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (::write(m_master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) m_output += "[send failed]";
}

void PtyKxhost::Kill() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGKILL);
  int status = 0;
  ::waitpid(m_pid, &status, 0);
  m_pid = -1;
}

int PtyKxhost::Wait(std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (m_pid > 0) {
    ReadSome(50);
    int status = 0;
    pid_t done = ::waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) {
      m_pid = -1;
      while (ReadSome(50) && m_output.size() < (1u << 24)) {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) break;
      }
      return ExitStatus(status);
    }
    if (std::chrono::steady_clock::now() >= end) break;
  }
  return -1;
}

}  // namespace kxtest
