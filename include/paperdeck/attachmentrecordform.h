// AttachmentRecordForm: base class of the module's forms that show a list of
// attached-document records in a host table.
//
// The form owns the list: it adds files chosen in the open-file dialog,
// dropped from the shell or dragged as virtual files out of another program,
// hands scanning over to the scanner, opens the selected document, confirms
// and carries out a record's removal, sorts by a column, and saves the list:
// new records go online or into local storage, changed ones are persisted.
// A subclass supplies the form itself, its table's object id and its
// sorting, and routes its form's and table's events here; its rows bind to
// the list's records through the records' binders.  Without a context the
// records belong to no object, and what the form saves goes into the online
// store's Inbox.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "host/hostformslib.h"
#include "host/hosttoolslib.h"
#include "host/ole.h"
#include "host/utilitieslib.h"
#include "paperdeck/attachmentlisttypes.h"

class AttachmentContext;
class AttachmentRecord;

class AttachmentRecordForm {
 public:
  // The outcomes of the last OnSave.
  enum SaveResult : std::int32_t {
    OK = 0,
    ONLINE_EXISTING_ATTACHMENT = 2,
    NO_PERMISSION_TO_MODIFY_PREVIOUSLY_ATTACHED_ITEM = 3,
    NO_PERMISSION_TO_MODIFY = 4,
    ONLINE_NEW_ATTACHMENT = 5,
    NO_PERMISSION_TO_ADD = 6,
    ONLINE_DISK_LIMIT_REACHED = 7,
    NOT_LOGGED_IN = 8,
    LOGIN_CANCELED_BY_USER = 9,
    FILE_TOO_LARGE = 10,
    LATE_PAYMENT = 11,
    GENERIC_ERROR = 12,
    LOCAL_NEW_ATTACHMENT = 13,
  };

  // The records belong to no object, and no one keeps whether they exist.
  AttachmentRecordForm();
  // The records are attached to `context` (not owned; null: no object);
  // `existState` (not owned, may be null) is where the owner keeps whether
  // the object has attachments.
  AttachmentRecordForm(AttachmentContext* context, AttachmentsExistType* existState);
  // Deletes the files written from dropped virtual files.  The records are
  // the subclass's to delete.
  virtual ~AttachmentRecordForm();
  AttachmentRecordForm(const AttachmentRecordForm&) = delete;
  AttachmentRecordForm& operator=(const AttachmentRecordForm&) = delete;

  // Orders the list by `column` (of the table's column list).
  virtual void Sort(short column, bool ascending) = 0;
  // The form object id of the list's table.
  virtual short GetTableObjId() = 0;
  // Adds the files of a shell drop.  Always 1.
  virtual std::int32_t OnDropFiles(short objectId, HDROP drop);
  // Registers the clipboard formats of virtual files ("FileGroupDescriptor"
  // and "FileContents") and sets up the two formats the form asks for.
  virtual void InitDropFormats();
  // True when `data` offers both the names of virtual files and their
  // contents as storages.
  virtual bool CanAcceptData(IDataObject* data);
  // The effect a drop would have: a copy with Ctrl held, a move with Shift,
  // where the drag allows it; otherwise a copy, else a move, as allowed.
  virtual DWORD GetDropEffect(DWORD keyState, POINTL point, DWORD allowed);
  // Adds the virtual files `data` offers: each is written into the user's
  // temporary folder under its own name (made unique) and added as a file.
  // A name that is not the name of one file is refused with a message.
  virtual void DropFileGroup(IDataObject* data);
  // Writes `storage` into a new storage file at `path`, which is first made
  // a name no file has.  Its result; a file that could not be written whole
  // is deleted.
  virtual HRESULT SaveStorageToFile(IStorage* storage, Util::TString& path);
  // A subclass may show the counts of online and local attachments; the
  // base keeps none.
  virtual void SetOnlineCount(std::int32_t count);
  virtual void IncrementOnlineCount();
  virtual void DecrementOnlineCount();
  virtual void SetLocalCount(std::int32_t count);
  virtual void IncrementLocalCount();
  virtual void DecrementLocalCount();
  // Whether a save to `location` may start; true.
  virtual bool PreSaveValidate(NewAttachmentLocationType location);

