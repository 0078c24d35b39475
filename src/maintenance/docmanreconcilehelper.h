// DocManReconcileHelper: one reconciliation run, which brings the attached
// documents back in line with the company file after a list merge, a
// condense, an accountant's-copy import, or on demand.  The run has three
// stages: an online pass that merge-joins the online document records (in
// the store's order) with the company file's objects (in the same order),
// corrects the objects' has-attachments flags and sends the corrected
// records as one CSV import; a re-sync of the attached-document table's
// online rows; and a local sweep that moves the local files of vanished
// objects into the Inbox.
//
// Make one object of the class the occasion needs for each run; the
// subclasses differ only in the approval, the prompt, the permission rule
// and the closing message.  UI thread only.
#pragma once

#include <cstdint>
#include <set>

#include "host/platform.h"
#include "host/utilitieslib.h"
#include "maintenance/attachmentreconcilenpprow.h"
#include "online/idocmanqueryresultsparserclient.h"

class AttachmentContext;
class AttachmentReconcileKorvexRow;
class DocManCsvXmlBuilder;
class DocManParser;
class DocManReconcileEdListMergeMap;
class DocManReconcileKXRecordSet;

class DocManReconcileHelper : public IDocManQueryResultsParserClient {
 public:
  // Result codes of a run.
  enum : std::uint32_t {
    kNotSignedIn = 0x80043808u,
    kRecordQueryFailed = 0x8004381Du,
    kSignInCancelled = 0x8004381Fu,
    kPermissionRefused = 0x80043821u,
    kApprovalRefused = 0x80043827u,
    kPromptDeclined = 0x80043828u,
    kImportFailed = 0x8004382Au,
  };

  // Sets of rows ordered by the rows themselves (operator<), not by their
  // addresses.
  template <class T>
  struct pointer {
    struct less {
      bool operator()(const T* a, const T* b) const { return *a < *b; }
    };
    typedef std::set<T*, less> set;
  };

  DocManReconcileHelper();
  // Deletes the merge targets.
  ~DocManReconcileHelper() override;
  DocManReconcileHelper(const DocManReconcileHelper&) = delete;
  DocManReconcileHelper& operator=(const DocManReconcileHelper&) = delete;

  // One record of the online pass's query: pairs it with the company
  // file's side.  0 to go on; a failure stops the parse.
  HRESULT RowCallback(DocManFieldMap& fields) override;

  // The approval and, unless silent, the prompt: 0 to go on, else the
  // result that ends the run.
  virtual HRESULT Prepare();
  // 0, or kApprovalRefused when the host refuses feature 1041.
  virtual HRESULT CheckFeatureApproval();
  // Tells the user that the run needs an administrator (nothing in server
  // mode).
  virtual void DisplayPermissionWarning();
  // The yes/no question before the run: 0 for yes (and in server mode),
  // kPromptDeclined for no.
  virtual HRESULT DisplayPreReconcilePrompt();
  // Signs in when needed (the sign-in form may show) and reads the user's
  // rights into `ticket`, companyAdmin and onlineAdmin.  0, kSignInCancelled,
  // kNotSignedIn (after warning 2213), or CheckPermission's failure.
  virtual HRESULT Authenticate(Util::TString& ticket);
  // 0 when the user may run the pass, else the warning and
  // kPermissionRefused.
  virtual HRESULT CheckPermission();
  // A failed transfer: host warning `message`, except for a transfer the
  // user stopped and in server mode.
  virtual void HandleUploaderError(unsigned long result, short message);
  // A failed reply: the parser's mapped result and message.
  virtual HRESULT HandleParserError(HRESULT result, DocManParser& parser, short message);
  // The closing text of the counters, also written to the log.
  virtual Util::TString PrepareStatusMessage();
  // The closing message (nothing in server mode).
  virtual void DisplayPostReconcileStatus();

