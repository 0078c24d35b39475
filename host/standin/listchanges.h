// The host's changes to its lists and transactions as writes into the open
// company file: merging, deleting, adding and renaming list elements, and
// deleting, adding and changing transactions.  Each writes inside whatever
// database transaction the caller holds, sends no notification and checks
// only what makes the change impossible; the sim's operations wrap them
// with their own transaction and the host's notifications.  Only the
// stand-in's own sources include this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/elementcorelib.h"

namespace korvex::standin {

// The table of a list (1 Accounts, 2 Names, 3 Items); null for any other.
const char* ListTableName(std::int32_t list);

// The host's element object of `list` with record number `recnum`, read
// now; null for a list that does not exist.
std::unique_ptr<CAbstractEdListElement> ReadElementObject(std::int32_t list, std::int32_t recnum);

// Each returns false with `why` set (a short reason, without the
// operation's name) when the change cannot be made or written.

// Marks `absorbed` deleted, moves its transactions and sub-elements to
// `merged` and records the merge.  Both must be distinct elements that are
// not deleted; names must be of one name type.
bool WriteElementMerge(std::int32_t list, std::int32_t absorbed, std::int32_t merged, std::string& why);
// Records a merge of `absorbed` into `merged` in the merge history, and
// nothing else.
bool WriteMergeHistory(std::int32_t list, std::int32_t absorbed, std::int32_t merged, std::string& why);
// Marks an element that is not deleted yet deleted.
bool WriteElementDeletion(std::int32_t list, std::int32_t recnum, std::string& why);
// Adds an element with the next record number of its list (stored in
// `recnum`) and a time stamp of the current time.  `parent` 0 makes it a
// top-level element; otherwise it must be an element of the list that is
// not deleted.
bool WriteElementAddition(std::int32_t list, const std::string& name, std::int32_t type, std::int32_t parent,
                          std::int32_t& recnum, std::string& why);
// Gives an element that is not deleted a new name.
bool WriteElementRename(std::int32_t list, std::int32_t recnum, const std::string& name, std::string& why);

// Deletes every line of a transaction.
bool WriteTransactionDeletion(std::int32_t recnum, std::string& why);
// Adds a transaction (its source line) with the next record number (stored
// in `recnum`) and a time stamp of the current time.  `nameType` 255 gives
// it no name; otherwise `nameRecnum` must be a name of that type that is
// not deleted.
bool WriteTransactionAddition(std::int32_t viewType, std::int32_t date, const std::string& docNumber,
                              std::int32_t nameType, std::int32_t nameRecnum, std::int32_t& recnum, std::string& why);
// Gives every line of a transaction a new date and document number.
bool WriteTransactionChange(std::int32_t recnum, std::int32_t date, const std::string& docNumber, std::string& why);

}  // namespace korvex::standin
