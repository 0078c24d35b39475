// Files of the test service: multipart uploads to the file address,
// downloads at the address a query returns, and storage limits, over HTTPS.

#include <gtest/gtest.h>

#include "tests/testserver/serviceclient.h"

namespace vtstest {
namespace {

using vaultrix::Table;

// Sends files through the service and checks what comes back: a multipart post stores the file, a
// query gives its download address, and a get on that address must return the same bytes. The
// fixture obtains one ticket per test, and the uploads and queries send it. The record id in an
// upload's reply links the steps, since both the query and the direct look into the server's
// storage go by it. The later tests cover refusals, where the error code matters as much as the
// records and usage left behind.
constexpr char kBoundary[] = "Q7e2Kx0bZ9aLm4PqR1sT8uVw3Yx5Zc6Dd0Ee9Ff2";

// Every byte value, line ends, and most of a boundary line.
std::string AwkwardBytes() {
  // The result has 303 bytes: 256 byte values, 4 for a line end and two dashes, 39 of the
  // boundary's 40 characters, and 4 for two line ends. A parser that matches less than the whole
  // boundary would cut the file short here.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += "\r\n--" + std::string(kBoundary).substr(0, 39) + "\r\n\r\n";
  return bytes;
}

class FileTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    m_ticket = DemoTicket();
  }

  // A new record with its file, as the module uploads it.
  Reply Upload(const std::string& file_name, const std::string& bytes, const std::string& extra_xml = {},
               const std::string& ticket = {}) {
    // The ticket travels twice, in the request XML and in the address. An empty ticket argument
    // means the fixture's own, so an upload with no ticket at all has to be built by hand, as
    // BadUploadsAreRefused does.
    const std::string xml =
        Envelope({{"ticket", ticket.empty() ? m_ticket : ticket}, {"apptoken", "token"}},
                 FieldElement("doc_name", "Uploaded") + FieldElement("access_roles", "SAR CD") + extra_xml);
    return client().Post(FilePath() + "?fid=6&apptoken=token&ticket=" + (ticket.empty() ? m_ticket : ticket), "",
                         MultipartBody(kBoundary, xml, file_name, bytes),
                         std::string("multipart/form-data; boundary=") + kBoundary);
  }

  // The document column of a record as a query returns it.
  std::map<int, std::string> DocumentColumn(const std::string& rid) {
    // Callers read three keys of the row: 6 is the file name, -7 its size in bytes and -6 its
    // download address.
    Reply reply = Query(m_ticket, {{"clist", "6.3"}, {"query", "{'3'.EX.'" + rid + "'}"}, {"verbose", "1"}});
    auto rows = reply.Rows();
    // With no matching row the map is empty, and a caller's operator[] then yields an empty
    // string, which fails its check.
    return rows.empty() ? std::map<int, std::string>() : rows[0];
  }

  // The path and query of an absolute address of this server.
  std::string Local(const std::string& url) {
    // Get is called with a path, so the server's own prefix has to go. A wrong prefix is only
    // recorded as a failure and the code runs on; a url shorter than the base then makes substr
    // throw, which gtest reports too.
    const std::string base = Server().BaseUrl();
    EXPECT_EQ(url.compare(0, base.size(), base), 0) << url;
    return url.substr(base.size());
  }

  std::string m_ticket;
};

