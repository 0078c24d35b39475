// Launch approval of program features.  Every feature is approved unless the
// sim refuses it; every question is recorded.
#include <mutex>
#include <set>

#include "host/appcorelib.h"
#include "host/sim.h"

namespace korvex::standin {
namespace {

struct Approvals {
  std::mutex mutex;
  std::set<std::int32_t> refused;
  std::vector<sim::LaunchApprovalRequest> requests;
};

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
  if (!approved) {
    KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventGeneral)
    ("Program feature %d is not approved for this user.", static_cast<int>(m_featureId));
  }
  return approved;
}

namespace korvex::sim {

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
  return s.requests;
}

void ClearLaunchApprovalRequests() {
  auto& s = standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.requests.clear();
}

}  // namespace korvex::sim
