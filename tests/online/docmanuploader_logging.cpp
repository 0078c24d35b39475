// Request logging: what the host log shows of each request, and which files
// stay, never with a credential in them.
#include "tests/online/docmanuploader_fixture.h"

namespace kxtest {
namespace {

// Runs three exchanges with logging on, an upload, a sign-in by ticket and a hidden sign-in by
// password, and then searches the log and the kept files for the credentials they used.
TEST_F(UploaderTest, RequestLoggingShowsRequestsWithoutCredentialsAndKeepsMaskedFiles) {
  TurnOnRequestLogging();
  const std::string ticket = DemoTicket();
  const std::string boundary = "0Kx9Qw3ErTy7UiOp1AsDf5GhJk2LzXcVbNm4PqRs";
  const std::string xml = "<?xml version=\"1.0\" ?>\r\n<vrxapi>\r\n<ticket>" + ticket +
                          "</ticket>\r\n<apptoken>appsecret0123456789abcdefgh</apptoken>\r\n"
                          "<field name=\"doc_name\">Lease</field>\r\n</vrxapi>\r\n";
  // A multipart body with two parts: the XML, which carries the ticket and the token, and the
  // bytes of a file. The log may show the first once it is masked, but the second not at all.
  const std::string body =
      "--" + boundary + "\r\nContent-Disposition: form-data; name=\"vrxapi\"\r\nContent-Type: application/xml\r\n\r\n" +
      xml + "--" + boundary +
      "\r\nContent-Disposition: form-data; name=\"filename\"; filename=\"lease.pdf\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\nFILE-BYTES-OF-THE-LEASE\r\n--" +
      boundary + "--\r\n";
  // The path is copied out of the block because the file is looked for after the uploader has been
  // destroyed, which is when keeping it matters.
  std::string uploadReply;
  {
    DocManUploader upload(DocManUploader::kSendData);
    // The credentials are in the address as well as in the body, so masking has to cover query
    // parameters and XML elements alike.
    upload.SetURL(
        (Server().FileUrl(kDemoDbid) + "?fid=6&apptoken=appsecret0123456789abcdefgh&ticket=" + ticket).c_str());
    upload.SetUploadData(body.data(), static_cast<unsigned int>(body.size()));
    upload.SetContentType(("multipart/form-data; boundary=" + boundary + "\r\n").c_str());
    upload.TransportCallback();
    ASSERT_EQ(upload.GetResult(), 0);
    uploadReply = upload.GetResponseFile().c_str();
  }
  // The stored record shows that masking touches only what is logged and kept; the server received
  // the real ticket and accepted it.
  ASSERT_EQ(Server().Records(kDemoDbid, vaultrix::Table::kDocuments).size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(uploadReply)) << "request logging keeps the exchange's files";

  // A sign-in by ticket: its reply and headers carry a new ticket and the
  // sign-in cookies.
  std::string signInReply;
  std::string signInHeaders;
  {
    const std::string signIn =
        "<?xml version=\"1.0\" ?>\r\n<vrxapi>\r\n<ticket>" + ticket + "</ticket>\r\n</vrxapi>\r\n";
    DocManUploader uploader(DocManUploader::kSendData);
    uploader.SetURL(Server().MainUrl().c_str());
    uploader.SetUploadData(signIn.data(), static_cast<unsigned int>(signIn.size()));
    uploader.SetHeaders("VAULTRIX-ACTION: API_Authenticate\n");
    uploader.TransportCallback();
    ASSERT_EQ(uploader.GetResult(), 0);
    signInReply = uploader.GetResponseFile().c_str();
    signInHeaders = uploader.GetResponseHeadersFile().c_str();
  }
  std::string keptReply = ReadFile(signInReply);
  // Only the content of the element is replaced. The element itself stays, so the kept reply can
  // still be read as XML.
  EXPECT_NE(keptReply.find("<ticket>********</ticket>"), std::string::npos) << keptReply;
  EXPECT_NE(keptReply.find("<userid>"), std::string::npos) << "other elements stay";
  std::string keptHeaders = ReadFile(signInHeaders);
  // In a cookie the mask ends at the semicolon, leaving the path and the other attributes
  // readable.
  EXPECT_NE(keptHeaders.find("Set-Cookie: kxn.ticket=********; path=/; HttpOnly\n"), std::string::npos) << keptHeaders;

  // A sign-in with a password, marked hidden: nothing of it is logged or kept.
  std::string hiddenReply;
  {
    const std::string password = "<?xml version=\"1.0\" ?>\r\n<vrxapi>\r\n<username>" + std::string(kDemoUser) +
                                 "</username>\r\n<password>" + kDemoPassword + "</password>\r\n</vrxapi>\r\n";
    DocManUploader uploader(DocManUploader::kSendData);
    uploader.SetURL(Server().MainUrl().c_str());
    uploader.SetUploadData(password.data(), static_cast<unsigned int>(password.size()));
    uploader.SetHeaders("VAULTRIX-ACTION: API_Authenticate\n");
    // Has to be set before the exchange runs, since it decides both what is logged and whether the
    // reply file stays.
    uploader.SetHideRequestData(true);
    uploader.TransportCallback();
    ASSERT_EQ(uploader.GetResult(), 0);
    hiddenReply = uploader.GetResponseFile().c_str();
  }
  EXPECT_FALSE(std::filesystem::exists(hiddenReply)) << "an exchange marked hidden keeps no file";

  const std::string log = Log();
  // The upload set no headers of its own, so nothing follows "Headers: " on that line.
  EXPECT_NE(log.find("ICSendDataRequest--\nTransport URL: " + Server().FileUrl(kDemoDbid) +
                     "?fid=6&apptoken=********&ticket=********\nHeaders: \n"),
            std::string::npos)
      << log;
  // The size in the note is that of the whole body as it was sent, before masking, with the file
  // and the boundaries included.
  EXPECT_NE(log.find("<ticket>********</ticket>\r\n<apptoken>********</apptoken>\r\n<field name=\"doc_name\">Lease"
                     "</field>\r\n</vrxapi>\n(multipart/form-data body of " +
                     std::to_string(body.size()) + " bytes; only its XML part is shown)"),
            std::string::npos)
      << log;
  // Hiding applies to the body alone: the address and headers are still logged, with the
  // User-Agent line placed ahead of the header the caller gave.
  EXPECT_NE(log.find("Headers: User-Agent: Korvex Attached Documents (Version=28; Flavor=pro)\n"
                     "VAULTRIX-ACTION: API_Authenticate\n\n(request data hidden)"),
            std::string::npos);
  // The log is read once after all three exchanges, so one search for each secret covers every
  // request.
  for (const std::string& secret : {ticket, std::string("appsecret0123456789abcdefgh"), std::string(kDemoPassword),
                                    std::string("FILE-BYTES-OF-THE-LEASE")}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " reached the log";
  }
  // Looks through all files left in the folder, not just those whose paths were noted, so a
  // credential in a file the test does not know of is found too.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ReplyFolder())) {
    if (!entry.is_regular_file()) continue;
    std::string kept = ReadFile(entry.path().string());
    EXPECT_EQ(kept.find(ticket), std::string::npos) << entry.path();
    EXPECT_EQ(kept.find("appsecret0123456789abcdefgh"), std::string::npos) << entry.path();
  }
}

// The first exchange runs with logging off and fixes that choice, so the second one must stay
// unlogged although the INI has the switch on by then.
TEST_F(UploaderTest, TheLoggingSwitchIsReadOnceForTheLifeOfTheModule) {
  const std::string body = QueryBody(DemoTicket());
  for (int i = 0; i < 2; ++i) {
    DocManUploader uploader(DocManUploader::kSendData);
    uploader.SetURL(DocumentsUrl().c_str());
    uploader.SetUploadData(body.data(), static_cast<unsigned int>(body.size()));
    uploader.SetHeaders("VAULTRIX-ACTION: API_DoQuery\n");
    uploader.TransportCallback();
    ASSERT_EQ(uploader.GetResult(), 0);
    TurnOnRequestLogging();  // after the first exchange: too late
  }
  EXPECT_EQ(Log().find("ICSendDataRequest--"), std::string::npos);
  // With logging off an exchange removes its files, so an empty folder shows that the late switch
  // did not affect the second exchange's files either.
  EXPECT_TRUE(std::filesystem::is_empty(ReplyFolder()));
}

}  // namespace
}  // namespace kxtest
