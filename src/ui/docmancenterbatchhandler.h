// DocManCenterBatchHandler: the module's handler of the host's icon bar.  It
// serves the Doc Center's button (batch command type 112) from the host's
// init-module notification to its term-module notification, making the
// button's command, a DocManBatchCommand, whenever the host builds the bar.
#pragma once

#include "host/hostuilib.h"

class DocManCenterBatchHandler : public TBarHandler {
 public:
  DocManCenterBatchHandler();
  ~DocManCenterBatchHandler() override;

  // A new DocManBatchCommand, which the host deletes; null when it cannot be
  // allocated.
  BatchCommand* CreateBatchCommand() override;
};
