// Saving a record to the online store against the test server: the bytes
// of a new record's multipart upload, of the file-mode body, of an edit and
// of a deletion, and what each failure returns and shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/internetclientlib.h"
#include "host/sim.h"
#include "host/utilitieslib.h"
#include "online/docmanutil.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/txnattachmentcontext.h"
#include "tests/support/localfiles.h"
#include "tests/support/onlinefixture.h"

namespace {

namespace fs = std::filesystem;
namespace sim = korvex::sim;
using vaultrix::Table;

// Saves AttachmentRecord objects through PersistWithContext and PersistWithoutContext and checks
// both ends of the exchange: the requests the test server logged and the state left in the record.
// The fixture signs in, writes a sample file and empties the request log, so a test starts with
// only its own traffic to count. A test that saves more than once calls ClearRequests in between,
// because OnlyRequest expects exactly one logged request. Message and form expectations are queued
// on Driver() before the call that triggers them. The HRESULT values below are the results the
// failing saves must return.
constexpr HRESULT kStopped = static_cast<HRESULT>(0x80043805u);
constexpr HRESULT kTransferFailed = static_cast<HRESULT>(0x80043806u);
constexpr HRESULT kNotSignedIn = static_cast<HRESULT>(0x80043808u);
constexpr HRESULT kCannotRead = static_cast<HRESULT>(0x80043818u);
constexpr HRESULT kSaveFailed = static_cast<HRESULT>(0x8004381Eu);
constexpr HRESULT kSignInFailed = static_cast<HRESULT>(0x8004381Fu);
constexpr HRESULT kTooLarge = static_cast<HRESULT>(0x80043820u);
// Set as the DocManAppToken setting in SetUp and expected back in the upload address and in the
// apptoken element of the XML bodies.
const char kToken[] = "apptok-7";
// Bytes that a text reading of the file would change.
const std::string kFileBytes = std::string("%PDF-1.4\r\n\0\x01\xff body\n", 20) + "--end";

// A fault on the uploads to the file address.
vaultrix::Fault UploadFault() {
  // The caller adds the kind of failure to this fault; the prefix matches the path that a
  // multipart upload is posted to.
  vaultrix::Fault fault;
  fault.path_prefix = "/file/";
  return fault;
}

// Gives each test a signed-in session, a file on disk and an empty request log.
class PersistTest : public kxtest::OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // sign-in would run on a half-built fixture.
    if (HasFatalFailure()) return;
    SetDebugIni("DocManAppToken", kToken);
    m_ticket = SignIn();
    ASSERT_FALSE(m_ticket.empty());
    m_file = m_companyDir.path() / "scans" / "report.pdf";
    // The sample is 25 bytes with a null at offset 10. It is built with an explicit length because
    // a plain C string construction would stop at that null and lose the bytes that matter.
    kxtest::WriteFile(m_file, kFileBytes);
    // Comes last, so that nothing sent during the sign-in is counted by OnlyRequest.
    Server().ClearRequests();
  }

  // A new record of the file at `path`, as the attach dialog makes one.
  static void NewRecord(AttachmentRecord& record, const fs::path& path) {
    // The full path is needed to read the file; the save later cuts it down to the bare name.
    record.SetFileName(path.c_str());
    record.SetTitle("Q3 report");
    // The characters & < > are there to force escaping; the upload must carry them as &amp; &lt;
    // &gt;.
    record.SetDescription1("first & <second>");
    record.SetKXUserName("Admin");
    record.SetKXUserID(1);
  }

  // These values come back in the expected XML: view type 1, document number 1001, and the date
  // written month first as 07/04/2024.
  TxnAttachmentContext Invoice() {
    return TxnAttachmentContext("8000002A-1000", 1, "1001", DateType32::FromYMD(2024, 7, 4), "80000003-9", 0, "Acme");
  }

  // The only request the server received.
  vaultrix::ReceivedRequest OnlyRequest() {
    std::vector<vaultrix::ReceivedRequest> requests = Server().Requests();
    // A non-fatal check, since ASSERT macros cannot be used in a function that returns a value. An
    // empty log therefore yields a default request, and the caller's comparisons fail without
    // indexing an empty vector.
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? vaultrix::ReceivedRequest() : requests[0];
  }

  // The host's temporary folder (path type 21).
  static fs::path TemporaryFolder() { return Util::GetSystemDirectoryPath(21).c_str(); }

  // The files left in the host's temporary folder.
  std::vector<std::string> TemporaryFiles() {
    std::vector<std::string> names;
    const fs::path folder = TemporaryFolder();
    // A missing folder counts as empty; the directory iterator would throw on it.
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    return names;
  }

  // Leaves the vrxapi element open, so callers append their own elements and the closing tag. It
  // needs the ticket, so it is valid only after SetUp.
  std::string XmlHead() const {
    return "<vrxapi>\r\n  <encoding>UTF-8</encoding>\r\n  <ticket>" + m_ticket + "</ticket>\r\n  <apptoken>" + kToken +
           "</apptoken>\r\n";
  }

  std::string m_ticket;
  fs::path m_file;
};

