// The migration's application messages: posted from any thread, run on the
// UI thread, where they become notifications.
#include <gtest/gtest.h>

#include <thread>

#include "host/sim.h"
#include "online/docmanmigrationnotification.h"
#include "online/docmanmigrationprogressnotification.h"
#include "paperdeck/cnotifydocmanmigrationprogresschange.h"
#include "tests/support/onlinefixture.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

class ProgressListener : public CNotify<CNotifyDocManMigrationProgressChange> {
 public:
  void OnNotify(const CNotifyDocManMigrationProgressChange* change) override {
    const DocManProgressData& p = change->Progress();
    values.push_back({p.GetTotalFiles(), p.GetCountOfFilesDownloaded(), p.GetTotalSizeOfDownloadInBytes(),
                      p.GetBytesDownloaded(), p.GetTotalFilesFailed()});
  }
  std::vector<std::vector<std::int64_t>> values;
};

using MigrationMessages = OnlineTest;

TEST_F(MigrationMessages, StateCodesBecomeNotificationsOnTheUIThreadAndTheEndOffersTheCancelForm) {
  StateChangeRecorder states;
  // Posted from another thread; nothing runs until the UI thread turns its
  // loop.
  std::thread poster([] {
    for (int code : {1, 4, 6}) DocManMigrationNotification::Post(code);
  });
  poster.join();
  EXPECT_TRUE(states.changes.empty());
  sim::PumpMessages();
  EXPECT_EQ(states.changes, (std::vector<std::pair<int, int>>{{1, 1}, {4, 4}, {6, 6}}));

  // Code 5 sends no state of its own: the cancel form's answer does.
  states.changes.clear();
  Driver().ExpectForm(1900, [](sim::FormView& form) { EXPECT_TRUE(form.PressEscape()); });
  DocManMigrationNotification::Post(5);
  sim::PumpMessages();
  EXPECT_EQ(states.changes, (std::vector<std::pair<int, int>>{{5, 1}}));

  // After the company file closed there is nothing to sweep or cancel.
  sim::CloseCompanyFile();
  DocManMigrationNotification::Post(5);
  sim::PumpMessages();
  EXPECT_EQ(states.changes.size(), 1u);
}

TEST_F(MigrationMessages, ProgressArrivesWithExactlyItsValues) {
  ProgressListener listener;
  std::thread poster([] { DocManMigrationProgressNotification::Post(10, 3, 1000, 300, 1); });
  poster.join();
  sim::PumpMessages();
  EXPECT_EQ(listener.values, (std::vector<std::vector<std::int64_t>>{{10, 3, 1000, 300, 1}}));
}

}  // namespace
}  // namespace kxtest
