// Re-pointing and deleting single rows of the attached-document table.
#include "maintenance/attacheddocrowrepointing.h"

#include <gtest/gtest.h>

#include <string>

#include "host/attacheddoclib.h"
#include "host/sim.h"
#include "paperdeck/doccenterdataprovider.h"
#include "tests/support/companyfixture.h"

namespace {

namespace sim = korvex::sim;

// Rows are written and read back through DBAttachedDoc, so the checks see what the table holds and
// not the struct a test filled in.
class RowRepointingTest : public kxtest::CompanyFileTest {
 protected:
  std::int32_t AddRow(short kind, short type, std::int32_t ident, const char* attachedTo) {
    DBAttachedDocStruct row;
    row.kind = kind;
    row.type = type;
    row.ident = ident;
    row.fileName = "old.pdf";
    row.attachedTo = attachedTo;
    // The write fills in attachedDocID, which is why the id is read from the same struct
    // afterwards. The check is an EXPECT because gtest's ASSERT macros can't be used in a function
    // that returns a value.
    EXPECT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
    return row.attachedDocID;
  }
  DBAttachedDocStruct Row(std::int32_t id) {
    DBAttachedDocStruct row;
    row.attachedDocID = id;
    EXPECT_TRUE(DBAttachedDoc::GetAttachedDocRecord(row).Succeeded());
    return row;
  }
};

// Each row starts at ident 12 with the text "Old Name". Records 0 and -1 both lead to the Inbox,
// stored as kind 6, type 1, ident 0 with no text. Record 99999 is taken over as the ident while
// kind, type and text stay.
TEST_F(RowRepointingTest, ARowFollowsItsFileToItsNewObject) {
  // An item whose has-attachments flag is clear, and a name.
  const sim::ListEntry item = sim::ListItems()[5];
  // The flag must be clear beforehand, or the last check of this test would prove nothing.
  ASSERT_FALSE(item.hasAttachments);
  const sim::ListEntry name = sim::ListNames()[2];
  const struct {
    const char* what;
    short kind, type;
    std::int32_t recnum;
    short wantKind, wantType;
    std::int32_t wantIdent;
    std::string wantText;
  } kCases[] = {
      {"to record 0: the Inbox", 1, 0, 0, 6, 1, 0, ""},
      {"to record -1: the Inbox", 5, 1, -1, 6, 1, 0, ""},
      {"a name to a record that is not legal", 1, 0, 99999, 1, 0, 99999, "Old Name"},
      {"to a legal item", 3, 0, item.recnum, 3, static_cast<short>(item.type), item.recnum, item.qualifiedName},
      {"to a legal name", 1, 3, name.recnum, 1, static_cast<short>(name.type), name.recnum, name.qualifiedName},
      {"a transaction keeps its kind, type and text", 5, 19, 7, 5, 19, 7, "Old Name"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::int32_t id = AddRow(c.kind, c.type, 12, "Old Name");
    // Cleared for each case, since the case before has left it set.
    DocCenterDataProvider::s_isMainDocListDirty = false;
    EXPECT_TRUE(ReassignAttachedDocRecord(id, c.recnum, "new-1.pdf"));
    EXPECT_TRUE(DocCenterDataProvider::IsMainDocListDirty());
    DBAttachedDocStruct row = Row(id);
    EXPECT_EQ(row.kind, c.wantKind);
    EXPECT_EQ(row.type, c.wantType);
    EXPECT_EQ(row.ident, c.wantIdent);
    EXPECT_STREQ(row.attachedTo.c_str(), c.wantText.c_str());
    EXPECT_STREQ(row.fileName.c_str(), "new-1.pdf");
  }
  // The list is fetched again because `item` is a copy made before the row was moved to it.
  EXPECT_TRUE(sim::ListItems()[5].hasAttachments);
}

TEST_F(RowRepointingTest, ARowThatCannotBeRepointedStaysAsItWas) {
  std::int32_t id = AddRow(1, 0, 12, "Old Name");
  // No such row: nothing written, and the list is still marked dirty.
  DocCenterDataProvider::s_isMainDocListDirty = false;
  // The table holds a single row, so id + 100 can't match one.
  EXPECT_FALSE(ReassignAttachedDocRecord(id + 100, 0, "x.pdf"));
  EXPECT_TRUE(DocCenterDataProvider::IsMainDocListDirty());
  EXPECT_EQ(sim::ListAttachedDocs().size(), 1u);
  // A name that would leave its folder.
  EXPECT_FALSE(ReassignAttachedDocRecord(id, 0, "../x.pdf"));
  // A failed write.
  sim::FailNthCall(sim::Fault::kAttachedDocWrite, 1);
  // The fault hits the next write of a row. Record 0 would have turned the row into kind 6 with
  // ident 0, so the kind 1 and ident 12 read below show that nothing was half written.
  EXPECT_FALSE(ReassignAttachedDocRecord(id, 0, "x.pdf"));
  DBAttachedDocStruct row = Row(id);
  EXPECT_EQ(row.kind, 1);
  EXPECT_EQ(row.ident, 12);
  EXPECT_STREQ(row.fileName.c_str(), "old.pdf");
}

// The list is marked dirty whether or not a row was there to delete, so the flag is cleared again
// before the second call.
TEST_F(RowRepointingTest, DeletingARowMarksTheListDirty) {
  std::int32_t id = AddRow(6, 1, 0, "");
  DocCenterDataProvider::s_isMainDocListDirty = false;
  DeleteAttachedDocRecordAndRefresh(id);
  EXPECT_TRUE(sim::ListAttachedDocs().empty());
  EXPECT_TRUE(DocCenterDataProvider::IsMainDocListDirty());
  DocCenterDataProvider::s_isMainDocListDirty = false;
  DeleteAttachedDocRecordAndRefresh(id);  // no such row any more
  EXPECT_TRUE(DocCenterDataProvider::IsMainDocListDirty());
}

}  // namespace