  // Adds the file `file` names as a new record at the top of the list and
  // selects it.  A file that cannot be opened is not added (host message
  // 2211).  0.
  FormClickReturnType AddFileToTable(GlueFSSpecTag file, short tableObjId);
  // Adds the files the user chooses in the open-file dialog, unless the
  // user may not add documents (host message 2243).  0.
  FormClickReturnType OnBrowse(short tableObjId);
  // Hands a scan over to the scanner, unless the user may not add
  // documents.  Without a context the scanned files go into the online
  // Inbox; with one they are attached to the document windows' current
  // object in local storage.  0.
  FormClickReturnType OnScan(short tableObjId);
  // Runs the host command "kxw:open_file" in the current context.  0.
  FormClickReturnType OnOpenFile();
  // Asks the user to confirm the removal of the selected record (the delete
  // dialog names the context's title, or "Inbox"), then takes it off the
  // list; with a context a record stored online is detached or deleted
  // online at once, and stays listed when that fails.  0.
  FormClickReturnType OnMarkForDelete(short tableObjId, Util::TString place);
  // Saves the list: new records go online (`location` 0), into the
  // context's local storage (1), or both (2); records kept online that
  // changed or are marked are persisted.  `exist` becomes whether the
  // object has attachments as far as this save knows.  True when every
  // record was stored; otherwise the failures were shown, host message 2246
  // ends the save, and GetLastSaveResult says what failed last.
  bool OnSave(AttachmentsExistType& exist, NewAttachmentLocationType location);
  // Sorts by `column`: ascending, or the other way when the list was last
  // sorted by it; the selected record stays selected.  Always 1.
  std::int32_t OnSortColumn(std::int32_t column);
  // Keeps the table and declares where its columns find their values in a
  // row's record.  True when the table takes the layout.
  bool OnTableCreate(KaleoTableTag* table, short tableValue);
  // True when the signed-in user may not add documents to the online store
  // (shown as host message 2243 with `warn`); false also when the user's
  // roles cannot be read.
  bool UserLacksAddPermission(bool warn);
  // The number of listed records.
  std::int32_t GetRecordCount();
  // The table's current column, or 0xFFFF without a table.
  short GetCurrentFieldId();

  // The listed records, in display order.
  std::vector<AttachmentRecord*>& GetRecords() { return m_records; }
  const std::vector<AttachmentRecord*>& GetRecords() const { return m_records; }
  std::int32_t GetLastSaveResult() const { return m_lastSaveResult; }
  AttachmentContext* GetContext() const { return m_context; }
  // The files written from dropped virtual files.
  const std::vector<Util::TString>& GetTemporaryFiles() const { return m_temporaryFiles; }

 protected:
  // Takes the record at `index` off the list, rebinds the rows of the table
  // `tableObjId` and deletes the record.
  void RemoveRecordAt(std::size_t index, short tableObjId);

  AttachmentContext* m_context = nullptr;
  FormMgrTag* m_formManager = nullptr;
  KaleoTableTag* m_table = nullptr;
  std::vector<AttachmentRecord*> m_records;
  short m_sortColumn = -1;
  bool m_ascending = true;
  AttachmentsExistType* m_existState = nullptr;
  std::int32_t m_lastSaveResult = OK;
  HWND m_dropWindow = nullptr;
  bool m_dropAccepted = false;
  FORMATETC m_groupDescriptorFormat = {};
  FORMATETC m_contentsFormat = {};
  std::vector<Util::TString> m_temporaryFiles;

 private:
  // Adds the file at `path`, or shows why a path that long cannot be.
  void AddPathToTable(const Util::TString& path, short tableObjId);
  // Selects the first row and shows it.
  void SelectFirstRow(short tableObjId);
};

// Deletes the file at `path` once it is writable; a file that is not there
// counts as deleted.  A failure is logged and shown (host message 2282).
Util::Status SafelyDeleteFile(Util::TString path);