// The boundary is random, so the test reads it from the Content-Type header and builds the
// expected body around it, then compares every byte. It then calls the body builder directly and
// expects the same bytes apart from the boundary.
TEST_F(PersistTest, ANewRecordIsUploadedAsMultipartWithTheBytesOfTheWholeBlock) {
  AttachmentRecord record;
  NewRecord(record, m_file);
  TxnAttachmentContext context = Invoice();
  ASSERT_EQ(record.PersistWithContext(&context, true, false), S_OK);

  vaultrix::ReceivedRequest request = OnlyRequest();
  EXPECT_EQ(request.path, "/file/" + std::string(kDemoDbid) + "/(_dbid_documents)");
  EXPECT_EQ(request.target.substr(request.target.find('?')),
            "?fid=6&apptoken=" + std::string(kToken) + "&ticket=" + m_ticket);
  // The multipart upload carries no action header, unlike the XML edit request further down, which
  // names its action there.
  EXPECT_FALSE(request.HasHeader("User-Agent"));
  EXPECT_FALSE(request.HasHeader("VAULTRIX-ACTION"));
  const std::string type = request.Header("Content-Type");
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u) << type;
  // The prefix checked above is 30 characters long, so the rest of the header is the boundary.
  const std::string boundary = type.substr(30);
  ASSERT_EQ(boundary.size(), 40u);
  EXPECT_EQ(boundary.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
            std::string::npos);

  // The XML part ends with the XML text's own last line end, right before
  // the next boundary line.
  const std::string xml = XmlHead() +
                          "  <field name=\"doc_name\">Q3 report</field>\r\n"
                          "  <field name=\"doc_description1\">first &amp; &lt;second&gt;</field>\r\n"
                          "  <field name=\"doc_description2\"></field>\r\n"
                          "  <field name=\"doc_description3\"></field>\r\n"
                          "  <field name=\"doc_kxusername\">Admin</field>\r\n"
                          "  <field name=\"doc_kxuserid\">1</field>\r\n"
                          "  <field name=\"transaction_viewtype\">1</field>\r\n"
                          "  <field name=\"transaction_id\">8000002A-1000</field>\r\n"
                          "  <field name=\"transaction_doc_\">1001</field>\r\n"
                          "  <field name=\"transaction_date\">07/04/2024</field>\r\n"
                          "  <field name=\"name_viewtype\">0</field>\r\n"
                          "  <field name=\"name_id\">80000003-9</field>\r\n"
                          "  <field name=\"name_fullname\">Acme</field>\r\n"
                          "  <field name=\"access_roles\">SAR</field>\r\n"
                          "</vrxapi>\r\n";
  // The XML already ends in a line end, so the next boundary line follows it directly. The file
  // bytes end in "--end" without one, so a line end has to be written before the closing boundary.
  const std::string expected = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"vrxapi\"\r\n" +
                               "Content-Type: application/xml\r\n\r\n" + xml + "--" + boundary + "\r\n" +
                               "Content-Disposition: form-data; name=\"filename\"; filename=\"report.pdf\"\r\n" +
                               "Content-Type: application/octet-stream\r\n\r\n" + kFileBytes + "\r\n--" + boundary +
                               "--\r\n";
  EXPECT_EQ(request.body, expected);
  EXPECT_EQ(request.body_size, expected.size());

  // The block of the record's own builder holds the same bytes.
  AttachmentRecord again;
  // A second record is needed because the first one now holds only the bare file name, which no
  // longer leads to the file.
  NewRecord(again, m_file);
  char* block = nullptr;
  unsigned int length = 0;
  Util::TString other;
  // The builder hands over a block that the caller releases with std::free. The length leaves out
  // the null that follows the last byte.
  ASSERT_TRUE(again.BuildMultipartAddRecordRequest(xml.c_str(), block, length, other));
  // Copied by length, since the file's own null byte would cut a C string copy short.
  std::string blockText(block, length);
  EXPECT_EQ(block[length], 0);
  std::free(block);
  EXPECT_NE(std::string(other.c_str()), boundary) << "each body has a boundary of its own";
  // The boundary occurs three times: before each of the two parts and in the closing line. Each
  // pass swaps one occurrence for the uploaded one, and as both are 40 characters long, the rest
  // of the text keeps its place.
  for (std::size_t at = blockText.find(other.c_str()); at != std::string::npos; at = blockText.find(other.c_str()))
    blockText.replace(at, 40, boundary);
  EXPECT_EQ(blockText, expected);

  // The store keeps the file; the record takes its ids and its bare name.
  std::vector<vaultrix::StoredRecord> stored = Server().Records(kDemoDbid, Table::kDocuments);
  // Fatal, because the checks below index the first stored record.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(Server().FileBytes(kDemoDbid, stored[0].rid), kFileBytes);
  // Field 15 of the store holds what was sent as transaction_id.
  EXPECT_EQ(stored[0].fields[15], "8000002A-1000");
  EXPECT_STREQ(record.GetRecordID().c_str(), stored[0].rid.c_str());
  EXPECT_STREQ(record.GetUpdateID().c_str(), stored[0].update_id.c_str());
  EXPECT_STREQ(record.GetFileName().c_str(), "report.pdf");
  EXPECT_STREQ(record.GetName().c_str(), "report.pdf");
  EXPECT_EQ(record.GetIsDirty(), 0);
  EXPECT_TRUE(TemporaryFiles().empty()) << "the body file is removed after the exchange";
}

