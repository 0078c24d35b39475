/*
 * Answers all three requests to show attachments, for a transaction, a company or a list entry,
 * with the same host message that attaching is not available here; `attachmentsExist` keeps
 * whatever value the caller gave it.
 */
#include "paperdeck/docmanui.h"

#include "host/hostformslib.h"

namespace {

const char kCannotAttachHere[] =
    "Sorry!  You can't attach documents in this version.  Please try again in later versions.  Thanks!";

}  // namespace

void DocManUI::Display(CTransaction* /*transaction*/, unsigned char& /*attachmentsExist*/) {
  KXInfoMsgO(0, KX_SOURCE_CONTEXT(), kCannotAttachHere, false);
}

void DocManUI::Display(ContextCompanyInfo* /*company*/, unsigned char& /*attachmentsExist*/) {
  KXInfoMsgO(0, KX_SOURCE_CONTEXT(), kCannotAttachHere, false);
}

void DocManUI::Display(ContextEdListInfo* /*listEntry*/, unsigned char& /*attachmentsExist*/) {
  KXInfoMsgO(0, KX_SOURCE_CONTEXT(), kCannotAttachHere, false);
}
