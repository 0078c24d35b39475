// AttachmentRecord: one attached document as the module holds it in memory.
//
// A record carries the document's identity online (record id, update id) and
// in the company file's attached-document table (row id), the link through
// which its file is reached, its descriptive texts, who added it and when,
// the object it is attached to, and the flags of changes still to be sent.
// A list of documents is a std::vector<AttachmentRecord*>; whoever holds the
// list deletes its records.
//
// A record is also the row object of the host's attachment tables: it holds
// nine form binders through which a table shows and edits its fields, and it
// can stand in for another record of a form's list (AllocateBinders).
#pragma once

#include <cstdint>

#include "host/callback.h"
#include "host/hostformslib.h"
#include "host/hosttypes.h"
#include "host/utilitieslib.h"

class AttachmentContext;
class AttachmentRecordForm;

class AttachmentRecord {
 public:
  enum { kBinderCount = 9 };

  AttachmentRecord();
  // A fresh record (no binders, not attached) assigned from `other`.
  AttachmentRecord(const AttachmentRecord& other);
  // Copies every field but the binders and the attached flag; texts are
  // shared, and of the link only its kind, file name and path.
  AttachmentRecord& operator=(const AttachmentRecord& other);
  virtual ~AttachmentRecord();

  // Saves the record's pending change to the online store with `context`'s
  // fields: an existing record is edited (its context fields, or with the
  // to-be-unattached flag the fields that detach it; with
  // `clearOtherContextFields` the fields of every other kind written empty)
  // or, with the to-be-deleted flag, deleted.  `prompt` lets the sign-in form
  // appear.  Returns 0 (also for a record to be deleted that has no record
  // id, which is not sent), 0x80004005 without a context, 0x8004381F when
  // the sign-in failed, 0x80043808 when not signed in, 0x80043805 when the
  // user stopped the transfer, 0x80043806 for another transfer failure
  // (shown), 0x80004001 for a record not stored online yet, or the reply's
  // failure.  On success the record is no longer dirty and takes the reply's
  // record id and update id.
  virtual HRESULT PersistWithContext(const AttachmentContext* context, bool prompt, bool clearOtherContextFields);
  // The same for a record attached to nothing (an Inbox document); the
  // update id is not taken.
  virtual HRESULT PersistWithoutContext(bool prompt);

  // True when nothing is waiting to be sent: none of dirty, to be deleted, to
  // be unattached and to be attached is set.
  virtual bool GetUploadStatus() const;

  virtual const Util::TString& GetRecordID() const;
  virtual void SetRecordID(const Util::TString& value);
  virtual const Util::TString& GetAttachedDocID() const;
  virtual void SetAttachedDocID(const Util::TString& value);
  virtual const Util::TString& GetUpdateID() const;
  virtual void SetUpdateID(const Util::TString& value);
  virtual const Util::TString& GetFileName() const;
  virtual std::int32_t SetFileName(const Util::TString& value, const CBFunctor0& changed = CBFunctor0());
  virtual const Util::TString& GetName() const;
  virtual std::int32_t SetName(const Util::TString& value, const CBFunctor0& changed = CBFunctor0());
  virtual const Util::TString& GetDescription1() const;
  virtual std::int32_t SetDescription1(const Util::TString& value, const CBFunctor0& changed = CBFunctor0());
  virtual const Util::TString& GetDescription2() const;
  virtual std::int32_t SetDescription2(const Util::TString& value, const CBFunctor0& changed = CBFunctor0());
  virtual const Util::TString& GetDescription3() const;
  virtual std::int32_t SetDescription3(const Util::TString& value, const CBFunctor0& changed = CBFunctor0());
  virtual const Util::TString& GetUserName() const;
  virtual std::int32_t SetUserName(const Util::TString& value, const CBFunctor0& changed = CBFunctor0());
  virtual const unsigned short& GetKXUserID() const;
  virtual void SetKXUserID(const unsigned short& value);
  virtual const Util::TString& GetKXUserName() const;
  virtual std::int32_t SetKXUserName(const Util::TString& value, const CBFunctor0& changed = CBFunctor0());
  virtual const DateType32& GetDateAdded() const;
  virtual std::int32_t SetDateAdded(const DateType32& value, const CBFunctor0& changed = CBFunctor0());
  virtual const std::uint32_t& GetDateTimeAdded() const;
  virtual std::int32_t SetDateTimeAdded(const std::uint32_t& value, const CBFunctor0& changed = CBFunctor0());
  virtual const std::uint32_t& GetDateTimeModified() const;
  virtual std::int32_t SetDateTimeModified(const std::uint32_t& value, const CBFunctor0& changed = CBFunctor0());
  virtual const Util::TString& GetFileSize() const;
  virtual std::int32_t SetFileSize(const Util::TString& value, const CBFunctor0& changed = CBFunctor0());
  virtual std::int32_t GetFileSizeNumeric() const;
  virtual std::int32_t SetFileSizeNumeric(const std::int32_t& value, const CBFunctor0& changed = CBFunctor0());
  virtual unsigned char GetIsDirty() const;
  virtual std::int32_t SetIsDirty(unsigned char value);
  virtual unsigned char GetIsToBeDeleted() const;
  virtual std::int32_t SetIsToBeDeleted(unsigned char value);
  virtual unsigned char GetIsToBeUnattached() const;
  virtual std::int32_t SetIsToBeUnattached(unsigned char value);
  virtual unsigned char GetIsLocalCopySaved() const;
  virtual std::int32_t SetIsLocalCopySaved(unsigned char value);
  virtual unsigned char GetIsLocallyAttached() const;
  virtual std::int32_t SetIsLocallyAttached(unsigned char value);
  virtual const bool& GetIsToBeAttached() const;
  virtual std::int32_t SetIsToBeAttached(const bool& value, const CBFunctor0& changed = CBFunctor0());
  virtual bool GetIsToBeAttachedOld() const;
  virtual std::int32_t SetIsToBeAttachedOld(bool value);
  virtual const Util::TString& GetDateAttachedInSeconds() const;
  virtual std::int32_t SetDateAttachedInSeconds(const Util::TString& value, const CBFunctor0& changed = CBFunctor0());
  virtual const Util::TString& GetAttachedTo() const;
  virtual std::int32_t SetAttachedTo(const Util::TString& value, const CBFunctor0& changed = CBFunctor0());
  virtual short GetEntityKind() const;
  virtual std::int32_t SetEntityKind(const short& value, const CBFunctor0& changed = CBFunctor0());
  virtual short GetEntityType() const;
  virtual std::int32_t SetEntityType(const short& value, const CBFunctor0& changed = CBFunctor0());
  virtual std::int32_t GetEntityIdent() const;
  virtual std::int32_t SetEntityIdent(const std::int32_t& value, const CBFunctor0& changed = CBFunctor0());
  virtual Util::TString GetTitle() const;
  virtual std::int32_t SetTitle(Util::TString value, const CBFunctor0& changed = CBFunctor0());
  virtual const bool& GetIsAttached() const;
  virtual void SetIsAttached(bool value);

