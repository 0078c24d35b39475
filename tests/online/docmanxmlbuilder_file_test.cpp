// Documents as base64 in a file body: the one-shot and the streamed
// encoding, SetFile's element, its failures and the user's cancel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/sim.h"
#include "online/docmanxmlbuilder.h"
#include "tests/support/hostfixture.h"

namespace {

using ::testing::HasSubstr;

// Checks the base64 encoders and SetFile by comparing whole files, byte for byte, with text built
// from the one-shot encoder. That encoder is first held to known answers, so the later tests can
// use it as their reference. Each test writes a document into the fixture's data directory,
// encodes it and reads the result back, while an observer records the working display states. The
// piece size, 12285, is 3 * 4095, so a full piece becomes 16380 characters with no padding, and
// pieces encoded one after another join into the same text as a single encoding.
const int kPiece = 12285;

// Binary mode keeps every CR and LF for the exact comparisons. A path that cannot be opened reads
// as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A xorshift generator with a fixed seed, so each run gets the same bytes and a shorter result is
// a prefix of a longer one. The seed must not be zero, because the state would then stay zero.
std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x & 0xFF);
  }
  return bytes;
}

std::string Base64(const std::string& bytes) {
  return base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
}

class DocManXmlBuilderFileTest : public kxtest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    korvex::sim::SetWorkingObserver(
        [this](const korvex::sim::WorkingDisplayState& state) { m_shown.push_back(state); });
  }
  // The observer captures this fixture, so it is removed before the fixture and m_shown go away.
  void TearDown() override {
    korvex::sim::SetWorkingObserver(nullptr);
    HostTest::TearDown();
  }

  // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
  // before the path is returned. An existing document of the same name is replaced.
  std::filesystem::path WriteDocument(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = m_dataDir.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::vector<korvex::sim::WorkingDisplayState> m_shown;
};

// The cases cover each padding length. The last one reaches both '+' and '/': FB FF BF splits into
// the six-bit values 62, 63, 62, 63, giving "+/+/", and the zero byte gives "AA==". Its length is
// passed explicitly because the string would otherwise end at that zero.
TEST_F(DocManXmlBuilderFileTest, Base64KnownAnswers) {
  struct Case {
    std::string bytes;
    const char* encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFB\xFF\xBF\x00", 4), "+/+/AA=="},
  };
  for (const Case& c : cases) EXPECT_EQ(Base64(c.bytes), c.encoded) << c.encoded;
}

// Sizes 1 to 3 give each padding length, kPiece fills one piece exactly, and the larger sizes
// leave 1 and 7 bytes for a last short piece. Padding anywhere but at the very end would break the
// equality.
TEST_F(DocManXmlBuilderFileTest, StreamedEncodingEqualsOneShotAtPieceBoundaries) {
  for (std::size_t size : {0, 1, 2, 3, kPiece, kPiece + 1, 3 * kPiece + 7}) {
    std::string bytes = Bytes(size);
    std::filesystem::path source = WriteDocument("doc.bin", bytes);
    std::filesystem::path target = m_dataDir.path() / "out.b64";
    m_shown.clear();
    {
      // The inner scope closes the stream, so its buffered output is in the file before ReadFile
      // looks at it.
      std::ofstream out(target, std::ios::binary | std::ios::trunc);
      EXPECT_EQ(base64_streaming_encode(source.c_str(), out), kCancellableCompleted) << size;
    }
    EXPECT_EQ(ReadFile(target), Base64(bytes)) << size;
    if (size == 0) {
      EXPECT_TRUE(m_shown.empty()) << "an empty file shows no working display";
    } else {
      // At least two states are needed: one that shows the display and a final one that hides it
      // at 100 percent.
      ASSERT_GE(m_shown.size(), 2u) << size;
      EXPECT_TRUE(m_shown.front().shown);
      EXPECT_EQ(m_shown.front().title, "Preparing the document for upload...");
      EXPECT_FALSE(m_shown.back().shown) << size;
      EXPECT_EQ(m_shown.back().percent, 100) << size;
    }
  }
}

// The filename attribute holds just the last part of the path, with markup characters escaped. An
// empty document still gives a complete element, with nothing between its tags.
TEST_F(DocManXmlBuilderFileTest, SetFileWritesTheDocumentInsideAFieldElement) {
  struct Case {
    std::string bytes;
    const char* name;
    const char* filenameAttribute;
  } cases[] = {
      {"hello", "Q1 <a&b>.pdf", "Q1 &lt;a&amp;b&gt;.pdf"},
      {"", "empty.txt", "empty.txt"},
      {Bytes(kPiece + 2), "README", "README"},
  };
  for (const Case& c : cases) {
    std::filesystem::path document = WriteDocument(c.name, c.bytes);
    std::filesystem::path body = m_dataDir.path() / "body.xml";
    DocManXmlBuilder builder(DocManXmlBuilder::kFileBody);
    ASSERT_TRUE(builder.OpenFile(body.c_str()));
    builder.SetField("doc_name", "n");
    EXPECT_EQ(builder.SetFile("document", document.c_str()), kCancellableCompleted) << c.name;
    builder.CloseFile();
    EXPECT_EQ(ReadFile(body), std::string("<vrxapi>\r\n  <encoding>UTF-8</encoding>\r\n") +
                                  "  <field name=\"doc_name\">n</field>\r\n"
                                  "  <field name=\"document\" filename=\"" +
                                  c.filenameAttribute + "\">" + Base64(c.bytes) +
                                  "</field>\r\n"
                                  "</vrxapi>\r\n")
        << c.name;
  }
}

