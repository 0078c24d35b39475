// AttachmentContext: the exported base of everything a document can be
// attached to (a transaction, a list entry, the company file).  It holds
// what the three kinds share: the factories that make the right context
// from a row key of the attached-document table or from an online record,
// the three online operations on all records of a context (find them,
// re-stamp or detach them in one batch, purge them), the reactions to a
// change of the object's identity and to its deletion, and the module-wide
// switch with its nesting count through which the host suspends online
// updates while it changes many objects.
//
// The host calls these on its UI thread; the statics are plain variables.
#pragma once

#include <cstdint>
#include <vector>

#include "host/platform.h"
#include "host/utilitieslib.h"
#include "online/docmanfieldmap.h"
#include "online/docmanutil.h"

class AttachmentRecord;
class DocManXmlBuilder;

class AttachmentContext {
 public:
  // 1: delete (the answer of the delete-or-unattach question) or update (a
  // batch that re-stamps records with the context's identity); 2: unattach
  // (records keep their document but lose their context).
  enum UpdateStyle { kUpdateStyleDelete = 1, kUpdateStyleUpdate = 1, kUpdateStyleUnattach = 2 };

  AttachmentContext() = default;
  // The base holds nothing of its own.
  AttachmentContext(const AttachmentContext&) {}
  AttachmentContext& operator=(const AttachmentContext&) { return *this; }
  virtual ~AttachmentContext();

  virtual Util::TString GetTitle() const = 0;
  // The attached-to text of the object.
  virtual Util::TString GetSummaryText() const = 0;
  // The record's context fields; unattach: the fields that detach a record.
  virtual HRESULT BuildXMLForPersistence(DocManXmlBuilder& builder) const = 0;
  virtual HRESULT BuildXMLForUnattach(DocManXmlBuilder& builder) const = 0;
  // The query clause of the object's records.  With
  // `excludeTransactionDocuments`, a list entry's clause also demands an
  // empty transaction id, leaving out the documents of its transactions.
  virtual HRESULT BuildXMLForLookup(DocManXmlBuilder& builder, bool excludeTransactionDocuments) const = 0;

  // Called on the new context after its object changed (`old` is the
  // context as it was): rewrites the object's rows with the new identity
  // when it changed, then, while online updates are enabled, re-stamps the
  // old context's online records in one batch (also unchanged, with
  // `force`).  While updates are off only notes that an update is needed.
  // Returns 0 or the first failure (0x80043810 when the old context had no
  // online record); shows host message 2213 with `prompt` when not signed
  // in.
  virtual HRESULT PersistChangesIfNeeded(const AttachmentContext& old, bool excludeTransactionDocuments, bool prompt,
                                         bool force);
  // Called on the context of an object the host has deleted.  With
  // `prompt` the user chooses to delete the documents or to keep them (in
  // server mode and without `prompt` they are kept): online documents are
  // deleted, or detached and filed under the online Inbox; local documents
  // are deleted, or moved to the local Inbox.  Inside a block of suspended
  // updates nothing happens (but noting that an update is needed).  Returns
  // 0, or the first failure among the documents kept.
  virtual HRESULT ReflectKXDelete(bool prompt);
  virtual bool ContextDataChanged(const AttachmentContext& old) const = 0;
  virtual HRESULT BuildXMLForBatchUpdate(DocManXmlBuilder& builder) const = 0;
  virtual HRESULT BuildXMLForBatchUnattach(DocManXmlBuilder& builder) const = 0;
  // Whether the signed-in online user may view (modify) the object's
  // documents; false when the user's roles cannot be had.
  virtual bool CurrentUserHasViewPermission() const = 0;
  virtual bool CurrentUserHasModifyPermission() const = 0;
  // The local storage operations of the object's info (ContextInfo).
  virtual bool SaveLocalAttachment(const Util::TString& sourcePath, Util::TString& storedName,
                                   unsigned char move) const = 0;
  virtual bool GetListFromLocalStorage(std::vector<AttachmentRecord*>& records) const = 0;
  virtual bool MoveLocalAttachmentsForDeletedObject() const = 0;
  virtual bool DeleteLocalAttachmentsForDeletedObject() const = 0;
  // The number of files in the object's local storage folder.
  virtual std::int32_t GetLocalStorageCount() const;
  // The object's local storage folder (live tree); `path` is left as it is
  // when the context has no info.
  virtual void GetLocalStoragePath(Util::TString& path) const = 0;
  // The object's row key, its text the summary.
  virtual DocManUtil::ContextInfoForDBTag GetContextInfoForDB() const = 0;

  // ---- Suspending online updates -------------------------------------
  // Blocks nest.  The first Begin turns updates off and forgets whether one
  // was needed; the End that closes the outermost block turns them back to
  // their default and returns true when an update was skipped meanwhile and
  // the feature is activated or local storage is enabled (the host then
  // reconciles).  An End without an open block does nothing and returns
  // false.
  static void BeginBlockingCloudUpdates();
  static bool EndBlockingCloudUpdates();
  // Whether online record updates may be sent now.
  static bool IsCloudUpdateEnabled();
  // Sets the switch and the value it returns to when the outermost block of
  // updates ends, also while a block is open.  Called when a company file
  // opens and when the activated state changes.
  static void SetIsCloudUpdateEnabledByDefault(bool enabled);

  // The text stored under `id` in `map`, or the shared empty string when the
  // map has no such id.  The reference stays valid while the map entry does.
  static const Util::TString& ValueForField(int id, const DocManFieldMap& map);
  // True when `map` has no text, or an empty one, under `id`.
  static bool IsFieldEmpty(int id, const DocManFieldMap& map);

  // A new context (the caller's) for the object of a row key: a name,
  // account or item whose record number is legal, the company, or a
  // transaction the company file holds.  Null for anything else, the Inbox
  // included.
  static AttachmentContext* CreateContextFromDBEntityValues(const DocManUtil::ContextInfoForDBTag& key);
  // A new context (the caller's) for the object an online record is
  // attached to; null when it is attached to none.
  static AttachmentContext* CreateContextFromFieldMap(const DocManFieldMap& map);

  static bool s_isCloudUpdateEnabled;           // true at start
  static bool s_isCloudUpdateEnabledByDefault;  // true at start
  static bool s_isCloudUpdateNeeded;            // false at start
  static int s_cloudUpdateNestingCount;         // 0 at start

 protected:
  // The object's online records as new records (the caller's) that carry
  // their record ids.  Returns 0, 0x80043810 when there is none, or the
  // failure; nothing is sent when the lookup cannot be written.
  virtual HRESULT FetchRecords(std::vector<AttachmentRecord*>& records, bool excludeTransactionDocuments,
                               bool prompt) const;
  // Re-stamps (style 1) or detaches (style 2) `records` in one CSV batch.
  virtual HRESULT UpdateRecords(UpdateStyle style, std::vector<AttachmentRecord*>& records, bool prompt) const;
  // Purges the object's online records.
  virtual HRESULT DeleteRecords(bool prompt) const;

 private:
  // The user's answer to the delete-or-unattach question (unattach in
  // server mode).
  UpdateStyle PromptDeleteOrUnattach() const;
  void MessageDeleteOrUnattachFailure(UpdateStyle style, HRESULT result) const;
};
