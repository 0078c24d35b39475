// The uploader's three modes against the test server over HTTPS.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "tests/online/docmanuploader_fixture.h"

namespace kxtest {
namespace {

using korvex::sim::AnimationEvent;

// Masks the mode with 0777, which drops the file type and the set-id and sticky bits, so a folder
// open to its owner alone compares equal to 0700. If stat fails, the test is marked as failed and
// the zeroed struct yields 0, which matches none of the expected modes.
mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

TEST_F(UploaderTest, SendsAMemoryBodyWithItsHeaderLinesAndDeletesTheReplyFiles) {
  const std::string body = QueryBody(DemoTicket());
  // These strings live outside the block because the uploader deletes its reply files when it is
  // destroyed. The paths and the reply text are copied out while it still exists, then checked
  // after it is gone.
  std::string reply;
  std::string replyFile;
  std::string headersFile;
  {
    DocManUploader uploader(DocManUploader::kSendData);
    uploader.SetURL(DocumentsUrl().c_str());
    uploader.SetUploadData(body.data(), static_cast<unsigned int>(body.size()));
    uploader.SetHeaders("VAULTRIX-ACTION: API_DoQuery\n");
    RunAnimated(uploader);

    // A fatal check, because the file names read next mean something only after an exchange that
    // ended with 0; a failed one leaves the response file name empty.
    ASSERT_EQ(uploader.GetResult(), 0);
    replyFile = uploader.GetResponseFile().c_str();
    headersFile = uploader.GetResponseHeadersFile().c_str();
    reply = ReadFile(replyFile);
    // rfind with position 0 can match at the very start and nowhere else, so this is a "starts
    // with" test: the saved headers begin with the status line.
    EXPECT_EQ(ReadFile(headersFile).rfind("HTTP/1.1 200", 0), 0u);
    // parent_path drops the trailing slash while the system's folder path ends with one, so the
    // slash is put back before the two are compared.
    EXPECT_EQ(std::filesystem::path(replyFile).parent_path().string() + "/",
              std::string(Util::GetSystemDirectoryPath(Util::kSystemDirTemp).c_str()));
  }
  EXPECT_NE(reply.find("<errcode>0</errcode>"), std::string::npos) << reply;
  EXPECT_FALSE(std::filesystem::exists(replyFile)) << "the uploader deletes its reply files";
  EXPECT_FALSE(std::filesystem::exists(headersFile));

  std::vector<vaultrix::ReceivedRequest> requests = Server().Requests();
  // Exactly one request shows that nothing was sent twice and that getting the demo ticket leaves
  // no request in the server's list. It also guards the access to the first element below.
  ASSERT_EQ(requests.size(), 1u);
  const vaultrix::ReceivedRequest& request = requests[0];
  EXPECT_TRUE(request.tls);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.action, "API_DoQuery");
  EXPECT_EQ(request.body, body);
  // Keeps three header lines in the order they arrived. The comparison therefore fixes both their
  // values and their order, while other lines that the transport adds make no difference.
  std::vector<std::pair<std::string, std::string>> sent;
  for (const auto& line : request.headers) {
    if (line.name == "User-Agent" || line.name == "VAULTRIX-ACTION" || line.name == "Content-Type") {
      sent.emplace_back(line.name, line.value);
    }
  }
  EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{
                      {"User-Agent", "Korvex Attached Documents (Version=28; Flavor=pro)"},
                      {"VAULTRIX-ACTION", "API_DoQuery"},
                      {"Content-Type", "application/xml"}}));

  // The animation reports phases and status texts as separate kinds of event. Phases are picked
  // out here; the status texts are checked on their own below, where a single general text is
  // expected because no progress kind was set.
  std::vector<std::string> phases;
  for (const auto& event : Shown()) {
    if (event.kind == AnimationEvent::Kind::kPhase) phases.push_back(event.text);
  }
  EXPECT_EQ(phases,
            (std::vector<std::string>{"Looking up name", "Contacting host", "Uploading data", "Downloading data"}));
  EXPECT_EQ(StatusTexts(), std::vector<std::string>{"Communicating with server..."});
  EXPECT_EQ(Log().find("Transport URL"), std::string::npos) << "requests are logged only when asked";
}

