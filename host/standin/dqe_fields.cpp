/*
 * Resolves a numeric field code to its table, column and value type by scanning one constant array
 * from the top. The array is never changed, so lookups need no lock and no set-up call. A code
 * that has no row yields null, which the caller has to check before using the result.
 */
#include "host/standin/dqe_fields.h"

namespace korvex::standin {
namespace {

// The table names are spelled once here, so the rows of one table cannot drift apart in spelling.
constexpr const char* kAttachedDoc = "AttachedDoc";
constexpr const char* kTransactions = "Transactions";
constexpr const char* kMerged = "MergedListElements";

// Codes must stay unique, because the scan stops at the first match and a second row with the same
// code would never be reached. The order is otherwise free. Take the type from the column's values
// and not from its name: npp_record_ident is a number, but npp_user_ident is text.
const DqeField kFields[] = {
    // The attached-document table.
    {917643, kAttachedDoc, "attached_doc_id", DqeType::kInt},
    {917987, kAttachedDoc, "entity_kind", DqeType::kShort},
    {917988, kAttachedDoc, "entity_type", DqeType::kShort},
    {917986, kAttachedDoc, "entity_ident", DqeType::kInt},
    {917644, kAttachedDoc, "attachment_size", DqeType::kInt},
    {918222, kAttachedDoc, "is_local", DqeType::kBool},
    {918123, kAttachedDoc, "npp_record_ident", DqeType::kInt},
    {917891, kAttachedDoc, "doc_creation_date", DqeType::kDateTime},
    {918029, kAttachedDoc, "filename", DqeType::kText},
    {917887, kAttachedDoc, "display_filename", DqeType::kText},
    {919133, kAttachedDoc, "title", DqeType::kText},
    {917874, kAttachedDoc, "description", DqeType::kText},
    {918345, kAttachedDoc, "keywords", DqeType::kText},
    {917755, kAttachedDoc, "comments", DqeType::kText},
    {917532, kAttachedDoc, "X_attached_to", DqeType::kText},
    {918686, kAttachedDoc, "kxuser_name", DqeType::kText},
    {918126, kAttachedDoc, "npp_user_ident", DqeType::kText},
    {918125, kAttachedDoc, "npp_update_id", DqeType::kText},
    {917892, kAttachedDoc, "doc_last_access_date", DqeType::kDateTime},
    // Transaction lines; the source line of a transaction is its header.
    {132735, kTransactions, "transaction_view_type", DqeType::kTViewType},
    {67186, kTransactions, "transaction_id", DqeType::kTransPtr},
    {65925, kTransactions, "doc_num", DqeType::kText},
    {67184, kTransactions, "transaction_date", DqeType::kDate},
    {65855, kTransactions, "customer_id", DqeType::kListElementID},
    {67260, kTransactions, "vendor_id", DqeType::kListElementID},
    {66541, kTransactions, "other_id", DqeType::kListElementID},
    {65980, kTransactions, "employee_id", DqeType::kListElementID},
    {66121, kTransactions, "has_attachments_bool", DqeType::kBool},
    {67163, kTransactions, "timestamp_tms", DqeType::kInt},
    {131844, kTransactions, "is_source_bool", DqeType::kBool},
    // Merge history of the lists.
    {0x43001F, kMerged, "absorbed_element_id", DqeType::kListElementID},
    {0x430398, kMerged, "merged_element_id", DqeType::kListElementID},
    {0x43037D, kMerged, "list_type", DqeType::kShort},
};

}  // namespace

// The result points into the static array, so it stays valid for the whole run and must not be
// freed. Code 65925 gives doc_num of Transactions, typed as text.
const DqeField* FindDqeField(std::int32_t code) {
  // The loop variable must remain a reference: with a copy, the returned address would dangle.
  for (const DqeField& field : kFields)
    if (field.code == code) return &field;
  return nullptr;
}

}  // namespace korvex::standin
