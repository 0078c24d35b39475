// The host's bridge library of the document windows, FeaturesBridgeLib: its
// name, the entries that start the Doc Center, the attach dialog and the
// mini Doc Center in their containers, and the entry that refreshes a Doc
// Center; and the containers' values.
#pragma once

#include <cstdint>

namespace featuresbridge {

constexpr char kLibrary[] = "FeaturesBridgeLib";

constexpr char kLaunchDocCenter[] = "LaunchDocCenter";
constexpr char kLaunchAttachDialog[] = "LaunchAttachDialog";
constexpr char kLaunchMiniDocCenter[] = "LaunchMiniDocCenter";
constexpr char kRefreshDocCenter[] = "RefreshDocCenter";

constexpr std::int32_t kDocCenterFormId = 100007;
constexpr std::int32_t kAttachDialogFormId = 100010;
constexpr std::int32_t kMiniDocCenterFormId = 100011;

// The form object of a container that holds its bridge window.
constexpr short kBridgeObject = 10;

}  // namespace featuresbridge