TEST_F(UploaderTest, SendsAFileAndDeletesIt) {
  const std::string ticket = DemoTicket();
  const std::string file = (Data() / "uploadrequest.xml").string();
  // The stream is a temporary, so it is flushed and closed at the end of this statement. The
  // uploader would otherwise open a file whose content may still sit in a buffer.
  std::ofstream(file, std::ios::binary) << "<?xml version=\"1.0\" ?>\r\n<vrxapi>\r\n<ticket>" << ticket
                                        << "</ticket>\r\n<field name=\"doc_name\">Lease</field>\r\n</vrxapi>\r\n";
  {
    DocManUploader uploader(DocManUploader::kSendFile);
    uploader.SetURL(DocumentsUrl().c_str());
    uploader.SetRequestFile(file.c_str());
    uploader.SetHeaders("VAULTRIX-ACTION: API_AddRecord\n");
    // The progress kind chooses the wording of the status texts: with this one they start at
    // "Uploading..." and gain a percentage, instead of the general "Communicating with server...".
    uploader.SetProgressKind(DocManUploader::kProgressUploading);
    RunAnimated(uploader);
    ASSERT_EQ(uploader.GetResult(), 0);
    EXPECT_NE(ReadFile(uploader.GetResponseFile().c_str()).find("<rid>"), std::string::npos);
  }
  // Looks at what the server stored, not just at the reply, so the file's content is known to have
  // arrived. The value sent as doc_name is found under field number 8.
  std::vector<vaultrix::StoredRecord> records = Server().Records(kDemoDbid, vaultrix::Table::kDocuments);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].fields[8], "Lease");
  EXPECT_FALSE(std::filesystem::exists(file)) << "the uploader owns the request file it was given";
  std::vector<std::string> texts = StatusTexts();
  // Calling front or back on an empty vector is undefined, hence the fatal check. Just the first
  // and last texts are compared, since the percentages between them depend on how the transfer is
  // split up.
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "Uploading...");
  EXPECT_EQ(texts.back(), "Uploading... 100% uploaded");
}

TEST_F(UploaderTest, FetchesAFileIntoAPrivateFolderOfItsOwn) {
  const std::string bytes(300000, 'k');
  std::string rid = Server().AddRecord(kDemoDbid, vaultrix::Table::kDocuments, {{8, "Scan"}},
                                       vaultrix::StoredFile{"scan one.pdf", bytes});
  ASSERT_FALSE(rid.empty());

  // Kept outside the block so that the folder can be looked for after the uploader has been
  // destroyed.
  std::filesystem::path folder;
  {
    DocManUploader uploader(DocManUploader::kGetFile);
    uploader.SetURL(Server().DownloadUrl(kDemoDbid, rid).c_str());
    uploader.SetProgressKind(DocManUploader::kProgressDownloading);
    RunAnimated(uploader);
    ASSERT_EQ(uploader.GetResult(), 0);
    std::filesystem::path file = uploader.GetResponseFile().c_str();
    EXPECT_EQ(file.filename(), "scan one.pdf");
    // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 300000 characters.
    EXPECT_TRUE(ReadFile(file.string()) == bytes);
    folder = file.parent_path();
    // The file lies two levels below the reply folder: first a shared folder with a fixed name,
    // then one whose name starts with "tmp". Both the reply folder and the innermost one must be
    // closed to other users.
    EXPECT_EQ(folder.parent_path(), ReplyFolder() / "Temporary Korvex Documents");
    EXPECT_EQ(folder.filename().string().rfind("tmp", 0), 0u);
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(ReplyFolder()), 0700u);
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << "the download folder stays for the caller";
  std::vector<std::string> texts = StatusTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "Downloading...");
  EXPECT_EQ(texts.back(), "Downloading... 100% downloaded");
}

