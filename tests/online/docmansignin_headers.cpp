// Reading a reply's header file: the sign-in cookies of its Set-Cookie lines
// and the service's error lines of a failed download.
#include <gtest/gtest.h>

#include <fstream>

#include "host/sim.h"
#include "online/docmanutil.h"
#include "tests/support/hostfixture.h"

namespace kxtest {
namespace {

// The cookie values are static members of DocManUtil, so they outlast a single parse; the tests
// read them directly after each call.
class DocManHeaderTest : public HostTest {
 protected:
  // Each call truncates and rewrites the same reply.hdr, so a returned path holds only the latest
  // text. Binary mode keeps the line ends as written, which lets the cases mix CRLF and bare LF.
  Util::TString HeaderFile(const std::string& text) {
    std::filesystem::path path = m_dataDir.path() / "reply.hdr";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return Util::TString(path.string().c_str());
  }

  // The order is ticket cookie, auth id, agent id; the expected lists below must follow it.
  static std::vector<std::string> Cookies() {
    return {DocManUtil::s_ticketCookie.c_str(), DocManUtil::s_authId.c_str(), DocManUtil::s_agentId.c_str()};
  }
};

TEST_F(DocManHeaderTest, SetCookieLinesGiveTheThreeCookies) {
  struct Case {
    const char* name;
    const char* headers;
    std::vector<std::string> cookies;  // ticket cookie, auth id, agent id
  };
  // Order matters here, since each expected list includes what earlier cases left. In the second
  // case the line names kxn.authid first, so only the auth id moves to A2 and the ticket cookie
  // stays T1, although T2 stands on the same line.
  const Case cases[] = {
      {"one line each",
       "HTTP/1.1 200 OK\r\nSet-Cookie: kxn.ticket=T1; path=/; HttpOnly\r\nSet-Cookie: kxn.authid=A1; path=/\r\n"
       "Set-Cookie: kxn.agentid=G1\r\n",
       {"T1", "A1", "G1"}},
      {"two names in a line: the first decides", "Set-Cookie: kxn.authid=A2; kxn.ticket=T2\n", {"T1", "A2", "G1"}},
      {"a name as the last token sets nothing",
       "Set-Cookie: kxn.ticket\nSet-Cookie: x=1; kxn.agentid=\n",
       {"T1", "A2", "G1"}},
      {"only lines that begin with Set-Cookie: count",
       "X-Set-Cookie: kxn.ticket=T3\n Set-Cookie: kxn.ticket=T4\nset-cookie: kxn.ticket=T5\nCookie: kxn.authid=A3\n",
       {"T1", "A2", "G1"}},
      {"a later line overwrites", "Set-Cookie: kxn.ticket=T6\nSet-Cookie: kxn.ticket=T7\n", {"T7", "A2", "G1"}},
      {"other cookies first", "Set-Cookie: session=abc; kxn.agentid=G8\n", {"T7", "A2", "G8"}},
  };
  // The cases build on each other's state: a cookie no line names keeps its
  // value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocManUtil::ParseHeaderForTicketUrlParms(HeaderFile(c.headers));
    EXPECT_EQ(Cookies(), c.cookies);
  }
}

TEST_F(DocManHeaderTest, CookieNamesComeFromTheDebugIni) {
  std::string ini = korvex::sim::DebugIniPath();
  // This renames the ticket cookie to tkt, so it has to be written before the parse below.
  Util::_UtilWritePrivateProfileString("debugging", "DocManTicketHttpHeader", "tkt", ini.c_str(), __FILE__, __LINE__);
  DocManUtil::ParseHeaderForTicketUrlParms(
      HeaderFile("Set-Cookie: kxn.ticket=old\nSet-Cookie: tkt=new; kxn.authid=A\n"
                 "Set-Cookie: kxn.agentid=G\n"));
  // kxn.ticket=old no longer matches. The second line gives its first name, tkt, the value new and
  // ignores the kxn.authid after it, so the auth id stays empty. The agent id is still found under
  // its usual name.
  EXPECT_EQ(Cookies(), (std::vector<std::string>{"new", "", "G"}));
}

TEST_F(DocManHeaderTest, UnreadableHeaderFilesChangeNothing) {
  // A non-empty start value tells "left alone" apart from "cleared".
  DocManUtil::s_ticketCookie = "kept";
  DocManUtil::ParseHeaderForTicketUrlParms(Util::TString());
  DocManUtil::ParseHeaderForTicketUrlParms((m_dataDir.path() / "missing.hdr").string().c_str());
  EXPECT_EQ(DocManUtil::s_ticketCookie, "kept");
  // The empty file name leaves the text of the failed condition in the log.
  EXPECT_NE(Log().find("!responseHeadersFilename.IsEmpty()"), std::string::npos);
}

TEST_F(DocManHeaderTest, ErrorLinesGiveTheServiceCodeAndText) {
  struct Case {
    const char* name;
    const char* headers;
    bool found;
    int code;
    const char* text;
  };
  // The result follows the code line alone: a text line by itself fills the text but returns
  // false, while a code of "many" returns true with code 0. Blanks and tabs around a value are
  // dropped.
  const Case cases[] = {
      {"code and text", "HTTP/1.1 404 Not Found\r\nVAULTRIX-ERRCODE:  30 \r\nVAULTRIX-ERRTEXT: No such record\t\r\n",
       true, 30, "No such record"},
      {"code alone", "VAULTRIX-ERRCODE:4\n", true, 4, ""},
      {"text alone is no error", "VAULTRIX-ERRTEXT: Something\n", false, 0, "Something"},
      {"the last line wins", "VAULTRIX-ERRCODE: 3\nVAULTRIX-ERRCODE: 24\n", true, 24, ""},
      {"not a number", "VAULTRIX-ERRCODE: many\n", true, 0, ""},
      {"no error lines", "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n", false, 0, ""},
      {"only at the start of a line", "X-VAULTRIX-ERRCODE: 9\n", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects -1 or "before", so both outputs must be set even when no error line is
    // found.
    int code = -1;
    Util::TString text = "before";
    EXPECT_EQ(DocManUtil::ParseHeaderForErrors(HeaderFile(c.headers), code, text), c.found);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(text, c.text);
  }

  int code = -1;
  Util::TString text = "before";
  EXPECT_FALSE(DocManUtil::ParseHeaderForErrors(Util::TString(), code, text));
  // With an empty name the code is not touched.
  EXPECT_EQ(code, -1);
  EXPECT_FALSE(DocManUtil::ParseHeaderForErrors((m_dataDir.path() / "missing.hdr").string().c_str(), code, text));
  // A missing file also returns false, but the code has been reset from -1 to 0.
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace kxtest
