// The migration's status record: its text, its chunks in the company
// preferences, and reading it back.
#include "maintenance/migrationstatusrecord.h"

#include <gtest/gtest.h>

#include <climits>

#include "host/docprefslib.h"
#include "host/sim.h"
#include "tests/support/companyfixture.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;
namespace record = MigrationStatusRecord;

// Starts the module on an open company file and gives the tests a view of the stored chunks and of
// the number of preference writes, so they can check the layout as well as the text read back.
class StatusRecord : public CompanyFileTest {
 protected:
  void SetUp() override {
    CompanyFileTest::SetUp();
    ASSERT_NE(StartModule(), nullptr);
  }
  void TearDown() override {
    sim::SetSeamObserver(nullptr);
    sim::ClearFaults();
    CompanyFileTest::TearDown();
  }
  // Reads one chunk straight from its preference, bypassing the record's own reader. A chunk that
  // cannot be read gives "(none)", while the chunk that ends a record gives "".
  static std::string Chunk(int i) {
    Util::TString value;
    Util::TString name;
    name.Format("MigrationBackupInfo%d", i);
    if (DBPreferences::GetCompanyDBPreference(name, value).Failed()) return "(none)";
    return value.c_str();
  }
  // Counts the preference writes from now on.
  int* CountPreferenceWrites() {
    // The observer and the fixture share ownership of the counter, so it outlives whichever lets
    // go first. The returned pointer is good until this is called again or the fixture is
    // destroyed.
    auto count = std::make_shared<int>(0);
    m_count = count;
    sim::SetSeamObserver([count](sim::Seam seam) {
      if (seam == sim::Seam::kPreferenceWrite) ++*count;
    });
    return count.get();
  }
  std::shared_ptr<int> m_count;
};

TEST_F(StatusRecord, ChunksHoldAtMost31999CharactersAndEndWithAnEmptyOne) {
  struct Case {
    std::size_t length;
    std::vector<std::size_t> chunks;
  };
  // 70000 is 31999 + 31999 + 6002. The other two cases sit on the border: 31999 fills one chunk
  // exactly, and one character more starts a second chunk.
  for (const Case& c : {Case{70000, {31999, 31999, 6002}}, Case{31999, {31999}}, Case{32000, {31999, 1}}}) {
    record::Writer writer;
    Util::TString text(std::string(c.length, 'x').c_str());
    ASSERT_TRUE(writer.Write(text).Succeeded());
    for (std::size_t i = 0; i < c.chunks.size(); ++i) EXPECT_EQ(Chunk(static_cast<int>(i)).size(), c.chunks[i]);
    EXPECT_EQ(Chunk(static_cast<int>(c.chunks.size())), "") << c.length;
    // The cases share one company file, so the shorter texts are written over the chunks of the
    // 70000 case. The length shows that reading stops at the empty chunk.
    EXPECT_EQ(record::ReadChunks().GetLength(), static_cast<int>(c.length));
  }
}

TEST_F(StatusRecord, AShorterTextNeverReadsTheTailOfALongerOne) {
  record::Writer first;
  ASSERT_TRUE(first.Write(std::string(70000, 'a').c_str()).Succeeded());
  // Another session's writer, which knows nothing of what was written.
  record::Writer second;
  ASSERT_TRUE(second.Write("short").Succeeded());
  EXPECT_STREQ(record::ReadChunks().c_str(), "short");
  // 40000 characters take two chunks, 31999 and 8001. The text grows again over the old 70000 one,
  // whose third chunk must not be read as its end.
  ASSERT_TRUE(second.Write(std::string(40000, 'b').c_str()).Succeeded());
  EXPECT_EQ(std::string(record::ReadChunks().c_str()), std::string(40000, 'b'));
  // Here the same writer shrinks its own text, whereas "short" above was written by one that had
  // not seen the longer text.
  ASSERT_TRUE(second.Write("tiny").Succeeded());
  EXPECT_STREQ(record::ReadChunks().c_str(), "tiny");
}

TEST_F(StatusRecord, OnlyTheChunksThatChangedAreWrittenAgain) {
  record::Writer writer;
  std::string text(70000, 'a');
  int* writes = CountPreferenceWrites();
  ASSERT_TRUE(writer.Write(text.c_str()).Succeeded());
  EXPECT_EQ(*writes, 4);  // three chunks and the empty one after them
  // The third chunk covers positions 63998 to 69999, so a change at 65000 touches that chunk
  // alone.
  text[65000] = 'b';
  *writes = 0;
  ASSERT_TRUE(writer.Write(text.c_str()).Succeeded());
  EXPECT_EQ(*writes, 1);
  // The text is now 100000 characters, three full chunks and 4003 more. The third chunk fills up,
  // the fourth takes the place of the empty one, and a new empty one follows.
  text += std::string(30000, 'c');
  *writes = 0;
  ASSERT_TRUE(writer.Write(text.c_str()).Succeeded());
  EXPECT_EQ(*writes, 3);  // the last chunk, the new one and the empty one after it
  EXPECT_EQ(std::string(record::ReadChunks().c_str()), text);
}