// Clients drop "." and ".." segments from an address before they send it,
// so a document of such a name is reached only when its address escapes it.
TEST_F(UploaderTest, FetchesDocumentsNamedLikeDotSegmentsAtTheirOwnAddress) {
  // "." and ".." are real dot segments, which need escaping; "..." and "a..b" merely contain dots
  // and must come through unchanged as well.
  for (const std::string name : {"..", ".", "...", "a..b"}) {
    // The content includes the name, so fetching some other document of the loop would show up as
    // a difference.
    const std::string bytes = "the bytes of " + name;
    std::string rid =
        Server().AddRecord(kDemoDbid, vaultrix::Table::kDocuments, {{8, "Dots"}}, vaultrix::StoredFile{name, bytes});
    DocManUploader uploader(DocManUploader::kGetFile);
    uploader.SetURL(Server().DownloadUrl(kDemoDbid, rid).c_str());
    RunAnimated(uploader);
    ASSERT_EQ(uploader.GetResult(), 0) << name;
    EXPECT_EQ(ReadFile(uploader.GetResponseFile().c_str()), bytes) << name;
    // Takes what follows the last slash of the path the server recorded. For the document ".."
    // this must be ".." itself; an address whose dot segments had been dropped would end in
    // something else.
    EXPECT_EQ(Server().Requests().back().path.substr(Server().Requests().back().path.rfind('/') + 1), name);
  }
}

TEST_F(UploaderTest, FailedFetchesFailUnlessTheServiceExplains) {
  std::string rid = Server().AddRecord(kDemoDbid, vaultrix::Table::kDocuments, {{8, "Scan"}},
                                       vaultrix::StoredFile{"scan.pdf", "pdf"});
  const std::string url = Server().DownloadUrl(kDemoDbid, rid);

  // An address that names no file: the service answers with its error header.
  DocManUploader unknown(DocManUploader::kGetFile);
  // Record 999 does not exist in this test's store. The reply still counts as a completed exchange
  // with result 0, and the caller learns of the error from the saved headers.
  unknown.SetURL((Server().BaseUrl() + "/file/" + kDemoDbid + "/(_dbid_documents)/999/6/token/scan.pdf").c_str());
  // Runs the exchange by a direct call, without the animation that RunAnimated puts around it; the
  // result can be read as soon as it returns.
  unknown.TransportCallback();
  ASSERT_EQ(unknown.GetResult(), 0);
  // The line break in front ties the name to the start of a header line, and the one behind keeps
  // 30 from matching a longer number such as 300.
  EXPECT_NE(ReadFile(unknown.GetResponseHeadersFile().c_str()).find("\nVAULTRIX-ERRCODE: 30\n"), std::string::npos);

  vaultrix::Fault fault = vaultrix::Fault::HttpStatus("", 503);
  // The fault names no action and is matched by path instead. It is added after the first fetch,
  // whose address also starts with this prefix and would have been caught by it.
  fault.path_prefix = "/file/";
  Server().AddFault(fault);
  DocManUploader unavailable(DocManUploader::kGetFile);
  unavailable.SetURL(url.c_str());
  unavailable.TransportCallback();
  EXPECT_EQ(unavailable.GetResult(), IC_ERR_HTTP_STATUS);
  EXPECT_TRUE(unavailable.GetResponseFile().IsEmpty());
  EXPECT_NE(Log().find("IC DownloadCallback ERROR 67305876: The server could not deliver the requested file."),
            std::string::npos);
}

TEST_F(UploaderTest, ServiceErrorsOfAPostReachTheCallerWhateverTheStatus) {
  vaultrix::Fault fault = vaultrix::Fault::ServiceError("API_DoQuery", vaultrix::errc::kInvalidTicket);
  // Gives the service error an HTTP status of failure, so that the two signals disagree. The
  // service error wins: the result is 0 and the caller finds errcode 4 in the reply.
  fault.http_status = 500;
  Server().AddFault(fault);
  const std::string body = QueryBody("no-such-ticket");
  DocManUploader uploader(DocManUploader::kSendData);
  uploader.SetURL(DocumentsUrl().c_str());
  uploader.SetUploadData(body.data(), static_cast<unsigned int>(body.size()));
  uploader.SetHeaders("VAULTRIX-ACTION: API_DoQuery\n");
  uploader.TransportCallback();
  ASSERT_EQ(uploader.GetResult(), 0);
  EXPECT_NE(ReadFile(uploader.GetResponseFile().c_str()).find("<errcode>4</errcode>"), std::string::npos);
}

