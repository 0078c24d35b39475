// Reopening a company file bound to a store: the feature starts inactive, and
// the next association offers the file's own store again, so its documents
// stay reachable.
#include <gtest/gtest.h>

#include "paperdeck/docmanstatusmgr.h"
#include "tests/online/docmanidentity_fixture.h"

namespace kxtest {
namespace {

class ReopenedCompanyFile : public StoreOwnerTest {};

TEST_F(ReopenedCompanyFile, OffersItsStoreAgainAfterReopening) {
  AddStore("Korvex Attached Documents");
  std::string claimed = AddStore("Korvex Attached Documents");
  std::string record = Server().AddRecord(claimed, vaultrix::Table::kDocuments, {{8, "receipt.pdf"}});
  ASSERT_FALSE(record.empty());
  Driver().ExpectMessage(121);
  ASSERT_EQ(Associate(), 0);
  ASSERT_EQ(StoredDbid(), claimed);

  Reopen();
  SignInAs(kOwner);

  EXPECT_FALSE(Activated());
  EXPECT_FALSE(DocManStatusMgr::GetDocManActivatedState());
  EXPECT_EQ(StoredDbid(), "");
  EXPECT_EQ(PreviousDbid(), claimed);

  // The other store is still untagged and free to claim, but the file's own
  // store is offered and chosen.
  Driver().ExpectMessage(19204, 35).ExpectMessage(121);
  std::string dbid;
  EXPECT_EQ(Associate(false, &dbid), 0);
  EXPECT_EQ(dbid, claimed);
  EXPECT_EQ(StoredDbid(), claimed);
  EXPECT_EQ(PreviousDbid(), "");
  EXPECT_TRUE(Activated());
  EXPECT_TRUE(Server().Record(claimed, vaultrix::Table::kDocuments, record).has_value());
}

}  // namespace
}  // namespace kxtest
