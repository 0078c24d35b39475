// Loading libraries by name: only libraries the host registered load, and
// their exports are found by name.
#include <gtest/gtest.h>

#include "host/sim.h"
#include "host/winlibrary.h"
#include "tests/support/hostfixture.h"

namespace {

namespace sim = korvex::sim;

int g_calls = 0;
std::intptr_t PerformUpdate() {
  ++g_calls;
  return 0;
}

class LibraryTest : public kxtest::HostTest {};

TEST_F(LibraryTest, ANameThatIsNotRegisteredDoesNotLoad) {
  const char* names[] = {"UpdateHelperLib.dll", "", "libc.so.6", "/lib/x86_64-linux-gnu/libc.so.6"};
  for (const char* name : names) {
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
  EXPECT_EQ(second, first);
  EXPECT_EQ(sim::LibraryLoadCount("UpdateHelperLib.dll"), 2);
  EXPECT_EQ(LoadLibraryA("C:/Program Files/UpdateHelperLib.dll"), nullptr);

  FARPROC proc = GetProcAddress(first, "PerformUpdateForAttachedDocs");
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(proc(), 0);
  EXPECT_EQ(g_calls, 1);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(first, "performupdateforattacheddocs"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(first, reinterpret_cast<const char*>(1)), nullptr);

  EXPECT_EQ(FreeLibrary(first), TRUE);
  EXPECT_NE(GetProcAddress(first, "PerformUpdateForAttachedDocs"), nullptr);  // one load is left
  EXPECT_EQ(FreeLibrary(second), TRUE);
  EXPECT_EQ(sim::LibraryLoadCount("UpdateHelperLib.dll"), 0);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(first, "PerformUpdateForAttachedDocs"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(FreeLibrary(first), FALSE);

  sim::UnregisterLibrary("UpdateHelperLib.dll");
  EXPECT_EQ(LoadLibraryA("UpdateHelperLib.dll"), nullptr);
}

TEST_F(LibraryTest, ALibraryWithoutTheExportLoadsButFindsNothing) {
  sim::RegisterLibrary("UpdateHelperLib.dll", {});
  HMODULE lib = LoadLibraryA("UpdateHelperLib.dll");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(GetProcAddress(lib, "PerformUpdateForAttachedDocs"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(FreeLibrary(lib), TRUE);
}

}  // namespace
