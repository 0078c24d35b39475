// CNotifyDocManMigrationProgressChange: the migration to local storage made
// progress.  Sent on the UI thread (the migration's transfer callbacks reach
// it through application messages); host code listens through
// CNotify<CNotifyDocManMigrationProgressChange>.
#pragma once

#include "host/appcorelib.h"
#include "paperdeck/docmanprogressdata.h"

class CNotifyDocManMigrationProgressChange {
 public:
  // Keeps a reference to `progress`, which must outlive the notification.
  explicit CNotifyDocManMigrationProgressChange(const DocManProgressData& progress);

  const DocManProgressData& Progress() const;

  // Delivers the notification to every listener; nothing when there is none.
  void NotifyAll() const;

 private:
  const DocManProgressData& m_progress;
};

extern template class CNotify<CNotifyDocManMigrationProgressChange>;
