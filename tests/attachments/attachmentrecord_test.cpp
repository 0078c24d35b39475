// The attached-document record: construction, copying, clearing and its
// form binders.
#include "paperdeck/attachmentrecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "paperdeck/attachmentrecordform.h"

namespace {

// Checks the in-memory side of AttachmentRecord: its defaults, what copying and clearing touch,
// when it counts as uploaded, and the binders through which a form reads and writes it. ListForm
// is a minimal form that holds records in a list. A record has no binders until Init; after Init
// with a form, AllocateBinders(index) points them at the form's record at that index, or at the
// record itself if there is none. The binder tests rely on that order of calls.
class ListForm : public AttachmentRecordForm {
 public:
  // The form owns what Add allocates, so pointers returned by Add are valid only while the form
  // lives.
  ~ListForm() override {
    for (AttachmentRecord* r : m_records) delete r;
  }
  // Does nothing, so records stay in the order they were added and a test can rely on their index.
  void Sort(short, bool) override {}
  short GetTableObjId() override { return 101; }
  // The position in the list is the index AllocateBinders takes. A file "b.pdf" gets the link path
  // "/docs/b.pdf".
  AttachmentRecord* Add(const char* name, const char* file) {
    auto* r = new AttachmentRecord;
    r->SetName(name);
    r->GetLink().linkKind = "LOCALFILE";
    r->GetLink().fileName = file;
    r->GetLink().path = Util::TString("/docs/") + file;
    m_records.push_back(r);
    return r;
  }
};

// Gives the fields values that differ from a new record's, for instance 0 for the local copy flag
// that starts at 1, so a field that a copy misses shows up.
AttachmentRecord Filled(AttachmentRecordForm* form) {
  AttachmentRecord r;
  r.Init(form);
  r.SetRecordID("17");
  r.SetUpdateID("3");
  r.SetFileName("invoice.pdf");
  r.SetName("Invoice");
  r.SetDescription1("d1");
  r.SetDescription2("d2");
  r.SetDescription3("d3");
  r.SetUserName("online user");
  r.SetKXUserID(7);
  r.SetKXUserName("Admin");
  r.SetDateAdded(DateType32(45000));
  r.SetDateTimeAdded(1000u);
  r.SetDateTimeModified(2000u);
  r.SetFileSize("1.52 KB");
  r.SetFileSizeNumeric(1560);
  r.SetIsDirty(1);
  r.SetIsToBeDeleted(1);
  r.SetIsToBeUnattached(1);
  r.SetIsToBeAttached(true);
  r.SetIsToBeAttachedOld(true);
  r.SetAttachedTo("Invoice 1001");
  r.SetIsLocalCopySaved(0);
  r.SetIsLocallyAttached(1);
  r.SetDateAttachedInSeconds("1234");
  r.SetAttachedDocID("9");
  r.SetEntityKind(5);
  r.SetEntityType(3);
  r.SetEntityIdent(42);
  r.SetTitle("Title");
  r.SetIsAttached(true);
  r.GetLink() = LinkMsgTag{"WEBFILE", "invoice.pdf", "https://x/y", "t4", "t5", "t6", 1, 2, 3};
  return r;
}

// The local copy flag starts at 1 and the link's number7 at -1, not 0. With no change pending, a
// new record already counts as uploaded.
TEST(AttachmentRecord, NewRecordDefaults) {
  AttachmentRecord r;
  EXPECT_EQ(r.GetIsLocalCopySaved(), 1);
  EXPECT_EQ(r.GetIsLocallyAttached(), 0);
  EXPECT_TRUE(r.GetDateAdded().IsZero());
  EXPECT_TRUE(r.GetRecordID().IsEmpty());
  EXPECT_EQ(r.GetLink().number7, -1);
  EXPECT_EQ(r.GetBinder(0), nullptr);
  EXPECT_TRUE(r.GetUploadStatus());
  EXPECT_FALSE(r.GetIsAttached());
}

TEST(AttachmentRecord, CopyTakesFieldsButNotBindersAttachedOrExtraLinkFields) {
  ListForm form;
  AttachmentRecord source = Filled(&form);
  ASSERT_NE(source.GetBinder(0), nullptr);
  AttachmentRecord copy(source);
  EXPECT_EQ(copy.GetForm(), &form);
  // The copy keeps the form but has no binders, so it needs its own Init before a form can use it.
  EXPECT_EQ(copy.GetBinder(0), nullptr);
  EXPECT_FALSE(copy.GetIsAttached());
  EXPECT_EQ(std::string(copy.GetLink().linkKind), "WEBFILE");
  EXPECT_EQ(std::string(copy.GetLink().path), "https://x/y");
  // Of the link, the kind and path come over, while text4 and number9 are back at a new record's
  // values, empty and -1.
  EXPECT_TRUE(copy.GetLink().text4.IsEmpty());
  EXPECT_EQ(copy.GetLink().number9, -1);
  // Every other field came over; texts share their buffers.
  EXPECT_EQ(copy.GetRecordID().c_str(), source.GetRecordID().c_str());
  EXPECT_EQ(std::string(copy.GetUpdateID()), "3");
  EXPECT_EQ(std::string(copy.GetDescription3()), "d3");
  EXPECT_EQ(copy.GetKXUserID(), 7);
  EXPECT_EQ(copy.GetDateAdded(), DateType32(45000));
  EXPECT_EQ(copy.GetDateTimeModified(), 2000u);
  EXPECT_EQ(copy.GetFileSizeNumeric(), 1560);
  EXPECT_EQ(copy.GetIsToBeUnattached(), 1);
  EXPECT_TRUE(copy.GetIsToBeAttachedOld());
  EXPECT_EQ(copy.GetIsLocalCopySaved(), 0);
  EXPECT_EQ(std::string(copy.GetAttachedDocID()), "9");
  EXPECT_EQ(copy.GetEntityIdent(), 42);
  EXPECT_EQ(std::string(copy.GetTitle()), "Title");
  EXPECT_EQ(std::string(copy.GetAttachedTo()), "Invoice 1001");

  AttachmentRecord assigned;
  assigned.SetIsAttached(true);
  assigned = source;
  EXPECT_TRUE(assigned.GetIsAttached());  // assignment leaves the flag alone
}

// Clear empties the name, the title and the descriptions. The record id, file name and attached-to
// text stay, as do the link, the numbers and the flags.
TEST(AttachmentRecord, ClearEmptiesOnlyTheTexts) {
  AttachmentRecord r = Filled(nullptr);
  r.Clear();
  EXPECT_TRUE(r.GetName().IsEmpty());
  EXPECT_TRUE(r.GetTitle().IsEmpty());
  EXPECT_TRUE(r.GetDescription1().IsEmpty());
  EXPECT_TRUE(r.GetDescription3().IsEmpty());
  EXPECT_EQ(std::string(r.GetRecordID()), "17");
  EXPECT_EQ(std::string(r.GetFileName()), "invoice.pdf");
  EXPECT_EQ(std::string(r.GetLink().fileName), "invoice.pdf");
  EXPECT_EQ(r.GetFileSizeNumeric(), 1560);
  EXPECT_EQ(r.GetDateTimeAdded(), 1000u);
  EXPECT_EQ(r.GetIsDirty(), 1);
  EXPECT_EQ(std::string(r.GetAttachedTo()), "Invoice 1001");
}

// Four flags mark a pending change, and any one of them makes the status false. The earlier
// to-be-attached flag and the local copy flag do not count.
TEST(AttachmentRecord, UploadStatusCountsOnlyPendingChanges) {
  struct {
    const char* name;
    void (*set)(AttachmentRecord&);
    bool uploaded;
  } cases[] = {
      {"dirty", [](AttachmentRecord& r) { r.SetIsDirty(1); }, false},
      {"to be deleted", [](AttachmentRecord& r) { r.SetIsToBeDeleted(1); }, false},
      {"to be unattached", [](AttachmentRecord& r) { r.SetIsToBeUnattached(1); }, false},
      {"to be attached", [](AttachmentRecord& r) { r.SetIsToBeAttached(true); }, false},
      {"to be attached before", [](AttachmentRecord& r) { r.SetIsToBeAttachedOld(true); }, true},
      {"local copy not saved", [](AttachmentRecord& r) { r.SetIsLocalCopySaved(0); }, true},
  };
  for (auto& c : cases) {
    // A fresh record for each case, so that exactly one flag differs from the defaults.
    AttachmentRecord r;
    c.set(r);
    EXPECT_EQ(r.GetUploadStatus(), c.uploaded) << c.name;
  }
}

TEST(AttachmentRecord, BindersReadAndWriteTheRecord) {
  AttachmentRecord r;
  r.Init();
  // The cast also checks the value type bound at this position; a binder of another type gives
  // null.
  auto* name = dynamic_cast<FOBinder<Util::TString>*>(r.GetBinder(1));
  ASSERT_NE(name, nullptr);
  bool notified = false;
  Util::TString value("New name");
  EXPECT_EQ(name->Set(&value, CBFunctor0([&] { notified = true; })), 0);
  EXPECT_EQ(std::string(r.GetName()), "New name");
  EXPECT_FALSE(notified);  // the change notification is never called
  // The size is not the text's length: "New name" has eight characters.
  EXPECT_EQ(name->ValueSize(), 4);

  auto* status = dynamic_cast<FOBinder<bool>*>(r.GetBinder(0));
  ASSERT_NE(status, nullptr);
  bool flag = false;
  // The upload status is worked out from the flags, so writing it is refused with E_FAIL.
  EXPECT_EQ(status->Set(&flag, CBFunctor0()), static_cast<std::int32_t>(0x80004005));
  EXPECT_EQ(status->ValueSize(), 1);
  EXPECT_TRUE(status->Value());
  // No binder is written here; the status turns false because it is read from the record each
  // time.
  r.SetIsDirty(1);
  EXPECT_FALSE(status->Value());

  auto* attach = dynamic_cast<FOBinder<bool>*>(r.GetBinder(7));
  ASSERT_NE(attach, nullptr);
  bool yes = true;
  attach->Set(&yes, CBFunctor0());
  EXPECT_TRUE(r.GetIsToBeAttached());
  EXPECT_EQ(attach->Validate(&yes), 0);

  auto* date = dynamic_cast<FOBinder<DateType32>*>(r.GetBinder(5));
  ASSERT_NE(date, nullptr);
  DateType32 d(40000);
  date->Set(&d, CBFunctor0());
  EXPECT_EQ(r.GetDateAdded(), d);
  EXPECT_EQ(date->ValueSize(), 4);

  // The third description has no position among the numbered binders. The caller owns the returned
  // binder, hence the unique_ptr.
  std::unique_ptr<FOBinder<Util::TString>> description3(r.Description3Binder());
  Util::TString text("third");
  description3->Set(&text, CBFunctor0());
  EXPECT_EQ(std::string(r.GetDescription3()), "third");
}

// The nine bound values of a record as a form shows them, in binder order.
std::vector<std::string> BoundValues(const AttachmentRecord& r) {
  // The date must be padded as ValueText writes it, so 5 March 2024 becomes "2024-03-05".
  int y = 0, m = 0, d = 0;
  r.GetDateAdded().GetYMD(y, m, d);
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, m, d);
  return {r.GetUploadStatus() ? "1" : "0",  std::string(r.GetName()),          std::string(r.GetDescription1()),
          std::string(r.GetDescription2()), std::string(r.GetUserName()),      date,
          std::string(r.GetFileSize()),     r.GetIsToBeAttached() ? "1" : "0", std::string(r.GetAttachedTo())};
}