  // The whole run: approval, prompt, online pass and re-sync (when
  // documents are kept online and the feature is activated), local sweep,
  // and the closing message.  Returns the approval's or the prompt's
  // refusal, or else the online pass's result (0 when it did not run).
  HRESULT Reconcile();
  // The online pass: the record query, the merge join inside one database
  // transaction, and the CSV import of the corrections (sent only when
  // there are any).  Returns 0 or the failure: those of Authenticate,
  // kRecordQueryFailed (also for a reply whose records are not in the
  // store's order, when nothing is changed), kImportFailed, a failed reply's
  // result, or E_FAIL when the pass cannot start.
  HRESULT DoOnlineReconcile();
  // Handles the company-file rows that sort before the online row (all of
  // them, with `all`) as rows without an online record: a TRUE flag is
  // cleared for an online administrator unless the object received
  // re-attached records or holds local files; a FALSE flag is set when the
  // object holds local files.
  void KXRowLoop(bool all);

  // Suppresses the prompt and the closing message.  Set before Reconcile.
  bool silent = false;

  // The counters of the run, for the closing text.
  std::int32_t GetOnlineRecordsAnalysed() const { return m_onlineRecordsAnalysed; }
  std::int32_t GetKXRowsAnalysed() const { return m_kxRowsAnalysed; }
  std::int32_t GetFlagsSetTrue() const { return m_flagsSetTrue; }
  std::int32_t GetFlagsSetFalse() const { return m_flagsSetFalse; }
  std::int32_t GetRecordsUpdated() const { return m_recordsUpdated; }
  std::int32_t GetRecordsReattached() const { return m_recordsReattached; }
  std::int32_t GetRecordsOrphaned() const { return m_recordsOrphaned; }

 protected:
  // The yes/no question of heading 285 and `question` of the host's table
  // 4900: 0 for yes (and in server mode), kPromptDeclined for no.
  HRESULT AskBeforeReconciling(short question);

  bool m_companyAdmin = false;
  bool m_onlineAdmin = false;

 private:
  // The next company-file row; counts it.
  void AdvanceKXRow();
  // Sets `row`'s flag, counting the change when it was made.
  void SetFlag(AttachmentReconcileKorvexRow& row, bool hasAttachments);
  // Writes the online record `fields` as one row of the import, after
  // `context` has written its batch fields into it (its fields for an
  // update, the emptied ones and reconcile_orphan for an orphan).  False,
  // writing nothing, when the context cannot write them.
  bool WriteCorrection(DocManFieldMap& fields, const AttachmentContext& context, bool orphan);
  // The pass once the query's reply is in `replyFile`: the merge join over
  // it, then the import of the corrections to `url`.
  HRESULT ReconcileReply(const Util::TString& replyFile, const Util::TString& ticket, const Util::TString& url);
  // The corrections found as no correction: after a pass whose database
  // transaction was undone.
  void ForgetCorrections();

  std::int32_t m_onlineRecordsAnalysed = 0;
  std::int32_t m_kxRowsAnalysed = 0;
  std::int32_t m_flagsSetTrue = 0;
  std::int32_t m_flagsSetFalse = 0;
  std::int32_t m_recordsUpdated = 0;
  std::int32_t m_recordsReattached = 0;
  std::int32_t m_recordsOrphaned = 0;

  DocManCsvXmlBuilder* m_pXmlBuilder = nullptr;
  DocManReconcileKXRecordSet* m_pKXRecordSet = nullptr;
  DocManReconcileEdListMergeMap* m_pMergeMap = nullptr;

  AttachmentReconcileKorvexRow* m_kxRow = nullptr;  // the record set's current row
  bool m_matched = false;                           // m_kxRow was paired with an online record

  AttachmentReconcileNPPRow m_onlineRow;
  // The previous online row's type and key (no record), to check the
  // store's order.
  AttachmentReconcileNPPRow m_previousOnlineRow;
  bool m_orderBroken = false;

  pointer<AttachmentReconcileRow>::set m_mergeTargets;
};
