// Folder listings as Windows gives them: "." and ".." first, folders marked,
// sizes, patterns, and the errors of a missing or unreadable folder.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/sim.h"
#include "host/winfind.h"
#include "tests/support/hostfixture.h"

namespace {

namespace fs = std::filesystem;

// The file gets exactly `size` bytes. Its folder must exist already, since an ofstream creates
// none; that is why SetUp makes the folders first.
void WriteFile(const fs::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out << std::string(size, 'x');
}

// The defaulted comparison covers name, folder mark and size, so whole listings can be compared as
// vectors, order included.
struct Entry {
  std::string name;
  bool folder;
  std::uint64_t size;
  bool operator==(const Entry&) const = default;
};

// Every entry that matches `pattern`, in the order listed.
std::vector<Entry> ListAll(const std::string& pattern) {
  std::vector<Entry> entries;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  // A failed search gives an empty list, the same as no match; tests that need the reason call
  // FindFirstFileA themselves.
  if (find == INVALID_HANDLE_VALUE) return entries;
  // FindFirstFileA has already filled in the first entry, so it is stored before the next one is
  // asked for.
  do {
    // The size comes in two 32-bit halves. The high half is widened before the shift, as shifting
    // a 32-bit value by 32 is undefined.
    entries.push_back({data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                       (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
  } while (FindNextFileA(find, &data));
  // Tells a finished listing from one that broke off. It is read before FindClose, which could
  // replace the last error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_EQ(FindClose(find), TRUE);
  return entries;
}

class FindFileTest : public kxtest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The tree has two files in Inbox, one in the root and one two levels down. The cases below
    // count on these names, sizes and places.
    m_root = m_dataDir.path() / "Attach";
    fs::create_directories(m_root / "Inbox");
    fs::create_directories(m_root / "List" / "Name");
    WriteFile(m_root / "Inbox" / "scan.pdf", 1200);
    WriteFile(m_root / "Inbox" / "b.TXT", 3);
    WriteFile(m_root / "root.txt", 10);
    // An empty file whose name has no dot, for the "*.*" and "*e" patterns.
    WriteFile(m_root / "List" / "Name" / "Readme", 0);
  }
  fs::path m_root;
};

TEST_F(FindFileTest, AFolderListsItselfAndItsParentFirst) {
  std::vector<Entry> inbox = ListAll((m_root / "Inbox" / "*").string());
  EXPECT_EQ(inbox,
            (std::vector<Entry>{{".", true, 0}, {"..", true, 0}, {"b.TXT", false, 3}, {"scan.pdf", false, 1200}}));
  std::vector<Entry> root = ListAll((m_root / "*").string());
  // Only direct children are listed: the files within Inbox and List do not appear, and folders
  // report size 0.
  EXPECT_EQ(root,
            (std::vector<Entry>{
                {".", true, 0}, {"..", true, 0}, {"Inbox", true, 0}, {"List", true, 0}, {"root.txt", false, 10}}));
  // The root folder has neither entry.
  for (const Entry& e : ListAll("/*")) EXPECT_TRUE(e.name != "." && e.name != "..");
}

// Counting the files of the folders below a folder through its listing, as
// the module counts local attachment files: "." counts the folder's own
// files and ".." its parent's.
TEST_F(FindFileTest, CountingThroughTheDotEntriesReachesTheFolderAndItsParent) {
  // Counts the files directly in one folder, without going down into its subfolders.
  auto countFiles = [](const fs::path& folder) {
    int files = 0;
    for (const Entry& e : ListAll((folder / "*").string())) files += e.folder ? 0 : 1;
    return files;
  };
  int counted = 0;
  for (const Entry& e : ListAll((m_root / "Inbox" / "*").string())) {
    // Inbox holds no real subfolders, so only the dot entries pass this test. "Inbox/." gives 2
    // files and "Inbox/.." gives root.txt, in all 3.
    if (e.folder) counted += countFiles(m_root / "Inbox" / e.name);
  }
  EXPECT_EQ(counted, 2 + 1);  // the Inbox's two files, the root's one
}

TEST_F(FindFileTest, PatternsMatchWithoutRegardToCase) {
  struct Case {
    const char* folder;
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"Inbox", "*.txt", {"b.TXT"}},
      {"Inbox", "SCAN.*", {"scan.pdf"}},
      {"Inbox", "?.txt", {"b.TXT"}},
      {"Inbox", "*.*", {".", "..", "b.TXT", "scan.pdf"}},
      {"Inbox", "scan.pdf", {"scan.pdf"}},
      {"List/Name", "*.*", {".", "..", "Readme"}},  // "*.*" takes names without a dot too
      {"List/Name", "*e", {"Readme"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    // Names are gathered in listing order, so each case checks the order as well as the match.
    for (const Entry& e : ListAll((m_root / c.folder / c.pattern).string())) names.push_back(e.name);
    EXPECT_EQ(names, c.names) << c.folder << "/" << c.pattern;
  }
}

TEST_F(FindFileTest, FailuresSayWhy) {
  WIN32_FIND_DATAA data;
  // An existing folder without a match is "file not found"; a folder that is missing, or is really
  // a file, is "path not found". A pattern ending in a slash names no entry and counts as the
  // former.
  struct Case {
    std::string pattern;
    DWORD error;
  } cases[] = {
      {(m_root / "Inbox" / "*.doc").string(), ERROR_FILE_NOT_FOUND},
      {(m_root / "Missing" / "*").string(), ERROR_PATH_NOT_FOUND},
      {(m_root / "root.txt" / "*").string(), ERROR_PATH_NOT_FOUND},
      {(m_root / "Inbox").string() + "/", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Clears the last error so that a value left by the previous case cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(FindFirstFileA(c.pattern.c_str(), &data), INVALID_HANDLE_VALUE) << c.pattern;
    EXPECT_EQ(GetLastError(), c.error) << c.pattern;
  }
  // Makes the next file operation fail, which stands in for a folder that cannot be read. The same
  // search succeeds right afterwards.
  korvex::sim::FailNthCall(korvex::sim::Fault::kFileOperation, 1);
  EXPECT_EQ(FindFirstFileA((m_root / "*").string().c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE find = FindFirstFileA((m_root / "*").string().c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);  // the fault was for one call
  EXPECT_EQ(FindClose(find), TRUE);
  // The first close ended the handle, so closing it again is refused.
  EXPECT_EQ(FindClose(find), FALSE);

  // A handle value that no search gave out must be turned down with an error, not followed as a
  // pointer.
  EXPECT_EQ(FindNextFileA(reinterpret_cast<HANDLE>(0x12345), &data), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(FindClose(reinterpret_cast<HANDLE>(0x12345)), FALSE);
}

TEST_F(FindFileTest, PathTestsSeeFilesAndFolders) {
  EXPECT_TRUE(PathFileExistsA((m_root / "Inbox").string().c_str()));
  EXPECT_TRUE(PathFileExistsA((m_root / "root.txt").string().c_str()));
  EXPECT_FALSE(PathFileExistsA((m_root / "none").string().c_str()));
  // An empty or null path simply answers false.
  EXPECT_FALSE(PathFileExistsA(""));
  EXPECT_FALSE(PathFileExistsA(nullptr));
  EXPECT_TRUE(GFileExists(m_root.string().c_str()));
  EXPECT_FALSE(GFileExists((m_root / "Deleted").string().c_str()));
}

}  // namespace
