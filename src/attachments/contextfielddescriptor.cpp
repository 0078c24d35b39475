/*
 * Builds one table that ties the name and textual id of each context field, taken from
 * DocManConstants, to its numeric id. The entries hold pointers and not copies, so the constants
 * and the numbers must live as long as the table. It is made on the first call, and later calls
 * return the same object.
 */
#include "attachments/contextfielddescriptor.h"

#include "online/docmanconstants.h"

namespace {

// These are named objects because the table stores their addresses.
// ContextAccountInfo::PopulateFromFieldMap repeats 21, 22 and 28 as literals, so a change here has
// to be made there too.
const int kTransactionViewType = 14;
const int kTransactionId = 15;
const int kTransactionDoc = 16;
const int kTransactionDate = 17;
const int kTransactionAmount = 33;
const int kNameViewType = 18;
const int kNameId = 19;
const int kNameFullName = 20;
const int kAccountType = 28;
const int kAccountId = 21;
const int kAccountFullName = 22;
const int kXKind = 23;
const int kXType = 24;
const int kXViewType = 25;
const int kXId = 26;
const int kXFullName = 27;
const int kReconcileOrphan = 40;

}  // namespace

const std::array<ContextFieldDescriptor, kContextFieldCount>& GetContextFieldTable() {
  static const DocManConstants& c = DocManConstants::Get();
  // Rows and kContextFieldCount change together: a surplus row does not compile, while a missing
  // one leaves null pointers at the end.
  static const std::array<ContextFieldDescriptor, kContextFieldCount> table = {{
      {&c.FieldTransactionViewType, &c.IdTransactionViewType, &kTransactionViewType},
      {&c.FieldTransactionId, &c.IdTransactionId, &kTransactionId},
      {&c.FieldTransactionDoc, &c.IdTransactionDoc, &kTransactionDoc},
      {&c.FieldTransactionDate, &c.IdTransactionDate, &kTransactionDate},
      {&c.FieldTransactionAmount, &c.IdTransactionAmount, &kTransactionAmount},
      {&c.FieldNameViewType, &c.IdNameViewType, &kNameViewType},
      {&c.FieldNameId, &c.IdNameId, &kNameId},
      {&c.FieldNameFullName, &c.IdNameFullName, &kNameFullName},
      {&c.FieldAccountType, &c.IdAccountType, &kAccountType},
      {&c.FieldAccountId, &c.IdAccountId, &kAccountId},
      {&c.FieldAccountFullName, &c.IdAccountFullName, &kAccountFullName},
      {&c.FieldXKind, &c.IdXKind, &kXKind},
      {&c.FieldXType, &c.IdXType, &kXType},
      {&c.FieldXViewType, &c.IdXViewType, &kXViewType},
      {&c.FieldXId, &c.IdXId, &kXId},
      {&c.FieldXFullName, &c.IdXFullName, &kXFullName},
      {&c.FieldReconcileOrphan, &c.IdReconcileOrphan, &kReconcileOrphan},
  }};
  return table;
}
