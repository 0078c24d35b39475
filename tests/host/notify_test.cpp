// The host's notification scheme: who is reached, and the lifetime of the
// listener lists, also while listeners come and go during a delivery.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/appcorelib.h"
#include "host/elementcorelib.h"
#include "tests/support/hostfixture.h"

namespace {

using Calls = std::vector<std::string>;

// A listener that notes its name when reached and then runs `action` (a
// copy of it, so that the action may delete the listener).
template <class T>
class Listener : public CNotify<T> {
 public:
  Listener(Calls* log, std::string name) : m_log(log), m_name(std::move(name)) {}
  void OnNotify(const T*) override {
    m_log->push_back(m_name);
    std::function<void()> run = action;
    if (run) run();
  }
  std::function<void()> action;

 private:
  Calls* m_log;
  std::string m_name;
};

// Notifications of the tests' own: the module, linked into every test
// program, listens to the host's notifications itself.
struct TestNotification {};
struct OtherTestNotification {};

using TestListener = Listener<TestNotification>;

void SendTestNotification() {
  TestNotification notification;
  CNotify<TestNotification>::NotifyAll(&notification);
}

TEST(NotifyListTest, ExistsOnlyWhileListenersDo) {
  EXPECT_EQ(CNotify<TestNotification>::s_pNotifyList, nullptr);
  SendTestNotification();  // nobody listens: nothing happens
  Calls log;
  auto a = std::make_unique<TestListener>(&log, "a");
  NotifyLinkedList* list = CNotify<TestNotification>::s_pNotifyList;
  ASSERT_NE(list, nullptr);
  auto b = std::make_unique<TestListener>(&log, "b");
  EXPECT_EQ(CNotify<TestNotification>::s_pNotifyList, list);
  a.reset();
  EXPECT_EQ(CNotify<TestNotification>::s_pNotifyList, list);
  EXPECT_EQ(list->First(), b.get());
  b.reset();
  EXPECT_EQ(CNotify<TestNotification>::s_pNotifyList, nullptr);

  TestListener c(&log, "c");
  ASSERT_NE(CNotify<TestNotification>::s_pNotifyList, nullptr);
  SendTestNotification();
  EXPECT_EQ(log, (Calls{"c"}));
  // Other notification types keep lists of their own.
  EXPECT_EQ(CNotify<OtherTestNotification>::s_pNotifyList, nullptr);
}

// Three listeners a, b, c; one change made from a handler; who is reached by
// that delivery and by the next.
TEST(NotifyListTest, ChangesDuringADeliveryReachEveryOtherListenerOnce) {
  struct Case {
    const char* what;
    int actor;  // 0 a, 1 b, 2 c
    enum { kRemoveSelf, kRemoveEarlier, kRemoveLater, kAddNew } change;
    Calls first;
    Calls second;
  } cases[] = {
      {"b leaves in its handler", 1, Case::kRemoveSelf, {"a", "b", "c"}, {"a", "c"}},
      {"b removes a, already reached", 1, Case::kRemoveEarlier, {"a", "b", "c"}, {"b", "c"}},
      {"a removes c, not yet reached", 0, Case::kRemoveLater, {"a", "b"}, {"a", "b"}},
      {"b adds d", 1, Case::kAddNew, {"a", "b", "c"}, {"a", "b", "c", "d"}},
  };
  for (const Case& c : cases) {
    Calls log;
    std::unique_ptr<TestListener> l[3] = {std::make_unique<TestListener>(&log, "a"),
                                          std::make_unique<TestListener>(&log, "b"),
                                          std::make_unique<TestListener>(&log, "c")};
    std::unique_ptr<TestListener> added;
    bool done = false;
    l[c.actor]->action = [&] {
      if (done) return;
      done = true;
      switch (c.change) {
        case Case::kRemoveSelf:
          l[c.actor].reset();
          break;
        case Case::kRemoveEarlier:
          l[0].reset();
          break;
        case Case::kRemoveLater:
          l[2].reset();
          break;
        case Case::kAddNew:
          added = std::make_unique<TestListener>(&log, "d");
          break;
      }
    };
    SendTestNotification();
    EXPECT_EQ(log, c.first) << c.what;
    log.clear();
    SendTestNotification();
    EXPECT_EQ(log, c.second) << c.what;
  }
  EXPECT_EQ(CNotify<TestNotification>::s_pNotifyList, nullptr);
}

TEST(NotifyListTest, TheLastListenerLeavingDuringADeliveryEndsItSafely) {
  Calls log;
  auto a = std::make_unique<TestListener>(&log, "a");
  auto b = std::make_unique<TestListener>(&log, "b");
  std::unique_ptr<TestListener> late;
  a->action = [&] { a.reset(); };
  b->action = [&] {
    b.reset();  // the list is deleted here, in the middle of the delivery
    EXPECT_EQ(CNotify<TestNotification>::s_pNotifyList, nullptr);
    late = std::make_unique<TestListener>(&log, "late");  // and a new one made
  };
  SendTestNotification();
  EXPECT_EQ(log, (Calls{"a", "b"}));
  ASSERT_NE(CNotify<TestNotification>::s_pNotifyList, nullptr);
  log.clear();
  SendTestNotification();
  EXPECT_EQ(log, (Calls{"late"}));
}

TEST(NotifyListTest, ANestedDeliveryLeavesTheOuterOneItsPlace) {
  Calls log;
  TestListener a(&log, "a");
  auto b = std::make_unique<TestListener>(&log, "b");
  TestListener c(&log, "c");
  bool nested = false;
  a.action = [&] {
    if (nested) return;
    nested = true;
    SendTestNotification();
  };
  b->action = [&] { b.reset(); };
  SendTestNotification();
  EXPECT_EQ(log, (Calls{"a", "a", "b", "c", "c"}));
}

class NotifyDeliveryTest : public kxtest::HostTest {};

TEST_F(NotifyDeliveryTest, AThrowingHandlerIsLoggedAndTheOthersAreStillReached) {
  Calls log;
  TestListener a(&log, "a");
  TestListener b(&log, "b");
  a.action = [] { throw std::runtime_error("handler broke"); };
  SendTestNotification();
  EXPECT_EQ(log, (Calls{"a", "b"}));
  EXPECT_NE(Log().find("handler broke"), std::string::npos);
}

// A listener of several notifications, as the module's handlers are: each
// base is reached by its own notification only.
class SeveralListener : public CNotify<CNotifyDataSystemInit>,
                        public CNotify<CNotifyDataSystemClosed>,
                        public CNotify<CNotifyDataEdListElement> {
 public:
  void OnNotify(const CNotifyDataSystemInit*) override { log.push_back("opened"); }
  void OnNotify(const CNotifyDataSystemClosed*) override { log.push_back("closed"); }
  void OnNotify(const CNotifyDataEdListElement* n) override {
    log.push_back("list " + std::to_string(n->GetEventCode()) + " " + std::to_string(n->GetListType()));
    element = n->GetElement();
    survivor = n->GetSurvivingElement();
  }
  Calls log;
  const CAbstractEdListElement* element = nullptr;
  const CAbstractEdListElement* survivor = nullptr;
};

TEST(NotifyListenerTest, EachBaseOfAListenerHearsItsOwnNotification) {
  // The module's own listeners, when it has any, stay subscribed throughout.
  NotifyLinkedList* const opened = CNotify<CNotifyDataSystemInit>::s_pNotifyList;
  NotifyLinkedList* const closed = CNotify<CNotifyDataSystemClosed>::s_pNotifyList;
  NotifyLinkedList* const changed = CNotify<CNotifyDataEdListElement>::s_pNotifyList;
  {
    SeveralListener listener;
    CNotifyDataSystemClosed().NotifyAll();
    CNotifyDataSystemInit().NotifyAll();
    CNotifyTermMod().NotifyAll();
    CName away(0, 1), kept(0, 1);
    const CAbstractEdListElement* e1 = &away;
    const CAbstractEdListElement* e2 = &kept;
    CNotifyDataEdListElement(CNotifyDataEdListElement::kMerged, 2, e1, e2).NotifyAll();
    EXPECT_EQ(listener.log, (Calls{"closed", "opened", "list 2 2"}));
    EXPECT_EQ(listener.element, e1);
    EXPECT_EQ(listener.survivor, e2);
  }
  EXPECT_EQ(CNotify<CNotifyDataSystemInit>::s_pNotifyList, opened);
  EXPECT_EQ(CNotify<CNotifyDataSystemClosed>::s_pNotifyList, closed);
  EXPECT_EQ(CNotify<CNotifyDataEdListElement>::s_pNotifyList, changed);
}

}  // namespace