// Every binder position binds its own value, on the record itself and on a
// form's record that a row object stands in for: each value differs from
// the others, so a binder at another position, or two swapped, shows or
// writes another value.
TEST(AttachmentRecord, EachBinderPositionReadsAndWritesItsOwnValue) {
  const char* const typed[AttachmentRecord::kBinderCount] = {nullptr,  // the upload status is only shown
                                                             "new name",   "new first", "new second", "new user",
                                                             "2025-01-31", "3 KB",      "1",          "Bill 7"};
  // The first pass binds the record to itself, the second reaches the same record through a row
  // object.
  for (bool viaRow : {false, true}) {
    SCOPED_TRACE(viaRow ? "a row object standing in for the form's record" : "the record itself");
    ListForm form;
    form.Add("other", "other.pdf");
    // Added second, so its index is 1 and a binder wrongly tied to index 0 would show "other".
    AttachmentRecord* bound = form.Add("the name", "a.pdf");
    bound->SetDescription1("first");
    bound->SetDescription2("second");
    bound->SetDescription3("third");
    bound->SetUserName("online user");
    bound->SetDateAdded(DateType32::FromYMD(2024, 3, 5));
    bound->SetFileSize("1.52 KB");
    bound->SetAttachedTo("Invoice 1001");
    // Keeps the upload status at "0" from the start. Writing position 7 later sets another pending
    // flag, which then cannot change the text expected at position 0.
    bound->SetIsDirty(1);
    AttachmentRecord row;
    AttachmentRecord* binding = viaRow ? &row : bound;
    if (viaRow) {
      // The form must be set before AllocateBinders, which looks up record 1 in it.
      row.Init(&form);
      row.AllocateBinders(1);
    } else {
      bound->Init();
    }
    const std::vector<std::string> filled = {"0",          "the name", "first", "second",      "online user",
                                             "2024-03-05", "1.52 KB",  "0",     "Invoice 1001"};
    ASSERT_EQ(BoundValues(*bound), filled);

    for (int i = 0; i < AttachmentRecord::kBinderCount; ++i) {
      SCOPED_TRACE(i);
      IFOBinder* binder = binding->GetBinder(i);
      ASSERT_NE(binder, nullptr);
      // Read anew on each pass, since earlier passes have already changed the record. Only entry i
      // is then replaced: at position 1 "the name" becomes "new name" and the other eight must
      // stay the same.
      std::vector<std::string> expected = BoundValues(*bound);
      EXPECT_EQ(std::string(binder->ValueText()), expected[i]);
      if (typed[i] == nullptr) {
        EXPECT_FALSE(binder->CanSet());
        continue;
      }
      EXPECT_EQ(binder->SetFromText(typed[i], CBFunctor0()), 0);
      expected[i] = typed[i];
      EXPECT_EQ(BoundValues(*bound), expected);
    }
    // The third description is not among the bound positions, so none of the writes may reach it.
    EXPECT_EQ(std::string(bound->GetDescription3()), "third");
    EXPECT_TRUE(row.GetName().IsEmpty()) << "a row object's own values stay as they were";
  }
}

