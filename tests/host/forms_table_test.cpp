// Tables: rows made and bound by the table's callback over the form's
// AttachmentRecord list, cells read and edited through the records' binders,
// and the table's events (selection, row change, colours, sorting, menus,
// drops).
#include <gtest/gtest.h>

#include <algorithm>

#include "paperdeck/attachmentrecord.h"
#include "paperdeck/attachmentrecordform.h"
#include "tests/host/forms_fixture.h"

namespace kxtest {
namespace {

using korvex::sim::FormSnapshot;
using korvex::sim::FormView;

// A list form as the module's attachment forms are built: the form owns its
// records; the table's own row objects bind to them by index.
class RecordListForm : public AttachmentRecordForm {
 public:
  // Only the records in the list are freed here. The table's row objects are freed in TableProc
  // when the table gives them back.
  ~RecordListForm() override {
    for (AttachmentRecord* r : m_records) delete r;
  }
  // The direction is ignored: sorting is ascending whichever way is asked for.
  void Sort(short column, bool) override { SortBy(column); }
  short GetTableObjId() override { return 101; }

  // Adds to the list only. A table already on screen shows the new record after its next refresh.
  void Add(const char* file, const char* name, std::int32_t size) {
    auto* r = new AttachmentRecord();
    r->GetLink().fileName = file;
    r->GetLink().linkKind = "LOCALFILE";
    r->SetName(name);
    r->SetUserName("alice");
    // The size is stored twice: the number is what SortBy compares, and the text is what column 7
    // shows, such as "9000 bytes".
    r->SetFileSizeNumeric(size);
    Util::TString sizeText;
    sizeText.Format("%d bytes", static_cast<int>(size));
    r->SetFileSize(sizeText);
    m_records.push_back(r);
  }

  short Show(bool modal) {
    // 52 is the answer when no click sets another, as when the table refuses its layout and the
    // form never opens.
    short closingId = 52;
    // The this passed as reference is what both static procedures get back from FormWinGetRefCon.
    FormWinCreate(TestFormsInstance(), 520, &FormProc, this, 0, nullptr, 0, 0, this, modal, &closingId,
                  {FOInitTable(180, &TableProc)}, 0);
    return closingId;
  }

  static std::int32_t FormProc(FormWinTag* form, FormEventType event, FormObjTag*, short objectId, std::int32_t a,
                               std::int32_t b) {
    auto* self = static_cast<RecordListForm*>(FormWinGetRefCon(form));
    // A window without a reference gets the default answer before any member is touched.
    if (self == nullptr) return 0;
    switch (event) {
      case kFormEvtCreate:
        // SortBy and the selection event need the manager, so it is stored as soon as the form is
        // created.
        self->m_manager = FormWinGetMgrHandle(form);
        if (self->acceptDrops) DragAcceptFiles(FormMgrGetWindow(self->m_manager), TRUE);
        return 0;
      case kFormEvtColumnClick:
        self->SortBy(static_cast<short>(a));
        return 1;
      case kFormEvtRightClick:
        // Here a and b are the clicked point. A menu is given only when the click is on the table,
        // on an existing row and in column 1. ListPointToItem answers -1 below the last row.
        if (objectId == 101 && ListPointToItem(TableGetList(self->m_table), a, b) != -1 &&
            TableGetCurrentFieldId(self->m_table) == 1) {
          // The menu is made anew for each such click and handed over as a packed pointer. It
          // comes back in a with kFormEvtReleaseMenu, which must delete it.
          return FormArgFromPointer(new MenuInfo(307, nullptr, 0, 1));
        }
        return 0;
      case kFormEvtReleaseMenu:
        delete FormArgToPointer<MenuInfo>(a);
        ++self->menusReleased;
        return 0;
      case kFormEvtFilesDropped: {
        HDROP drop = FormArgToPointer<HDROP__>(a);
        // Index 0xFFFFFFFF asks DragQueryFileA for the number of files instead of a path.
        UINT n = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
          char path[260];
          DragQueryFileA(drop, i, path, sizeof path);
          // The prefix records where the files landed: "101:/tmp/a.pdf" for the table,
          // "0:/tmp/d.png" for the form itself.
          self->dropped.push_back(std::to_string(objectId) + ":" + path);
        }
        return 1;
      }
      case kFormEvtDestroy:
        self->order.push_back("destroy");
        // The form object may be gone after this line, so nothing may use self between here and
        // the return.
        if (self->deleteOnDestroy) delete self;
        return 0;
      default:
        return 0;
    }
  }

