// DocManOnlineSync: brings the online rows of the company file's
// attached-document table in line with the online store's documents
// table.  It asks the store for its document records (all of them, those
// changed since the last sync, those of the current context, or those of
// the Inbox), rebuilds the map of download addresses, and inserts, updates
// and (for a forced sync of every document) deletes online rows, in at most
// three batches.  Locally stored rows are never touched.
//
// Made on the caller's stack for one sync; the caller owns the uploader it
// is given (mode 0) and releases it afterwards.  UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "online/docmanfieldmap.h"
#include "online/docmanutil.h"
#include "online/idocmanqueryresultsparserclient.h"

class AttachmentRecord;
class DocManUploader;

class DocManOnlineSync {
 public:
  // The object a document record is attached to, as the table keys it.
  struct Entity {
    std::int32_t kind = 0;
    std::int32_t type = 0;
    std::int32_t ident = 0;
  };
  // Online record id (as a number) to the record's object.
  typedef std::map<std::int64_t, Entity> EntityMap;

  DocManOnlineSync(DocManUploader* uploader, DocManUtil::SyncOperation operation);

  // Queries the store for `operation` (which replaces the one given at
  // construction) and merges the records into the table.  True on success,
  // also when the store returned no record (the table is not touched then).
  // False, with the table unchanged, without a ticket (never asked for
  // with the sign-in form), without a current context for the attach
  // dialog's sync, without a table address, on a failed or stopped
  // transfer, a reply that cannot be read, or a table that cannot be read.
  // The count of records returned is stored (SetNumOfOnlineDocs) even when
  // the reply could not be read.
  bool Sync(bool force, DocManUtil::SyncOperation operation);

  // Queries the store for the stored operation and reads its reply: the
  // records (new, the caller's, also those read before a failure) and their
  // objects by record id.  Stores the count of records returned
  // (SetNumOfOnlineDocs).  False on the failures of Sync; nothing is
  // written to the table.
  bool FetchOnlineRecords(bool force, std::vector<AttachmentRecord*>& records, EntityMap& entities);
  // Sends the query of the stored operation; true with `replyFile` set to
  // the reply's file (which the uploader deletes when it ends).
  bool QueryOnlineDocuments(Util::TString& replyFile, bool force);

  // The newest modification time of the table's online rows less 13 hours,
  // as decimal seconds (never below 0); "" when there is no online row.
  Util::TString GetLastOnlineModifiedTime();

  // Rebuilds the links map from `records`, then brings the table's online
  // rows in line with them: a record not in the table is inserted, one
  // whose update id orders after the row's is updated, and with `force` on
  // a Doc Center sync a row whose record the store no longer returns is
  // deleted; a record the reply holds twice counts once.  False, writing
  // nothing, when the table's online rows cannot be read; false too when a
  // batch could not be written, so that the sync stays pending.
  bool MergeOnlineRecords(std::vector<AttachmentRecord*>& records, const EntityMap& entities, bool force);

  // Whether the online update id `online` orders after the table's `stored`:
  // as numbers when both are decimal numbers, else as texts (ASCII case
  // ignored).
  static bool IsNewerUpdateId(const Util::TString& online, const Util::TString& stored);

 private:
  DocManUploader* m_uploader;
  DocManUtil::SyncOperation m_operation;
};

// The client of the sync's query: records each row's object by its record
// id.  A record id already in the map keeps its first object.
class SyncKXForParser : public IDocManQueryResultsParserClient {
 public:
  explicit SyncKXForParser(DocManOnlineSync::EntityMap* entities) : m_entities(entities) {}
  ~SyncKXForParser() override = default;
  // Always 0.
  HRESULT RowCallback(DocManFieldMap& fields) override;

 private:
  DocManOnlineSync::EntityMap* m_entities;
};
