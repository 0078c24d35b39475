// The local sweep of the reconciliation: local documents whose object (a
// name, an account, an item or a transaction) no longer exists in the
// company file move, with their rows, into the local Inbox.  It runs as the
// last stage of a reconciliation and on its own when a migration to local
// storage has ended.  UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "host/platform.h"
#include "host/utilitieslib.h"

// Moves the local documents of every vanished object to the Inbox.  Returns
// the number of vanished objects whose documents it handled (each counts
// once, also when its folder held nothing to move).  A query that fails
// finds nothing.
LONG ReconcileLocalAttachments();

// Of `idents` (transaction record numbers), those the company file holds,
// asked in groups of 75.
std::vector<std::int32_t> FindExistingTransactions(const std::vector<std::int32_t>& idents);

// Moves the local files of the object `ident` of `kind` (1 name, 2 account,
// 3 item, 5 transaction; any other kind does nothing) to the Inbox and
// re-points their rows there.
void MoveOrphanLocalFilesToInbox(short kind, std::int32_t ident);

// The name of the entry of `folder` (ending with the separator) that is the
// folder of the object with record number `ident`: the first folder whose
// name is a list ident or transaction id of that record number.  False when
// there is none.
bool FindLocalStorageFolder(const Util::TString& folder, std::int32_t ident, Util::TString& name);
