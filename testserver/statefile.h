// The state file of the test service: users (with password hashes), stores,
// grants, variables, limits and records, as XML; tickets are never written.
// The records' files live apart, one file per stored document in a folder
// beside the state file (its name with ".documents" added), so a change
// writes only the small state and the documents that are new.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testserver/servicestate.h"

namespace vaultrix::internal {

// What one save writes: the state file's text and every document it names.
struct StateSnapshot {
  std::string text;
  std::vector<std::pair<std::string, std::shared_ptr<const std::string>>> documents;  // file name, bytes
};

class StateFile {
 public:
  explicit StateFile(std::string path);

  const std::string& Path() const { return m_path; }
  const std::string& DocumentsFolder() const { return m_folder; }

  // Replaces `state` with the file's content and its documents, and removes
  // documents of the folder that the file does not name (left by a save that
  // was cut short). Reads the earlier format too, whose documents were held
  // in the file itself. False with a reason (and the state unchanged) when
  // the file cannot be read, is not a state file, or a document it names is
  // missing or damaged.
  bool Load(ServiceState& state, std::string* error);

  // The state as a save writes it (the caller holds the server's lock).
  // Every value comes back exactly as it was, whatever bytes it holds.
  static StateSnapshot Capture(const ServiceState& state);

  // Writes the documents of the snapshot that are not in the folder yet,
  // then the state file (through a temporary file renamed into place, owner
  // read/write only), then removes the documents it no longer names. A
  // stored document never changes, so it is written once. One writer at a
  // time. False with a reason when a file cannot be written; the state
  // file on disk then stays as it was.
  bool Write(const StateSnapshot& snapshot, std::string* error);

 private:
  std::string m_path;
  std::string m_folder;
  std::set<std::string> m_written;  // documents known to be in the folder
};

}  // namespace vaultrix::internal
