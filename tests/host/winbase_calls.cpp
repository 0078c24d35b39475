// The stand-in's Windows base calls and system folders, as the transport
// relies on them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "host/sim.h"
#include "host/utilitieslib.h"
#include "host/winbase.h"
#include "tests/support/hostfixture.h"

namespace {

// Uses lstat, so for a link it reports the link itself and not its target. The mask drops the file
// type and the sticky bit: a folder set to 01777 would read as 0777.
mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

class WinBaseTest : public kxtest::HostTest {
 protected:
  // The shortened wait applies to the whole process, so it is taken off here even when a test
  // stops early; 0 restores full waits.
  void TearDown() override {
    korvex::sim::SetTransportWaitMs(0);
    kxtest::HostTest::TearDown();
  }
  std::filesystem::path Data() const { return m_dataDir.path(); }
};

TEST_F(WinBaseTest, EventsReleaseWaitsAsTheirResetKindSays) {
  // The second argument asks for manual reset and the third gives the starting state, so the first
  // event starts unset and the second already set.
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  ASSERT_NE(manual, nullptr);
  ASSERT_NE(automatic, nullptr);

  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  std::thread setter([&] { SetEvent(manual); });
  // The order of the two threads does not matter: if SetEvent comes first, the manual-reset event
  // is still set when this wait starts.
  EXPECT_EQ(WaitForSingleObject(manual, INFINITE), WAIT_OBJECT_0);
  setter.join();
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0) << "a manual-reset event stays signalled";
  ASSERT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 1), WAIT_TIMEOUT);

  // This wait uses up the state the event was created with, so the same call right after it times
  // out.
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT) << "an auto-reset event releases one wait";

  EXPECT_TRUE(CloseHandle(manual));
  EXPECT_FALSE(CloseHandle(manual)) << "a handle closes once";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The closed handle is still recognised as invalid: waiting on it or setting it fails and
  // reaches no other object.
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(manual));
  EXPECT_TRUE(CloseHandle(automatic));
}

