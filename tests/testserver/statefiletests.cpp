// The test server's state file and the documents saved beside it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/testserver/serviceclient.h"

namespace vtstest {
namespace {

using vaultrix::Table;
using vaultrix::TestServer;
using vaultrix::TestServerOptions;

// Runs a server on a state file in a temporary directory, then starts a second one on the same
// path to see what came through. Options() names the same file on each call, so the two servers
// share nothing but the disk. Documents lie apart from the state, in a folder named after the
// state file, and DocumentFiles() looks there directly. The tests stop the first server before
// another takes over its file, and some change the folder in between to see how the next start
// copes.
class StateFileTest : public PlainServerTest {
 protected:
  TestServerOptions Options() {
    TestServerOptions options;
    options.state_file = (m_dir.path() / "state.xml").string();
    return options;
  }
  std::filesystem::path Documents() { return m_dir.path() / "state.xml.documents"; }
  // With an error_code the iterator of an absent folder is simply empty instead of throwing, so no
  // folder counts as no files. The order of the entries is unspecified, which is why callers take
  // at(0) only after asserting that there is exactly one.
  std::vector<std::filesystem::path> DocumentFiles() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Documents(), ec)) files.push_back(entry.path());
    return files;
  }
};

TEST_F(StateFileTest, KeepsDataButNotTicketsOrPasswords) {
  const TestServerOptions options = Options();
  StartServer(options);
  m_server->SetStoreVariable("bdemo0001", "DocManAssociatedGuid", "{GUID-1}");
  m_server->SetApplicationLimit("bdemo0001", 5000);
  m_server->SetUserRoles("demo@example.com", {"Inventory - View"});
  // The bytes begin with NUL, so the length 8 must be given: three control bytes plus the five
  // letters of "bytes". Without it the string would end at once and be empty.
  const std::string rid = m_server->AddRecord("bdemo0001", Table::kDocuments, {{8, "Kept"}, {17, "2024-05-01"}},
                                              vaultrix::StoredFile{"a.bin", std::string("\0\1\2bytes", 8)});
  m_server->AddRecord("bdemo0001", Table::kInvitations, {{12, "doc-1"}});
  const std::string ticket = m_server->IssueTicket("demo@example.com");
  const std::string user_id = m_server->UserId("demo@example.com");
  // Cuts off the base URL by its length and keeps the path, which is asked of the second server
  // further down.
  const std::string url_path = m_server->DownloadUrl("bdemo0001", rid).substr(m_server->BaseUrl().size());
  m_server->Stop();

  const std::string saved = ReadFile(options.state_file);
  // The password and the ticket are searched for as plain text, so neither may stand in the file
  // as it was issued or typed.
  EXPECT_EQ(saved.find("pw-of-demo"), std::string::npos);
  EXPECT_EQ(saved.find(ticket), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(options.state_file.c_str(), &info), 0);
  // The mask drops the file type bits of st_mode; what is left must be read and write for the
  // owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  TestServer again(options);
  std::string error;
  ASSERT_TRUE(again.Start(&error)) << error;
  EXPECT_EQ(again.UserId("demo@example.com"), user_id);
  // The user comes back with the same id, but a ticket ends with the server that issued it.
  EXPECT_FALSE(again.IsTicketValid(ticket));
  EXPECT_EQ(again.StoreName("bdemo0001"), "Korvex Attached Documents");
  EXPECT_EQ(again.StoreVariable("bdemo0001", "DocManAssociatedGuid"), "{GUID-1}");
  EXPECT_EQ(again.FileBytes("bdemo0001", rid), std::string("\0\1\2bytes", 8));
  auto record = again.Record("bdemo0001", Table::kDocuments, rid);
  ASSERT_TRUE(record.has_value());
  // The date went in as 2024-05-01 and is held as milliseconds since 1970 in UTC: 1714521600
  // seconds times 1000.
  EXPECT_EQ(record->fields.at(17), "1714521600000");
  EXPECT_EQ(again.Records("bdemo0001", Table::kInvitations).size(), 1u);

  Client client(again.BaseUrl(), {});
  // Signing in with the old password must still work although its text is not in the state file.
  // The new ticket is needed because the earlier one no longer counts.
  const std::string fresh = client
                                .Post("/db/main", "API_Authenticate",
                                      Envelope({{"username", "demo@example.com"}, {"password", "pw-of-demo"}}))
                                .Text("ticket");
  ASSERT_FALSE(fresh.empty());
  Reply usage = client.Post("/db/bdemo0001", "API_GetFileAttachmentUsage", Envelope({{"ticket", fresh}}));
  EXPECT_EQ(usage.Text("applicationLimit"), "5000");
  // The 8 bytes of a.bin, counted again from the reloaded document; the invitation has no file and
  // adds nothing.
  EXPECT_EQ(usage.Text("applicationUsage"), "8");
  // The port may differ; the path of the download address stays valid.
  EXPECT_EQ(client.Get(url_path).body, std::string("\0\1\2bytes", 8));
  // A record added now does not reuse an id.
  EXPECT_NE(again.AddRecord("bdemo0001", Table::kDocuments, {{8, "New"}}), rid);
  again.Stop();
}

