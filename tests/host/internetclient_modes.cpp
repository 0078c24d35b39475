// The internet client's three kinds of request against a loopback server:
// what reaches the server, and what the reply files hold.
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "host/sim.h"
#include "tests/host/internetclient_fixture.h"

namespace kxtest::ic {
namespace {

// The mask drops the file type bits and keeps the permissions. A failed stat is reported and gives
// 0, because st starts zeroed.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a folder that does not exist gives an empty list instead of an exception,
  // so checks for no files also hold when the folder was never made.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().string());
  return names;
}

TEST_F(InternetClientTest, PostsMemoryBodyOverTlsWithHeaderLinesAsGiven) {
  // Declared before the ClientRun, so that the client session closes before the server it talks to
  // is destroyed.
  LoopbackServer server(&Cert());
  server.server().Post("/db/main", [&](const httplib::Request& req, httplib::Response& res) {
    server.Record(req);
    res.set_header("Set-Cookie", "kxn.ticket=abc; path=/");
    res.set_header("X-Mixed-Case", "Yes");
    res.set_content("<vrxapi><errcode>0</errcode></vrxapi>", "application/xml");
  });
  server.Start();
  // The certificate is self-signed and so serves as its own authority. Without this the client
  // would refuse the server with IC_ERR_SECURE_CHANNEL.
  korvex::sim::SetExtraCaFile(Cert().cert);

  // The body has CRLF line ends, which must reach the server unchanged, while the header lines
  // below are parted by plain LF.
  const std::string body = "<vrxapi>\r\n<ticket>t</ticket>\r\n</vrxapi>\r\n";
  const std::string folder = (Folder("new") / "replies").string();  // neither folder exists yet
  ClientRun run;
  run.Start(ClientRun::Kind::kData, server.Url("/db/main"), body, folder, "application/xml",
            "User-Agent: Korvex Attached Documents (Version=28; Flavor=pro)\nVAULTRIX-ACTION: API_DoQuery\n");
  Outcome& outcome = run.Wait();

  ASSERT_EQ(outcome.error, 0);
  std::vector<SeenRequest> seen = server.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].version, "HTTP/1.1");
  EXPECT_EQ(seen[0].body, body);
  EXPECT_EQ(seen[0].Header("VAULTRIX-ACTION"), "API_DoQuery");
  EXPECT_EQ(seen[0].Header("User-Agent"), "Korvex Attached Documents (Version=28; Flavor=pro)");
  EXPECT_EQ(seen[0].Header("Content-Type"), "application/xml");
  // Header gives an empty string for a name that did not arrive, so this checks that the client
  // does not ask for leave to send the body.
  EXPECT_EQ(seen[0].Header("Expect"), "");

  EXPECT_EQ(ReadFile(outcome.replyFile), "<vrxapi><errcode>0</errcode></vrxapi>");
  std::string headers = ReadFile(outcome.headersFile);
  // rfind with position 0 tests only the start of the text. HTTP parts header lines with CRLF, but
  // the headers file must hold plain LF, which the check for '\r' below confirms.
  EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\n", 0), 0u) << headers;
  EXPECT_NE(headers.find("\nSet-Cookie: kxn.ticket=abc; path=/\n"), std::string::npos) << headers;
  EXPECT_NE(headers.find("\nX-Mixed-Case: Yes\n"), std::string::npos) << headers;
  EXPECT_EQ(headers.find('\r'), std::string::npos);

  EXPECT_EQ(std::filesystem::path(outcome.replyFile).parent_path(), folder);
  // Both folders had to be created, the outer one as well, and each must be open to its owner
  // alone.
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(ModeOf(Folder("new").string()), 0700u);
  EXPECT_EQ(ModeOf(outcome.replyFile), 0600u);
  EXPECT_EQ(ModeOf(outcome.headersFile), 0600u);
  // Each phase appears once because the callback drops repeats, so this checks the order and not
  // the number of progress calls.
  EXPECT_EQ(outcome.phases, (std::vector<DWORD>{IC_PHASE_LOOKING_UP_NAME, IC_PHASE_CONTACTING_HOST, IC_PHASE_UPLOADING,
                                                IC_PHASE_DOWNLOADING}));
}