// A reply whose status is not a success fails with the transport's HTTP
// error, whatever its body, unless the body is a service error.
TEST_F(UploaderTest, RepliesThatAreNoSuccessFailUnlessTheServiceExplains) {
  // A plain 201 gives 0, so success is not limited to 200. The redirects 302 and 307 count as
  // failures like 404 or 503. With a service error in the body, even 403 and 500 give 0.
  const struct {
    int status;
    bool serviceError;
    LONG result;
  } kCases[] = {
      {500, false, IC_ERR_HTTP_STATUS},
      {404, false, IC_ERR_HTTP_STATUS},
      {307, false, IC_ERR_HTTP_STATUS},
      {302, false, IC_ERR_HTTP_STATUS},
      {503, false, IC_ERR_HTTP_STATUS},
      {201, false, 0},
      {403, true, 0},
      {500, true, 0},
  };
  const std::string body = QueryBody(Server().IssueTicket(kDemoUser));
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.status) + (c.serviceError ? " service error" : ""));
    vaultrix::Fault fault = c.serviceError ? vaultrix::Fault::ServiceError("API_DoQuery", vaultrix::errc::kAccessDenied)
                                           : vaultrix::Fault::HttpStatus("API_DoQuery", c.status);
    // ServiceError takes no status argument, so the status is set here; for the other kind this
    // repeats the value already passed.
    fault.http_status = c.status;
    Server().AddFault(fault);
    DocManUploader uploader(DocManUploader::kSendData);
    uploader.SetURL(DocumentsUrl().c_str());
    uploader.SetUploadData(body.data(), static_cast<unsigned int>(body.size()));
    uploader.SetHeaders("VAULTRIX-ACTION: API_DoQuery\n");
    uploader.TransportCallback();
    EXPECT_EQ(uploader.GetResult(), c.result);
    // The saved headers are readable even when the exchange failed, and they hold the status of
    // the reply itself. For 302 and 307 this shows that the redirect was reported and not
    // followed.
    EXPECT_EQ(DocManUploader::StatusOfReply(uploader.GetResponseHeadersFile()), c.status);
    // Removes the fault before the next case adds its own, so that two of them cannot compete for
    // one request.
    Server().ClearFaults();
  }
  EXPECT_NE(Log().find("The server answered with HTTP status 307 and no service error."), std::string::npos);
}

TEST_F(UploaderTest, AnExchangeThatCannotStartFailsAndSendsNothing) {
  DocManUploader empty(DocManUploader::kSendData);
  empty.SetURL(DocumentsUrl().c_str());
  // The pointer is valid but the length is 0, so the second half of the condition quoted in the
  // log is the one that fails.
  empty.SetUploadData("", 0);
  empty.SetHeaders("VAULTRIX-ACTION: API_DoQuery\n");
  empty.TransportCallback();
  EXPECT_EQ(empty.GetResult(), DocManUploader::kResultNoBody);
  EXPECT_NE(Log().find("m_uploadData != NULL && m_uploadDataLen > 0"), std::string::npos);

  // The download folder cannot be made.
  korvex::sim::FailNthCall(korvex::sim::Fault::kFileOperation, 1, true);
  DocManUploader fetch(DocManUploader::kGetFile);
  fetch.SetURL((Server().BaseUrl() + "/file/x").c_str());
  fetch.TransportCallback();
  // Lifted before the checks, so that the injected failure cannot hit a file operation made by the
  // test itself.
  korvex::sim::ClearFaults();
  EXPECT_EQ(fetch.GetResult(), IC_ERR_CANNOT_MAKE_FOLDER);
  EXPECT_NE(Log().find("Unable to create temp directory, at "), std::string::npos);
  EXPECT_NE(Log().find("ICGetFileRequest ERROR 67305873"), std::string::npos);
  // Covers both uploaders: neither the missing body nor the missing folder let a request out.
  EXPECT_TRUE(Server().Requests().empty());
}

// The files and folders under `folder`, by their paths relative to it.
std::set<std::string> Listing(const std::filesystem::path& folder) {
  // A set sorts its entries, so two listings can be compared directly although the directory
  // iterator promises no order.
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    found.insert(std::filesystem::relative(entry.path(), folder).string());
  }
  return found;
}