TEST_F(StatusRecord, ASaveAfterEachFileWritesTheCountersAndTheLastChunkAndReadsBackWhole) {
  record::Snapshot snapshot;
  snapshot.state = "1";
  snapshot.migrationStatus = "4";
  std::vector<record::FileEntry> files(300);
  for (std::size_t i = 0; i < files.size(); ++i) {
    files[i].fileName = ("document " + std::to_string(i) + ".pdf").c_str();
    files[i].userName = "demo";
    files[i].fileId = std::to_string(1000 + i).c_str();
  }
  record::Writer writer;
  int* writes = CountPreferenceWrites();
  int most = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Files 3, 10, 17 and so on get a failure status and the others the status -16777215, so the
    // record mixes both kinds throughout.
    files[i].status = i % 7 == 3 ? 0x4030194 : -16777215;
    snapshot.filesDownloaded = static_cast<int>(i) + 1;
    *writes = 0;
    ASSERT_TRUE(writer.Save(snapshot, files).Succeeded());
    // The first save is left out because the writer has no earlier record to compare it with.
    if (i > 0) most = std::max(most, *writes);
  }
  // The counters and the last chunk; when a new chunk begins, also the one
  // before it (which gave up the record's end) and the empty one after it.
  EXPECT_LE(most, 4);
  // This writer builds the full text but never saves it, which gives a measure for what the
  // partial saves have put together in the preferences.
  record::Writer reference;
  EXPECT_EQ(std::string(record::ReadChunks().c_str()), std::string(reference.Build(snapshot, files).c_str()));
  EXPECT_GT(Chunk(10).size(), 0u);

  // A failed file retried in the middle rewrites its chunk and those after it.
  files[3].status = -16777215;
  ASSERT_TRUE(writer.Save(snapshot, files).Succeeded());
  EXPECT_EQ(std::string(record::ReadChunks().c_str()), std::string(reference.Build(snapshot, files).c_str()));
  std::vector<std::pair<Util::TString, std::int32_t>> statuses;
  ASSERT_EQ(record::ReadFileStatuses(record::ReadChunks(), statuses), S_OK);
  ASSERT_EQ(statuses.size(), files.size());
  // File 3 was changed after the loop, while file 10 still has the failure it got there because 10
  // % 7 is 3. The rewrite therefore changed one entry and kept the other.
  EXPECT_EQ(statuses[3].second, -16777215);
  EXPECT_EQ(statuses[10].second, 0x4030194);

  // Fewer files (a new run): the record shrinks and nothing of the old one is read.
  files.resize(2);
  // A new writer has no memory of the record with 300 files, so it has to end its own short one
  // properly without knowing how many chunks came before.
  record::Writer another;
  ASSERT_TRUE(another.Save(snapshot, files).Succeeded());
  EXPECT_EQ(std::string(record::ReadChunks().c_str()), std::string(reference.Build(snapshot, files).c_str()));
}

TEST_F(StatusRecord, AFailedChunkWriteLeavesTheEarlierRecordWhole) {
  record::Writer writer;
  std::string before(70000, 'a');
  ASSERT_TRUE(writer.Write(before.c_str()).Succeeded());
  std::string after(70000, 'b');
  // Failing the second write and not the first means that one write has already gone through when
  // the error comes. The old text must read back whole even then.
  sim::FailNthCall(sim::Fault::kPreferenceWrite, 2);
  EXPECT_TRUE(writer.Write(after.c_str()).Failed());
  EXPECT_EQ(std::string(record::ReadChunks().c_str()), before);
  // The next write does not trust what it thought it had written.
  ASSERT_TRUE(writer.Write(after.c_str()).Succeeded());
  EXPECT_EQ(std::string(record::ReadChunks().c_str()), after);
}