// A quote or line break in a file name must not end the quoted header value or start a header line
// of its own. They travel as %22, %0D and %0A, so the "Content-Type: x.pdf" inside the name stays
// within the quotes.
TEST_F(PersistTest, AFileNameNeverEndsItsQuotesOrItsLine) {
  const fs::path odd = m_companyDir.path() / "a\"b\r\nContent-Type: x.pdf";
  kxtest::WriteFile(odd, "x");
  AttachmentRecord record;
  NewRecord(record, odd);
  ASSERT_EQ(record.PersistWithoutContext(true), S_OK);
  const std::string body = OnlyRequest().body;
  // The searched text runs on into the part's real Content-Type line, which proves that nothing
  // comes between the two headers.
  EXPECT_NE(body.find("; filename=\"a%22b%0D%0AContent-Type: x.pdf\"\r\nContent-Type: application/octet-stream\r\n"),
            std::string::npos)
      << body;
  // Without a context a new record gets every area's roles.
  EXPECT_NE(body.find("<field name=\"access_roles\">"), std::string::npos);
}

TEST_F(PersistTest, BoundariesAreRandomLettersAndDigits) {
  AttachmentRecord record;
  const std::string a = record.GenerateMultipartBoundary().c_str();
  const std::string b = record.GenerateMultipartBoundary().c_str();
  EXPECT_EQ(a.size(), 40u);
  EXPECT_NE(a, b);
  std::string seen;
  // 200 boundaries of 40 characters give 8000 draws, about 129 for each of the 62 characters if
  // drawn evenly. A first or last character that never shows up therefore points to a wrong range,
  // not to chance.
  for (int i = 0; i < 200; ++i) seen += record.GenerateMultipartBoundary().c_str();
  EXPECT_EQ(seen.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
            std::string::npos);
  EXPECT_NE(seen.find('z'), std::string::npos) << "the last letter of the alphabet is drawn too";
  EXPECT_NE(seen.find('0'), std::string::npos);
}