  // The table's callback finds its form through the table's window, so one static function can
  // serve several forms at once.
  static std::int32_t TableProc(KaleoTableTag* table, TableEventType event, std::int32_t a, std::int32_t b) {
    auto* self = static_cast<RecordListForm*>(FormWinGetRefCon(FormWinGetHandleFromTable(table)));
    if (self == nullptr) return 0;
    switch (event) {
      case kTableEvtCreated:
        // The sense is turned round: success becomes 0, and 1 makes the table refuse its layout.
        return self->OnTableCreate(table, a) ? 0 : 1;
      case kTableEvtNewRow: {
        // Hands back a pointer to something that is not an AttachmentRecord, so a test can see
        // that the table makes no row from it.
        if (self->wrongRowType) return FormArgFromPointer(&self->order);
        // A row object carries no data of its own from here. It is tied to the form now and to one
        // record in kTableEvtAllocBinders.
        auto* row = new AttachmentRecord();
        row->Init(self);
        ++self->liveRowObjects;
        return FormArgFromPointer(row);
      }
      case kTableEvtDeleteRowData:
        delete FormArgToPointer<AttachmentRecord>(a);
        --self->liveRowObjects;
        self->order.push_back("delete row");
        return 1;
      case kTableEvtAllocBinders:
        // In this event a is the row index and b the row object. Binding by index is why a change
        // to the list needs a refresh.
        FormArgToPointer<AttachmentRecord>(b)->AllocateBinders(a);
        return 0;
      case kTableEvtRowCount:
        return static_cast<std::int32_t>(self->m_records.size());
      case kTableEvtRowChanged:
        // The mark goes on the form's record, not on the table's row object, so it outlives the
        // table.
        self->m_records[static_cast<std::size_t>(a)]->SetIsDirty(1);
        return 0;
      case kTableEvtSelectionChanged:
        // A negative row means that nothing is selected, and then 104 and 105 have no row to work
        // on.
        if (a >= 0) {
          FormMgrEnableObj(self->m_manager, 104);
          FormMgrEnableObj(self->m_manager, 105);
        } else {
          FormMgrDisableObj(self->m_manager, 104);
          FormMgrDisableObj(self->m_manager, 105);
        }
        return 0;
      case kTableEvtCellColour: {
        auto* request = FormArgToPointer<TableCellColour>(b);
        // The row is checked against the list because records may have been removed since the
        // table last counted its rows.
        if (request == nullptr || request->row >= static_cast<std::int32_t>(self->m_records.size())) return 0;
        // Deletion is tested first, so it wins over the column colour: column 6 of such a record
        // gets 0x290013, not 0x29FFFE.
        if (self->m_records[static_cast<std::size_t>(request->row)]->GetIsToBeDeleted()) {
          request->colour = 0x290013;
          // 1 tells the table that a colour was set. With 0 the cell stays uncoloured.
          return 1;
        }
        if (request->column >= 5) {
          request->colour = 0x29FFFE;
          return 1;
        }
        return 0;
      }
      default:
        return 0;
    }
  }

  // Gives each column its source in the record. Column and binder numbers differ: columns 2, 3 and
  // 4 use binders 1, 2 and 3, column 5 uses binder 5, column 6 uses binder 4 and column 7 uses
  // binder 6. Column 1 is a link and takes no binder.
  bool OnTableCreate(KaleoTableTag* table, std::int32_t value) {
    m_table = table;
    TableRowLayout<AttachmentRecord> layout;
    layout.Binder(0, [](AttachmentRecord& r) { return r.GetBinder(0); })
        .Link(1, [](AttachmentRecord& r) { return &r.GetLink(); })
        .Binder(2, [](AttachmentRecord& r) { return r.GetBinder(1); })
        .Binder(3, [](AttachmentRecord& r) { return r.GetBinder(2); })
        .Binder(4, [](AttachmentRecord& r) { return r.GetBinder(3); })
        .Binder(5, [](AttachmentRecord& r) { return r.GetBinder(5); });
    // Leaving this column out makes a gap between 5 and 7, for which the table must refuse the
    // layout.
    if (!dropColumn6) layout.Binder(6, [](AttachmentRecord& r) { return r.GetBinder(4); });
    layout.Binder(7, [](AttachmentRecord& r) { return r.GetBinder(6); });
    return TableSetOffsets(table, value, layout) == 0;
  }

