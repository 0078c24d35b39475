// Each call of the internet client that can fail an exchange: the failure
// becomes the exchange's result and is logged with the call's name, and
// every event, session and request the exchange opened is closed once.
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/internetclientlib.h"
#include "host/winbase.h"
#include "tests/online/docmanuploader_fixture.h"

namespace kxtest {
namespace {

using korvex::sim::InternetCall;

// The line HandleIClientError logs for `call` failing with `code`.
std::string ErrorLine(const char* call, LONG code) {
  // Zeroed, so the text is a terminated string even if nothing is written to it. The message comes
  // from the library itself, which keeps the expected line in step with the library's wording.
  char text[4096] = {};
  ICGetErrorString(code, text, sizeof text);
  return std::string(call) + " ERROR " + std::to_string(code) + ": " + text;
}

// Runs one exchange for each call that can fail, with just that call made to fail, and compares
// the result, the log, the requests received and the open handles.
TEST_F(UploaderTest, EachFailingCallEndsTheExchangeWithItsCodeAndClosesWhatItOpened) {
  const LONG code = IC_ERR_OUT_OF_MEMORY;
  struct Case {
    const char* what;
    int mode;
    InternetCall call;
    const char* logged;  // the name the failure is logged under
    bool sent;           // the request reached the server
  };
  // The sending call appears three times because the name it is logged under depends on the mode.
  // In the last two cases the request has already been answered when closing fails; with no
  // earlier failure to keep, the closing error becomes the result.
  const Case cases[] = {
      {"initialize", DocManUploader::kSendData, InternetCall::kInitialize, "ICInitialize", false},
      {"open the session", DocManUploader::kSendData, InternetCall::kOpenInet, "ICOpenInet", false},
      {"connect", DocManUploader::kSendData, InternetCall::kConnect, "ICConnect", false},
      {"send the body", DocManUploader::kSendData, InternetCall::kSendRequest, "ICSendDataRequest", false},
      {"send the file", DocManUploader::kSendFile, InternetCall::kSendRequest, "ICSendFileRequest", false},
      {"fetch the file", DocManUploader::kGetFile, InternetCall::kSendRequest, "ICGetFileRequest", false},
      {"HTTP details of a body", DocManUploader::kSendData, InternetCall::kSetHTTPInfo, "ICSetHTTPInfo", false},
      {"HTTP details of a file", DocManUploader::kSendFile, InternetCall::kSetHTTPInfo, "ICSetHTTPInfo", false},
      {"HTTP details of a fetch", DocManUploader::kGetFile, InternetCall::kSetHTTPInfo, "ICSetHTTPInfo", false},
      {"TLS details", DocManUploader::kSendData, InternetCall::kSetSSLInfo, "ICSetSSLInfo", false},
      {"initiate", DocManUploader::kSendData, InternetCall::kInitiate, "ICInitiate", false},
      {"disconnect", DocManUploader::kSendData, InternetCall::kDisconnect, "IC DownloadCallback", true},
      {"close the session", DocManUploader::kSendData, InternetCall::kCloseInet, "IC DownloadCallback", true},
  };
  const std::string body = QueryBody(DemoTicket());
  const std::string url = DocumentsUrl();
  // The fetching cases need a stored file to point at, so one record with a file is added before
  // the loop and serves them all.
  std::string rid = Server().AddRecord(kDemoDbid, vaultrix::Table::kDocuments, {{8, "Scan"}},
                                       vaultrix::StoredFile{"scan.pdf", "pdf"});
  const std::string downloadUrl = Server().DownloadUrl(kDemoDbid, rid);

  // Without a fault first: the exchanges themselves close what they open.
  std::vector<std::optional<InternetCall>> faults = {std::nullopt};
  for (const Case& c : cases) faults.push_back(c.call);
  for (std::size_t i = 0; i < faults.size(); ++i) {
    // The list of faults is one longer than the cases: entry 0 is the run without a fault, and
    // entry i belongs to cases[i - 1], so entry 1 is "initialize".
    const Case* c = i == 0 ? nullptr : &cases[i - 1];
    int mode = c != nullptr ? c->mode : DocManUploader::kSendData;
    SCOPED_TRACE(c != nullptr ? c->what : "no fault");
    Server().ClearRequests();
    const korvex::sim::OpenHandles before = korvex::sim::Handles();
    if (faults[i]) korvex::sim::FailInternetCall(*faults[i], code);
    // Starts at a value that is neither success nor the injected code, so a result that was never
    // read cannot pass.
    LONG result = -1;
    {
      // The inner scope destroys the uploader before the handles are compared, so anything it
      // releases only in its destructor counts as closed.
      DocManUploader uploader(mode);
      uploader.SetURL((mode == DocManUploader::kGetFile ? downloadUrl : url).c_str());
      uploader.SetUploadData(body.data(), static_cast<unsigned int>(body.size()));
      if (mode == DocManUploader::kSendFile) {
        const std::string file = (Data() / "request.xml").string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the uploader reads it.
        std::ofstream(file) << body;
        uploader.SetRequestFile(file.c_str());
      }
      uploader.SetHeaders("VAULTRIX-ACTION: API_DoQuery\n");
      RunAnimated(uploader);
      result = uploader.GetResult();
    }
    korvex::sim::ClearFaults();

    // The comparison includes the count of bad closes, so a handle closed twice fails here just as
    // one left open does.
    EXPECT_EQ(korvex::sim::Handles(), before);
    if (c == nullptr) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(Server().Requests().size(), 1u);
      continue;
    }
    EXPECT_EQ(result, code);
    EXPECT_NE(Log().find(ErrorLine(c->logged, code)), std::string::npos) << Log();
    EXPECT_EQ(Server().Requests().size(), c->sent ? 1u : 0u);
  }
}

// A failure that ends the exchange stays its result when closing fails too;
// both are logged.
TEST_F(UploaderTest, TheFirstFailureStaysTheResult) {
  const korvex::sim::OpenHandles before = korvex::sim::Handles();
  // Three different codes are used, so the result shows which of the failures was kept.
  korvex::sim::FailInternetCall(InternetCall::kInitiate, IC_ERR_OUT_OF_MEMORY);
  korvex::sim::FailInternetCall(InternetCall::kDisconnect, IC_ERR_TRANSFER_FAILED);
  korvex::sim::FailInternetCall(InternetCall::kCloseInet, IC_ERR_INVALID_HANDLE);
  const std::string body = QueryBody(DemoTicket());
  {
    DocManUploader uploader(DocManUploader::kSendData);
    uploader.SetURL(DocumentsUrl().c_str());
    uploader.SetUploadData(body.data(), static_cast<unsigned int>(body.size()));
    uploader.SetHeaders("VAULTRIX-ACTION: API_DoQuery\n");
    uploader.TransportCallback();
    EXPECT_EQ(uploader.GetResult(), IC_ERR_OUT_OF_MEMORY);
  }
  EXPECT_NE(Log().find(ErrorLine("ICInitiate", IC_ERR_OUT_OF_MEMORY)), std::string::npos);
  // Both closing failures are logged under the same name and can be told apart only by their
  // codes.
  EXPECT_NE(Log().find(ErrorLine("IC DownloadCallback", IC_ERR_TRANSFER_FAILED)), std::string::npos);
  EXPECT_NE(Log().find(ErrorLine("IC DownloadCallback", IC_ERR_INVALID_HANDLE)), std::string::npos);
  // Closing that reports a failure must still leave no handle counted as open.
  EXPECT_EQ(korvex::sim::Handles(), before);
}

// The handle table notices a handle closed twice or one never opened.
TEST_F(UploaderTest, TheHandleTableNoticesBadCloses) {
  const korvex::sim::OpenHandles before = korvex::sim::Handles();
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(korvex::sim::Handles().events, before.events + 1);
  EXPECT_TRUE(CloseHandle(event));
  // The second close fails and adds one to the bad closes, as the second ICCloseInet below does.
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  ASSERT_EQ(ICInitialize(0), 0);
  LONG error = 0;
  HICINET inet = ICOpenInet(&error);
  ASSERT_NE(inet, nullptr);
  EXPECT_EQ(korvex::sim::Handles().internetSessions, before.internetSessions + 1);
  EXPECT_EQ(ICCloseInet(inet), 0);
  EXPECT_EQ(ICCloseInet(inet), IC_ERR_INVALID_HANDLE);

  korvex::sim::OpenHandles after = korvex::sim::Handles();
  EXPECT_EQ(after.badCloses, before.badCloses + 2);
  // The two expected bad closes are taken out, so that the comparison of the whole structure shows
  // the other counts back where they began.
  after.badCloses = before.badCloses;
  EXPECT_EQ(after, before);
  EXPECT_NE(Log().find("is not open (closed twice, or never opened)"), std::string::npos);
}

}  // namespace
}  // namespace kxtest
