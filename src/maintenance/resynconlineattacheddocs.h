// The re-sync of the reconciliation: after the online pass has corrected
// the online records, the company file's attached-document table takes
// their new state.  UI thread only.
#pragma once

// Refills the attached-document table's online rows from the online store:
// every document record is fetched and read first, and only then are the
// table's online rows replaced by them, in one database transaction.  When
// the store cannot be asked (no ticket: the sign-in form is not shown), its
// reply cannot be read or the rows cannot be written, the table keeps the
// online rows it had.  Locally attached rows are never touched.  Marks the
// Doc Center's main list dirty.
void ResyncOnlineAttachedDocs();
