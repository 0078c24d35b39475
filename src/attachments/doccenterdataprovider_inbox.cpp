// Filing a document under the Inbox, until the operations of the online
// documents are in place: their definition of AddDocumentToInbox replaces
// this one when it is linked in.  Until then nothing is filed, so a caller
// that checks whether the document was stored keeps the file it has.
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/doccenterdataprovider.h"

__attribute__((weak)) void DocCenterDataProvider::AddDocumentToInbox(AttachmentRecord* record, unsigned char) {
  KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
  ("DocMan- %s is not filed into the Inbox: filing into the Inbox is not available.",
   record != nullptr ? record->GetFileName().c_str() : "(no document)");
}