TEST_F(InternetClientTest, StreamsFileBodyFromDisk) {
  LoopbackServer server;
  server.server().Post("/upload", [&](const httplib::Request& req, httplib::Response& res) {
    server.Record(req);
    res.set_content("done", "text/plain");
  });
  server.Start();

  // 3145745 bytes, an odd size, so the last block read from disk is a partial one whatever power
  // of two above 1 the buffer has.
  std::string content(3 * 1024 * 1024 + 17, '\0');
  // The fixed seed gives the same bytes on each run. They cover zero bytes and line ends, which a
  // text-minded transfer would damage.
  std::mt19937 random(7);
  for (char& c : content) c = static_cast<char>(random());
  std::string file = Folder("request.bin").string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the client opens it.
  std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));

  ClientRun run;
  run.Start(ClientRun::Kind::kFile, server.Url("/upload"), file, Folder("replies").string(), "application/octet-stream",
            "VAULTRIX-ACTION: API_AddRecord\r\n");
  Outcome& outcome = run.Wait();

  ASSERT_EQ(outcome.error, 0);
  std::vector<SeenRequest> seen = server.Seen();
  ASSERT_EQ(seen.size(), 1u);
  // Compared inside EXPECT_TRUE so that a failure prints the size and not 3 MB of random bytes.
  EXPECT_TRUE(seen[0].body == content) << "the file arrived changed, " << seen[0].body.size() << " bytes";
  EXPECT_EQ(seen[0].Header("VAULTRIX-ACTION"), "API_AddRecord");
  EXPECT_EQ(outcome.lastToUpload, content.size());
  EXPECT_EQ(outcome.lastUploaded, content.size());
  EXPECT_EQ(ReadFile(outcome.replyFile), "done");
  EXPECT_TRUE(std::filesystem::exists(file)) << "the file sent is the caller's";
}

TEST_F(InternetClientTest, FetchNamesTheFileByTheReplyOrTheAddressWhenThatIsOnePlainName) {
  struct Case {
    const char* path;
    const char* disposition;
    const char* expected;
  };
  // A usable name in the reply wins over the address. "../evil.pdf" is more than one plain name,
  // so the address's last part, "x", is taken. "%2e%2e" decodes to ".." and "a%2Fb" to "a/b",
  // neither of them a plain name, so "download" is left. The filename* form is percent-decoded as
  // UTF-8, so %C3%A9 becomes the two bytes C3 A9.
  const Case cases[] = {
      {"/files/report%20one.pdf", "", "report one.pdf"},
      {"/files/x", "attachment; filename=\"scan.pdf\"", "scan.pdf"},
      {"/files/x", "attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.txt", "r\xC3\xA9sum\xC3\xA9.txt"},
      {"/files/x", "attachment; filename=\"../evil.pdf\"", "x"},
      {"/files/%2e%2e", "", "download"},
      {"/files/a%2Fb", "attachment; filename=\"sub/dir\"", "download"},
  };
  LoopbackServer server;
  server.server().Get("/files/(.*)", [&](const httplib::Request& req, httplib::Response& res) {
    // The client sends the wanted disposition as a request header and the handler hands it back,
    // so one handler serves all the cases.
    std::string disposition = req.get_header_value("X-Test-Disposition");
    if (!disposition.empty()) res.set_header("Content-Disposition", disposition);
    res.set_content("content of " + req.path, "application/octet-stream");
  });
  server.Start();

  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Each case gets its own folder, so the count of two files below means exactly the reply and
    // its headers.
    std::filesystem::path folder = Folder("download" + std::to_string(n++));
    std::string header = std::string("X-Test-Disposition: ") + c.disposition + "\n";
    ClientRun run;
    run.Start(ClientRun::Kind::kGet, server.Url(c.path), "", folder.string(), nullptr,
              *c.disposition ? header.c_str() : nullptr);
    Outcome& outcome = run.Wait();
    ASSERT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.replyFile, (folder / c.expected).string());
    EXPECT_EQ(ReadFile(outcome.replyFile).rfind("content of /files/", 0), 0u);
    EXPECT_EQ(std::filesystem::path(outcome.headersFile).parent_path(), folder);
    EXPECT_EQ(FilesIn(folder).size(), 2u);
  }
}

