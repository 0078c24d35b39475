// The two factories of contexts: from a row key of the attached-document
// table and from an online record's fields.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/sim.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/companyattachmentcontext.h"
#include "paperdeck/contextaccountinfo.h"
#include "paperdeck/contextiteminfo.h"
#include "paperdeck/contextnameinfo.h"
#include "paperdeck/edlistattachmentcontext.h"
#include "paperdeck/txnattachmentcontext.h"
#include "tests/support/companyfixture.h"

namespace {

namespace sim = korvex::sim;

// Runs tables of inputs through the two static factories of AttachmentContext and compares the
// kind of context that comes out. KindOf reduces a context to one of these values by its dynamic
// type, with kNone for no context. The first test feeds field maps as an online record has them;
// the second feeds row keys that refer to records of the simulated company file. The caller owns
// what a factory returns, so each result goes into a unique_ptr.
enum class Kind { kNone, kTxn, kName, kItem, kAccount, kCompany };

// Names, items and accounts share one context class, so the type of the info object inside tells
// them apart. A null info fails all three casts and gives kNone.
Kind KindOf(const AttachmentContext* context) {
  if (context == nullptr) return Kind::kNone;
  if (dynamic_cast<const TxnAttachmentContext*>(context)) return Kind::kTxn;
  if (dynamic_cast<const CompanyAttachmentContext*>(context)) return Kind::kCompany;
  auto* list = dynamic_cast<const EdListAttachmentContext*>(context);
  if (list == nullptr) return Kind::kNone;
  ContextEdListInfo* info = list->GetEdListElementInfo();
  if (dynamic_cast<ContextNameInfo*>(info)) return Kind::kName;
  if (dynamic_cast<ContextItemInfo*>(info)) return Kind::kItem;
  if (dynamic_cast<ContextAccountInfo*>(info)) return Kind::kAccount;
  return Kind::kNone;
}

class ContextFactoryTest : public kxtest::CompanyFileTest {};

// Field 15 is tried before field 19, so a record with both is a transaction, while an empty field
// 15 falls through to the name. Field 23 picks item (2) or company (1), but only together with
// field 26.
TEST_F(ContextFactoryTest, FromAnOnlineRecordTheFirstMatchingFieldWins) {
  const struct {
    const char* what;
    DocManFieldMap map;
    Kind kind;
    // Null where no context is expected; an empty text means a context whose roles element is sent
    // empty.
    const char* roles;
  } kCases[] = {
      {"transaction and name", {{15, "8000002A-1000"}, {19, "80000003-9"}, {34, "SAR"}}, Kind::kTxn, "SAR"},
      {"name", {{19, "80000003-9"}, {20, "Acme"}, {34, "SAR PAP"}}, Kind::kName, "SAR PAP"},
      {"account", {{21, "80000002-1"}, {34, "SAA"}}, Kind::kAccount, "SAA"},
      {"item", {{23, "2"}, {26, "80000004-2"}}, Kind::kItem, ""},
      {"company", {{23, "1"}, {26, "1"}, {34, "CD"}}, Kind::kCompany, "CD"},
      {"x_id with another x_kind", {{23, "3"}, {26, "80000004-2"}}, Kind::kNone, nullptr},
      {"company kind without x_id", {{23, "1"}}, Kind::kNone, nullptr},
      {"empty transaction id, a name", {{15, ""}, {19, "80000003-9"}}, Kind::kName, ""},
      {"nothing", {}, Kind::kNone, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<AttachmentContext> context(AttachmentContext::CreateContextFromFieldMap(c.map));
    EXPECT_EQ(KindOf(context.get()), c.kind);
    // Also keeps a missing context, already reported above, from being dereferenced below.
    if (context == nullptr || c.roles == nullptr) continue;
    // The access roles travel with the context's fields.
    DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
    // The request text is read only after CloseMemory, when the body is complete.
    builder.OpenMemory();
    context->BuildXMLForPersistence(builder);
    builder.CloseMemory();
    std::string body = builder.GetRequestText().c_str();
    EXPECT_NE(body.find(std::string("<field name=\"access_roles\">") + c.roles + "</field>"), std::string::npos)
        << body;
  }
}

// A key yields a context only if its object can be found: deleted or unknown record numbers give
// none, and neither do kinds 0 and 6.
TEST_F(ContextFactoryTest, FromARowKeyOnlyLegalObjects) {
  std::vector<sim::TransactionEntry> txns = sim::ListTransactions();
  const sim::TransactionEntry* withName = nullptr;
  const sim::TransactionEntry* withoutName = nullptr;
  // Each match overwrites the one before, so the last transaction of either sort is used. The
  // pointers lead into txns, which must stay unchanged while they are in use.
  for (const auto& t : txns) (t.nameRecnum != 0 ? withName : withoutName) = &t;
  ASSERT_NE(withName, nullptr);
  ASSERT_NE(withoutName, nullptr);
  std::string error;
  // Copied before the deletion, so its record number is still at hand for the key below.
  const sim::ListEntry deletedName = sim::ListNames()[3];
  // Here 2 selects the name list; in the keys below names are kind 1, and 2 stands for accounts.
  ASSERT_TRUE(sim::DeleteListElement(2, deletedName.recnum, &error)) << error;

  const struct {
    const char* what;
    // The first number selects the kind of object and the third is its record number; the company
    // has no record and uses 0.
    DocManUtil::ContextInfoForDBTag key;
    Kind kind;
  } kCases[] = {
      {"name", {1, 0, sim::ListNames()[0].recnum, ""}, Kind::kName},
      {"deleted name", {1, 0, deletedName.recnum, ""}, Kind::kNone},
      {"name of no record", {1, 0, 99999, ""}, Kind::kNone},
      {"account", {2, 0, 1, ""}, Kind::kAccount},
      {"item", {3, 0, 2, ""}, Kind::kItem},
      {"company", {4, -1, 0, ""}, Kind::kCompany},
      {"transaction", {5, 1, withName->recnum, ""}, Kind::kTxn},
      {"no such transaction", {5, 1, 99999, ""}, Kind::kNone},
      {"Inbox", {6, 1, 0, ""}, Kind::kNone},
      {"kind 0", {0, 0, 1, ""}, Kind::kNone},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<AttachmentContext> context(AttachmentContext::CreateContextFromDBEntityValues(c.key));
    EXPECT_EQ(KindOf(context.get()), c.kind);
  }

  // A transaction's context carries what the host holds of it.
  std::unique_ptr<AttachmentContext> named(
      AttachmentContext::CreateContextFromDBEntityValues({5, 0, withName->recnum, ""}));
  // The second number of this key is 0, where the table used 1; both give a transaction.
  auto* txn = dynamic_cast<TxnAttachmentContext*>(named.get());
  ASSERT_NE(txn, nullptr);
  EXPECT_STREQ(txn->GetTxnInfo().GetID().c_str(), withName->txnID.c_str());
  EXPECT_EQ(txn->GetTxnInfo().GetViewType(), withName->viewType);
  EXPECT_STREQ(txn->GetTxnInfo().GetDocNumber().c_str(), withName->docNumber.c_str());
  EXPECT_EQ(txn->GetTxnInfo().GetDate().DayNumber(), withName->date);
  EXPECT_EQ(txn->GetNameInfo().GetNameType(), withName->nameType);
  EXPECT_STREQ(txn->GetNameInfo().GetQualifiedName().c_str(), withName->nameText.c_str());

  // Without a name: name type 255, empty id and name.
  std::unique_ptr<AttachmentContext> unnamed(
      AttachmentContext::CreateContextFromDBEntityValues({5, 0, withoutName->recnum, ""}));
  // The pointer is reused, but the context behind it now belongs to unnamed.
  txn = dynamic_cast<TxnAttachmentContext*>(unnamed.get());
  ASSERT_NE(txn, nullptr);
  EXPECT_EQ(txn->GetNameInfo().GetNameType(), 255);
  EXPECT_TRUE(txn->GetNameInfo().GetID().IsEmpty());
  EXPECT_TRUE(txn->GetNameInfo().GetQualifiedName().IsEmpty());
}

}  // namespace
