// Stopping an exchange: the animation's stop button, the wait that runs out,
// and what the status display shows as the transfer goes on.
#include <thread>

#include "host/featureslib.h"
#include "tests/online/docmanuploader_fixture.h"

namespace kxtest {
namespace {

TEST_F(UploaderTest, TheStopButtonEndsTheExchangeAsStoppedWithoutAMessage) {
  Server().AddFault(vaultrix::Fault::Hang("API_DoQuery"));
  std::thread user([&] {
    ASSERT_TRUE(Server().WaitForHungRequests(1, std::chrono::seconds(20)));
    EXPECT_TRUE(korvex::sim::PressAnimationStop());
  });
  const std::string body = QueryBody(DemoTicket());
  DocManUploader uploader(DocManUploader::kSendData);
  uploader.SetURL(DocumentsUrl().c_str());
  uploader.SetUploadData(body.data(), static_cast<unsigned int>(body.size()));
  uploader.SetHeaders("VAULTRIX-ACTION: API_DoQuery\n");
  RunAnimated(uploader);  // returns only because the stop ended the transfer
  user.join();

  EXPECT_EQ(uploader.GetResult(), IC_ERR_STOPPED);
  EXPECT_TRUE(uploader.GetResponseFile().IsEmpty());
  EXPECT_TRUE(korvex::sim::ShownMessages().empty());
  bool cancelling = false;
  for (const auto& event : Shown()) cancelling = cancelling || event.text == "Cancelling";
  EXPECT_TRUE(cancelling);
  EXPECT_FALSE(korvex::sim::PressAnimationStop()) << "the stop handler is withdrawn when the exchange ends";
  Server().ReleaseHungRequests();
}

TEST_F(UploaderTest, AnExchangeWithoutAnAnswerFailsWhenTheWaitRunsOut) {
  korvex::sim::SetTransportWaitMs(100);
  Server().AddFault(vaultrix::Fault::Hang("API_DoQuery"));
  {
    const std::string body = QueryBody(DemoTicket());
    DocManUploader uploader(DocManUploader::kSendData);
    uploader.SetURL(DocumentsUrl().c_str());
    uploader.SetUploadData(body.data(), static_cast<unsigned int>(body.size()));
    uploader.SetHeaders("VAULTRIX-ACTION: API_DoQuery\n");
    RunAnimated(uploader);
    EXPECT_EQ(uploader.GetResult(), DocManUploader::kResultTimedOut);
    EXPECT_TRUE(uploader.GetResponseFile().IsEmpty());
  }
  // The transfer was stopped; letting the server answer now reaches nothing
  // of the ended exchange.
  Server().ReleaseHungRequests();
  EXPECT_NE(Log().find("No reply within 600000 ms; stopping the transfer."), std::string::npos);
  EXPECT_NE(Log().find("IC DownloadCallback ERROR 67305877: The operation timed out."), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(ReplyFolder())) << "no reply file is left behind";
}

// The status display as the library's progress calls drive it: each phase is
// shown once however often it is reported, also across exchanges, and a
// percentage only when the size is known.
TEST_F(UploaderTest, StatusDisplayFollowsThePhasesAndTheKnownSizes) {
  struct Step {
    DWORD phase;
    DWORD done;
    DWORD total;
  };
  auto drive = [&](int progressKind, std::initializer_list<Step> steps) {
    Util::TString reply;
    Util::TString headers;
    DocManUploader::CallbackRecord record{nullptr, &reply, &headers, 0, progressKind};
    for (const Step& step : steps) {
      ICStatusBlock block{};
      block.context = &record;
      block.progress.phase = step.phase;
      block.progress.bytesUploaded = step.done;
      block.progress.bytesToUpload = step.total;
      block.progress.bytesDownloaded = step.done;
      block.progress.bytesToDownload = step.total;
      DocManUploader::StatusCallback(IC_EVENT_PROGRESS, &block);
    }
  };
  drive(DocManUploader::kProgressUploading,
        {{0, 0, 0}, {0, 0, 0}, {1, 0, 3}, {2, 1, 3}, {2, 2, 3}, {2, 0, 0}, {3, 9, 0}});
  drive(DocManUploader::kProgressDownloading, {{3, 1, 8}, {3, 8, 8}, {4, 8, 8}, {5, 8, 8}});

  std::vector<std::string> shown;
  for (const auto& event : Shown()) shown.push_back(event.text);
  EXPECT_EQ(shown, (std::vector<std::string>{"Looking up name", "Uploading...", "Contacting host", "Uploading data",
                                             "Uploading... 33% uploaded", "Uploading... 66% uploaded",
                                             "Downloading data", "Downloading... 12% downloaded",
                                             "Downloading... 100% downloaded", "Cancelling"}));
}

}  // namespace
}  // namespace kxtest