// For a fetch, a 404 is an error unless the reply carries VAULTRIX-ERRCODE. For a post, a 500
// still completes with error 0 and its body kept, since the body tells what went wrong, while a
// 413 gets an error code of its own.
TEST_F(InternetClientTest, FailedStatusFailsAFetchUnlessTheServiceErrorHeaderCameButNeverAPost) {
  LoopbackServer server;
  server.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not here", "text/plain");
  });
  server.server().Get("/service-error", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_header("VAULTRIX-ERRCODE", "24");
    res.set_header("VAULTRIX-ERRTEXT", "No such record");
    res.set_content("", "text/plain");
  });
  server.server().Post("/broken", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("<vrxapi><errcode>99</errcode></vrxapi>", "application/xml");
  });
  server.server().Post("/too-large", [](const httplib::Request&, httplib::Response& res) {
    res.status = 413;
    res.set_content("too large", "text/plain");
  });
  server.Start();

  {
    ClientRun run;
    run.Start(ClientRun::Kind::kGet, server.Url("/missing"), "", Folder("missing").string(), nullptr, nullptr);
    Outcome& outcome = run.Wait();
    EXPECT_EQ(outcome.error, IC_ERR_HTTP_STATUS);
    EXPECT_EQ(outcome.replyFile, "");
    EXPECT_TRUE(FilesIn(Folder("missing")).empty()) << "the library leaves no file of a failed request";
  }
  {
    ClientRun run;
    run.Start(ClientRun::Kind::kGet, server.Url("/service-error"), "", Folder("service").string(), nullptr, nullptr);
    Outcome& outcome = run.Wait();
    ASSERT_EQ(outcome.error, 0);
    std::string headers = ReadFile(outcome.headersFile);
    // The outcome's error is 0 here, so the status line in the headers file is where the caller
    // can still see the 404.
    EXPECT_EQ(headers.rfind("HTTP/1.1 404", 0), 0u) << headers;
    EXPECT_NE(headers.find("\nVAULTRIX-ERRCODE: 24\n"), std::string::npos) << headers;
  }
  {
    ClientRun run;
    run.Start(ClientRun::Kind::kData, server.Url("/broken"), "<vrxapi/>", Folder("broken").string(), "application/xml",
              nullptr);
    Outcome& outcome = run.Wait();
    ASSERT_EQ(outcome.error, 0);
    EXPECT_EQ(ReadFile(outcome.replyFile), "<vrxapi><errcode>99</errcode></vrxapi>");
  }
  {
    ClientRun run;
    run.Start(ClientRun::Kind::kData, server.Url("/too-large"), "<vrxapi/>", Folder("large").string(),
              "application/xml", nullptr);
    Outcome& outcome = run.Wait();
    EXPECT_EQ(outcome.error, IC_ERR_REQUEST_TOO_LARGE);
    EXPECT_TRUE(FilesIn(Folder("large")).empty());
  }
}

// No server runs in this test: the bad requests must be refused before anything is sent.
TEST_F(InternetClientTest, RefusesWhatItCannotSend) {
  ClientRun run;
  const std::string folder = Folder("replies").string();
  LONG error = 0;
  EXPECT_EQ(run.Start(ClientRun::Kind::kData, "ftp://user:pw@localhost/x?ticket=T1CKET&fid=6&apptoken=T0KEN", "body",
                      folder, nullptr, nullptr, &error),
            nullptr);
  EXPECT_EQ(error, IC_ERR_BAD_ADDRESS);
  // The user and password are masked as one, and so are the values of ticket and apptoken, while
  // fid=6 stays readable.
  EXPECT_NE(Log().find("ftp://********@localhost/x?ticket=********&fid=6&apptoken=********"), std::string::npos)
      << Log();
  EXPECT_EQ(Log().find("T1CKET"), std::string::npos);
  EXPECT_EQ(Log().find("T0KEN"), std::string::npos);
  // The file is never created, and its absence must show when the request is made, not later when
  // it is initiated.
  EXPECT_EQ(run.Start(ClientRun::Kind::kFile, "http://localhost/x", Folder("absent.xml").string(), folder, nullptr,
                      nullptr, &error),
            nullptr);
  EXPECT_EQ(error, IC_ERR_CANNOT_READ_REQUEST);
  EXPECT_TRUE(FilesIn(folder).empty()) << "a refused request leaves no reply files";

  // Made directly and not through Start, which would also set it up and initiate it; the checks
  // below need a request that was never initiated. The lambda captures nothing, so it converts to
  // a plain function pointer.
  HICREQUEST request = ICSendDataRequest(
      &error, run.inet(), "http://localhost/x", "b", 1, folder.c_str(), [](LONG, ICStatusBlock*) -> LONG { return 0; },
      nullptr);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(ICSetHTTPInfo(request, 0, 1, nullptr, "no colon here\n", 1, -1), IC_ERR_INVALID_ARGUMENT);
  // The line break in the content type would otherwise start a second header line, X-Injected.
  EXPECT_EQ(ICSetHTTPInfo(request, 0, 1, "text/plain\r\nX-Injected: 1", nullptr, 1, -1), IC_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(ICSetHTTPInfo(request, 0, 0, nullptr, nullptr, 1, -1), IC_ERR_INVALID_ARGUMENT) << "a send must POST";
  EXPECT_EQ(ICCloseInet(run.inet()), 0);
  EXPECT_TRUE(FilesIn(folder).empty()) << "closing frees a request never initiated with its files";
  // The second close is answered with an error, and ClientRun's destructor makes the same call
  // once more when the test ends.
  EXPECT_EQ(ICCloseInet(run.inet()), IC_ERR_INVALID_HANDLE);
}

}  // namespace
}  // namespace kxtest::ic
