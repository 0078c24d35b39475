// AppCoreLib's permissions of the current host user.  Every right is
// granted unless the sim denies it.
#include <mutex>
#include <set>
#include <tuple>

#include "host/appcorelib.h"
#include "host/sim.h"

namespace korvex::standin {
namespace {

struct Denials {
  std::mutex mutex;
  std::set<std::tuple<std::int32_t, int, int>> lists;  // list type, view (-1 all), action
  std::set<std::pair<std::int32_t, int>> features;     // feature, action
};

Denials& State() {
  static Denials* state = new Denials;
  return *state;
}

}  // namespace
}  // namespace korvex::standin

bool ListPermissionAvailable(std::int32_t listType, short view, int action, const CAbstractEdListElement*, int, int) {
  auto& s = korvex::standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.lists.count({listType, view, action}) == 0 && s.lists.count({listType, -1, action}) == 0;
}

bool FeaturePermissionAvailable(std::int32_t feature, int action, int) {
  auto& s = korvex::standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.features.count({feature, action}) == 0;
}

std::int32_t TViewToFeature(std::int32_t view) {
  // The features of the transaction kinds follow the company file's own.
  return 200 + view;
}

namespace korvex::sim {

void DenyListPermission(std::int32_t listType, int view, int action, bool deny) {
  auto& s = standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (deny) {
    s.lists.insert({listType, view, action});
  } else {
    s.lists.erase({listType, view, action});
  }
}

void DenyFeaturePermission(std::int32_t feature, int action, bool deny) {
  auto& s = standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (deny) {
    s.features.insert({feature, action});
  } else {
    s.features.erase({feature, action});
  }
}

void ClearPermissionDenials() {
  auto& s = standin::State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.lists.clear();
  s.features.clear();
}

}  // namespace korvex::sim
