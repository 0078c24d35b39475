// The host's storages (IStorage): a tree of named streams and sub-storages
// in memory, which a storage made by StgCreateStorageEx commits to its file.
#pragma once

#include <atomic>
#include <string>

#include "host/ole.h"
#include "host/sim.h"

namespace korvex::standin {

class HostStorage final : public IStorage {
 public:
  // A storage holding `contents`, committed to `file` (none when empty).
  // With `copyFails` CopyTo refuses, as a storage of a program that cannot
  // hand it over.  One reference, the caller's.
  HostStorage(sim::StorageContents contents, std::string file, bool copyFails = false);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CopyTo(DWORD excludeCount, const IID* excluded, SNB excludedNames, IStorage* destination) override;
  HRESULT Commit(DWORD flags) override;

  const sim::StorageContents& Contents() const { return m_contents; }

 private:
  ~HostStorage() override = default;

  std::atomic<ULONG> m_refs{1};
  sim::StorageContents m_contents;
  std::string m_file;
  bool m_copyFails = false;
};

// The bytes of a storage file holding `contents`.
std::string StorageFileBytes(const sim::StorageContents& contents);
// Writes them to `path` (made 0600 when new); false with errno set when the
// file cannot be written whole.
bool WriteStorageFile(const std::string& path, const sim::StorageContents& contents);

}  // namespace korvex::standin
