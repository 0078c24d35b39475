// Starting programs as the host does: from an argument vector (no command
// interpreter reads it), with no signal blocked and no file of the host
// open, and reading their exit codes; and the machine's registry values
// that tell where programs are installed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/sim.h"
#include "host/winbase.h"
#include "host/winprocess.h"
#include "host/winreg.h"
#include "tests/support/hostfixture.h"
#include "tests/support/localfiles.h"

namespace {

namespace sim = korvex::sim;

class ProcessTest : public kxtest::HostTest {
 protected:
  // Starts /bin/sh with `script` and `extra` as its positional arguments,
  // waits for it and returns its exit code (STILL_ACTIVE when it did not end
  // within 20 seconds).
  DWORD Run(const std::string& script, const std::vector<std::string>& extra = {}) {
    std::vector<const char*> argv = {"sh", "-c", script.c_str(), "sh"};
    for (const std::string& a : extra) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA("/bin/sh", argv.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      ADD_FAILURE() << "not started: error " << GetLastError();
      return 0;
    }
    DWORD code = STILL_ACTIVE;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (GetExitCodeProcess(process.hProcess, &code) && code == STILL_ACTIVE &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(CloseHandle(process.hProcess));
    EXPECT_TRUE(CloseHandle(process.hThread));
    return code;
  }
};

TEST_F(ProcessTest, EachArgumentArrivesWholeAndNothingIsInterpreted) {
  // Blanks, quotes, a leading "-" and the command interpreter's own
  // characters stay inside their argument.
  const std::vector<std::string> arguments = {"a b", "\"quoted\" 'too'", "-a close", "$(exit 9); `exit 8`", ""};
  EXPECT_EQ(Run("[ $# -eq 5 ] && [ \"$1\" = 'a b' ] && [ \"$2\" = \"\\\"quoted\\\" 'too'\" ] && "
                "[ \"$3\" = '-a close' ] && [ \"$4\" = '$(exit 9); `exit 8`' ] && [ -z \"$5\" ] && exit 7; exit 1",
                arguments),
            7u);
}

TEST_F(ProcessTest, ExitCodesAndTheEndOfAProcess) {
  EXPECT_EQ(Run("exit 0"), 0u);
  EXPECT_EQ(Run("exit 42"), 42u);
  // Ended by a signal: 128 and the signal's number.
  EXPECT_EQ(Run("kill -9 $$"), 128u + SIGKILL);

  // While it runs: STILL_ACTIVE.  Its handles closed while it runs, it goes
  // on and ends on its own.
  const char* const argv[] = {"sh", "-c", "sleep 0.2", nullptr};
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessA("/bin/sh", argv, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  EXPECT_EQ(sim::Handles().processes, 2u);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_TRUE(CloseHandle(process.hProcess));
  EXPECT_TRUE(CloseHandle(process.hThread));
  EXPECT_EQ(sim::Handles().processes, 0u);
  // A handle is closed once.
  EXPECT_FALSE(CloseHandle(process.hProcess));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(GetExitCodeProcess(process.hProcess, &code));
}

// The host blocks SIGINT in its threads; a program it starts blocks
// nothing, ignores nothing the host ignores, and holds none of the host's
// files beyond its standard three.
TEST_F(ProcessTest, AProgramStartsWithNoSignalBlockedAndNoFileOfTheHost) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &old), 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction oldPipe {};
  sigaction(SIGPIPE, &ignore, &oldPipe);
  FILE* open = std::fopen((m_dataDir.path() / "held.txt").c_str(), "w");

  // Of the signals 1 to 31 (the C library's own above them are its own
  // business), none is blocked or ignored.
  EXPECT_EQ(Run("for field in SigBlk SigIgn; do "
                "  v=$(sed -n \"s/^$field:[[:space:]]*//p\" /proc/self/status); "
                "  [ $(( 0x${v#????????} & 0x7fffffff )) -eq 0 ] || exit 1; "
                "done; exit 5"),
            5u);
  // The file the host holds open (without closing it on exec) is not the
  // program's.
  ASSERT_NE(open, nullptr);
  const std::string held = std::to_string(fileno(open));
  EXPECT_EQ(Run("[ -e /proc/$$/fd/" + held + " ] && exit 1; [ -e /proc/$$/fd/2 ] && exit 6; exit 2"), 6u);

  std::fclose(open);
  sigaction(SIGPIPE, &oldPipe, nullptr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TEST_F(ProcessTest, AProgramThatCannotBeStartedSaysWhy) {
  kxtest::WriteFile(m_dataDir.path() / "not-a-program", "text");
  const struct {
    std::string path;
    DWORD error;
  } kCases[] = {
      {(m_dataDir.path() / "missing").string(), ERROR_FILE_NOT_FOUND},
      {(m_dataDir.path() / "no folder" / "program").string(), ERROR_PATH_NOT_FOUND},
      {(m_dataDir.path() / "not-a-program").string(), ERROR_ACCESS_DENIED},
      {m_dataDir.path().string(), ERROR_ACCESS_DENIED},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    const char* const argv[] = {c.path.c_str(), nullptr};
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    EXPECT_FALSE(CreateProcessA(nullptr, argv, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(sim::Handles().processes, 0u);
}

TEST_F(ProcessTest, RegistryValuesAreReadAsWindowsReadsThem) {
  const char* kKey = "Software\\Scanwise\\Korvex Scan Manager";
  sim::SetMachineRegistryValue(kKey, "InstallPath", "/opt/scan/");
  HKEY key = nullptr;
  // Keys and names without regard to case.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\scanwise\\korvex scan manager", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  char buffer[260] = {};
  DWORD size = sizeof buffer;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "installpath", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "/opt/scan/");
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // A buffer too small gets nothing, and the size it needs.
  char small[4] = {'z', 0, 0, 0};
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key, "InstallPath", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(small[0], 'z');
  EXPECT_EQ(RegQueryValueExA(key, "Version", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

  HKEY other = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Other", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, 0xF003F /* all access */, &other), ERROR_ACCESS_DENIED);
  sim::RemoveMachineRegistryValue(kKey, "InstallPath");
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
}

}  // namespace
