// The module's application object: its instance handle and the main frame.
#include <gtest/gtest.h>

#include "host/mfc.h"
#include "host/sim.h"
#include "paperdeck/paperdeck.h"
#include "tests/support/hostfixture.h"

namespace {

class ModuleStart : public kxtest::HostTest {};

TEST_F(ModuleStart, InstanceIsNullUntilStartedThenTheModulesOwn) {
  EXPECT_EQ(GetPaperdeckInstance(), nullptr);
  HINSTANCE module = StartModule();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetPaperdeckInstance(), module);
  EXPECT_NE(module, AfxGetInstanceHandle());  // the test program's own state is current here

  AFX_MODULE_STATE other;
  other.m_hCurrentInstanceHandle = reinterpret_cast<HINSTANCE>(&other);
  AFX_MANAGE_STATE(&other);
  EXPECT_EQ(AfxGetInstanceHandle(), reinterpret_cast<HINSTANCE>(&other));
  EXPECT_EQ(GetPaperdeckInstance(), module);
}

TEST_F(ModuleStart, StoppingReturnsAndTheHandleStays) {
  HINSTANCE module = StartModule();
  korvex::sim::CreateMainFrame();
  korvex::sim::StopModule(module);
  EXPECT_EQ(GetPaperdeckInstance(), module);
}

}  // namespace
