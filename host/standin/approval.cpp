// Launch approval of program features and their single-user locks.  Every
// feature is approved unless the sim refuses it; every question is recorded.
#include <mutex>
#include <set>

#include "host/appcorelib.h"
#include "host/sim.h"

namespace korvex::standin {
namespace {

// Answers whether a feature may launch and hands out single-user locks, both from one process-wide
// record behind one mutex. ApproveAll looks the feature up among the refusals and logs the
// question with its answer; AcquireLock and ReleaseLock move ids in and out of locksHeld. The sim
// functions change or read the same record. The mutex is not recursive, so code holding it must
// not call another function here that takes it.
struct Approvals {
  std::mutex mutex;
  std::set<std::int32_t> refused;
  std::vector<sim::LaunchApprovalRequest> requests;
  std::set<std::int32_t> locksHeld;       // by objects of this process
  std::set<std::int32_t> locksElsewhere;  // by other users, as the sim says
};

// Never deleted, so a lock holder destroyed during static destruction can still release its lock.
Approvals& State() {
  static Approvals* state = new Approvals;
  return *state;
}

}  // namespace
}  // namespace korvex::standin

LaunchFeatureApproval ApproveLaunchFeature(std::int32_t featureId, std::int32_t userAction, bool mayTellUser) {
  return LaunchFeatureApproval(featureId, userAction, mayTellUser);
}

bool LaunchFeatureApproval::ApproveAll() const {
  auto& s = korvex::standin::State();
  bool approved;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    approved = s.refused.count(m_featureId) == 0;
    s.requests.push_back({m_featureId, m_userAction, m_mayTellUser, approved});
  }
  // The message goes out after the mutex is released, so its handling may call back into this code
  // without a deadlock.
  if (!approved) {
    KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventGeneral)
    ("Program feature %d is not approved for this user.", static_cast<int>(m_featureId));
  }
  return approved;
}

ASingleUserOnlyFeature::~ASingleUserOnlyFeature() {
  ReleaseLock();
}

bool ASingleUserOnlyFeature::AcquireLock(std::int32_t featureId) {
  // One object holds one lock at a time: while it holds 5, asking for 5 succeeds again, but asking
  // for 7 fails and leaves 5 held.
  if (m_held) {
    if (m_featureId == featureId) return true;
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)
    ("The lock of feature %d was refused: this holder has the lock of feature %d.", static_cast<int>(featureId),
     static_cast<int>(m_featureId));
    return false;
  }
  auto& s = korvex::standin::State();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // The id must be in neither set, so a second object of this process is turned away just as
    // another user would be.
    if (s.locksHeld.count(featureId) == 0 && s.locksElsewhere.count(featureId) == 0) {
      s.locksHeld.insert(featureId);
      m_featureId = featureId;
      m_held = true;
      return true;
    }
  }
  KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)
  ("The lock of feature %d is held by another user.", static_cast<int>(featureId));
  return false;
}

void ASingleUserOnlyFeature::ReleaseLock() {
  // Makes a repeated release harmless, including the destructor's; m_featureId counts only while
  // m_held is true.
  if (!m_held) return;
  auto& s = korvex::standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.locksHeld.erase(m_featureId);
  m_held = false;
}

namespace korvex::sim {

bool IsFeatureLockHeld(std::int32_t featureId) {
  auto& s = standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.locksHeld.count(featureId) != 0 || s.locksElsewhere.count(featureId) != 0;
}

void SetFeatureLockHeldElsewhere(std::int32_t featureId, bool held) {
  auto& s = standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (held) {
    s.locksElsewhere.insert(featureId);
  } else {
    s.locksElsewhere.erase(featureId);
  }
}

void RefuseLaunchFeature(std::int32_t featureId, bool refuse) {
  auto& s = standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (refuse) {
    s.refused.insert(featureId);
  } else {
    s.refused.erase(featureId);
  }
}

void ClearLaunchFeatureRefusals() {
  auto& s = standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.refused.clear();
}

std::vector<LaunchApprovalRequest> LaunchApprovalRequests() {
  auto& s = standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Copied under the mutex, oldest question first, so later questions do not disturb the caller's
  // list.
  return s.requests;
}

void ClearLaunchApprovalRequests() {
  auto& s = standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.requests.clear();
}

}  // namespace korvex::sim
