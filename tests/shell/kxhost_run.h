// Running the kxhost program from a test: on a script or a pipe, and on a
// pseudo-terminal as a person at a terminal would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kxtest {

std::string KxhostPath();

// Whether `text` holds `part`.
bool Has(const std::string& text, const std::string& part);

struct KxhostRun {
  int status = -1;  // the exit status; -1 when it did not exit by itself
  std::string out;  // standard output
  std::string err;  // standard error
  std::string all() const { return out + err; }
};

// Runs kxhost with `args`, `input` on its standard input (a pipe), and
// `env` ("NAME=VALUE") added to the environment; `umask` for the child when
// not negative.
KxhostRun RunKxhost(const std::vector<std::string>& args, const std::string& input = {},
                    const std::vector<std::string>& env = {}, int umask = -1);

// Writes `script` to `folder`/script.kx and runs kxhost on it with the data
// folder `folder`/data and `extra` arguments.
KxhostRun RunScript(const std::filesystem::path& folder, const std::string& script,
                    const std::vector<std::string>& extra = {});

// A kxhost whose standard input, output and error are a pseudo-terminal.
class PtyKxhost {
 public:
  explicit PtyKxhost(const std::vector<std::string>& args);
  ~PtyKxhost();
  PtyKxhost(const PtyKxhost&) = delete;
  PtyKxhost& operator=(const PtyKxhost&) = delete;

  // Waits until `text` shows after what the previous Expect found; false
  // when it has not shown within `timeout` or the program ended first.
  bool Expect(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Types `keys` (control characters included: "\x03" Ctrl-C, "\x04" Ctrl-D).
  void Send(const std::string& keys);
  // Waits for the program to end: its exit status, or -1 (and it is killed)
  // after `timeout`.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Kills the program with SIGKILL, as "kill -9" does, and waits for it.
  void Kill();
  // All the terminal has shown so far.
  const std::string& Output() const { return m_output; }
  // What it showed after the previous Expect's text.
  std::string Rest() const { return m_output.substr(m_mark); }

 private:
  bool ReadSome(int timeoutMs);

  pid_t m_pid = -1;
  int m_master = -1;
  std::string m_output;
  std::size_t m_mark = 0;
};

}  // namespace kxtest