TEST_F(FileTest, MultipartUploadThenDownloadGivesTheSameBytes) {
  const std::string bytes = AwkwardBytes();
  Reply uploaded = Upload("scan 1 (copy).pdf", bytes);
  ASSERT_EQ(uploaded.errcode, 0) << uploaded.body;
  const std::string rid = uploaded.Text("rid");
  ASSERT_FALSE(rid.empty());
  EXPECT_FALSE(uploaded.Text("update_id").empty());
  // Comparing the stored bytes before any download tells a fault in the upload from one in the
  // download.
  EXPECT_EQ(Server().FileBytes(kDemoDbid, rid), bytes);
  auto record = Server().Record(kDemoDbid, Table::kDocuments, rid);
  EXPECT_EQ(record->fields.at(8), "Uploaded");
  EXPECT_EQ(record->fields.at(34), "SAR CD");

  std::map<int, std::string> column = DocumentColumn(rid);
  EXPECT_EQ(column[6], "scan 1 (copy).pdf");
  EXPECT_EQ(column[-7], std::to_string(bytes.size()));
  const std::string url = column[-6];
  // The address ends in the file's name, URL-encoded, so that its last
  // component gives the name back.
  EXPECT_EQ(url.substr(url.rfind('/') + 1), "scan%201%20%28copy%29.pdf");
  EXPECT_EQ(url, Server().DownloadUrl(kDemoDbid, rid));

  Reply download = client().Get(Local(url));
  ASSERT_TRUE(download.transferred);
  EXPECT_EQ(download.status, 200);
  EXPECT_EQ(download.body, bytes);
  EXPECT_EQ(download.headers.count("VAULTRIX-ERRCODE"), 0u);
  // Usage counts the 303 bytes of the file and nothing for the record's other fields.
  EXPECT_EQ(Server().ApplicationUsage(kDemoDbid), static_cast<std::int64_t>(bytes.size()));
}

TEST_F(FileTest, LargeFileStreamsBackWhole) {
  // The size is 3145745, an odd number, so a transfer in blocks of any even size ends with a
  // partial block.
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  Reply uploaded = Upload("big.bin", bytes);
  ASSERT_EQ(uploaded.errcode, 0) << uploaded.body;
  Reply download = client().Get(Local(DocumentColumn(uploaded.Text("rid"))[-6]));
  ASSERT_TRUE(download.transferred);
  EXPECT_EQ(download.body.size(), bytes.size());
  // EXPECT_EQ would print both strings on a mismatch, megabytes of binary data; this prints only
  // that they differ.
  EXPECT_TRUE(download.body == bytes);
}

TEST_F(FileTest, EmptyFileAndBase64DocumentRoundTrip) {
  Reply empty = Upload("empty.txt", "");
  ASSERT_EQ(empty.errcode, 0) << empty.body;
  std::map<int, std::string> column = DocumentColumn(empty.Text("rid"));
  // An empty file is still a file: it has a size of 0 and an address that answers 200, while a
  // record without a file answers 404 in the next test.
  EXPECT_EQ(column[-7], "0");
  Reply got = client().Get(Local(column[-6]));
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "");

  // The body-file form of a new record: the document in base64 inside the request.
  Reply added =
      client().Post(TablePath(), "API_AddRecord",
                    Envelope({{"ticket", m_ticket}, {"apptoken", "token"}},
                             "  <field name=\"document\" filename=\"note.txt\">aGVsbG8sIHdvcmxk</field>\r\n"));
  ASSERT_EQ(added.errcode, 0) << added.body;
  EXPECT_EQ(client().Get(Local(DocumentColumn(added.Text("rid"))[-6])).body, "hello, world");
}

TEST_F(FileTest, FailedDownloadsCarryTheErrorHeaderLines) {
  Reply first = Upload("a.pdf", "first version");
  const std::string rid = first.Text("rid");
  const std::string old_url = DocumentColumn(rid)[-6];

  // A new file for the record: the old address stops working.
  const std::string xml = Envelope({{"ticket", m_ticket}, {"apptoken", "token"}, {"rid", rid}});
  // The rid in the XML makes this post replace the file of an existing record, so the reply must
  // name the same record.
  Reply replaced = client().Post(FilePath() + "?fid=6&apptoken=token&ticket=" + m_ticket, "",
                                 MultipartBody(kBoundary, xml, "b.pdf", "second version"),
                                 std::string("multipart/form-data; boundary=") + kBoundary);
  ASSERT_EQ(replaced.errcode, 0) << replaced.body;
  EXPECT_EQ(replaced.Text("rid"), rid);
  const std::string new_url = DocumentColumn(rid)[-6];
  EXPECT_EQ(client().Get(Local(new_url)).body, "second version");

  const std::string no_file = Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "no file"}});
  const std::string base = FilePath() + "/";
  // In order: the address of the replaced file, a record without a file, a record id that does not
  // exist, and a store that does not exist. The last is wrapped in std::string because a braced
  // list in a range-for needs one element type.
  for (const std::string& path : {Local(old_url), base + no_file + "/6/abc/x.pdf", base + "999/6/abc/x.pdf",
                                  std::string("/file/bnosuch01/(_dbid_documents)/1/6/abc/x.pdf")}) {
    Reply reply = client().Get(path);
    ASSERT_TRUE(reply.transferred) << path;
    EXPECT_EQ(reply.status, 404) << path;
    const int code = std::stoi(reply.headers.find("VAULTRIX-ERRCODE")->second);
    EXPECT_TRUE(code == vaultrix::errc::kNoSuchRecord || code == vaultrix::errc::kNoSuchStore) << path;
    EXPECT_FALSE(reply.headers.find("VAULTRIX-ERRTEXT")->second.empty());
    EXPECT_EQ(reply.errcode, code) << "the body says the same";
  }
}