TEST_F(StatusRecord, TheTextReadsBackAsWrittenWithOnlyTriedFilesAndAnyName) {
  record::Snapshot snapshot;
  snapshot.state = "1";
  snapshot.migrationStatus = "4";
  snapshot.errorCode = 0x4030194;
  snapshot.filesDownloaded = 3;
  snapshot.totalFiles = 4;
  snapshot.filesFailed = 1;
  // Both byte counts are above 4294967295, so they would be cut off if they passed through a
  // 32-bit number on the way.
  snapshot.bytesDownloaded = 5000000000LL;
  snapshot.totalBytes = 6000000000LL;
  // The names hold the characters that XML reserves, a control character that XML 1.0 does not
  // allow, an empty user and UTF-8 bytes. The second entry has status 0, which marks a file not
  // yet tried.
  std::vector<record::FileEntry> files = {
      {"a&b <c> \"d\" 'e'.pdf", "user\x01name", "11", -16777215},
      {"untried.pdf", "u", "12", 0},
      {"failed.pdf", "", "13", 0x4030196},
      {"\xc3\xa9t\xc3\xa9.txt", "u", "14", 1},
  };
  record::Writer writer;
  Util::TString text = writer.Build(snapshot, files);
  EXPECT_EQ(std::string(text.c_str()).find("untried.pdf"), std::string::npos);

  record::Fields fields;
  ASSERT_EQ(record::ReadFields(text, fields), S_OK);
  EXPECT_STREQ(fields.state.c_str(), "1");
  EXPECT_STREQ(fields.migrationStatus.c_str(), "4");
  EXPECT_STREQ(fields.filesDownloaded.c_str(), "3");
  EXPECT_STREQ(fields.totalNumberFiles.c_str(), "4");
  EXPECT_STREQ(fields.totalFailed.c_str(), "1");
  EXPECT_EQ(record::ToInt64(fields.totDownloadedBytes.c_str()), 5000000000LL);

  std::vector<std::pair<Util::TString, std::int32_t>> statuses;
  ASSERT_EQ(record::ReadFileStatuses(text, statuses), S_OK);
  // Four files went in and three pairs come out, in the same order, as the untried one is left
  // out.
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_STREQ(statuses[0].first.c_str(), "11");
  EXPECT_EQ(statuses[0].second, -16777215);
  EXPECT_STREQ(statuses[1].first.c_str(), "13");
  EXPECT_EQ(statuses[1].second, 0x4030196);
  EXPECT_STREQ(statuses[2].first.c_str(), "14");
  EXPECT_EQ(statuses[2].second, 1);

  // A file whose status changes is written anew; the others keep theirs.
  files[1].status = -16777215;
  ASSERT_EQ(record::ReadFileStatuses(writer.Build(snapshot, files), statuses), S_OK);
  EXPECT_EQ(statuses.size(), 4u);
  // Setting a status back to 0 takes the file out of the text again, even though this writer has
  // included it before.
  files[0].status = 0;
  ASSERT_EQ(record::ReadFileStatuses(writer.Build(snapshot, files), statuses), S_OK);
  EXPECT_EQ(statuses.size(), 3u);
}

TEST_F(StatusRecord, ARecordThatDoesNotLoadOrLacksElementsReadsAsEmpty) {
  record::Fields fields;
  // The elements are never closed, so the text does not load, and the state that can be seen in it
  // must not be returned.
  EXPECT_NE(record::ReadFields("<Migration><State>Paused", fields), S_OK);
  EXPECT_TRUE(fields.state.IsEmpty());
  EXPECT_NE(record::ReadFields("", fields), S_OK);

  // A text that loads but lacks the elements still gives S_OK. Callers have to test the fields for
  // being empty, as the result does not tell them.
  ASSERT_EQ(record::ReadFields("<Migration><Files/></Migration>", fields), S_OK);
  EXPECT_TRUE(fields.state.IsEmpty() && fields.filesDownloaded.IsEmpty());

  // The pairs end with the shorter list.
  std::vector<std::pair<Util::TString, std::int32_t>> statuses;
  // There is one id and two statuses, so the 5 has no partner and is dropped.
  ASSERT_EQ(record::ReadFileStatuses("<Migration><Files><FileID>1</FileID><FileStatus>-16777215</FileStatus>"
                                     "<FileStatus>5</FileStatus></Files></Migration>",
                                     statuses),
            S_OK);
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_STREQ(statuses[0].first.c_str(), "1");
}

TEST_F(StatusRecord, NumbersReadAsTheCLibraryReadsThemWithinTheirRange) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // Leading blanks are skipped and reading stops at the first character that is not a digit, so "
  // -7x" gives -7. Text without a number gives 0, and values out of range stop at the nearest
  // limit.
  for (const Case& c : {Case{"42", 42}, Case{"  -7x", -7}, Case{"", 0}, Case{"abc", 0}, Case{"99999999999", INT32_MAX},
                        Case{"-99999999999", INT32_MIN}, Case{"+3", 3}}) {
    EXPECT_EQ(record::ToInt32(c.text), c.value) << c.text;
  }
  // This text is one above INT64_MAX and is held at the limit. The next is exactly INT64_MIN,
  // which still fits.
  EXPECT_EQ(record::ToInt64("9223372036854775808"), INT64_MAX);
  EXPECT_EQ(record::ToInt64("-9223372036854775808"), INT64_MIN);
}

}  // namespace
}  // namespace kxtest
