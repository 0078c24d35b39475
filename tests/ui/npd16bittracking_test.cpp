// Usage tracking: "kxw:NPD16bitTracking" hands each event to the tracker
// that the host's factory registry makes, with the event type widened with
// its sign and the event id as 0 to 65535; the tracker is found once.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "host/hostuilib.h"
#include "host/sim.h"
#include "host/standin/hostui.h"
#include "host/trackinglib.h"
#include "host/utilitiesfactory.h"
#include "tests/support/hostfixture.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

// Used both to register the test's factory and to count lookups. It has to be the exact string the
// module asks for, or the registered factory would not be found.
constexpr char kKey[] = "Tracking_Functions::CTOR()::80be2cd9-2de3-42ad-ac54-cc6b9970df17";

using Event = std::tuple<std::int32_t, std::int32_t, std::int32_t>;

// Keeps the arguments of TrackEvent in call order, already widened by the module; the other
// methods do nothing and report success.
class RecordingTracker final : public Tracking_EventTracker {
 public:
  std::int32_t BeginSession(const char*) override { return 0; }
  std::int32_t EndSession() override { return 0; }
  bool IsSessionOpen() const override { return false; }
  std::int32_t SetProperty(const char*, const char*) override { return 0; }
  std::int32_t TrackPage(const char*) override { return 0; }
  std::int32_t TrackTiming(std::int32_t, std::int32_t) override { return 0; }
  std::int32_t TrackEvent(std::int32_t type, std::int32_t id, std::int32_t value) override {
    events.emplace_back(type, id, value);
    return 0;
  }
  std::vector<Event> events;
};

// Holds its tracker by value, so the pointer it hands out is valid only as long as this object
// lives.
class TestFunctions final : public Tracking_FunctionsInterface {
 public:
  explicit TestFunctions(bool withTracker) : m_withTracker(withTracker) {}
  std::int32_t Initialize() override { return 0; }
  std::int32_t Shutdown() override { return 0; }
  bool IsEnabled() override { return true; }
  void SetEnabled(bool) override {}
  std::int32_t GetVersion() override { return 0; }
  std::int32_t SetApplicationInfo(const char*, const char*) override { return 0; }
  std::int32_t Flush() override { return 0; }
  // Null stands for an implementation that was made but has no tracker, which is a different case
  // from a factory that makes nothing.
  Tracking_EventTracker* GetEventTracker() override { return m_withTracker ? &tracker : nullptr; }
  std::int32_t GetSessionId() override { return 0; }
  void SetUserConsent(bool) override {}

  RecordingTracker tracker;

 private:
  bool m_withTracker;
};

// Lives to the end of the process, as a library's factory does: the
// module gives the implementation back when it unloads.
class TestFactory final : public Util::BasicDeferredFactory {
 public:
  // Selects how far a lookup gets: to a working tracker, to an implementation without one, or to a
  // null object from Create.
  enum class Makes { kFunctions, kFunctionsWithoutTracker, kNothing };
  explicit TestFactory(Makes makes) : m_makes(makes) {}
  void* Create(const Util::ArgumentPacket& args) override {
    // Counted before the null return, so a failed attempt counts as well.
    ++creates;
    packetArguments = args.GetCount();
    if (m_makes == Makes::kNothing) return nullptr;
    made = new TestFunctions(m_makes == Makes::kFunctions);
    // The pointer leaves as void*, so it is converted to the interface first; whoever receives it
    // has to cast back to that same type.
    return static_cast<Tracking_FunctionsInterface*>(made);
  }
  void Destroy(void* object) override {
    // Undoes the casts of Create in reverse order. Going straight from void* to TestFunctions
    // would skip the interface type the pointer was stored as.
    delete static_cast<TestFunctions*>(static_cast<Tracking_FunctionsInterface*>(object));
  }

  int creates = 0;
  // Starts at -1 so that a 0 proves Create ran and was given an empty packet.
  int packetArguments = -1;
  // A view for the tests, not ownership: Destroy deletes the object and does not reset this
  // pointer.
  TestFunctions* made = nullptr;

 private:
  Makes m_makes;
};

class UsageTracking : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_NE(StartModule(), nullptr);
  }
  // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. The
  // pointer returned stays usable for the whole test, so the counters can be read after the
  // events.
  TestFactory* Register(TestFactory::Makes makes) {
    auto* factory = new TestFactory(makes);
    EXPECT_TRUE(Util::FactoryRegistrar::RegisterFactory(kKey, factory));
    return factory;
  }
  // The arguments are appended as they are, so a caller supplies the leading question mark, or an
  // empty string for none.
  static std::int32_t Track(const std::string& arguments) {
    return sim::RunCommand("kxw:NPD16bitTracking" + arguments);
  }
};

TEST_F(UsageTracking, TheCommandIsTheHostsOnceTheModuleIsInitialised) {
  std::vector<std::string> names = sim::CommandNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "kxw:NPD16bitTracking");
}

