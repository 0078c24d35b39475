// The module's notifications as host code hears them: the values they carry,
// delivery, and the lifetime of their listener lists.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "paperdeck/cnotifydocmanassociationcomplete.h"
#include "paperdeck/cnotifydocmanmigrationprogresschange.h"
#include "paperdeck/cnotifydocmanstatechange.h"
#include "paperdeck/docmanprogressdata.h"

namespace {

// Host code listening to the state changes, as a document window does.
class StateListener : public CNotify<CNotifyDocManStateChange> {
 public:
  void OnNotify(const CNotifyDocManStateChange* n) override {
    heard.emplace_back(n->NewState().GetState(), n->OldState().GetState());
    // Resetting the owner destroys this very listener, so it has to be the last statement: no
    // member may be touched after it, and the values are recorded first.
    if (leaveWhenHeard) leaveWhenHeard->reset();
  }
  std::vector<std::pair<int, int>> heard;
  // Points to the unique_ptr that owns this listener; null means that the listener stays.
  std::unique_ptr<StateListener>* leaveWhenHeard = nullptr;
};

// Takes the new state first, as the heard pairs do. Delivery happens within the call, so a test
// can check the result right after it.
void SendState(int newState, int oldState) {
  DocManStateData n(newState), o(oldState);
  CNotifyDocManStateChange(n, o).NotifyAll();
}

TEST(DocManNotificationsTest, StateChangesReachTheListenersWhileTheyListen) {
  SendState(7, 8);  // nobody listens: nothing happens
  // The listener list exists only while somebody listens, so this also needs every earlier test to
  // have taken its listeners down.
  EXPECT_EQ(CNotify<CNotifyDocManStateChange>::s_pNotifyList, nullptr);
  {
    // Held on the heap so that it can be destroyed in the middle of a delivery, while the other
    // listener lives to the end of the block.
    auto early = std::make_unique<StateListener>();
    StateListener late;
    SendState(7, 8);
    EXPECT_EQ(early->heard, (std::vector<std::pair<int, int>>{{7, 8}}));
    // Set after the first delivery, so early hears {7, 8} and is destroyed while {8, 7} is being
    // delivered.
    early->leaveWhenHeard = &early;  // leaves during the next delivery
    SendState(8, 7);
    EXPECT_EQ(early, nullptr);
    SendState(9, 5);
    // The listener registered behind the one that left must still hear {8, 7}; a delivery that
    // lost its place in the list would skip it.
    EXPECT_EQ(late.heard, (std::vector<std::pair<int, int>>{{7, 8}, {8, 7}, {9, 5}}));
  }
  // The last listener took the list with it; a new one makes a new list.
  EXPECT_EQ(CNotify<CNotifyDocManStateChange>::s_pNotifyList, nullptr);
  StateListener later;
  EXPECT_NE(CNotify<CNotifyDocManStateChange>::s_pNotifyList, nullptr);
  SendState(1, 1);
  EXPECT_EQ(later.heard, (std::vector<std::pair<int, int>>{{1, 1}}));
}

// The five values all differ, so a getter that returned its neighbour's value would be noticed.
TEST(DocManNotificationsTest, ProgressDataReturnsItsValuesInOrder) {
  DocManProgressData progress(10, 3, 1000, 300, 1);
  EXPECT_EQ(progress.GetTotalFiles(), 10);
  EXPECT_EQ(progress.GetCountOfFilesDownloaded(), 3);
  EXPECT_EQ(progress.GetTotalSizeOfDownloadInBytes(), 1000);
  EXPECT_EQ(progress.GetBytesDownloaded(), 300);
  EXPECT_EQ(progress.GetTotalFilesFailed(), 1);

  // Byte counts are 64-bit.
  DocManProgressData copy = progress;
  copy.SetTotalFiles(11);
  copy.SetCountOfFilesDownloaded(4);
  copy.SetTotalSizeOfDownloadInBytes(5000000000LL);
  // 4294967296 is 2 to the power of 32 and would become 0 in 32 bits; the 5000000000 above would
  // become 705032704.
  copy.SetBytesDownloadedInBytes(4294967296LL);
  copy.SetTotalFilesFailed(2);
  EXPECT_EQ(copy.GetTotalFiles(), 11);
  EXPECT_EQ(copy.GetCountOfFilesDownloaded(), 4);
  EXPECT_EQ(copy.GetTotalSizeOfDownloadInBytes(), 5000000000LL);
  EXPECT_EQ(copy.GetBytesDownloaded(), 4294967296LL);
  EXPECT_EQ(copy.GetTotalFilesFailed(), 2);
  // Changing the copy must leave the original alone.
  EXPECT_EQ(progress.GetTotalFiles(), 10);
}

class ProgressListener : public CNotify<CNotifyDocManMigrationProgressChange> {
 public:
  // Keeps the values in the order of the constructor's arguments, widened to 64 bits so that
  // counts and byte sizes fit in one row.
  void OnNotify(const CNotifyDocManMigrationProgressChange* n) override {
    const DocManProgressData& p = n->Progress();
    heard.push_back({p.GetTotalFiles(), p.GetCountOfFilesDownloaded(), p.GetTotalSizeOfDownloadInBytes(),
                     p.GetBytesDownloaded(), p.GetTotalFilesFailed()});
  }
  std::vector<std::vector<std::int64_t>> heard;
};

class AssociationListener : public CNotify<CNotifyDocManAssociationComplete> {
 public:
  void OnNotify(const CNotifyDocManAssociationComplete* n) override { heard.push_back(n->GetIsSuccessful()); }
  std::vector<bool> heard;
};

TEST(DocManNotificationsTest, ProgressAndAssociationReachOnlyTheirOwnListeners) {
  ProgressListener progress;
  AssociationListener association;
  // Listeners of two other kinds are registered by now, yet this list is still missing: each kind
  // of notification has its own.
  EXPECT_EQ(CNotify<CNotifyDocManStateChange>::s_pNotifyList, nullptr);

  DocManProgressData data(10, 3, 1000, 300, 1);
  CNotifyDocManMigrationProgressChange(data).NotifyAll();
  EXPECT_EQ(progress.heard, (std::vector<std::vector<std::int64_t>>{{10, 3, 1000, 300, 1}}));

  CNotifyDocManAssociationComplete done;
  EXPECT_FALSE(done.GetIsSuccessful());
  done.NotifyAll();
  // The success value is passed on by a copy assignment and then a move assignment before it is
  // sent, so the final true shows that both carry it.
  done.SetIsSuccessful(true);
  CNotifyDocManAssociationComplete copied;
  copied = done;
  CNotifyDocManAssociationComplete moved;
  moved = std::move(copied);
  moved.NotifyAll();
  EXPECT_EQ(association.heard, (std::vector<bool>{false, true}));
  // Still the one entry from before: the two association notifications did not reach the progress
  // listener.
  EXPECT_EQ(progress.heard.size(), 1u);
}

}  // namespace
