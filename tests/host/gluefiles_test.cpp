// The host's file layer as the scanner uses it: folders made with their
// parents, text read line by line with a bounded buffer that says when a
// line was cut, 64-bit sizes, and paths resolved through links.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/hosttoolslib.h"
#include "host/sim.h"
#include "host/winbase.h"
#include "tests/support/hostfixture.h"
#include "tests/support/localfiles.h"

namespace {

namespace fs = std::filesystem;

class GlueFilesTest : public kxtest::HostTest {};

TEST_F(GlueFilesTest, AFolderIsMadeWithItsParentsOnce) {
  fs::path folder = m_dataDir.path() / "a" / "b c" / "d";
  EXPECT_TRUE(GlueCreateDir(folder.c_str()));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_FALSE(GlueCreateDir(folder.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  kxtest::WriteFile(m_dataDir.path() / "file", "x");
  EXPECT_FALSE(GlueCreateDir((m_dataDir.path() / "file" / "sub").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(GlueFilesTest, LinesAreReadWithinTheBufferAndACutLineSaysSo) {
  fs::path file = m_dataDir.path() / "list.txt";
  // Windows and plain line ends, a line whose "\r" fills the buffer, one
  // whose "\r" falls just past it, one longer, and a last line without an
  // end.
  kxtest::WriteFile(file, "first\r\nsecond\n" + std::string(8, 'a') + "\r\n" + std::string(9, 'b') + "\r\n" +
                              std::string(12, 'c') + "\r\nlast");
  GlueFSSpecTag spec;
  spec.path = file.c_str();
  ASSERT_TRUE(GlueOpen(&spec, kGlueReadMode));
  char buffer[10];
  struct Line {
    std::string text;
    bool cut;
  };
  std::vector<Line> lines;
  bool cut = false;
  while (GlueGets(&spec, buffer, sizeof buffer, &cut)) lines.push_back({buffer, cut});
  GlueClose(&spec);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].text, "first");
  EXPECT_EQ(lines[1].text, "second");
  EXPECT_EQ(lines[2].text, std::string(8, 'a'));
  EXPECT_FALSE(lines[2].cut);
  EXPECT_EQ(lines[3].text, std::string(9, 'b'));
  EXPECT_FALSE(lines[3].cut);
  EXPECT_EQ(lines[4].text, std::string(9, 'c'));
  EXPECT_TRUE(lines[4].cut);
  EXPECT_EQ(lines[5].text, "last");
  EXPECT_FALSE(lines[5].cut);
  EXPECT_FALSE(GlueGets(&spec, buffer, sizeof buffer));
}

TEST_F(GlueFilesTest, SizesAre64Bit) {
  fs::path file = m_dataDir.path() / "large";
  { std::ofstream(file).put('x'); }
  fs::resize_file(file, (std::uintmax_t{5} << 30) + 7);  // sparse
  GlueFSSpecTag spec;
  spec.path = file.c_str();
  EXPECT_EQ(GlueSize(&spec), (std::int64_t{5} << 30) + 7);
  ASSERT_TRUE(GlueOpen(&spec, kGlueReadMode));
  EXPECT_EQ(GlueSize(&spec), (std::int64_t{5} << 30) + 7);
  GlueClose(&spec);
  EXPECT_TRUE(GlueDelete(&spec));
  EXPECT_EQ(GlueSize(&spec), -1);
  EXPECT_FALSE(GlueOpen(&spec, kGlueReadMode));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(GlueFilesTest, APathIsResolvedThroughLinksAndDots) {
  fs::path real = m_dataDir.path() / "real";
  kxtest::WriteFile(real / "file.pdf", "x");
  fs::create_directory_symlink(real, m_dataDir.path() / "link");
  Util::TString resolved;
  ASSERT_TRUE(GlueResolvePath((m_dataDir.path() / "link" / ".." / "link" / "file.pdf").c_str(), resolved));
  EXPECT_EQ(std::string(resolved.c_str()), fs::canonical(real / "file.pdf").string());
  EXPECT_FALSE(GlueResolvePath((m_dataDir.path() / "missing").c_str(), resolved));
  EXPECT_TRUE(resolved.IsEmpty());
}

}  // namespace