// Every value comes back byte for byte, whatever XML would do to it.
TEST_F(StateFileTest, GivesBackEveryValueExactly) {
  StartServer(Options());
  const std::vector<std::string> values = {
      std::string("a\0b.pdf", 7),      // NUL
      "   ",                           // only white space
      "\t",                            //
      " line 1\r\nline 2\r",           // CR and LF
      "100% \"sure\" <&> ]]>",         // markup and the escape character
      "\xff\xfe not UTF-8 \xc3",       //
      "\xef\xbf\xbe \xed\xa0\x80",     // U+FFFE and an encoded surrogate
      "%41 is not A",                  //
      "caf\xc3\xa9 \xf0\x9f\x93\x84",  // UTF-8 stays as it is
  };
  std::vector<std::string> rids;
  // Each value is used as a variable's name, inside a variable's value, as a field and as a file
  // name. The "#" puts the same bytes behind an ordinary character, so white space is tried both
  // at the start of a text and within it.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string& value = values[i];
    m_server->SetStoreVariable("bdemo0001", value, value + "!");
    rids.push_back(m_server->AddRecord("bdemo0001", Table::kDocuments, {{8, value}, {9, "#" + value}},
                                       vaultrix::StoredFile{value, "file " + std::to_string(i)}));
  }
  // Store names, user names and roles take the awkward values too: values[3] is the one with CR
  // and LF, values[4] the one with markup.
  m_server->AddStore(values[3], "bodd0001");
  m_server->AddUser(values[4], "pw", values);
  m_server->Stop();

  TestServer again(Options());
  std::string error;
  ASSERT_TRUE(again.Start(&error)) << error;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string& value = values[i];
    EXPECT_EQ(again.StoreVariable("bdemo0001", value), value + "!") << i;
    auto record = again.Record("bdemo0001", Table::kDocuments, rids[i]);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->fields[8], value) << i;
    EXPECT_EQ(record->fields[9], "#" + value) << i;
    // Field 6 was not passed to AddRecord; the server fills it from the name of the stored file.
    EXPECT_EQ(record->fields[6], value) << i << ": the file name";
    EXPECT_EQ(again.FileBytes("bdemo0001", rids[i]), "file " + std::to_string(i));
  }
  EXPECT_EQ(again.StoreName("bodd0001"), values[3]);
  EXPECT_FALSE(again.UserId(values[4]).empty());
  again.Stop();
}

// A stored document is written once, beside the state: a later change
// writes only the small state file.
TEST_F(StateFileTest, DocumentsAreWrittenOnceApartFromTheState) {
  StartServer(Options());
  const std::string big(4 * 1024 * 1024, 'b');
  const std::string rid =
      m_server->AddRecord("bdemo0001", Table::kDocuments, {{8, "Big"}}, vaultrix::StoredFile{"big.bin", big});
  ASSERT_EQ(DocumentFiles().size(), 1u);
  const std::filesystem::path document = DocumentFiles().at(0);
  EXPECT_EQ(ReadFile(document), big);
  struct stat before {};
  ASSERT_EQ(::stat(document.c_str(), &before), 0);
  EXPECT_EQ(before.st_mode & 0777, 0600u);
  struct stat folder {};
  ASSERT_EQ(::stat(Documents().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);

  // Nothing asks for a save between this change and the reading of the file, so the change must be
  // on disk when the call returns.
  m_server->SetStoreVariable("bdemo0001", "Changed", "yes");
  const std::string saved = ReadFile(Options().state_file);
  EXPECT_NE(saved.find("Changed"), std::string::npos);
  // The document has 4 MiB, so a state file under 16 KiB cannot be carrying a plain or base64 copy
  // of it.
  EXPECT_LT(saved.size(), 16u * 1024);
  struct stat after {};
  ASSERT_EQ(::stat(document.c_str(), &after), 0);
  // Two checks for two ways of writing: a new file renamed into place would have another inode,
  // and writing into the old file would move its modification time.
  EXPECT_EQ(after.st_ino, before.st_ino) << "the document was written again";
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);

  // A deleted record takes its document with it; a replaced file is new.
  const std::string second =
      m_server->AddRecord("bdemo0001", Table::kDocuments, {{8, "Small"}}, vaultrix::StoredFile{"s.txt", "small"});
  EXPECT_EQ(DocumentFiles().size(), 2u);
  const std::string ticket = m_server->IssueTicket("demo@example.com");
  Client client(m_server->BaseUrl(), {});
  EXPECT_EQ(
      client.Post("/db/bdemo0001/(_dbid_documents)", "API_DeleteRecord", Envelope({{"ticket", ticket}, {"rid", rid}}))
          .errcode,
      0);
  // Two documents were there before the delete. The one left must be the small one, so the file
  // that went belonged to the deleted record.
  ASSERT_EQ(DocumentFiles().size(), 1u);
  EXPECT_EQ(ReadFile(DocumentFiles().at(0)), "small");
  m_server->Stop();

  // A stray file in the folder (a save cut short) is tidied away at start.
  std::ofstream(Documents() / "0123456789abcdef") << "left over";
  TestServer again(Options());
  std::string error;
  ASSERT_TRUE(again.Start(&error)) << error;
  EXPECT_EQ(again.FileBytes("bdemo0001", second), "small");
  // No record refers to the stray file, so the start removes it and leaves the document of the
  // second record alone.
  EXPECT_EQ(DocumentFiles().size(), 1u);
  again.Stop();
}

