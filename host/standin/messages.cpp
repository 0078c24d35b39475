// The host's messages: each is recorded, then handed to the UI driver, which
// answers as the user would.
#include <cstring>
#include <mutex>

#include "host/hostformslib.h"
#include "host/hostmainmodule.h"
#include "host/sim.h"

namespace korvex::standin {
namespace {

// Records each message the host would show and returns the answer of the installed driver. The
// public functions build a ShownMessage from a text, a host message number or a template, and pass
// it to Show, which adds the source position, stores it and asks the driver. The sim functions
// install the driver and read or clear the record. The mutex guards both the record and the driver
// pointer.
std::mutex g_messagesMutex;
std::vector<sim::ShownMessage> g_shown;
// Not owned: it is never deleted here, so whoever installs a driver must keep it alive while
// messages can be shown.
sim::UiDriver* g_driver = nullptr;

// Looks the number up in table 2003 of the host's strings. A missing or empty text gives a
// placeholder, so that number 17 reads "[host message 17]" in the record.
std::string HostMessageText(short number) {
  Util::TString text;
  text.LoadStringA(GetKXWinInstance(), 2003, number);
  if (text.IsEmpty()) text.Format("[host message %d]", static_cast<int>(number));
  return text.c_str();
}

// Takes the message by value, so the source position goes into its own copy. Without a driver the
// answer is 0.
int Show(sim::ShownMessage message, const Util::SourceContext& where) {
  message.sourceFile = where.file ? where.file : "";
  message.function = where.function ? where.function : "";
  sim::UiDriver* driver;
  {
    // The lock ends before the driver is called. A driver may itself read the record, change the
    // driver or cause another message, and each of these takes the same mutex, which would
    // deadlock if it were still held.
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    g_shown.push_back(message);
    driver = g_driver;
  }
  return driver ? driver->AnswerMessage(message) : 0;
}

sim::ShownMessage Make(sim::ShownMessage::Kind kind, const char* text, bool flag) {
  sim::ShownMessage m;
  m.kind = kind;
  m.text = text ? text : "";
  m.flag = flag;
  return m;
}

// Keeps the number beside the looked-up text, so that a test can check the message without
// depending on its wording.
sim::ShownMessage MakeNumbered(sim::ShownMessage::Kind kind, short number, bool flag) {
  sim::ShownMessage m = Make(kind, HostMessageText(number).c_str(), flag);
  m.hostMessage = number;
  return m;
}

}  // namespace
}  // namespace korvex::standin

namespace korvex::sim {

void SetUiDriver(UiDriver* driver) {
  std::lock_guard<std::mutex> lock(standin::g_messagesMutex);
  standin::g_driver = driver;
}

UiDriver* GetUiDriver() {
  std::lock_guard<std::mutex> lock(standin::g_messagesMutex);
  return standin::g_driver;
}

// Returns a copy, which later messages or a clearing don't change.
std::vector<ShownMessage> ShownMessages() {
  std::lock_guard<std::mutex> lock(standin::g_messagesMutex);
  return standin::g_shown;
}

void ClearShownMessages() {
  std::lock_guard<std::mutex> lock(standin::g_messagesMutex);
  standin::g_shown.clear();
}

}  // namespace korvex::sim

using korvex::sim::ShownMessage;
using namespace korvex::standin;

// The leading int is ignored here and in the other functions that take it unnamed.
void KXWarnMsgO3(int, const Util::SourceContext& where, const char* text, bool flag) {
  Show(Make(ShownMessage::Kind::kWarning, text, flag), where);
}
void KXWarnMsgO3(int, const Util::SourceContext& where, short hostMessage, bool flag) {
  Show(MakeNumbered(ShownMessage::Kind::kWarning, hostMessage, flag), where);
}
void MU_SUOnlyMessage(short hostMessage) {
  // The caller passes no source position, so the one recorded is made at this line.
  Show(MakeNumbered(ShownMessage::Kind::kWarning, hostMessage, false), KX_SOURCE_CONTEXT());
}
void KXWarnMsgO(int, const Util::SourceContext& where, const char* text, bool flag) {
  Show(Make(ShownMessage::Kind::kWarning, text, flag), where);
}
void KXWarnMsgO(const Util::SourceContext& where, const char* text, bool flag) {
  Show(Make(ShownMessage::Kind::kWarning, text, flag), where);
}
void KXWarnMsgO(int, const Util::SourceContext& where, short hostMessage, bool flag) {
  Show(MakeNumbered(ShownMessage::Kind::kWarning, hostMessage, flag), where);
}
void KXInfoMsgO(int, const Util::SourceContext& where, const char* text, bool flag) {
  Show(Make(ShownMessage::Kind::kInfo, text, flag), where);
}
void KXInfoMsgO(int, const Util::SourceContext& where, short hostMessage, bool flag) {
  Show(MakeNumbered(ShownMessage::Kind::kInfo, hostMessage, flag), where);
}

