// Suspending online updates: nested blocks, what they let through, and
// whether the host must reconcile afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/elementcorelib.h"
#include "host/sim.h"
#include "host/utilitieslib.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/contextnameinfo.h"
#include "paperdeck/edlistattachmentcontext.h"
#include "tests/support/companyfixture.h"
#include "tests/support/localfiles.h"
#include "tests/support/scripteddriver.h"

namespace {

namespace fs = std::filesystem;

// Starts the module on a fresh company file for each test; local storage stays enabled unless a
// derived fixture turns it off first.
class CloudUpdateBlockingTest : public kxtest::CompanyFileTest {
 protected:
  void SetUp() override {
    CompanyFileTest::SetUp();
    StartModule();
  }
};

// Two begins need two ends. With the flag set, the first end still returns false because one block
// remains open; the second closes the last block and returns true.
TEST_F(CloudUpdateBlockingTest, OnlyTheOutermostEndReportsASkippedUpdate) {
  AttachmentContext::SetIsCloudUpdateEnabledByDefault(true);
  AttachmentContext::BeginBlockingCloudUpdates();
  AttachmentContext::BeginBlockingCloudUpdates();
  EXPECT_FALSE(AttachmentContext::IsCloudUpdateEnabled());
  EXPECT_FALSE(AttachmentContext::s_isCloudUpdateNeeded);
  // Set by hand, since opening a block does not mark an update as skipped.
  AttachmentContext::s_isCloudUpdateNeeded = true;  // an update was skipped
  EXPECT_FALSE(AttachmentContext::EndBlockingCloudUpdates());
  EXPECT_FALSE(AttachmentContext::IsCloudUpdateEnabled()) << "the outer block is still open";
  EXPECT_TRUE(AttachmentContext::EndBlockingCloudUpdates()) << "local storage is enabled";
  EXPECT_TRUE(AttachmentContext::IsCloudUpdateEnabled());
  EXPECT_EQ(AttachmentContext::s_cloudUpdateNestingCount, 0);

  // Without a skipped update the end reports nothing.
  AttachmentContext::BeginBlockingCloudUpdates();
  // False here also shows that the flag set earlier does not carry over into a later block.
  EXPECT_FALSE(AttachmentContext::EndBlockingCloudUpdates());
}

// Guards against a negative count: if two stray ends took it to -2, the next begin would only
// reach -1 and its end -2, so begins and ends would no longer pair up around zero.
TEST_F(CloudUpdateBlockingTest, AnEndWithoutABlockLeavesTheCountAtZero) {
  AttachmentContext::SetIsCloudUpdateEnabledByDefault(true);
  EXPECT_FALSE(AttachmentContext::EndBlockingCloudUpdates());
  EXPECT_FALSE(AttachmentContext::EndBlockingCloudUpdates());
  EXPECT_EQ(AttachmentContext::s_cloudUpdateNestingCount, 0);
  // So the next block still turns updates off, and its end back on.
  AttachmentContext::BeginBlockingCloudUpdates();
  EXPECT_FALSE(AttachmentContext::IsCloudUpdateEnabled());
  AttachmentContext::EndBlockingCloudUpdates();
  EXPECT_TRUE(AttachmentContext::IsCloudUpdateEnabled());
}

// Local storage off from the start (the switch is read once).
class CloudUpdateBlockingOfflineTest : public CloudUpdateBlockingTest {
 protected:
  // The setting has to be in the file before the base SetUp runs, because that starts the module
  // and a later change to a switch read once would have no effect.
  void SetUp() override {
    korvex::sim::SetDataFolder(m_dataDir.path());
    Util::_UtilWritePrivateProfileString("debugging", "DocManLocalStorageEnabled", "N",
                                         korvex::sim::DebugIniPath().c_str(), __FILE__, __LINE__);
    CloudUpdateBlockingTest::SetUp();
  }
};

TEST_F(CloudUpdateBlockingOfflineTest, TheDefaultChangesAlsoWhileABlockIsOpen) {
  AttachmentContext::SetIsCloudUpdateEnabledByDefault(true);
  AttachmentContext::BeginBlockingCloudUpdates();
  // The default was on when the block opened. The last check of the test finds updates off, so the
  // end applies the current default rather than restoring the value from the begin.
  AttachmentContext::SetIsCloudUpdateEnabledByDefault(false);
  EXPECT_FALSE(AttachmentContext::IsCloudUpdateEnabled());
  // The same flag makes the outermost end return true in the test with local storage, so the false
  // below comes from the storage setting.
  AttachmentContext::s_isCloudUpdateNeeded = true;
  // Neither activated nor local storage: nothing to reconcile.
  EXPECT_FALSE(AttachmentContext::EndBlockingCloudUpdates());
  EXPECT_FALSE(AttachmentContext::IsCloudUpdateEnabled()) << "back to the default, off";
}

// Inside a block the deletion reports success but only records that an update is needed; the
// stored file and its one row both stay.
TEST_F(CloudUpdateBlockingTest, ADeletionInsideABlockTouchesNothing) {
  kxtest::ScriptedUiDriver driver;  // no question may be asked
  EdListAttachmentContext context(new ContextNameInfo(CName(korvex::sim::ListNames()[0].recnum, 1)));
  const fs::path source = m_dataDir.path() / "note.txt";
  kxtest::WriteFile(source, "note");
  const fs::path stored = kxtest::AttachLocally(context, source);
  // Stops the test if attaching failed, as the later check that the file still exists would have
  // no file to look at.
  ASSERT_FALSE(stored.empty());

  AttachmentContext::BeginBlockingCloudUpdates();
  EXPECT_EQ(context.ReflectKXDelete(true), S_OK);
  EXPECT_TRUE(AttachmentContext::s_isCloudUpdateNeeded);
  EXPECT_TRUE(fs::exists(stored));
  EXPECT_EQ(korvex::sim::ListAttachedDocs().size(), 1u);
  // The nesting count is static, so the block is closed here instead of being left open when the
  // context object goes away.
  AttachmentContext::EndBlockingCloudUpdates();
  EXPECT_TRUE(driver.Messages().empty());
}

}  // namespace
