/*
 * Keeps the data of one attachment in plain members and gives a form access to it through an array
 * of binder objects that the record owns. Init or AllocateBinders fills the array, and the binders
 * call back into the getters and setters of one record, which is either this one or a row of the
 * form. GetBinder then lends out those pointers; they die at the next AllocateBinders or with the
 * record. Field setters only store their value and do not mark the record dirty, so a caller that
 * wants a change to count as pending must also call SetIsDirty.
 */
#include "paperdeck/attachmentrecord.h"

#include <new>

#include "paperdeck/attachmentrecordform.h"

AttachmentRecord::AttachmentRecord() = default;

// The members first take their default values and the assignment then fills them, so copying has a
// single field list to maintain. A field added to the class has to be added to operator= to
// survive a copy.
AttachmentRecord::AttachmentRecord(const AttachmentRecord& other) { *this = other; }

AttachmentRecord& AttachmentRecord::operator=(const AttachmentRecord& other) {
  if (&other == this) return *this;
  // The form pointer is shared, not owned: both records then refer to the same form, and the
  // destructor leaves it alone. m_binders is deliberately absent from this list, since two records
  // holding the same pointers would both delete them. Binders that the target already has on
  // itself stay in place and read the new values through its getters.
  m_form = other.m_form;
  m_recordID = other.m_recordID;
  m_userName = other.m_userName;
  m_updateID = other.m_updateID;
  m_fileName = other.m_fileName;
  m_name = other.m_name;
  m_description1 = other.m_description1;
  m_description2 = other.m_description2;
  m_description3 = other.m_description3;
  m_kxUserID = other.m_kxUserID;
  m_kxUserName = other.m_kxUserName;
  m_link.linkKind = other.m_link.linkKind;
  m_link.fileName = other.m_link.fileName;
  m_link.path = other.m_link.path;
  m_dateAdded = other.m_dateAdded;
  m_dateTimeAdded = other.m_dateTimeAdded;
  m_dateTimeModified = other.m_dateTimeModified;
  m_fileSize = other.m_fileSize;
  m_fileSizeNumeric = other.m_fileSizeNumeric;
  m_isDirty = other.m_isDirty;
  m_isToBeDeleted = other.m_isToBeDeleted;
  m_isToBeUnattached = other.m_isToBeUnattached;
  m_isToBeAttached = other.m_isToBeAttached;
  m_isToBeAttachedOld = other.m_isToBeAttachedOld;
  m_isLocalCopySaved = other.m_isLocalCopySaved;
  m_isLocallyAttached = other.m_isLocallyAttached;
  m_dateAttachedInSeconds = other.m_dateAttachedInSeconds;
  m_attachedDocID = other.m_attachedDocID;
  m_entityKind = other.m_entityKind;
  m_entityType = other.m_entityType;
  m_entityIdent = other.m_entityIdent;
  m_title = other.m_title;
  m_attachedTo = other.m_attachedTo;
  return *this;
}

AttachmentRecord::~AttachmentRecord() { DeleteBinders(); }

void AttachmentRecord::DeleteBinders() {
  // The loop variable is a reference to the array slot, so the null is written into m_binders
  // itself. That lets the function run again, from AllocateBinders and later from the destructor,
  // without deleting anything twice; deleting a null slot does nothing.
  for (IFOBinder*& binder : m_binders) {
    delete binder;
    binder = nullptr;
  }
}

bool AttachmentRecord::GetUploadStatus() const {
  // True only when no change is waiting. One flag is enough to turn it false:
  // DeleteAttachmentRecord calls SetIsToBeDeleted(1) before it persists, and from then on this
  // returns false even if the other three flags are 0.
  return !m_isDirty && !m_isToBeDeleted && !m_isToBeUnattached && !m_isToBeAttached;
}

const Util::TString& AttachmentRecord::GetRecordID() const { return m_recordID; }
void AttachmentRecord::SetRecordID(const Util::TString& value) { m_recordID = value; }
const Util::TString& AttachmentRecord::GetAttachedDocID() const { return m_attachedDocID; }
void AttachmentRecord::SetAttachedDocID(const Util::TString& value) { m_attachedDocID = value; }
const Util::TString& AttachmentRecord::GetUpdateID() const { return m_updateID; }
void AttachmentRecord::SetUpdateID(const Util::TString& value) { m_updateID = value; }

// The change notification of the setters is accepted for the binders' sake
// and never called: the form refreshes its rows itself.
#define KX_RECORD_TEXT_FIELD(Name, member)                                                  \
  const Util::TString& AttachmentRecord::Get##Name() const { return member; }              \
  std::int32_t AttachmentRecord::Set##Name(const Util::TString& value, const CBFunctor0&) { \
    member = value;                                                                         \
    return 0;                                                                               \
  }