// No temporary folder can be used (no runtime folder, no shared memory
// folder, and a file where the data folder's "Temp" would be): each mode
// fails with the folder's error before anything is sent, and nothing is
// written anywhere else, the working folder included.
TEST_F(UploaderTest, AnUnusableTemporaryFolderFailsTheExchangeAndWritesNothing) {
  TempDir others;
  std::ofstream(others.path() / "runtime") << "not a folder";
  std::ofstream(others.path() / "shm") << "not a folder";
  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", (others.path() / "runtime").c_str(), 1), 0);
  korvex::sim::SetSharedMemoryFolder(others.path() / "shm");
  std::ofstream(Data() / "Temp") << "not a folder";
  // Confirms that all the candidates are really blocked. If a folder were still found, the
  // exchanges below would run and the test would examine something else.
  ASSERT_TRUE(Util::GetSystemDirectoryPath(Util::kSystemDirTemp).IsEmpty());
  // The request file gets a folder that is not listed later, so the final comparisons hold whether
  // or not an uploader deletes it.
  TempDir requestFolder;
  const std::string requestFile = (requestFolder.path() / "request.xml").string();
  std::ofstream(requestFile) << QueryBody(DemoTicket());
  const std::string body = QueryBody(DemoTicket());
  TempDir work;
  const std::filesystem::path startedIn = std::filesystem::current_path();
  // A path built on an empty folder name would be relative and end up in the working folder.
  // Moving to a fresh, empty one makes any such file visible.
  std::filesystem::current_path(work.path());
  // Taken after the blocking "Temp" file was written and before the first exchange, so a later
  // difference comes from the exchanges.
  std::set<std::string> data = Listing(Data());

  const struct {
    int mode;
    const char* call;
  } cases[] = {{DocManUploader::kSendData, "ICSendDataRequest"},
               {DocManUploader::kSendFile, "ICSendFileRequest"},
               {DocManUploader::kGetFile, "ICGetFileRequest"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    DocManUploader uploader(c.mode);
    uploader.SetURL(DocumentsUrl().c_str());
    // Each mode is given a body, a request file and headers, whether it uses them or not, so a
    // failure cannot be blamed on missing input.
    uploader.SetUploadData(body.data(), static_cast<unsigned int>(body.size()));
    uploader.SetRequestFile(requestFile.c_str());
    uploader.SetHeaders("VAULTRIX-ACTION: API_DoQuery\n");
    RunAnimated(uploader);
    EXPECT_EQ(uploader.GetResult(), IC_ERR_CANNOT_MAKE_FOLDER);
    EXPECT_TRUE(uploader.GetResponseFile().IsEmpty());
    EXPECT_NE(
        Log().find(std::string(c.call) + " ERROR 67305873: The folder for the received files could not be created."),
        std::string::npos);
  }
  Util::TString folder;
  EXPECT_TRUE(DocManUploader::CreateTemporaryDirectory("", folder).Failed());
  // Goes back before the temporary folders are removed at the end of the test, so the process is
  // not left in a deleted directory.
  std::filesystem::current_path(startedIn);

  EXPECT_TRUE(Server().Requests().empty());
  EXPECT_TRUE(std::filesystem::is_empty(work.path())) << "nothing in the working folder";
  // The log is the one new entry allowed. Inserting it changes nothing if the first listing
  // already had it.
  data.insert("kxwin.log");
  EXPECT_EQ(Listing(Data()), data);
  EXPECT_EQ(Listing(others.path()), (std::set<std::string>{"runtime", "shm"}));
}

TEST_F(UploaderTest, EraseFileCountsAMissingFileAsErased) {
  const std::string file = (Data() / "gone.xml").string();
  std::ofstream(file) << "x";
  // An empty name counts as nothing to erase and succeeds, just like the second call for the same
  // file below.
  EXPECT_EQ(DocManUploader::EraseFile(""), 0);
  EXPECT_EQ(DocManUploader::EraseFile(file.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(DocManUploader::EraseFile(file.c_str()), 0);
  EXPECT_EQ(DocManUploader::EraseFile(Data().c_str()), E_FAIL) << "a folder is no file";
  EXPECT_NE(Log().find("Unable to delete file at " + Data().string() + ", error: 5"), std::string::npos);
}

}  // namespace
}  // namespace kxtest