// With the setting at N the file goes inside the XML of an API_AddRecord request. The test then
// covers an unreadable file and an edit in the same mode.
TEST_F(PersistTest, WithoutMultipartTheDocumentTravelsAsBase64InABodyFileOfItsOwn) {
  SetDebugIni("UseDocManMultipartAddRecordRequest", "N");
  AttachmentRecord record;
  NewRecord(record, m_file);
  ASSERT_EQ(record.PersistWithoutContext(true), S_OK);
  vaultrix::ReceivedRequest request = OnlyRequest();
  EXPECT_EQ(request.action, "API_AddRecord");
  EXPECT_NE(request.body.find("<field name=\"document\" filename=\"report.pdf\">"), std::string::npos);
  std::vector<vaultrix::StoredRecord> stored = Server().Records(kDemoDbid, Table::kDocuments);
  ASSERT_EQ(stored.size(), 1u);
  // The base64 text is not compared itself; the server's decoded copy must equal the original
  // bytes.
  EXPECT_EQ(Server().FileBytes(kDemoDbid, stored[0].rid), kFileBytes);
  EXPECT_TRUE(TemporaryFiles().empty()) << "the body file is removed after the exchange";
  EXPECT_FALSE(fs::exists(TemporaryFolder() / "uploadrequest.xml"));

  // A file that cannot be read is not sent, and leaves no body file.
  Server().ClearRequests();
  // The wording differs from the multipart mode's "cannot be read", while the result code is the
  // same.
  Driver().ExpectMessageText("The file " + (m_companyDir.path() / "gone.pdf").string() + " could not be opened.");
  AttachmentRecord missing;
  NewRecord(missing, m_companyDir.path() / "gone.pdf");
  EXPECT_EQ(missing.PersistWithoutContext(true), kCannotRead);
  EXPECT_TRUE(Server().Requests().empty());
  EXPECT_TRUE(TemporaryFiles().empty());

  // An edit with a file name sends the document again.
  Server().ClearRequests();
  // The first save left only the bare name in the record, so the full path must be set again
  // before the file can be read.
  record.SetFileName(m_file.c_str());
  record.SetTitle("again");
  // The record now has a record id, which turns the save into an edit of that record.
  ASSERT_EQ(record.PersistWithoutContext(true), S_OK);
  request = OnlyRequest();
  EXPECT_EQ(request.action, "API_EditRecord");
  EXPECT_NE(request.body.find("<rid>" + stored[0].rid + "</rid>"), std::string::npos);
  EXPECT_NE(request.body.find("<field name=\"document\" filename=\"report.pdf\">"), std::string::npos);
}

TEST_F(PersistTest, AnEditAndADeletionSendTheirExactBodies) {
  // Puts the record straight into the store, so the save below is the first request this test has
  // to account for.
  const std::string rid =
      Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "old"}}, vaultrix::StoredFile{"report.pdf", kFileBytes});
  AttachmentRecord record;
  record.SetRecordID(rid.c_str());
  record.SetFileName("report.pdf");
  record.SetTitle("new title");
  // A marker value that shows whether the save overwrites the update id.
  record.SetUpdateID("kept");
  record.SetIsDirty(1);
  ASSERT_EQ(record.PersistWithoutContext(true), S_OK);
  vaultrix::ReceivedRequest request = OnlyRequest();
  EXPECT_EQ(request.action, "API_EditRecord");
  EXPECT_EQ(request.Header("VAULTRIX-ACTION"), "API_EditRecord");
  // Unset texts are sent as empty elements and an unset user id as 0. Unlike a new record, an edit
  // without a context sends no access roles.
  EXPECT_EQ(request.body, XmlHead() + "  <rid>" + rid +
                              "</rid>\r\n"
                              "  <field name=\"doc_name\">new title</field>\r\n"
                              "  <field name=\"doc_description1\"></field>\r\n"
                              "  <field name=\"doc_description2\"></field>\r\n"
                              "  <field name=\"doc_description3\"></field>\r\n"
                              "  <field name=\"doc_kxusername\"></field>\r\n"
                              "  <field name=\"doc_kxuserid\">0</field>\r\n"
                              "</vrxapi>\r\n");
  EXPECT_EQ(record.GetIsDirty(), 0);
  EXPECT_STREQ(record.GetUpdateID().c_str(), "kept") << "without a context the update id is not taken";
  EXPECT_EQ(Server().FileBytes(kDemoDbid, rid), kFileBytes) << "an edit does not send the file again";

  Server().ClearRequests();
  // The deletion flag decides the request even though the record still has a title and a file
  // name; only the record id is sent.
  record.SetIsToBeDeleted(1);
  ASSERT_EQ(record.PersistWithoutContext(true), S_OK);
  request = OnlyRequest();
  EXPECT_EQ(request.action, "API_DeleteRecord");
  EXPECT_EQ(request.body, XmlHead() + "  <rid>" + rid + "</rid>\r\n</vrxapi>\r\n");
  EXPECT_FALSE(Server().Record(kDemoDbid, Table::kDocuments, rid).has_value());
  EXPECT_STREQ(record.GetRecordID().c_str(), rid.c_str());

  // A record to be deleted that is not in the store sends nothing.
  Server().ClearRequests();
  // With no record id there is nothing to delete in the store, and the save still counts as a
  // success.
  AttachmentRecord never;
  never.SetIsToBeDeleted(1);
  EXPECT_EQ(never.PersistWithoutContext(true), S_OK);
  EXPECT_TRUE(Server().Requests().empty());
}