// The getters made here return a reference to the member, so a value held by reference changes
// with the next set. SaveToLocalInbox therefore copies GetFileName() before it calls SetFileName,
// as it needs the old path to undo the move.
KX_RECORD_TEXT_FIELD(FileName, m_fileName)
KX_RECORD_TEXT_FIELD(Name, m_name)
KX_RECORD_TEXT_FIELD(Description1, m_description1)
KX_RECORD_TEXT_FIELD(Description2, m_description2)
KX_RECORD_TEXT_FIELD(Description3, m_description3)
KX_RECORD_TEXT_FIELD(UserName, m_userName)
KX_RECORD_TEXT_FIELD(KXUserName, m_kxUserName)
KX_RECORD_TEXT_FIELD(FileSize, m_fileSize)
KX_RECORD_TEXT_FIELD(DateAttachedInSeconds, m_dateAttachedInSeconds)
KX_RECORD_TEXT_FIELD(AttachedTo, m_attachedTo)
#undef KX_RECORD_TEXT_FIELD

const unsigned short& AttachmentRecord::GetKXUserID() const { return m_kxUserID; }
void AttachmentRecord::SetKXUserID(const unsigned short& value) { m_kxUserID = value; }

const DateType32& AttachmentRecord::GetDateAdded() const { return m_dateAdded; }
std::int32_t AttachmentRecord::SetDateAdded(const DateType32& value, const CBFunctor0&) {
  m_dateAdded = value;
  return 0;
}
const std::uint32_t& AttachmentRecord::GetDateTimeAdded() const { return m_dateTimeAdded; }
std::int32_t AttachmentRecord::SetDateTimeAdded(const std::uint32_t& value, const CBFunctor0&) {
  m_dateTimeAdded = value;
  return 0;
}
const std::uint32_t& AttachmentRecord::GetDateTimeModified() const { return m_dateTimeModified; }
std::int32_t AttachmentRecord::SetDateTimeModified(const std::uint32_t& value, const CBFunctor0&) {
  m_dateTimeModified = value;
  return 0;
}
std::int32_t AttachmentRecord::GetFileSizeNumeric() const { return m_fileSizeNumeric; }
std::int32_t AttachmentRecord::SetFileSizeNumeric(const std::int32_t& value, const CBFunctor0&) {
  m_fileSizeNumeric = value;
  return 0;
}

unsigned char AttachmentRecord::GetIsDirty() const { return m_isDirty; }
std::int32_t AttachmentRecord::SetIsDirty(unsigned char value) {
  m_isDirty = value;
  return 0;
}
unsigned char AttachmentRecord::GetIsToBeDeleted() const { return m_isToBeDeleted; }
std::int32_t AttachmentRecord::SetIsToBeDeleted(unsigned char value) {
  m_isToBeDeleted = value;
  return 0;
}
unsigned char AttachmentRecord::GetIsToBeUnattached() const { return m_isToBeUnattached; }
std::int32_t AttachmentRecord::SetIsToBeUnattached(unsigned char value) {
  m_isToBeUnattached = value;
  return 0;
}
unsigned char AttachmentRecord::GetIsLocalCopySaved() const { return m_isLocalCopySaved; }
std::int32_t AttachmentRecord::SetIsLocalCopySaved(unsigned char value) {
  m_isLocalCopySaved = value;
  return 0;
}
unsigned char AttachmentRecord::GetIsLocallyAttached() const { return m_isLocallyAttached; }
std::int32_t AttachmentRecord::SetIsLocallyAttached(unsigned char value) {
  m_isLocallyAttached = value;
  return 0;
}
const bool& AttachmentRecord::GetIsToBeAttached() const { return m_isToBeAttached; }
std::int32_t AttachmentRecord::SetIsToBeAttached(const bool& value, const CBFunctor0&) {
  m_isToBeAttached = value;
  return 0;
}
bool AttachmentRecord::GetIsToBeAttachedOld() const { return m_isToBeAttachedOld; }
std::int32_t AttachmentRecord::SetIsToBeAttachedOld(bool value) {
  m_isToBeAttachedOld = value;
  return 0;
}

short AttachmentRecord::GetEntityKind() const { return m_entityKind; }
std::int32_t AttachmentRecord::SetEntityKind(const short& value, const CBFunctor0&) {
  m_entityKind = value;
  return 0;
}
short AttachmentRecord::GetEntityType() const { return m_entityType; }
std::int32_t AttachmentRecord::SetEntityType(const short& value, const CBFunctor0&) {
  m_entityType = value;
  return 0;
}
std::int32_t AttachmentRecord::GetEntityIdent() const { return m_entityIdent; }
std::int32_t AttachmentRecord::SetEntityIdent(const std::int32_t& value, const CBFunctor0&) {
  m_entityIdent = value;
  return 0;
}
Util::TString AttachmentRecord::GetTitle() const { return m_title; }
std::int32_t AttachmentRecord::SetTitle(Util::TString value, const CBFunctor0&) {
  // Unlike the other text fields, the title is passed and returned by value, so a caller's result
  // from GetTitle is not affected by a later SetTitle.
  m_title = value;
  return 0;
}
const bool& AttachmentRecord::GetIsAttached() const { return m_isAttached; }
void AttachmentRecord::SetIsAttached(bool value) { m_isAttached = value; }

