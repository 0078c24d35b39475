// ContextInfo: the identity of one object that documents are attached to (a
// transaction, a name, an item, an account or the company file): how the
// object is written into an online document record and detached from it,
// how its online records are found and re-stamped in one batch, its key in
// the company file's attached-document table, and its folder in local
// storage with the file operations on it.  The subclasses are the kinds of
// object; the attachment contexts embed or own them.
#pragma once

#include <cstdint>
#include <vector>

#include "host/platform.h"
#include "host/utilitieslib.h"
#include "online/docmanfieldmap.h"
#include "online/docmanutil.h"

class AttachmentRecord;
class DocManXmlBuilder;

// Which local storage tree a folder is asked for: the live tree (0) or the
// tree of deleted objects' documents (1).
enum LocalStoragePathType { kLocalStoragePathLive = 0, kLocalStoragePathDeleted = 1 };

class ContextInfo {
 public:
  // One locally attached file of an object: its full path (the object's
  // folder and the file name), the file name and its attached-document row.
  struct MoveFileNameInfo {
    Util::TString fullPath;
    Util::TString fileName;
    int attachedDocID = 0;
  };

  ContextInfo() = default;
  // An info's own part holds nothing; the subclasses copy their members.
  ContextInfo(const ContextInfo&) {}
  ContextInfo& operator=(const ContextInfo&) { return *this; }
  virtual ~ContextInfo();

  // Reads the object's identity from an online record's fields; nothing here.
  virtual void PopulateFromFieldMap(const DocManFieldMap& map);

  // The online fields of the object.  Each writes into `builder` and returns
  // 0 or a failure: persistence writes the record's context fields, unattach
  // empties the field that ties a record to the object, lookup writes the
  // query clause of the object's records, batch update the CSV columns that
  // re-stamp records with the object's identity, batch unattach the column
  // that detaches them.  A lookup of an object whose id is not an ident is
  // refused (0x80070057), so that no query can select other objects'
  // records.
  virtual HRESULT BuildXMLForPersistence(DocManXmlBuilder& builder) const = 0;
  virtual HRESULT BuildXMLForUnattach(DocManXmlBuilder& builder) const = 0;
  virtual HRESULT BuildXMLForLookup(DocManXmlBuilder& builder) const = 0;
  virtual HRESULT BuildXMLForBatchUpdate(DocManXmlBuilder& builder) const = 0;
  virtual HRESULT BuildXMLForBatchUnattach(DocManXmlBuilder& builder) const = 0;

  // The object's folder in local storage, ending with the separator, in the
  // live tree or in the deleted objects' tree; replaces what `path` held.
  // Empty when no company file is open, or (logged) when the object's id
  // is not an ident and so cannot name a folder.
  virtual void GetLocalStoragePath(LocalStoragePathType type, Util::TString& path) const = 0;

  // Copies (or with `move` moves) the file at `sourcePath` into the object's
  // folder under a unique name within the path limit, and stores that name
  // in `storedName`.  On failure shows why, stores nothing and leaves
  // `storedName` and the source file as they were.
  virtual bool SaveLocalAttachment(const Util::TString& sourcePath, Util::TString& storedName,
                                   unsigned char move) const;
  // Appends one new record (the caller's) per file in the object's folder,
  // in the order the folder lists them.  A missing folder lists nothing.
  virtual bool GetListFromLocalStorage(std::vector<AttachmentRecord*>& records) const;
  // Moves the object's locally attached files to the local Inbox and files
  // their rows there.
  virtual bool MoveLocalAttachmentsForDeletedObject() const;
  // Deletes the object's locally attached files and their rows, and its
  // folder when it is left empty.  True when every file went and the folder
  // was removed, or when the object had no local row.
  virtual bool DeleteLocalAttachmentsForDeletedObject() const;

  // Sets the kind, type and ident of `key`; leaves its text alone.
  virtual void GetContextInfoForDB(DocManUtil::ContextInfoForDBTag& key) const = 0;

  // Appends the locally attached rows of the object of `key` whose files lie
  // in `folder`: their full paths, file names and row ids.  A row whose file
  // name is not one path component is logged and left out.
  static void GetListFromLocalStorageDQE(Util::TString folder, std::vector<MoveFileNameInfo>& out,
                                         DocManUtil::ContextInfoForDBTag key);
  // Moves `files` from `sourceFolder` into `destinationFolder` (made when
  // missing) and re-points each row to the record number `newIdent` (0: the
  // Inbox) with its new file name.  A name that would pass the path limit is
  // shortened inside its stem; one that cannot be is not moved.  A file
  // whose row cannot be re-pointed is moved back.  Every failure is logged,
  // and shown with `showErrors`.  Removes the source folder when every file
  // moved; returns whether that happened (true for no files).
  static bool MoveLocalAttachments(Util::TString sourceFolder, const Util::TString& destinationFolder,
                                   std::vector<MoveFileNameInfo>& files, bool showErrors, int newIdent);

 protected:
  // Moves the object's locally attached files to `destinationFolder` and
  // their rows to the record number `newIdent`.  True unless the object has
  // no usable folder.
  virtual bool MoveLocalAttachments(int newIdent, const Util::TString& destinationFolder, bool showErrors) const;
};
