// The state file of the test service: users (with password hashes), stores,
// grants, variables, limits and records with their files, as XML. Tickets are
// never written.
#pragma once

#include <string>

#include "testserver/servicestate.h"

namespace vaultrix::internal {

// Writes the state to `path` (through a temporary file renamed into place,
// owner read/write only). False with a reason when it cannot.
bool SaveStateFile(const ServiceState& state, const std::string& path, std::string* error);

// Replaces `state` with the file's content. False with a reason (and the
// state unchanged) when the file cannot be read or is not a state file.
bool LoadStateFile(ServiceState& state, const std::string& path, std::string* error);

}  // namespace vaultrix::internal