TEST_F(DocManXmlBuilderFileTest, SetFileFailsWithoutWritingWhenItCannotPlaceTheDocument) {
  std::filesystem::path document = WriteDocument("a.pdf", "hello");
  std::filesystem::path missing = m_dataDir.path() / "missing.pdf";
  std::filesystem::path folder = m_dataDir.path() / "folder.pdf";
  std::filesystem::create_directory(folder);

  {
    DocManXmlBuilder memory(DocManXmlBuilder::kMemoryBody);
    memory.OpenMemory();
    EXPECT_EQ(memory.SetFile("document", document.c_str()), kCancellableFailed);
    memory.CloseMemory();
    EXPECT_STREQ(memory.GetRequestText().c_str(), "<vrxapi>\r\n  <encoding>UTF-8</encoding>\r\n</vrxapi>\r\n");
    EXPECT_THAT(Log(), HasSubstr("SetFile method is not currently supported for the in-memory XML builder."));
  }
  {
    // OpenFile was never called, so there is no body to write into and SetFile fails on the
    // builder's state, although the document itself is readable.
    DocManXmlBuilder unopened(DocManXmlBuilder::kFileBody);
    EXPECT_EQ(unopened.SetFile("document", document.c_str()), kCancellableFailed);
    EXPECT_THAT(Log(), HasSubstr("SetFile method called from an invalid state."));
  }

  // The two paths fail at different steps: a missing file is reported as unreadable, while a
  // directory fails when it is opened for encoding.
  struct Case {
    std::filesystem::path path;
    const char* logged;
  } cases[] = {
      {missing, "Could not read file, filename="},
      {folder, "Could not open source file for base64 encoding, filename="},
  };
  for (const Case& c : cases) {
    std::filesystem::path body = m_dataDir.path() / "body.xml";
    DocManXmlBuilder builder(DocManXmlBuilder::kFileBody);
    ASSERT_TRUE(builder.OpenFile(body.c_str()));
    EXPECT_EQ(builder.SetFile("document", c.path.c_str()), kCancellableFailed) << c.path;
    builder.CloseFile();
    std::string written = ReadFile(body);
    // Looks for the closing tag alone, so it proves that no field element was completed and says
    // nothing about an opening tag.
    EXPECT_THAT(written, ::testing::Not(HasSubstr("</field>"))) << c.path;
    EXPECT_THAT(Log(), HasSubstr(std::string(c.logged) + c.path.string())) << c.path;
  }
  EXPECT_FALSE(korvex::sim::CurrentWorkingDisplay().shown);
}

// The document splits into pieces of 12285, 12285 and 5 bytes. A press on report 1 leaves the
// first piece encoded; a press on report 3 leaves all 24575 bytes encoded, yet the result is still
// cancelled.
TEST_F(DocManXmlBuilderFileTest, CancelStopsAfterThePieceInWhichItWasPressed) {
  std::string bytes = Bytes(2 * kPiece + 5);
  std::filesystem::path document = WriteDocument("scan.pdf", bytes);
  struct Case {
    int pressedOnReport;
    std::size_t bytesEncoded;
  } cases[] = {
      {1, kPiece}, {3, bytes.size()},  // during the last piece
  };
  for (const Case& c : cases) {
    std::filesystem::path body = m_dataDir.path() / "body.xml";
    m_shown.clear();
    korvex::sim::AbortWorkingAfter(c.pressedOnReport);
    CancellableResultType result;
    {
      // The builder goes out of scope without CloseFile, so the body stops right after the base64
      // text, with neither the field nor the root element closed.
      DocManXmlBuilder builder(DocManXmlBuilder::kFileBody);
      ASSERT_TRUE(builder.OpenFile(body.c_str()));
      result = builder.SetFile("document", document.c_str());
    }
    EXPECT_EQ(result, kCancellableCancelled) << c.pressedOnReport;
    EXPECT_EQ(ReadFile(body),
              "<vrxapi>\r\n  <encoding>UTF-8</encoding>\r\n"
              "  <field name=\"document\" filename=\"scan.pdf\">" +
                  Base64(bytes.substr(0, c.bytesEncoded)))
        << c.pressedOnReport;
    ASSERT_FALSE(m_shown.empty());
    EXPECT_FALSE(m_shown.back().shown) << "the working display ends";
    EXPECT_THAT(Log(), HasSubstr("User cancelled operation while base64 encoding, filename=" + document.string()));
  }
}

// The press comes before the encoding starts, so completion shows that a run does not act on a
// cancel that was already pending.
TEST_F(DocManXmlBuilderFileTest, ACancelLeftFromAnEarlierRunDoesNotStopTheNextOne) {
  std::filesystem::path document = WriteDocument("a.pdf", Bytes(10));
  korvex::sim::PressWorkingCancel();
  std::filesystem::path target = m_dataDir.path() / "out.b64";
  std::ofstream out(target, std::ios::binary);
  EXPECT_EQ(base64_streaming_encode(document.c_str(), out), kCancellableCompleted);
}

}  // namespace
