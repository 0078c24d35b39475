// A fresh host with the module started, and reply files written into the
// test's data folder.
#pragma once

#include <fstream>
#include <string>

#include "host/sim.h"
#include "host/utilitieslib.h"
#include "tests/support/hostfixture.h"

namespace kxtest {

class ReplyTest : public HostTest {
 public:
  // A reply of the service: the envelope around `body`.
  static std::string Envelope(const std::string& body) {
    return "<?xml version=\"1.0\" ?>\n<vrxdbapi>\n<action>API_DoQuery</action>\n" + body + "\n</vrxdbapi>\n";
  }

 protected:
  void SetUp() override {
    HostTest::SetUp();
    StartModule();
    korvex::sim::ClearShownMessages();
  }

  // Writes `xml` as a reply file; returns its path.
  Util::TString Reply(const std::string& xml, const std::string& name = "reply.xml") {
    std::string path = (m_dataDir.path() / name).string();
    std::ofstream(path, std::ios::binary) << xml;
    return Util::TString(path.c_str());
  }

  // The header line of the log entry whose text holds `text` ("" when no
  // entry does).
  std::string LogHeaderOf(const std::string& text) const {
    std::string log = Log();
    std::size_t at = log.find(text);
    if (at == std::string::npos) return "";
    // Entry headers are the lines with a time stamp and " level=".
    for (std::size_t end = log.rfind('\n', at); end != std::string::npos && end > 0;) {
      std::size_t start = log.rfind('\n', end - 1);
      start = start == std::string::npos ? 0 : start + 1;
      std::string line = log.substr(start, end - start);
      if (line.size() > 24 && line[4] == '-' && line.find(" level=") == 23) return line;
      if (start == 0) break;
      end = start - 1;
    }
    return "";
  }
};

}  // namespace kxtest
