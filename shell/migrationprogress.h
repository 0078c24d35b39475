// The shell's display of the migration's progress: files done of the total,
// bytes, and the file in transfer, as one line updated in place on a
// terminal, or one line for each file done in a script.
#pragma once

#include "paperdeck/cnotifydocmanmigrationprogresschange.h"

namespace kxshell {

class Console;

class MigrationProgress : public CNotify<CNotifyDocManMigrationProgressChange> {
 public:
  explicit MigrationProgress(Console& console) : m_console(console) {}
  void OnNotify(const CNotifyDocManMigrationProgressChange* change) override;

 private:
  Console& m_console;
  int m_shownDone = -1;
  int m_shownTotal = -1;
};

}  // namespace kxshell
