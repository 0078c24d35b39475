// HostBrowserLib: the host's usage links, as the module calls them.
#pragma once

// The host's tracker of links the user follows and of named actions, which
// the host counts as usage.
class TrackingBrowser {
 public:
  // Records that the action `link` of the feature area `area` happened.
  static void TrackCustomLink(const char* link, const char* area);
};