TEST_F(FileTest, StorageLimitsRefuseUploadsThatDoNotFit) {
  Server().SetApplicationLimit(kDemoDbid, 100);
  ASSERT_EQ(Upload("a.bin", std::string(60, 'a')).errcode, 0);
  // The first 60 bytes fit under 100; another 60 would make 120.
  EXPECT_EQ(Upload("b.bin", std::string(60, 'b')).errcode, vaultrix::errc::kApplicationStorageFull);
  // With -1 the application's limit no longer decides, so the third upload meets the account's
  // limit instead: 60 + 60 is over 110.
  Server().SetApplicationLimit(kDemoDbid, -1);
  Server().SetAccountLimit(110);
  EXPECT_EQ(Upload("c.bin", std::string(60, 'c')).errcode, vaultrix::errc::kAccountStorageFull);
  // The refused uploads must leave neither a record nor usage, so one record and 60 bytes remain.
  EXPECT_EQ(Server().Records(kDemoDbid, Table::kDocuments).size(), 1u);
  EXPECT_EQ(Server().AccountUsage(), 60);
}

TEST_F(FileTest, BadUploadsAreRefused) {
  // This body is valid, so a case that uses it whole is refused for its address or content type
  // alone.
  const std::string good = MultipartBody(kBoundary, Envelope({{"ticket", m_ticket}}), "a.txt", "x");
  const std::string type = std::string("multipart/form-data; boundary=") + kBoundary;
  struct Case {
    const char* what;
    std::string target;
    std::string body;
    std::string type;
    int errcode;
  };
  // The case without a ticket needs its own body, since the good one carries a ticket in its XML.
  // The closing boundary line has 44 characters with its dashes, so dropping the last 30 breaks
  // it. XML 1.0 does not allow the character 2 that the last case holds.
  const std::vector<Case> cases = {
      {"no field", FilePath() + "?ticket=" + m_ticket, good, type, vaultrix::errc::kInvalidInput},
      {"not the document field", FilePath() + "?fid=8&ticket=" + m_ticket, good, type, vaultrix::errc::kNoSuchField},
      {"no ticket", FilePath() + "?fid=6", MultipartBody(kBoundary, Envelope({}), "a.txt", "x"), type,
       vaultrix::errc::kInvalidTicket},
      {"not closed", FilePath() + "?fid=6&ticket=" + m_ticket, good.substr(0, good.size() - 30), type,
       vaultrix::errc::kInvalidInput},
      {"other boundary", FilePath() + "?fid=6&ticket=" + m_ticket, good, "multipart/form-data; boundary=zzz",
       vaultrix::errc::kInvalidInput},
      {"request part not XML 1.0", FilePath() + "?fid=6&ticket=" + m_ticket,
       MultipartBody(kBoundary, Envelope({}, FieldElement("doc_name", "a") + "<x>\x02</x>\r\n"), "a.txt", "x"), type,
       vaultrix::errc::kInvalidInput},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(client().Post(c.target, "", c.body, c.type).errcode, c.errcode) << c.what;
  }
  EXPECT_TRUE(Server().Records(kDemoDbid, Table::kDocuments).empty());
}

}  // namespace
}  // namespace vtstest
