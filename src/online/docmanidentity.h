// DocManIdentity: binds the open company file to its one online store (an
// application of the online service that the signed-in user was granted).
//
// The company file keeps the store's id (the DBID) through the host's active
// file manager; every table, file and web address of the module is built
// from it.  When none is stored, the association finds the right store among
// the granted ones, claims it by renaming it "Korvex Attached Documents:"
// followed by the company name and tagging it with the company file's GUID
// (the store variable "DocManAssociatedGuid"), and stores its id.  The id of
// the store given up last (the previous DBID) is kept too, so that the
// company file can be bound to that store again.
//
// A class of static functions, used on the UI thread only; its module-wide
// state serves one request at a time.  Only GetDocManAssociatedDBID shows
// messages; the request functions only log.
#pragma once

#include <utility>
#include <vector>

#include "host/platform.h"
#include "host/utilitieslib.h"

class DocManXmlBuilder;

class DocManIdentity {
 public:
  // The user's answer to the offer of the previous store.
  enum UserDbidChoice { kChoiceCancel = 0, kChoicePreviousStore = 1, kChoiceNewStore = 2 };

  // Reads the company file's DBID into `dbid`.  A stored id, or none without
  // `establish`, returns 0 (with the empty text for none).  With `establish`
  // and no stored id, associates the company file (SetAssociationToAppInstance)
  // and on failure shows its message: warning 2213 (not signed in), 2254 (no
  // store to use; then the landing page when `showLandingPage` is set) or
  // 2214 (request failed), and returns the association's result.  Returns
  // 0x80004005 without an open company file or when the id cannot be read.
  static HRESULT GetDocManAssociatedDBID(Util::TString& dbid, bool establish, bool showLandingPage);

  // Associates the company file with a store of the signed-in user and
  // stores its id in `dbid`, which must come in empty (0x80004005 if not).
  // Sets the activated state to the outcome and tells the listeners of
  // CNotifyDocManAssociationComplete.  In server mode returns 0x80043816
  // without a request.
  static HRESULT SetAssociationToAppInstance(Util::TString& dbid);

  // Walks the granted list for a store to use: re-associates with the
  // previous store when it is still tagged with this company file and the
  // user chooses it, else claims the last untagged store of this product.
  // Stores the chosen id in the company file and in `dbid` (empty on
  // failure).  Returns 0x80043817 without a company GUID, 0x80043811 when no
  // store is left, 0x8004382e when the user cancels, 0x80043816 when the id
  // cannot be stored, or the failure of a request.
  static HRESULT FindAndAssociateToDB(Util::TString& dbid);

  // Asks the user (action message 19204) whether to use the previous store
  // (answer 35) or a new one (36); any other answer cancels.
  static UserDbidChoice ChooseDbidToAssociateTo();

  // API_GrantedDBs: fills the granted list with the stores the user
  // administers.  Returns a request's result code.
  static HRESULT GetGrantedDBs();

  // API_RenameApp of `dbid` to "Korvex Attached Documents:" + company name,
  // then API_SetDBvar of "DocManAssociatedGuid" = the company GUID.  Returns
  // the first failure or the last result.
  static HRESULT RenameAppAndTagWithCompanyGUID(const Util::TString& dbid);

  // API_GetDBvar of variable `name` of store `dbid` into `value` (emptied
  // first).  A variable that does not exist gives the empty value and 0.
  static HRESULT GetDBVar(const Util::TString& name, Util::TString& value, const Util::TString& dbid);
  // API_SetDBvar of variable `name` of store `dbid` to `value`.
  static HRESULT SetDBVar(const Util::TString& name, const Util::TString& value, const Util::TString& dbid);

  // Writes the body of the current action into `builder` (a new memory
  // body).  Never shows the sign-in form: returns 0x8004381f when the ticket
  // call reports an error, 0x80043808 without a ticket, 0x80004005 for an
  // unknown action or a company name that cannot be read.
  static HRESULT BuildXMLRequest(DocManXmlBuilder& builder);
  // Sends the body of `builder` for the current action (to the main address
  // for API_GrantedDBs, else to the store `dbid`) and reads the reply.
  // Returns 0x80043805 when the user stopped the transfer, 0x80043816 for
  // any other transport failure, or the mapped service error.
  static HRESULT SendAndExecuteHTTPRequest(DocManXmlBuilder& builder, const Util::TString& dbid);

  // Stores `dbid` as the company file's DBID.  Refuses (assertion, failed
  // status, nothing written) to overwrite a stored id with another non-empty
  // one.  Storing a non-empty id shows information message 121 unless the
  // host runs in server mode or the module is in silent mode.
  static Util::Status SaveDocManAssociatedDBID(const Util::TString& dbid);
  // Stores `dbid` as the previous DBID (overwriting a non-empty one is
  // logged as an assertion but done).  The status is the write's.
  static Util::Status SavePrevDocManAssociatedDBID(const Util::TString& dbid);
  static Util::Status GetPrevDocManAssociatedDBID(Util::TString& dbid);

  // ---- Giving up the online store (docmanidentity_removeall.cpp) --------

  // Unlinks every transaction and list entry from its documents, turns the
  // feature off and gives up the association, once the user confirmed it
  // on host form 10050.  Only the company file's owner may, in single-user
  // mode, with the feature activated and, unless `force` (the technical-
  // support variant) or the debug switch DocManForceRemoveAttachments, a
  // user signed in.  Everything but the files' rows changes in one
  // company-file transaction: on failure nothing stays changed (warning
  // 2247).  Returns 0 on success, the DBID read's failure when it cannot be
  // read (warning 2247), otherwise 0x80004005 (refused, declined, failed).
  static HRESULT RemoveAllAttachments(bool force);
  // Shows host form 10050 modally: OK (51) is enabled only while its check
  // box (10051) is ticked.  True when the user chose OK.
  static bool ConfirmRemoveAllAttachments();
  // Deletes the online rows of the attached-document table, closes the
  // banner ("KADYELLOWBANNERSTATE") and forgets the storage choice
  // ("KADRECOMMENDATIONCHOICE").  The status is the deletion's.
  static Util::Status ResetAttachedDocsPrefsAndRecords();
  // Sends the record of a cancelled subscription (the user's name, e-mail
  // address and phone, the migration's time and counts, the DBID) to the
  // service's cancellation table; once the service took it, turns the
  // feature off and gives up the association.  Returns 0, or the failure
  // of the transfer or of the reply (logged; the association is kept).
  static HRESULT CancelOnlineSubscription(Util::TString userName, Util::TString email, Util::TString phone);

  // System-information items 22 and 18 of the company file.
  static Util::Status GetCompanyGUID(Util::TString& guid);
  static Util::Status GetCompanyName(Util::TString& name);

 private:
  typedef std::vector<std::pair<Util::TString, Util::TString>> DatabaseList;  // (dbname, dbid)

  // The action line of the request being made; selects its body and the
  // handling of its reply.
  static Util::TString s_currentAction;
  static Util::TString s_companyGUID;
  static Util::TString s_chosenDBID;
  static Util::TString s_varName;
  static Util::TString s_varValue;
  static DatabaseList s_grantedDBs;
};