TEST_F(UsageTracking, TypesAreWidenedWithTheirSignAndIdsWithout) {
  TestFactory* factory = Register(TestFactory::Makes::kFunctions);
  // Both numbers are cut to 16 bits, then widened differently. Type 40000 becomes 40000 - 65536 =
  // -25536, and type 65535 becomes -1; id -1 becomes 65535, and id -32768 becomes 32768.
  const struct {
    const char* type;
    const char* id;
    Event recorded;
  } cases[] = {
      {"-1", "-1", {-1, 65535, 0}},          {"0", "0", {0, 0, 0}},
      {"32767", "32767", {32767, 32767, 0}}, {"-32768", "-32768", {-32768, 32768, 0}},
      {"65535", "65535", {-1, 65535, 0}},    {"40000", "1", {-25536, 1, 0}},
  };
  std::vector<Event> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.id);
    EXPECT_EQ(Track(std::string("?eventType=") + c.type + "&eventId=" + c.id), 0);
    expected.push_back(c.recorded);
  }
  ASSERT_NE(factory->made, nullptr);
  // Compared once after the loop, so a lost, repeated or reordered event shows up too.
  EXPECT_EQ(factory->made->tracker.events, expected);
  // The implementation is found and made once, from a packet without
  // arguments.
  EXPECT_EQ(sim::FactoryRequests(kKey), 1);
  EXPECT_EQ(factory->creates, 1);
  EXPECT_EQ(factory->packetArguments, 0);
}

TEST_F(UsageTracking, AMissingArgumentRecordsNothing) {
  TestFactory* factory = Register(TestFactory::Makes::kFunctions);
  // Covers absent, empty and non-numeric values, and numbers just outside the accepted range:
  // 65536 is one above the highest, 65535, and -32769 one below the lowest, -32768.
  for (const char* arguments : {"", "?eventType=3", "?eventId=3", "?eventType=&eventId=3", "?eventType=x&eventId=3",
                                "?eventType=3&eventId=65536", "?eventType=-32769&eventId=3"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(Track(arguments), static_cast<std::int32_t>(0x80004005));
  }
  EXPECT_EQ(sim::FactoryRequests(kKey), 0) << "the tracker is not asked for";
  EXPECT_EQ(factory->creates, 0);
}

TEST_F(UsageTracking, WithoutATrackerTheEventIsDropped) {
  TestFactory* factory = Register(TestFactory::Makes::kFunctionsWithoutTracker);
  // Success, unlike a failed lookup: having no tracker is not an error for the caller.
  EXPECT_EQ(Track("?eventType=1&eventId=2"), 0);
  ASSERT_NE(factory->made, nullptr);
  EXPECT_TRUE(factory->made->tracker.events.empty());
}

// Two failures in a row on one module, told apart by their log entries: first no factory is found,
// then one is found but makes nothing.
TEST_F(UsageTracking, ATrackerThatCannotBeFoundOrMadeFailsTheEvent) {
  // Nothing is registered and the program folder holds no tracking library.
  EXPECT_EQ(Track("?eventType=1&eventId=2"), static_cast<std::int32_t>(0x80004005));
  EXPECT_NE(Log().find("Tracking_FunctionsInterface -- Internal Factory Error"), std::string::npos);
  // The next event looks again.
  TestFactory* factory = Register(TestFactory::Makes::kNothing);
  EXPECT_EQ(Track("?eventType=1&eventId=2"), static_cast<std::int32_t>(0x80004005));
  EXPECT_NE(Log().find("Tracking_FunctionsInterface -- Invalid output from client Factory method"), std::string::npos);
  EXPECT_EQ(factory->creates, 1);
  // One request for each failed event: a failure is not remembered, whereas a successful lookup is
  // made only once.
  EXPECT_EQ(sim::FactoryRequests(kKey), 2);
}

TEST_F(UsageTracking, TheHostsTrackingLibraryRecordsTheEvents) {
  // Set before the first event, because that event triggers the lookup that needs the library.
  sim::SetProgramFolder(ProgramFolderOfBuild());
  EXPECT_EQ(Track("?eventType=-1&eventId=-1"), 0);
  // While a modal window is shown too.
  korvex::standin::EnterModalState();
  EXPECT_EQ(Track("?eventType=7&eventId=300"), 0);
  korvex::standin::LeaveModalState();
  std::vector<sim::UsageEvent> events = sim::UsageEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::make_tuple(events[0].eventType, events[0].eventId, events[0].value), Event(-1, 65535, 0));
  EXPECT_EQ(std::make_tuple(events[1].eventType, events[1].eventId, events[1].value), Event(7, 300, 0));
  // Both events, including the one sent in the modal state, share a single lookup.
  EXPECT_EQ(sim::FactoryRequests(kKey), 1);
}

}  // namespace
}  // namespace kxtest
