#include "paperdeck/cnotifydocmanmigrationprogresschange.h"

// The listener list of this notification lives in the module.
template class CNotify<CNotifyDocManMigrationProgressChange>;

CNotifyDocManMigrationProgressChange::CNotifyDocManMigrationProgressChange(const DocManProgressData& progress)
    : m_progress(progress) {}

const DocManProgressData& CNotifyDocManMigrationProgressChange::Progress() const {
  return m_progress;
}

void CNotifyDocManMigrationProgressChange::NotifyAll() const {
  CNotify<CNotifyDocManMigrationProgressChange>::NotifyAll(this);
}
