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
  // fields: a new record (no record id) is added with its file, whose full
  // path its file name holds; an existing record is edited (its context
  // fields, or with the to-be-unattached flag the fields that detach it;
  // with `clearOtherContextFields` the fields of every other kind written
  // empty) or, with the to-be-deleted flag, deleted.  `prompt` lets the
  // sign-in form appear.  A new record's file name and name become the bare
  // file name before the transfer, whatever its outcome.  Returns 0 (also
  // for a record to be deleted that has no record id, which is not sent),
  // 0x80004005 without a context, 0x8004381F when the sign-in failed,
  // 0x80043808 when not signed in, 0x80043805 when the user stopped the
  // transfer, 0x80043818 when the file cannot be read (a message says
  // why), 0x80043820 when the store refuses the request as too large,
  // 0x80043806 for another transfer failure (shown), 0x80070057 for a value
  // the request cannot carry (nothing is sent), the address getter's
  // failure, or the reply's.  On success the record is no longer dirty and
  // takes the reply's record id and update id.
  virtual HRESULT PersistWithContext(const AttachmentContext* context, bool prompt, bool clearOtherContextFields);
  // The same for a record attached to nothing (an Inbox document): a new
  // one is given the access roles of every area; the update id is not
  // taken.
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

  // Opens the document with the program the desktop associates with it:
  // a locally stored one once the host approves feature 1041, an online
  // one after fetching it into a folder of its own.  Before a fetched file
  // that would run as a program (an executable, a script, a desktop
  // launcher) is opened, the user is asked.  Failures are shown.
  virtual void OpenDoc();
  // Copies the document (fetched first when it is online) to the user's
  // desktop folder under a name no file there has; with `showErrors` a
  // failed copy is shown.  Nothing happens without a desktop folder.
  virtual void SaveFileToDesktop(bool showErrors);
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

  // The download address of the online document, asked of the store with
  // an API_DoQuery for its record id; empty when it cannot be had (no
  // ticket, no address, a failed transfer or reply, no such record).
  virtual Util::TString GetFileUrlFromVaultrix();
  // A new multipart boundary: 40 characters, each a digit or an ASCII
  // letter drawn at random.
  virtual Util::TString GenerateMultipartBoundary();
  // Builds in one block the multipart body of a new record around `xml`
  // (the request's XML text) and the record's file (its file name the
  // file's full path): sets `boundary` to a new boundary, `length` to the
  // body's length and `body` to a block of `length` + 1 bytes made with
  // malloc (the caller frees it).  False, with a message and nothing to
  // free, when the file cannot be read or the block cannot be made.  The
  // body holds the whole file; the module's own upload writes the same
  // bytes to a body file instead (WriteMultipartAddRecordRequest).
  virtual bool BuildMultipartAddRecordRequest(const Util::TString& xml, char*& body, unsigned int& length,
                                              Util::TString& boundary);
  // Fills in the record's link: an empty path becomes the local storage
  // path of a locally stored document (unchanged when its folder cannot be
  // had) or the download address of an online one; the kind becomes
  // "LOCALFILE" or "WEBFILE" and the file name the record's.  The file name
  // must be one path component to be joined to a folder.
  virtual void BuildFileLink();
  // GetFileUrlFromVaultrix().
  virtual Util::TString BuildFileURLForDownload();

  // The multipart body of BuildMultipartAddRecordRequest, byte for byte,
  // written into a new file of its own in the user's temporary folder,
  // reading the record's file in pieces so that it is never held whole:
  // sets `bodyFile` to the file's path, `length` to its length and
  // `boundary`.  False, with a message and no file left, as
  // BuildMultipartAddRecordRequest; the caller deletes the file.
  bool WriteMultipartAddRecordRequest(const Util::TString& xml, Util::TString& bodyFile, std::uint64_t& length,
                                      Util::TString& boundary);

  // Files the document whose full path the file name holds into the local
  // Inbox once the host approves feature 1041: copied (with `move`: moved)
  // under a name no file there has, the record's name and file name taken
  // from it, and its row written with the record's kind, type and ident.
  // When the row cannot be written the file is taken back (a moved file
  // returns to where it was); after a move the folder it left is removed
  // when it is empty.  With `showErrors` a failed copy or move is shown.
  // Returns 0x80004005 when the Inbox folder cannot be made, else 0.
  HRESULT SaveToLocalInbox(bool showErrors, bool move);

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

// Makes `link`'s document a local file: `path` becomes the path of a
// "LOCALFILE" link (any other kind than "WEBFILE"), or the path of the file
// a "WEBFILE" link's address was fetched into (a folder of its own in the
// user's temporary folder, the link's file name in it).  A link without a
// path gives true and an empty path.  False, with `path` empty, when the
// fetch fails (shown, unless the user stopped it), the store reports an
// error (message 2264), the link's file name is not one path component, or
// the fetched file cannot be put in place.
bool DownloadFile(LinkMsgTag link, Util::TString& path);
// Opens the file at `path` with the desktop's program for it; when no
// program is associated with it, offers the desktop's choice of one.
// Shows why it failed, unless the user cancelled.  An empty path opens
// nothing.
void OpenFile(Util::TString& path);
