// The host's factory registry and the proxy that keeps what a factory made:
// factories by key, the library of a factory loaded from the program folder
// on first request, and the proxy's failures.
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/sim.h"
#include "host/trackinglib.h"
#include "host/utilitiesfactory.h"
#include "tests/support/hostfixture.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

constexpr char kTrackingKey[] = "Tracking_Functions::CTOR()::80be2cd9-2de3-42ad-ac54-cc6b9970df17";

struct Thing {
  int value = 42;
};

// Counts its calls so a test can tell a reused object from a new one and see that each object made
// is given back.
class ThingFactory : public Util::BasicDeferredFactory {
 public:
  void* Create(const Util::ArgumentPacket&) override {
    // Counted before the result is chosen, so a call that returns null counts as well.
    ++creates;
    return makesNothing ? nullptr : new Thing;
  }
  void Destroy(void* object) override {
    ++destroys;
    // The cast must name the type that Create made with new, because delete through a void pointer
    // would not be valid.
    delete static_cast<Thing*>(object);
  }
  bool makesNothing = false;
  int creates = 0;
  int destroys = 0;
};

class FactoryRegistry : public HostTest {};

TEST_F(FactoryRegistry, FactoriesAreFoundByTheirKey) {
  ThingFactory factory, other;
  EXPECT_TRUE(Util::FactoryRegistrar::RegisterFactory("thing", &factory));
  // The first registration of a key stands: a second factory is refused, not swapped in. An empty
  // key and a null factory are refused too.
  EXPECT_FALSE(Util::FactoryRegistrar::RegisterFactory("thing", &other));
  EXPECT_FALSE(Util::FactoryRegistrar::RegisterFactory("", &other));
  EXPECT_FALSE(Util::FactoryRegistrar::RegisterFactory("none", nullptr));
  EXPECT_EQ(Util::FactoryRegistrar::GetFactory("thing", "ThingLib.dll"), &factory);

  Util::FactoryRegistrar::UnregisterFactory("thing", &other);  // not its registration
  EXPECT_EQ(Util::FactoryRegistrar::GetFactory("thing", ""), &factory);
  Util::FactoryRegistrar::UnregisterFactory("thing", &factory);
  EXPECT_EQ(Util::FactoryRegistrar::GetFactory("thing", "ThingLib.dll"), nullptr);
  // The three GetFactory calls above are all counted, including the last one, which found nothing.
  EXPECT_EQ(sim::FactoryRequests("thing"), 3);
}

// A factory that is not registered yet comes with its library, loaded from
// the program folder, which then stays loaded; a library that registers
// no such factory is let go.
TEST_F(FactoryRegistry, AFactorysLibraryIsLoadedFromTheProgramFolder) {
  EXPECT_EQ(Util::FactoryRegistrar::GetFactory(kTrackingKey, "TrackingLib.dll"), nullptr) << "not in this folder";
  sim::SetProgramFolder(ProgramFolderOfBuild());
  // This library is found but does not register the key, so the request gives null and the load
  // count is back at 0.
  EXPECT_EQ(Util::FactoryRegistrar::GetFactory(kTrackingKey, "UpdateHelperLib.dll"), nullptr);
  EXPECT_EQ(sim::LibraryLoadCount("UpdateHelperLib.dll"), 0);

  Util::BasicDeferredFactory* factory = Util::FactoryRegistrar::GetFactory(kTrackingKey, "TrackingLib.dll");
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(sim::LibraryLoadCount("TrackingLib.dll"), 1);
  // The second request finds the factory already registered, so the load count stays at 1.
  EXPECT_EQ(Util::FactoryRegistrar::GetFactory(kTrackingKey, "TrackingLib.dll"), factory);
  EXPECT_EQ(sim::LibraryLoadCount("TrackingLib.dll"), 1);

  Util::ArgumentPacket0P<void> packet;
  auto* functions = static_cast<Tracking_FunctionsInterface*>(factory->Create(packet));
  ASSERT_NE(functions, nullptr);
  Tracking_EventTracker* tracker = functions->GetEventTracker();
  ASSERT_NE(tracker, nullptr);
  EXPECT_EQ(tracker->TrackEvent(3, 65535, 9), 0);
  functions->SetEnabled(false);
  EXPECT_EQ(functions->GetEventTracker(), nullptr);
  // The object goes back to the factory that made it instead of being deleted here. The usage
  // event it recorded outlives it.
  factory->Destroy(functions);
  ASSERT_EQ(sim::UsageEvents().size(), 1u);
  EXPECT_EQ(sim::UsageEvents()[0].eventId, 65535);
  EXPECT_EQ(sim::UsageEvents()[0].value, 9);
}

TEST_F(FactoryRegistry, TheProxyMakesItsObjectOnceAndGivesItBack) {
  using Proxy = Util::BasicProxyWithDeferredFactory<Thing>;
  // Turns what Get throws into text to compare. "(none)" means it did not throw, which would fail
  // each comparison below.
  auto failure = [](Proxy& proxy) {
    try {
      proxy.Get();
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("(none)");
  };
  ThingFactory factory;
  {
    // No factory is registered yet either, but the message names the packet, so a null packet is
    // reported ahead of a missing factory.
    Proxy proxy("ThingInterface", "thing", "", nullptr);
    EXPECT_EQ(failure(proxy), "ThingInterface -- Invalid Initialization Argument Packet");
  }
  // This one proxy is asked again after the registry changes and gives a different message, so an
  // earlier failure is not remembered.
  Proxy proxy("ThingInterface", "thing", "", new Util::ArgumentPacket0P<void>);
  EXPECT_EQ(failure(proxy), "ThingInterface -- Internal Factory Error");
  ASSERT_TRUE(Util::FactoryRegistrar::RegisterFactory("thing", &factory));
  factory.makesNothing = true;
  EXPECT_EQ(failure(proxy), "ThingInterface -- Invalid output from client Factory method");
  factory.makesNothing = false;
  {
    Proxy kept("ThingInterface", "thing", "", new Util::ArgumentPacket0P<void>);
    Thing* thing = kept.Get();
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(kept.Get(), thing);
    EXPECT_EQ(thing->value, 42);
    // One call returned null for the outer proxy and one made this object; the second Get on the
    // kept proxy added none.
    EXPECT_EQ(factory.creates, 2);
  }
  // Leaving the block gave the object back. The null result from before was never passed to
  // Destroy, or this would be 2.
  EXPECT_EQ(factory.destroys, 1);
  // The registry holds a pointer to a local factory, so the key must be removed before the factory
  // goes out of scope.
  Util::FactoryRegistrar::UnregisterFactory("thing", &factory);
}

}  // namespace
}  // namespace kxtest
