// Loading libraries: by a bare name only libraries the host registered load;
// by a full path the registered library of that folder, or the host's helper
// library built for this platform; exports are found by name.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/sim.h"
#include "host/winlibrary.h"
#include "tests/support/hostfixture.h"

namespace {

namespace sim = korvex::sim;

// Never reset between tests, so a second test that calls PerformUpdate through the export would
// upset the count of 1 expected below.
int g_calls = 0;
std::intptr_t PerformUpdate() {
  ++g_calls;
  return 0;
}

class LibraryTest : public kxtest::HostTest {};

TEST_F(LibraryTest, ANameThatIsNotRegisteredDoesNotLoad) {
  // The list includes names of a real system library, so a refusal has to come from the missing
  // registration and not from a missing file.
  const char* names[] = {"UpdateHelperLib.dll", "", "libc.so.6", "/lib/x86_64-linux-gnu/libc.so.6"};
  for (const char* name : names) {
    // Cleared on each round, so that the error left by the name before cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << name;
  }
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

TEST_F(LibraryTest, ARegisteredLibraryLoadsAndGivesItsExports) {
  sim::RegisterLibrary("UpdateHelperLib.dll", {{"PerformUpdateForAttachedDocs", &PerformUpdate}});
  // Windows compares library names without regard to case and adds ".dll".
  HMODULE first = LoadLibraryA("UpdateHelperLib.dll");
  HMODULE second = LoadLibraryA("updatehelperlib");
  ASSERT_NE(first, nullptr);
  // Loading again gives the same handle and raises the load count, so each load needs a
  // FreeLibrary of its own.
  EXPECT_EQ(second, first);
  EXPECT_EQ(sim::LibraryLoadCount("UpdateHelperLib.dll"), 2);
  // A full path must match the folder the library is registered in; the file name alone is not
  // enough.
  EXPECT_EQ(LoadLibraryA("C:/Program Files/UpdateHelperLib.dll"), nullptr);

  FARPROC proc = GetProcAddress(first, "PerformUpdateForAttachedDocs");
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(proc(), 0);
  EXPECT_EQ(g_calls, 1);
  SetLastError(0);
  // Export names, unlike library names, are compared with regard to case.
  EXPECT_EQ(GetProcAddress(first, "performupdateforattacheddocs"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // Windows takes such a small pointer value as an export's ordinal number. It must be refused
  // without being read as a string.
  EXPECT_EQ(GetProcAddress(first, reinterpret_cast<const char*>(1)), nullptr);

  EXPECT_EQ(FreeLibrary(first), TRUE);
  EXPECT_NE(GetProcAddress(first, "PerformUpdateForAttachedDocs"), nullptr);  // one load is left
  EXPECT_EQ(FreeLibrary(second), TRUE);
  EXPECT_EQ(sim::LibraryLoadCount("UpdateHelperLib.dll"), 0);
  SetLastError(0);
  // With the last load freed the handle itself is no longer valid, so the error differs from that
  // of an unknown export.
  EXPECT_EQ(GetProcAddress(first, "PerformUpdateForAttachedDocs"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(FreeLibrary(first), FALSE);

  sim::UnregisterLibrary("UpdateHelperLib.dll");
  EXPECT_EQ(LoadLibraryA("UpdateHelperLib.dll"), nullptr);
}

// A successful load says nothing about the exports, so callers have to check both the handle and
// the function pointer.
TEST_F(LibraryTest, ALibraryWithoutTheExportLoadsButFindsNothing) {
  sim::RegisterLibrary("UpdateHelperLib.dll", {});
  HMODULE lib = LoadLibraryA("UpdateHelperLib.dll");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(GetProcAddress(lib, "PerformUpdateForAttachedDocs"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(FreeLibrary(lib), TRUE);
}

TEST_F(LibraryTest, AFullPathNamesTheLibraryOfThatFolder) {
  namespace fs = std::filesystem;
  const fs::path program = sim::ProgramFolder();
  sim::RegisterLibrary("UpdateHelperLib.dll", {{"PerformUpdateForAttachedDocs", &PerformUpdate}});
  // The second path differs by a "." step and by letter case, yet must lead to the same library,
  // whose reported name is the registered spelling.
  for (const fs::path& path : {program / "UpdateHelperLib.dll", program / "." / "updatehelperlib.DLL"}) {
    SCOPED_TRACE(path);
    HMODULE lib = LoadLibraryA(path.c_str());
    ASSERT_NE(lib, nullptr);
    char name[4096];
    // The returned length leaves out the terminating null.
    EXPECT_EQ(GetModuleFileNameA(lib, name, sizeof name), (program / "UpdateHelperLib.dll").string().size());
    EXPECT_EQ(name, (program / "UpdateHelperLib.dll").string());
    EXPECT_EQ(FreeLibrary(lib), TRUE);
  }
  // Registered elsewhere: found by its bare name, not by the program
  // folder's path.
  sim::RegisterLibrary("UpdateHelperLib.dll", {{"PerformUpdateForAttachedDocs", &PerformUpdate}}, "/elsewhere");
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA((program / "UpdateHelperLib.dll").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  HMODULE lib = LoadLibraryA("/elsewhere/UpdateHelperLib.dll");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(LoadLibraryA("UpdateHelperLib.dll"), lib);
  // One load by full path and one by bare name; the loads made in the loop above were all freed.
  EXPECT_EQ(sim::LibraryLoadCount("UpdateHelperLib.dll"), 2);
}

// The host's helper libraries as built: loaded from disk by a full path
// only, the platform's file of the name; their exports are the library's
// own symbols.
TEST_F(LibraryTest, TheHostsHelperLibrariesLoadFromDiskByAFullPath) {
  namespace fs = std::filesystem;
  const fs::path built = ProgramFolderOfBuild();
  ASSERT_TRUE(fs::exists(built / "libUpdateHelperLib.so"));
  sim::SetProgramFolder(built);
  EXPECT_EQ(LoadLibraryA("UpdateHelperLib.dll"), nullptr) << "never by a bare name";
  // The file is there, as asserted above, so this refusal is about the name that was asked for.
  EXPECT_EQ(LoadLibraryA((built / "libUpdateHelperLib.so").c_str()), nullptr) << "only by the host's name";

  const std::string path = (built / "UpdateHelperLib.dll").string();
  HMODULE first = LoadLibraryA(path.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(LoadLibraryA(path.c_str()), first);
  EXPECT_EQ(LoadLibraryA((built / "UpdateHelperLib").c_str()), first) << "\".dll\" added";
  EXPECT_EQ(FreeLibrary(first), TRUE);
  // Three loads less one free leaves two, which the two FreeLibrary calls further down bring to 0.
  EXPECT_EQ(sim::LibraryLoadCount("UpdateHelperLib.dll"), 2);
  EXPECT_NE(GetProcAddress(first, "PerformUpdateForAttachedDocs"), nullptr);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(first, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // Too short for the path on purpose: the call fills it with 15 characters and a null and returns
  // the full buffer size, 16, with ERROR_INSUFFICIENT_BUFFER.
  char name[16];
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameA(first, name, sizeof name), sizeof name) << "cut to fit";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(name), path.substr(0, sizeof name - 1));
  EXPECT_EQ(FreeLibrary(first), TRUE);
  EXPECT_EQ(FreeLibrary(first), TRUE);
  EXPECT_EQ(sim::LibraryLoadCount("UpdateHelperLib.dll"), 0);
  EXPECT_EQ(FreeLibrary(first), FALSE);

  EXPECT_EQ(LoadLibraryA((built / "NoSuchLib.dll").c_str()), nullptr);
}

TEST_F(LibraryTest, TheProgramFileIsInTheProgramFolder) {
  char name[4096];
  DWORD length = GetModuleFileNameA(nullptr, name, sizeof name);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::filesystem::path(name).parent_path(), sim::ProgramFolder());
  // Once the folder is cleared, the name is the real path of the running test program, which Linux
  // gives through the /proc/self/exe link.
  sim::SetProgramFolder({});
  GetModuleFileNameA(nullptr, name, sizeof name);
  EXPECT_EQ(std::filesystem::path(name), std::filesystem::read_symlink("/proc/self/exe"));
}

}  // namespace