// Empties only the name, the title and the three descriptions. The identifiers, file name, link,
// dates and pending flags keep their values, so the record still refers to the same document
// afterwards.
void AttachmentRecord::Clear() {
  m_name.Empty();
  m_title.Empty();
  m_description1.Empty();
  m_description2.Empty();
  m_description3.Empty();
}

void AttachmentRecord::Init(AttachmentRecordForm* form) {
  // The form is needed only when AllocateBinders is later called with a row index; the Init()
  // below binds the record to itself whether or not a form is set.
  m_form = form;
  Init();
}

// The index -1 means "bind to this record" and skips the lookup in the form.
void AttachmentRecord::Init() { AllocateBinders(-1); }

// Fills this record's slots with binders that act on `source`. They capture `source` as a raw
// pointer, so when a row is chosen, that row must outlive them or AllocateBinders must be called
// again before they are used.
void AttachmentRecord::AllocateBinders(std::int32_t index) {
  AttachmentRecord* source = this;
  if (index != -1 && m_form != nullptr) {
    std::vector<AttachmentRecord*>& records = m_form->GetRecords();
    // The sign is tested before the cast to an unsigned type. With three rows, index 2 picks the
    // last one, while index 3, another negative index or a null row leaves `source` as this
    // record, without any error being reported.
    if (index >= 0 && static_cast<std::size_t>(index) < records.size() && records[index] != nullptr) {
      source = records[index];
    }
  }
  // The old binders go first because the assignments below overwrite the slots and would otherwise
  // leak them. Pointers obtained earlier from GetBinder are invalid from here on.
  DeleteBinders();
  // The slot numbers are the indexes that GetBinder takes, so reordering them changes which field
  // a caller gets. A slot is null when its allocation fails, since the binders are made with the
  // non-throwing new.
  m_binders[0] = source->UploadStatusBinder();
  m_binders[1] = source->NameBinder();
  m_binders[2] = source->Description1Binder();
  m_binders[3] = source->Description2Binder();
  m_binders[4] = source->UserNameBinder();
  m_binders[5] = source->DateAddedBinder();
  m_binders[6] = source->FileSizeBinder();
  m_binders[7] = source->IsToBeAttachedBinder();
  m_binders[8] = source->AttachedToBinder();
  // The link has no binder, so it is copied from the row instead. It is a snapshot: later changes
  // to the row's link do not reach this record, whereas its bound fields stay live.
  if (source != this) {
    m_link.linkKind = source->m_link.linkKind;
    m_link.fileName = source->m_link.fileName;
    m_link.path = source->m_link.path;
  }
}

IFOBinder* AttachmentRecord::GetBinder(int index) const {
  // Null stands both for an index outside 0 to kBinderCount - 1 and for a slot not filled, so
  // callers must test the result. The record keeps ownership of what it returns.
  return (index >= 0 && index < kBinderCount) ? m_binders[index] : nullptr;
}

// A binder whose getter and setter call this record's own virtual get and set
// operations, with no validator and no advise callbacks.
#define KX_TEXT_BINDER(Binder, Name)                                                                        \
  FOBinder<Util::TString>* AttachmentRecord::Binder() {                                                    \
    return new (std::nothrow) FOBinder<Util::TString>(                                                     \
        [this] { return Get##Name(); },                                                                    \
        [this](const Util::TString& v, const CBFunctor0& changed) { return Set##Name(v, changed); });      \
  }

// Each call makes a new object that belongs to the caller; AllocateBinders hands it to m_binders.
// Description3Binder and FileNameBinder are not among its slots, so whoever calls them must delete
// the result.
KX_TEXT_BINDER(NameBinder, Name)
KX_TEXT_BINDER(Description1Binder, Description1)
KX_TEXT_BINDER(Description2Binder, Description2)
KX_TEXT_BINDER(Description3Binder, Description3)
KX_TEXT_BINDER(UserNameBinder, UserName)
KX_TEXT_BINDER(FileSizeBinder, FileSize)
KX_TEXT_BINDER(AttachedToBinder, AttachedTo)
KX_TEXT_BINDER(FileNameBinder, FileName)
#undef KX_TEXT_BINDER

FOBinder<bool>* AttachmentRecord::UploadStatusBinder() {
  // The setter is empty because the status is computed from the four pending flags and has no
  // member of its own to write to.
  return new (std::nothrow) FOBinder<bool>([this] { return GetUploadStatus(); }, {});
}

FOBinder<DateType32>* AttachmentRecord::DateAddedBinder() {
  return new (std::nothrow) FOBinder<DateType32>(
      [this] { return GetDateAdded(); },
      [this](const DateType32& v, const CBFunctor0& changed) { return SetDateAdded(v, changed); });
}

FOBinder<bool>* AttachmentRecord::IsToBeAttachedBinder() {
  return new (std::nothrow) FOBinder<bool>(
      [this] { return GetIsToBeAttached(); },
      [this](const bool& v, const CBFunctor0& changed) { return SetIsToBeAttached(v, changed); });
}
