/*
 * Makes the Doc Center button's command on request, returning null instead of throwing when its
 * memory cannot be allocated.
 */
#include "ui/docmancenterbatchhandler.h"

#include <new>

#include "ui/docmanbatchcommand.h"

DocManCenterBatchHandler::DocManCenterBatchHandler() : TBarHandler(DocManBatchCommand::kCommandType, 75) {}

DocManCenterBatchHandler::~DocManCenterBatchHandler() = default;

BatchCommand* DocManCenterBatchHandler::CreateBatchCommand() {
  return new (std::nothrow) DocManBatchCommand;
}
