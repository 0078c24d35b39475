// Exchanges of DocManUploader with the test server over HTTPS: the server,
// a data folder of the test's own, the module started, and what the busy
// animation showed.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "host/sim.h"
#include "online/docmanuploader.h"
#include "tests/support/hostfixture.h"
#include "tests/support/testserverfixture.h"

namespace kxtest {

class UploaderTest : public TestServerTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Turns request logging on in the debug INI; call before the first
  // exchange of the test (the module reads the switch once).
  void TurnOnRequestLogging();

  std::string DocumentsUrl() { return Server().TableUrl(kDemoDbid, vaultrix::Table::kDocuments); }
  // A query body with the demo user's ticket.
  std::string QueryBody(const std::string& ticket);
  // Runs the exchange inside a busy animation of style 3.
  void RunAnimated(DocManUploader& uploader);

  std::string Log() const { return korvex::sim::ReadLog(); }
  std::vector<korvex::sim::AnimationEvent> Shown();
  std::vector<std::string> StatusTexts();
  const std::filesystem::path& Data() const { return m_data.path(); }
  // The folder the exchanges' files go to (the host's temporary folder).
  static std::filesystem::path ReplyFolder() {
    std::string folder = Util::GetSystemDirectoryPath(Util::kSystemDirTemp).c_str();
    if (!folder.empty()) folder.pop_back();  // the trailing '/'
    return folder;
  }

 private:
  TempDir m_data;
  std::mutex m_mutex;
  std::vector<korvex::sim::AnimationEvent> m_shown;
};

std::string ReadFile(const std::string& path);

}  // namespace kxtest