  // Sorts by the numeric size and ignores other columns. Only the pointers in the list move, so
  // the table has to be refreshed to show the new order. Records of equal size keep their order.
  void SortBy(short column) {
    if (column != 7) return;
    std::stable_sort(m_records.begin(), m_records.end(), [](AttachmentRecord* l, AttachmentRecord* r) {
      return l->GetFileSizeNumeric() < r->GetFileSizeNumeric();
    });
    FormMgrRefreshObj(m_manager, 101);
  }

  FormMgrTag* m_manager = nullptr;
  KaleoTableTag* m_table = nullptr;
  // Goes up for each row object made and down for each one given back, so 0 after a form closes
  // means that none leaked.
  int liveRowObjects = 0;
  int menusReleased = 0;
  bool acceptDrops = false;
  // Set this only on a form made with new, since FormProc then deletes the object.
  bool deleteOnDestroy = false;
  bool wrongRowType = false;
  bool dropColumn6 = false;
  std::vector<std::string> dropped;
  std::vector<std::string> order;
};

class FormsTableTest : public HostTest {
 protected:
  ScriptedUiDriver m_driver;
  RecordListForm m_form;
};

// Copies the cell texts of one row of table 101. The at call throws for a row that is not there,
// so a wrong index fails the test instead of reading past the end.
std::vector<std::string> RowTexts(const FormSnapshot& s, std::size_t row) {
  std::vector<std::string> texts;
  for (const auto& cell : s.Find(101)->table.rows.at(row)) texts.push_back(cell.text);
  return texts;
}

TEST_F(FormsTableTest, CellsRoundTripThroughTheRecordsBinders) {
  m_form.Add("scan.pdf", "Scan", 9000);
  m_form.Add("notes.txt", "Notes", 120);
  m_driver.ExpectForm(520, [&](FormView& f) {
    FormSnapshot s = f.Snapshot();
    // Asserted, because the checks below index into the rows.
    ASSERT_EQ(s.Find(101)->table.rows.size(), 2u);
    EXPECT_EQ(RowTexts(s, 0), (std::vector<std::string>{"[x]", "scan.pdf", "Scan", "", "", "", "alice", "9000 bytes"}));
    EXPECT_TRUE(s.Find(101)->table.columns[6].readOnly);

    // A typed cell reaches the form's record, and the row change marks it.
    EXPECT_TRUE(f.EditCell(101, 1, 2, "Meeting notes"));
    EXPECT_EQ(m_form.GetRecords()[1]->GetName(), "Meeting notes");
    EXPECT_EQ(m_form.GetRecords()[1]->GetIsDirty(), 1);
    // Column 0 loses its tick once the record is dirty. Row 0, still unchanged in the check above,
    // showed "[x]".
    EXPECT_EQ(RowTexts(f.Snapshot(), 1)[0], "[ ]");
    EXPECT_TRUE(f.EditCell(101, 0, 4, "march, receipts"));
    EXPECT_EQ(m_form.GetRecords()[0]->GetDescription2(), "march, receipts");
    EXPECT_TRUE(f.EditCell(101, 0, 5, "2024-03-05"));
    EXPECT_EQ(m_form.GetRecords()[0]->GetDateAdded(), DateType32::FromYMD(2024, 3, 5));
    EXPECT_EQ(RowTexts(f.Snapshot(), 0)[5], "2024-03-05");

    // What the table does not let the user change stays as it was.
    struct Refused {
      int column;
      const char* text;
    };
    // Columns 0, 1, 6 and 7 refuse edits whatever the text. Column 5 took a date just before, so
    // there it is the value "yesterday" that is refused, and the earlier date must remain.
    for (Refused r : {Refused{0, "0"}, Refused{1, "other.pdf"}, Refused{6, "mallory"}, Refused{7, "1 byte"},
                      Refused{5, "yesterday"}}) {
      SCOPED_TRACE(r.column);
      EXPECT_FALSE(f.EditCell(101, 0, r.column, r.text));
    }
    EXPECT_EQ(m_form.GetRecords()[0]->GetUserName(), "alice");
    EXPECT_EQ(m_form.GetRecords()[0]->GetLink().fileName, "scan.pdf");
    EXPECT_EQ(m_form.GetRecords()[0]->GetDateAdded(), DateType32::FromYMD(2024, 3, 5));
    // The two rows are 0 and 1, so row 2 is the first that does not exist.
    EXPECT_FALSE(f.EditCell(101, 2, 2, "no such row"));
    EXPECT_TRUE(f.Click(51));
  });
  EXPECT_EQ(m_form.Show(true), 51);
  // The table's row objects went with the form; the form's records stay.
  EXPECT_EQ(m_form.liveRowObjects, 0);
  EXPECT_EQ(m_form.GetRecords().size(), 2u);
}

TEST_F(FormsTableTest, SelectionColoursAndSortingGoThroughTheCallbacks) {
  m_form.Add("big.pdf", "Big", 10240);
  // The sizes tell a numeric sort from a text sort: 9216 is less than 10240, but as text "10240
  // bytes" would come first and the order would not change.
  m_form.Add("small.pdf", "Small", 9216);
  m_form.GetRecords()[1]->SetIsToBeDeleted(1);
  m_driver.ExpectForm(520, [&](FormView& f) {
    EXPECT_FALSE(f.Snapshot().Find(104)->enabled);
    EXPECT_TRUE(f.ChooseRow(101, 0));
    EXPECT_TRUE(f.Snapshot().Find(104)->enabled);
    EXPECT_TRUE(f.Snapshot().Find(105)->enabled);
    FormSnapshot s = f.Snapshot();
    const auto& rows = s.Find(101)->table.rows;
    EXPECT_FALSE(rows[0][2].coloured);
    EXPECT_EQ(rows[0][6].colour, 0x29FFFE);
    EXPECT_EQ(rows[1][2].colour, 0x290013);
    EXPECT_NE(s.Text().find("small.pdf {#290013}"), std::string::npos) << s.Text();

    EXPECT_TRUE(f.ClickColumnHeader(101, 7));
    EXPECT_EQ(RowTexts(f.Snapshot(), 0)[1], "small.pdf");
    // Row -1 clears the selection, which reaches the callback as a negative row and disables the
    // buttons again.
    EXPECT_TRUE(f.ChooseRow(101, -1));
    EXPECT_FALSE(f.Snapshot().Find(105)->enabled);
    EXPECT_TRUE(f.Click(52));
  });
  m_form.Show(true);
}

TEST_F(FormsTableTest, RowsFollowTheListWhenTheTableIsRefreshed) {
  m_form.Add("a.pdf", "A", 1);
  m_driver.ExpectForm(520, [&](FormView& f) {
    m_form.Add("b.pdf", "B", 2);
    // The record is in the list, but the table counts its rows again only when it is refreshed.
    EXPECT_EQ(f.Snapshot().Find(101)->table.rows.size(), 1u);
    FormMgrRefreshObj(m_form.m_manager, 101);
    EXPECT_EQ(f.Snapshot().Find(101)->table.rows.size(), 2u);
    // Exactly one object for each row: whatever the refresh replaced was given back.
    EXPECT_EQ(m_form.liveRowObjects, 2);
    EXPECT_TRUE(f.ChooseRow(101, 1));
    // The table must not be read between here and the refresh, because its second row is still
    // bound to index 1.
    delete m_form.GetRecords()[1];
    m_form.GetRecords().pop_back();
    FormMgrRefresh(m_form.m_manager, true);
    EXPECT_EQ(m_form.liveRowObjects, 1);
    // The selected row went, and the selection with it.
    EXPECT_EQ(f.Snapshot().Find(101)->table.selectedRow, -1);
    EXPECT_FALSE(f.Snapshot().Find(104)->enabled);
    EXPECT_TRUE(f.Click(52));
  });
  m_form.Show(true);
}

TEST_F(FormsTableTest, AModelessListFormDeletesItsRowsThenItselfOnDestroy) {
  auto* form = new RecordListForm();
  form->deleteOnDestroy = true;
  form->Add("a.pdf", "A", 1);
  form->Add("b.pdf", "B", 2);
  // This points into the form object, so it may be followed only until the form deletes itself.
  std::vector<std::string>* order = &form->order;
  std::vector<std::string> seen;
  m_driver.ExpectForm(520, [&](FormView& f) {
    // Watch the object's last events from outside: it is gone afterwards.
    seen = *order;
    EXPECT_TRUE(f.Click(51));
  });
  // A modeless Show returns with the form still open. The script runs in DriveModelessForms, after
  // which form and order must not be used.
  form->Show(false);
  ASSERT_EQ(korvex::sim::OpenForms().size(), 1u);
  korvex::sim::DriveModelessForms();
  EXPECT_TRUE(korvex::sim::OpenForms().empty());
  // The copy was taken before the click, so it shows that no row was deleted and no destroy event
  // came while the form was in use.
  EXPECT_TRUE(seen.empty());
  // The ASan build checks that the form object and its row objects were freed.
}

TEST_F(FormsTableTest, ARightClickOnTheFileColumnShowsTheContextMenu) {
  m_form.Add("a.pdf", "A", 1);
  m_driver.ExpectForm(520, [&](FormView& f) {
    // The arguments after the table are column and row, and the result is the id of the menu
    // shown, or 0 for none.
    EXPECT_EQ(f.RightClick(101, 1, 0), 307);
    EXPECT_EQ(f.RightClick(101, 2, 0), 0);  // another column
    EXPECT_EQ(f.RightClick(101, 1, 1), 0);  // below the last row
    EXPECT_TRUE(f.Click(52));
  });
  m_form.Show(true);
  // Of the three clicks only the first made a menu, and that one was given back.
  EXPECT_EQ(m_form.menusReleased, 1);
}

TEST_F(FormsTableTest, FilesDropOnlyOnAFormThatTakesThem) {
  m_driver.ExpectForm(520, [&](FormView& f) {
    EXPECT_FALSE(f.DropFiles(101, {"/tmp/a.pdf"}));
    EXPECT_TRUE(f.Click(52));
  });
  m_form.Show(true);
  EXPECT_TRUE(m_form.dropped.empty());

  RecordListForm taking;
  taking.acceptDrops = true;
  m_driver.ExpectForm(520, [&](FormView& f) {
    EXPECT_TRUE(f.DropFiles(101, {"/tmp/a.pdf", "/tmp/b c.txt"}));
    // Target 0 is the form itself, not one of its objects.
    EXPECT_TRUE(f.DropFiles(0, {"/tmp/d.png"}));
    EXPECT_TRUE(f.Click(52));
  });
  taking.Show(true);
  EXPECT_EQ(taking.dropped, (std::vector<std::string>{"101:/tmp/a.pdf", "101:/tmp/b c.txt", "0:/tmp/d.png"}));
}

TEST_F(FormsTableTest, ALayoutOrRowOfTheWrongShapeIsRefused) {
  // A column without a source: the table refuses the layout and the form
  // does not open (the driver expects no form).
  m_form.dropColumn6 = true;
  EXPECT_EQ(m_form.Show(true), 52);
  EXPECT_NE(Log().find("column 6 has no source"), std::string::npos);

  // A new-row answer of another type than the layout's makes no row.
  RecordListForm wrong;
  wrong.wrongRowType = true;
  wrong.Add("a.pdf", "A", 1);
  m_driver.ExpectForm(520, [&](FormView& f) {
    // The callback still counts one record, but its answer of the wrong type yields no row. The
    // form opens all the same, unlike with a refused layout.
    EXPECT_TRUE(f.Snapshot().Find(101)->table.rows.empty());
    EXPECT_TRUE(f.Click(52));
  });
  wrong.Show(true);
}

}  // namespace
}  // namespace kxtest
