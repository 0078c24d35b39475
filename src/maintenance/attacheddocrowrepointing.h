// Re-pointing single rows of the company file's attached-document table
// after their local files moved or went: a moved file's row follows it to
// its new object (or to the Inbox), a deleted file's row goes.  Both mark
// the Doc Center's main list dirty, so that it reads the table again.
#pragma once

#include <cstdint>

#include "host/utilitieslib.h"

// Points row `attachedDocID` at the element of record number `recnum` of the
// row's own list (kind 1 name, 2 account, 3 item; other kinds keep their
// kind, type and text), or at the Inbox for record number 0 or -1, with the
// file name `fileName`.  A legal element gives the row its qualified name
// and type and gets its has-attachments flag set.  Returns true when the
// row was written; a row that cannot be read, a file name that is not one
// path component or a failed write changes nothing and gives false.
bool ReassignAttachedDocRecord(std::int32_t attachedDocID, std::int32_t recnum, Util::TString fileName);

// Deletes row `attachedDocID` (a missing row is ignored).
void DeleteAttachedDocRecordAndRefresh(std::int32_t attachedDocID);