// Fills the template with the given texts and returns the driver's answer. With null texts the
// template is shown as loaded; with an empty template the message text is empty, but the id and
// the texts are still recorded.
int KXActionMessageO(int, const Util::SourceContext& where, HINSTANCE instance, short templateId,
                     const std::vector<Util::TString>* texts, bool flag) {
  ShownMessage m;
  m.kind = ShownMessage::Kind::kAction;
  m.templateId = templateId;
  m.flag = flag;
  Util::TString templ;
  templ.LoadStringA(instance, 2003, templateId);
  if (texts != nullptr) {
    std::vector<const char*> argv;
    for (const Util::TString& t : *texts) {
      m.texts.push_back(t.c_str());
      // These pointers go into the caller's strings, which must stay unchanged until the
      // formatting below is done.
      argv.push_back(t.c_str());
    }
    if (!templ.IsEmpty()) {
      Util::TString filled;
      // Formats into a second string because templ is being read as the format.
      filled.FormatPositionalArray(templ, argv.data(), static_cast<int>(argv.size()));
      templ = filled;
    }
  }
  m.text = templ.c_str();
  return Show(m, where);
}

int KXActionMessageO(int reserved, const Util::SourceContext& where, HINSTANCE instance, short templateId,
                     const ActMsgText* texts, bool flag) {
  if (texts == nullptr) {
    // The cast picks the vector overload; a bare nullptr would fit both.
    return KXActionMessageO(reserved, where, instance, templateId,
                            static_cast<const std::vector<Util::TString>*>(nullptr), flag);
  }
  // Each member is read only up to its size, terminated or not.
  auto text = [](const char* member, std::size_t size) {
    return Util::TString(member, static_cast<int>(strnlen(member, size)));
  };
  // All three members are passed even when empty, so text2 stays the second argument when text1 is
  // empty.
  std::vector<Util::TString> filled = {text(texts->text1, sizeof texts->text1), text(texts->text2, sizeof texts->text2),
                                       text(texts->text3, sizeof texts->text3)};
  return KXActionMessageO(reserved, where, instance, templateId, &filled, flag);
}

namespace {

// A message of two entries of a library's string table.
ShownMessage HtmlMessage(ShownMessage::Kind kind, HINSTANCE instance, short table, short firstId, short secondId,
                         bool flag) {
  ShownMessage m;
  m.kind = kind;
  // The record has room for one id here; the first entry shows up through its text alone.
  m.templateId = secondId;
  m.flag = flag;
  // Each id adds exactly one text, found or placeholder such as "[message 5/12]", which the two
  // fixed indexes below rely on.
  for (short id : {firstId, secondId}) {
    Util::TString text;
    text.LoadStringA(instance, table, id);
    if (text.IsEmpty()) text.Format("[message %d/%d]", static_cast<int>(table), static_cast<int>(id));
    m.texts.push_back(text.c_str());
  }
  m.text = m.texts[0] + "\n" + m.texts[1];
  return m;
}

}  // namespace

// Any nonzero answer counts as yes and becomes 1; with no driver the result is 0, a no.
int MessageContextContainer::YesNoMsgOHTML(const Util::SourceContext& where, HINSTANCE instance, short table,
                                           short firstId, short secondId, bool flag) {
  return Show(HtmlMessage(ShownMessage::Kind::kAction, instance, table, firstId, secondId, flag), where) != 0 ? 1 : 0;
}

void MessageContextContainer::InfoMsgOHTML(const Util::SourceContext& where, HINSTANCE instance, short table,
                                           short firstId, short secondId, bool flag) {
  Show(HtmlMessage(ShownMessage::Kind::kInfo, instance, table, firstId, secondId, flag), where);
}