TEST_F(WinBaseTest, TheSimCanShortenLongWaits) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  korvex::sim::SetTransportWaitMs(20);
  // The result is the same timeout the full wait would give, but it comes after 20 ms instead of
  // ten minutes.
  EXPECT_EQ(WaitForSingleObject(event, 600000), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST_F(WinBaseTest, TempFileNamesAreMadeByCreatingTheFile) {
  char first[MAX_PATH] = {};
  char second[MAX_PATH] = {};
  // A number of 0 makes the call pick a free number and create the file, which reserves the name.
  // Just the first three characters of the prefix are used, so "tmpextra" counts as "tmp".
  UINT number = GetTempFileNameA(Data().c_str(), "tmpextra", 0, first);
  ASSERT_NE(number, 0u);
  ASSERT_NE(GetTempFileNameA(Data().c_str(), "tmp", 0, second), 0u);
  // The first file exists by now, so the same folder and prefix must lead to another number.
  EXPECT_STRNE(first, second);
  char expected[MAX_PATH];
  // The name is the prefix and the returned number in capital hex, padded to four digits: number
  // 0x2A would give "tmp002A.tmp".
  std::snprintf(expected, sizeof expected, "%s/tmp%04X.tmp", Data().c_str(), number);
  EXPECT_STREQ(first, expected);
  EXPECT_TRUE(std::filesystem::is_regular_file(first));
  EXPECT_EQ(std::filesystem::file_size(first), 0u);

  char named[MAX_PATH] = {};
  EXPECT_EQ(GetTempFileNameA(Data().c_str(), "tmp", 0xBEEF, named), 0xBEEFu);
  EXPECT_FALSE(std::filesystem::exists(named)) << "a given number makes no file";

  EXPECT_EQ(GetTempFileNameA((Data() / "absent").c_str(), "tmp", 0, named), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(WinBaseTest, FileAndFolderCallsSetTheErrorsWindowsSets) {
  const std::filesystem::path folder = Data() / "folder";
  const std::string file = (Data() / "file.txt").string();
  // This file serves two rows: it is in the way of a new folder of the same name, and it keeps the
  // data folder from being empty when its removal is tried.
  std::ofstream(file) << "x";

  struct Case {
    const char* what;
    std::function<BOOL()> call;
    DWORD error;
  };
  // The error depends on where the path breaks off. If the last name is missing it is
  // ERROR_FILE_NOT_FOUND; if a folder on the way to it is missing, as "no" is in "no/none", it is
  // ERROR_PATH_NOT_FOUND.
  const Case cases[] = {
      {"delete a missing file", [&] { return DeleteFileA((Data() / "none").c_str()); }, ERROR_FILE_NOT_FOUND},
      {"delete in a missing folder", [&] { return DeleteFileA((Data() / "no/none").c_str()); }, ERROR_PATH_NOT_FOUND},
      {"delete a folder", [&] { return DeleteFileA(Data().c_str()); }, ERROR_ACCESS_DENIED},
      {"make a folder that exists", [&] { return CreateDirectoryA(Data().c_str(), nullptr); }, ERROR_ALREADY_EXISTS},
      {"make a folder where a file is", [&] { return CreateDirectoryA(file.c_str(), nullptr); }, ERROR_ALREADY_EXISTS},
      {"make a folder in a missing one", [&] { return CreateDirectoryA((Data() / "no/new").c_str(), nullptr); },
       ERROR_PATH_NOT_FOUND},
      {"remove a folder that is not empty", [&] { return RemoveDirectoryA(Data().c_str()); }, ERROR_DIR_NOT_EMPTY},
      {"remove a missing folder", [&] { return RemoveDirectoryA((Data() / "none").c_str()); }, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Cleared before each call, since neighbouring rows may expect the same error and one left
    // over from the row before would pass for a new one.
    SetLastError(0);
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }

  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_EQ(ModeOf(folder), 0700u) << "made inside a private folder, it is private";
  EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
  EXPECT_TRUE(DeleteFileA(file.c_str()));
  EXPECT_FALSE(std::filesystem::exists(file));

  // The next file operation is made to fail although nothing stands in its way. It must report
  // denied access and leave no folder behind.
  korvex::sim::FailNthCall(korvex::sim::Fault::kFileOperation, 1);
  EXPECT_FALSE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// The temporary folder is memory-backed where the user has such a folder:
// the runtime folder when it is usable, else a folder of the user's own in
// the shared memory folder, and only then "Temp" in the data folder.  Each
// is private to the user (a looser folder of the host's is tightened) and
// never a link, and the choice follows the folders as they change.
TEST_F(WinBaseTest, TheTemporaryFolderIsMemoryBackedAndPrivateToTheUser) {
  kxtest::TempDir runtime;
  kxtest::TempDir shared;
  kxtest::TempDir elsewhere;
  // The runtime folder must be closed to others to be accepted. The shared one is open to
  // everybody with the sticky bit set, as a system's shared memory folder usually is.
  std::filesystem::permissions(runtime.path(), std::filesystem::perms(0700));
  std::filesystem::permissions(shared.path(), std::filesystem::perms(01777));
  // The variable must be set at this point, since a std::string cannot be made from a null
  // pointer. The environment belongs to the whole process, so the value is put back at the end.
  const std::string runtimeVariable = std::getenv("XDG_RUNTIME_DIR");
  korvex::sim::SetSharedMemoryFolder(shared.path());
  // Asks again on each call, so each step below sees the choice made for the folders as they are
  // at that moment.
  auto temp = [] { return std::string(Util::GetSystemDirectoryPath(Util::kSystemDirTemp).c_str()); };
  const std::filesystem::path inRuntime = runtime.path() / "korvex";
  // The effective user id in the name keeps the folders of different users apart in a place they
  // share.
  const std::filesystem::path inShared = shared.path() / ("korvex-" + std::to_string(::geteuid()));
  const std::filesystem::path inData = Data() / "Temp";

  // A runtime folder that others may enter is not the host's to change.
  kxtest::TempDir loose;
  std::filesystem::permissions(loose.path(), std::filesystem::perms(0755));
  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", loose.path().c_str(), 1), 0);
  EXPECT_EQ(temp(), inShared.string() + "/");
  EXPECT_EQ(ModeOf(inShared), 0700u);
  EXPECT_EQ(ModeOf(loose.path()), 0755u);
  EXPECT_TRUE(std::filesystem::is_empty(loose.path()));

  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1), 0);
  // The folder in shared memory still exists from the step before, yet the runtime folder is
  // preferred as soon as it is usable.
  EXPECT_EQ(temp(), inRuntime.string() + "/");
  EXPECT_EQ(ModeOf(inRuntime), 0700u);
  // This folder is the host's own, unlike the loose runtime folder above, so its mode is corrected
  // and it stays in use.
  std::filesystem::permissions(inRuntime, std::filesystem::perms(0755));
  EXPECT_EQ(temp(), inRuntime.string() + "/");
  EXPECT_EQ(ModeOf(inRuntime), 0700u) << "a looser folder of the host's is tightened";

  // No runtime folder, or a link in its place.
  ASSERT_EQ(::unsetenv("XDG_RUNTIME_DIR"), 0);
  EXPECT_EQ(temp(), inShared.string() + "/");
  std::filesystem::create_directory_symlink(runtime.path(), elsewhere.path() / "runtime");
  // The link leads to a runtime folder that was accepted a moment ago, so being a link is the sole
  // reason to refuse it.
  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", (elsewhere.path() / "runtime").c_str(), 1), 0);
  EXPECT_EQ(temp(), inShared.string() + "/");

  // A link planted where the user's folder in the shared folder would be is
  // refused, and the data folder's "Temp" is taken.
  std::filesystem::remove(inShared);
  // The variable still names a link, so the runtime folder is out of the choice too, and the data
  // folder is the one place left.
  std::filesystem::create_directory_symlink(elsewhere.path(), inShared);
  EXPECT_EQ(temp(), inData.string() + "/");
  EXPECT_EQ(ModeOf(inData), 0700u);
  korvex::sim::SetSharedMemoryFolder(elsewhere.path() / "missing");
  EXPECT_EQ(temp(), inData.string() + "/");

  // A chosen folder replaced by a link is noticed; with no folder left, none
  // is given.
  std::filesystem::remove(inData);
  std::filesystem::create_directory_symlink(elsewhere.path(), inData);
  // At this point the runtime folder is a link, the shared memory folder is missing and "Temp" is
  // a link. The answer is an empty string, not a path that leads elsewhere.
  EXPECT_EQ(temp(), "") << "a link in its place is refused";
  std::vector<std::string> reached;
  for (const auto& entry : std::filesystem::directory_iterator(elsewhere.path())) {
    reached.push_back(entry.path().filename().string());
  }
  // Both planted links point to this folder, so anything made through them would be listed here.
  // The one entry is the link the test itself put there.
  EXPECT_EQ(reached, std::vector<std::string>{"runtime"}) << "nothing was made through a link";

  Util::TString appData = Util::GetSystemDirectoryPath(Util::kSystemDirAppData);
  EXPECT_EQ(std::string(appData.c_str()), (Data() / "AppData").string() + "/");
  // The call has made the folder as well as named it, and the refused temporary folders have no
  // effect on it.
  EXPECT_TRUE(std::filesystem::is_directory(appData.c_str()));
  ::setenv("XDG_RUNTIME_DIR", runtimeVariable.c_str(), 1);
}

}  // namespace