TEST_F(StateFileTest, AMissingOrDamagedDocumentStopsTheStartWithItsName) {
  StartServer(Options());
  m_server->AddRecord("bdemo0001", Table::kDocuments, {{8, "A"}}, vaultrix::StoredFile{"a.txt", "abc"});
  m_server->Stop();
  ASSERT_EQ(DocumentFiles().size(), 1u);
  const std::filesystem::path document = DocumentFiles().at(0);
  // Both passes work on the same file: first it holds two bytes where three were saved, then it is
  // gone. Each pass needs a server of its own that has not yet been started.
  for (const char* damage : {"cut", "missing"}) {
    if (std::string(damage) == "cut") {
      // The temporary stream closes at the end of the statement, so the shortened file is on disk
      // before the server starts.
      std::ofstream(document, std::ios::trunc) << "ab";
    } else {
      std::filesystem::remove(document);
    }
    TestServer again(Options());
    std::string error;
    EXPECT_FALSE(again.Start(&error)) << damage;
    // The message must hold the full path, so that whoever reads it knows which file to restore.
    EXPECT_NE(error.find(document.string()), std::string::npos) << error;
  }
}

// State files written before documents lived apart still load; the next
// save moves their documents out.
TEST_F(StateFileTest, ReadsTheEarlierFormatWithDocumentsInside) {
  // A version 1 state written by hand, with the document as base64 inside the file element. Its
  // token matters later: it is part of the download address and becomes the name of the document's
  // own file.
  std::ofstream(Options().state_file)
      << "<?xml version=\"1.0\"?>\n"
         "<vaultrix-testserver-state version=\"1\" account-limit=\"-1\" ticket-lifetime-ms=\"43200000\" "
         "clock-offset-ms=\"0\" last-update-id=\"1700000000000\">\n"
         "  <user name=\"demo@example.com\" id=\"12345678.abcd\" salt=\"00\" hash=\"00\" locked=\"false\">\n"
         "    <role>Administrator</role>\n  </user>\n"
         "  <store dbid=\"bdemo0001\" name=\"Korvex Attached Documents\" application-limit=\"-1\">\n"
         "    <variable name=\"DocManAssociatedGuid\">{GUID-1}</variable>\n"
         "    <grant user=\"demo@example.com\" admin=\"true\" />\n"
         "    <table name=\"documents\" next-rid=\"2\">\n"
         "      <record rid=\"1\" update-id=\"1700000000000\" owner=\"demo@example.com\">\n"
         "        <f id=\"8\">Kept</f>\n"
         "        <file name=\"a.bin\" token=\"01ddb3c6cf774cace216fd1f\">c2VjcmV0IGJ5dGVz</file>\n"
         "      </record>\n    </table>\n"
         "    <table name=\"invitations\" next-rid=\"1\" />\n  </store>\n"
         "</vaultrix-testserver-state>\n";
  TestServer server(Options());
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  EXPECT_EQ(server.UserId("demo@example.com"), "12345678.abcd");
  EXPECT_EQ(server.StoreVariable("bdemo0001", "DocManAssociatedGuid"), "{GUID-1}");
  EXPECT_EQ(server.Record("bdemo0001", Table::kDocuments, "1")->fields.at(8), "Kept");
  EXPECT_EQ(server.FileBytes("bdemo0001", "1"), "secret bytes");
  const std::string url = server.DownloadUrl("bdemo0001", "1");
  EXPECT_NE(url.find("/01ddb3c6cf774cace216fd1f/a.bin"), std::string::npos) << "download addresses stay valid";
  // Nothing has changed since the start, so the save is asked for outright. It writes the document
  // under its token and must leave the base64 text out of the state file.
  ASSERT_TRUE(server.SaveState(&error)) << error;
  EXPECT_EQ(ReadFile(Documents() / "01ddb3c6cf774cace216fd1f"), "secret bytes");
  EXPECT_EQ(ReadFile(Options().state_file).find("c2VjcmV0IGJ5dGVz"), std::string::npos);
  server.Stop();

  // This start reads the new layout, with the bytes coming from the separate file instead of from
  // the XML.
  TestServer again(Options());
  ASSERT_TRUE(again.Start(&error)) << error;
  EXPECT_EQ(again.FileBytes("bdemo0001", "1"), "secret bytes");
  again.Stop();
}

}  // namespace
}  // namespace vtstest
