/*
 * Prepares the simulated host for exchanges with the test server and collects what the busy
 * animation shows. SetUp installs an observer that appends each event to m_shown under m_mutex;
 * Shown copies the list under the same lock, and StatusTexts works on such a copy. TearDown
 * removes the observer first, because it captures this fixture, and then resets the wait, the CA
 * file and the faults, which would otherwise outlive the test.
 */
#include "tests/online/docmanuploader_fixture.h"

#include <fstream>
#include <sstream>

#include "host/featureslib.h"

namespace kxtest {

void UploaderTest::SetUp() {
  TestServerTest::SetUp();
  korvex::sim::SetDataFolder(m_data.path());
  korvex::sim::SetExtraCaFile(CaFile().string());
  std::string error;
  ASSERT_NE(korvex::sim::LoadModule("libpaperdeck.so", &error), nullptr) << error;
  korvex::sim::SetAnimationObserver([this](const korvex::sim::AnimationEvent& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shown.push_back(event);
  });
}

void UploaderTest::TearDown() {
  korvex::sim::SetAnimationObserver(nullptr);
  korvex::sim::SetTransportWaitMs(0);
  korvex::sim::SetExtraCaFile("");
  korvex::sim::ClearFaults();
  TestServerTest::TearDown();
}

void UploaderTest::TurnOnRequestLogging() {
  std::ofstream(korvex::sim::DebugIniPath()) << "[debugging]\nTurnOnDocManRequestLogging=Yes\n";
}

std::string UploaderTest::QueryBody(const std::string& ticket) {
  return "<?xml version=\"1.0\" ?>\r\n<vrxapi>\r\n<ticket>" + ticket +
         "</ticket>\r\n<apptoken>appsecret0123456789abcdefgh</apptoken>\r\n<fmt>structured</fmt>\r\n</vrxapi>\r\n";
}

void UploaderTest::RunAnimated(DocManUploader& uploader) {
  CSessionAnim* animation = new CSessionAnim(3);
  animation->DoAnimation(CBFunctor0([&] { uploader.TransportCallback(); }));
  delete animation;
}

std::vector<korvex::sim::AnimationEvent> UploaderTest::Shown() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_shown;
}

std::vector<std::string> UploaderTest::StatusTexts() {
  std::vector<std::string> texts;
  for (const auto& event : Shown()) {
    if (event.kind != korvex::sim::AnimationEvent::Kind::kStatusText) continue;
    // Drops a text only when it repeats the one just before it: A, A, B, A gives A, B, A.
    if (texts.empty() || texts.back() != event.text) texts.push_back(event.text);
  }
  return texts;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kxtest
