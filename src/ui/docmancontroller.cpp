#include "paperdeck/docmancontroller.h"

namespace {

AttachmentContext* g_currentContext = nullptr;

}  // namespace

AttachmentContext* DocManController::GetCurrentContext() {
  return g_currentContext;
}

void DocManController::SetCurrentContext(AttachmentContext* context) {
  g_currentContext = context;
}