// Each case sets up one server fault and expects its own result code; only the dropped connection
// also shows a message.
TEST_F(PersistTest, EveryFailureHasItsResult) {
  struct Case {
    const char* name;
    // Run inside the loop after the old faults are cleared, not when the table is built.
    std::function<void()> arrange;
    HRESULT expected;
    LONG shownError;  // the internet client's error whose text is shown; 0 for none
  };
  const Case cases[] = {
      {"stopped by the user",
       [&] {
         vaultrix::Fault fault = UploadFault();
         fault.hang = true;
         Server().AddFault(fault);
         // The save blocks the test's thread, so Stop has to be pressed from another one, and only
         // once the server holds the request. The release runs even if the 20 second wait times
         // out, so the request is not left hanging.
         std::thread([&] {
           if (Server().WaitForHungRequests(1, std::chrono::seconds(20))) sim::PressAnimationStop();
           Server().ReleaseHungRequests();
         }).detach();
       },
       kStopped, 0},
      {"connection dropped",
       [&] {
         vaultrix::Fault fault = UploadFault();
         fault.drop_connection = true;
         Server().AddFault(fault);
       },
       kTransferFailed, IC_ERR_CONNECTION_LOST},
      {"refused as too large",
       [&] {
         vaultrix::Fault fault = UploadFault();
         fault.http_status = 413;
         Server().AddFault(fault);
       },
       kTooLarge, 0},
      {"a reply that is no XML",
       [&] {
         vaultrix::Fault fault = UploadFault();
         fault.shape = vaultrix::ReplyShape::kMalformed;
         Server().AddFault(fault);
       },
       kSaveFailed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing faults and checking for leftover expectations keeps one case from affecting the
    // next.
    Server().ClearFaults();
    Driver().VerifyAllUsed();
    c.arrange();
    AttachmentRecord record;
    NewRecord(record, m_file);
    if (c.shownError != 0) {
      char text[4096] = {};
      // The expected text is looked up from the error code, so the test does not depend on its
      // wording.
      ICGetErrorString(c.shownError, text, sizeof text);
      Driver().ExpectMessageText(text);
    }
    EXPECT_EQ(record.PersistWithoutContext(true), c.expected);
    EXPECT_STREQ(record.GetFileName().c_str(), "report.pdf") << "the bare name is taken before the transfer";
    // A failed upload leaves the record without a record id, as it was before.
    EXPECT_TRUE(record.GetRecordID().IsEmpty());
    Driver().VerifyAllUsed();
  }
  Server().ClearFaults();
  EXPECT_TRUE(TemporaryFiles().empty());
}

// In multipart mode the file is checked before anything is sent: the user sees the message, and
// neither a request nor a body file results.
TEST_F(PersistTest, AFileThatCannotBeReadIsNeverSent) {
  AttachmentRecord missing;
  NewRecord(missing, m_companyDir.path() / "gone.pdf");
  Driver().ExpectMessageText("The file " + (m_companyDir.path() / "gone.pdf").string() + " cannot be read.");
  EXPECT_EQ(missing.PersistWithoutContext(true), kCannotRead);
  EXPECT_TRUE(Server().Requests().empty());
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(PersistTest, WithoutATicketNothingIsSent) {
  // Undoes the fixture's sign-in, so the saves below start without a ticket.
  DocManUtil::ClearSignInState();
  AttachmentRecord record;
  NewRecord(record, m_file);
  // With false the save fails at once; with true it opens the sign-in form first, and cancelling
  // that gives a different code.
  EXPECT_EQ(record.PersistWithoutContext(false), kNotSignedIn);
  Driver().ExpectFormClick(kSignInForm, 52);  // the user cancels the sign-in
  EXPECT_EQ(record.PersistWithoutContext(true), kSignInFailed);
  EXPECT_TRUE(Server().Requests().empty());
  // A null context is an error here, not another way to ask for a save without context.
  EXPECT_EQ(record.PersistWithContext(nullptr, true, false), E_FAIL);
}

}  // namespace