  // Deletes the document once the host approves feature 1040: a locally
  // stored file (and on success its row), or an online record (and on
  // success its row) through `context`, or for an Inbox document through
  // none, or else through a context made from the record's entity fields.
  // A failed online deletion keeps the row and shows why.  The status
  // returned is that of the local file's deletion; for an online record it
  // is always the default status.
  virtual Util::Status DeleteAttachmentRecord(bool prompt, const AttachmentContext* context);

  // Empties the name, the title and the three descriptions.
  virtual void Clear();
  // Stores the form whose table rows this record serves, then Init().
  virtual void Init(AttachmentRecordForm* form);
  // AllocateBinders(-1).
  virtual void Init();
  // Makes the nine binders anew.  With an index inside the form's record list
  // they bind the record at that index (whose link this record then takes);
  // otherwise they bind this record.
  virtual void AllocateBinders(std::int32_t index);

  // Binder factories: each returns a new binder on this record, owned by the
  // caller, or null when it cannot be made.
  FOBinder<bool>* UploadStatusBinder();
  FOBinder<Util::TString>* NameBinder();
  FOBinder<Util::TString>* Description1Binder();
  FOBinder<Util::TString>* Description2Binder();
  FOBinder<Util::TString>* Description3Binder();
  FOBinder<Util::TString>* UserNameBinder();
  FOBinder<DateType32>* DateAddedBinder();
  FOBinder<Util::TString>* FileSizeBinder();
  FOBinder<bool>* IsToBeAttachedBinder();
  FOBinder<Util::TString>* AttachedToBinder();
  FOBinder<Util::TString>* FileNameBinder();

  LinkMsgTag& GetLink() { return m_link; }
  const LinkMsgTag& GetLink() const { return m_link; }
  // The binders AllocateBinders made, in its order (null before).
  IFOBinder* GetBinder(int index) const;
  AttachmentRecordForm* GetForm() const { return m_form; }

 private:
  void DeleteBinders();

  LinkMsgTag m_link;
  IFOBinder* m_binders[kBinderCount] = {};
  AttachmentRecordForm* m_form = nullptr;
  Util::TString m_recordID;
  Util::TString m_updateID;
  Util::TString m_fileName;
  Util::TString m_name;
  Util::TString m_description1;
  Util::TString m_description2;
  Util::TString m_description3;
  Util::TString m_userName;
  unsigned short m_kxUserID = 0;
  Util::TString m_kxUserName;
  DateType32 m_dateAdded;
  std::uint32_t m_dateTimeAdded = 0;
  std::uint32_t m_dateTimeModified = 0;
  Util::TString m_fileSize;
  std::int32_t m_fileSizeNumeric = 0;
  unsigned char m_isDirty = 0;
  unsigned char m_isToBeDeleted = 0;
  unsigned char m_isToBeUnattached = 0;
  bool m_isToBeAttached = false;
  bool m_isToBeAttachedOld = false;
  Util::TString m_attachedTo;
  unsigned char m_isLocalCopySaved = 1;
  unsigned char m_isLocallyAttached = 0;
  Util::TString m_dateAttachedInSeconds;
  Util::TString m_attachedDocID;
  short m_entityKind = 0;
  short m_entityType = 0;
  std::int32_t m_entityIdent = 0;
  Util::TString m_title;
  bool m_isAttached = false;
};