TEST(AttachmentRecord, AllocateBindersStandsInForAFormRow) {
  ListForm form;
  form.Add("first", "a.pdf");
  AttachmentRecord* second = form.Add("second", "b.pdf");

  AttachmentRecord row;
  row.Init(&form);
  row.AllocateBinders(1);
  auto* name = dynamic_cast<FOBinder<Util::TString>*>(row.GetBinder(1));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::string(name->Value()), "second");
  // The write goes to the form's record, while the row's own name stays empty. Only the link is
  // copied into the row.
  Util::TString edited("edited");
  name->Set(&edited, CBFunctor0());
  EXPECT_EQ(std::string(second->GetName()), "edited");
  EXPECT_TRUE(row.GetName().IsEmpty());
  EXPECT_EQ(std::string(row.GetLink().fileName), "b.pdf");
  EXPECT_EQ(std::string(row.GetLink().path), "/docs/b.pdf");

  struct {
    AttachmentRecordForm* form;
    std::int32_t index;
  } selfCases[] = {{&form, 2}, {&form, -5}, {nullptr, 0}};
  // The form holds two records, so index 2 is one past the end and -5 lies before the start; the
  // last case has no form at all. Each falls back to the record itself and leaves its link empty.
  for (auto c : selfCases) {
    AttachmentRecord self;
    self.Init(c.form);
    self.SetName("self");
    self.AllocateBinders(c.index);
    auto* b = dynamic_cast<FOBinder<Util::TString>*>(self.GetBinder(1));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(b->Value()), "self") << c.index;
    EXPECT_TRUE(self.GetLink().fileName.IsEmpty());
  }
}

}  // namespace
