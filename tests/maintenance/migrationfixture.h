// A test of the migration of online documents to local storage: the online
// test's host, store and driver, real time for the host's message loop (the
// transfers complete on the internet client's thread), a signed-in demo
// user, and helpers that put documents online, run the migration and read
// what it left in the company file and in local storage.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/attacheddoclib.h"
#include "paperdeck/cnotifydocmanmigrationprogresschange.h"
#include "tests/support/onlinefixture.h"

namespace kxtest {

// Records the migration's progress notifications while it lives.
class ProgressRecorder : public CNotify<CNotifyDocManMigrationProgressChange> {
 public:
  struct Progress {
    int totalFiles, filesDownloaded;
    std::int64_t totalBytes, bytesDownloaded;
    int filesFailed;
  };
  void OnNotify(const CNotifyDocManMigrationProgressChange* change) override {
    const DocManProgressData& p = change->Progress();
    progress.push_back({p.GetTotalFiles(), p.GetCountOfFilesDownloaded(), p.GetTotalSizeOfDownloadInBytes(),
                        p.GetBytesDownloaded(), p.GetTotalFilesFailed()});
  }
  std::vector<Progress> progress;
};

class MigrationTest : public OnlineTest {
 protected:
  // What a document is attached to online.
  enum class Target { kInbox, kTransaction, kName, kAccount, kItem };

  void SetUp() override;
  void TearDown() override;

  // Adds a document online with its file; returns its record id.
  std::string AddDocument(const std::string& fileName, const std::string& bytes, Target target = Target::kInbox,
                          int which = 0);
  // The download address prefix of record `rid`, for a fault on its fetch.
  std::string DownloadPath(const std::string& rid) const {
    return std::string("/file/") + kDemoDbid + "/(_dbid_documents)/" + rid + "/";
  }
  // The fetches of record `rid` the server received.
  int Fetches(const std::string& rid);
  // The online fields that attach a document to the `which`-th object of
  // the demo company of that kind.
  vaultrix::FieldMap ContextFields(Target target, int which);

  // Runs "kxw:docman_downloadall" and turns the host's loop until the run
  // has ended or paused and no message is left.  Returns the command's
  // result.
  std::int32_t Migrate();
  // Closes and opens the company file, then signs in and binds it to the
  // demo store again, as the user would before the next run.
  void ReopenAndSignIn();
  // Turns the host's loop until `done` (at most `seconds`); false when it
  // did not happen.
  bool PumpUntil(const std::function<bool()>& done, int seconds = 10);
  // Turns the host's loop until no run is going on and no message is left
  // (at most `seconds`).
  void WaitWhileRunning(int seconds = 30);
  // Expects the cancel form at the migration's end: cancelled (Escape) or
  // sent with these texts.
  void ExpectCancelForm(bool cancel = true);

  // "KADMigrationState", or "(none)".
  std::string State();
  std::string Preference(const std::string& name);
  // The locally attached rows.
  std::vector<DBAttachedDocStruct> LocalRows();
  // Every file below the local storage root, by path relative to it.
  std::map<std::string, std::string> LocalFiles();
  std::filesystem::path StorageRoot();
  // Checks that every online document is local exactly once: one row with
  // its record id, its file with the online bytes in the folder of its
  // object, and no other file in local storage.
  void ExpectEveryDocumentLocalOnce();

  StateChangeRecorder m_states;
  ProgressRecorder m_progress;
};

}  // namespace kxtest
