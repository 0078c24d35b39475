/*
 * Links the open company file to one online store and keeps the store's id in that file. A lookup
 * returns the stored id or, on request, lists the stores granted to the signed-in user, picks one,
 * renames and tags it if it is newly claimed, and saves its id. Each online step sets
 * s_currentAction, lets BuildXMLRequest fill a body for it and passes that body to
 * SendAndExecuteHTTPRequest, which picks address and parser by the same action. Names, values and
 * the granted list travel in static members, so requests must run one after another.
 */
#include "online/docmanidentity.h"

#include "host/appcorelib.h"
#include "host/databasemanagerlib.h"
#include "host/featureslib.h"
#include "host/hostformslib.h"
#include "host/hostmainmodule.h"
#include "host/internetclientlib.h"
#include "online/docmanconstants.h"
#include "online/docmangetdbvarparser.h"
#include "online/docmangranteddbparser.h"
#include "online/docmanparser.h"
#include "online/docmanresults.h"
#include "online/docmanuploader.h"
#include "online/docmanutil.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/cnotifydocmanassociationcomplete.h"
#include "paperdeck/docmanstatusmgr.h"

namespace {

using docmanresult::kNotSignedIn;
using docmanresult::kStoppedByUser;

using Util::Ops::kEventDocMan;
using Util::Ops::kLevelError;
using Util::Ops::kLevelInfo;

// Result codes of the association.
constexpr HRESULT kGeneralFailure = static_cast<HRESULT>(0x80004005u);
// The codes have the top bit set and so are negative as HRESULT, which the "result < 0" tests
// below depend on.
constexpr HRESULT kNoStoreToUse = static_cast<HRESULT>(0x80043811u);
constexpr HRESULT kRequestFailed = static_cast<HRESULT>(0x80043816u);
constexpr HRESULT kNoCompanyGUID = static_cast<HRESULT>(0x80043817u);
constexpr HRESULT kTicketError = static_cast<HRESULT>(0x8004381fu);
constexpr HRESULT kVariableNotFound = static_cast<HRESULT>(0x80043825u);
constexpr HRESULT kUserCancelledChoice = static_cast<HRESULT>(0x8004382eu);

// Host messages of table 2003.
constexpr short kMsgNotSignedIn = 2213;
constexpr short kMsgRequestFailed = 2214;
constexpr short kMsgNoStoreFound = 2254;
constexpr short kMsgAssociated = 121;
constexpr short kActionMsgPreviousOrNewStore = 19204;
// The answers of action message 19204.
constexpr int kAnswerPreviousStore = 35;
constexpr int kAnswerNewStore = 36;

// The busy animation's kind of an online request.
constexpr int kAnimationOnlineRequest = 3;
// The size of the buffer a system-information item is read into.
constexpr DWORD kSysInfoBufferSize = 8192;

// Case counts here: action lines, store ids and GUID tags must match exactly, so a tag that
// differs only in case is taken for another company file's.
bool SameText(const Util::TString& a, const Util::TString& b) {
  return Util::CompareStrings(a.c_str(), b.c_str(), Util::kCaseSensitive) == 0;
}

// True when the application's name marks it as this product's store: the
// part before the first ":", trimmed of white space, is one of the product's
// two application names.
bool IsProductStoreName(const Util::TString& name) {
  const DocManConstants& k = DocManConstants::Get();
  // For "Korvex Attached Documents:Acme" the colon is at index 25 and Left(25) gives the bare
  // application name. BuildXMLRequest renames stores to this form, so a renamed store is still
  // recognized here.
  int colon = Util::FindString(name.c_str(), ":", 0, Util::kCaseSensitive);
  Util::TString stem = colon < 0 ? name : name.Left(colon);
  stem.TrimLeft();
  stem.TrimRight();
  return SameText(stem, k.AppNameDocumentManagement) || SameText(stem, k.AppNameAttachedDocuments);
}

// Reads a system-information item of the open company file.
Util::Status ReadSysInfo(int item, Util::TString& out) {
  DBMgr::FileMgr* fileMgr = DBMgr::DBManager::GetActiveFileMgr();
  if (fileMgr == nullptr) return Util::Status::Fail(Util::Status::kNoCompanyFile);
  // The buffer starts as zeros, so an item shorter than 8192 bytes is terminated even if the call
  // writes no end mark.
  std::vector<char> buffer(kSysInfoBufferSize, 0);
  Util::Status status = fileMgr->GetSysInfo(item, buffer.data(), kSysInfoBufferSize);
  // On failure the caller's text keeps its old content, so callers must check the status before
  // using it.
  if (status.Succeeded()) out = buffer.data();
  return status;
}

// A host warning by number, unless no user is at the screen.
void ShowWarning(const Util::SourceContext& where, short message, bool flag) {
  if (IsServerMode()) return;
  KXWarnMsgO3(0, where, message, flag);
}

}  // namespace

// s_currentAction selects the body, the address and the parser of a request, and s_varName and
// s_varValue carry a variable's name and its text in both directions. A new request overwrites
// them, so a caller that needs a value later must copy it first.
Util::TString DocManIdentity::s_currentAction;
Util::TString DocManIdentity::s_companyGUID;
Util::TString DocManIdentity::s_chosenDBID;
Util::TString DocManIdentity::s_varName;
Util::TString DocManIdentity::s_varValue;
DocManIdentity::DatabaseList DocManIdentity::s_grantedDBs;

// The id in the company file comes first; stores are searched only when that id is empty and the
// caller asked for an association. Warnings for the user are shown here, so the methods below
// mainly return codes.
HRESULT DocManIdentity::GetDocManAssociatedDBID(Util::TString& dbid, bool establish, bool showLandingPage) {
  DBMgr::FileMgr* fileMgr = DBMgr::DBManager::GetActiveFileMgr();
  if (fileMgr == nullptr) {
    KX_MESSAGE(kLevelInfo, kEventDocMan)("DocManIdentity::GetDocManAssociatedDBID: No company file is open.");
    return kGeneralFailure;
  }
  if (fileMgr->GetDocManDBID(dbid).Failed()) {
    KX_MESSAGE(kLevelError, kEventDocMan)
    ("DocManIdentity::GetDocManAssociatedDBID: Reading the dbid from the company file failed.");
    return kGeneralFailure;
  }
  if (!dbid.IsEmpty() && !DocManUtil::IsStoreId(dbid)) {
    // Every address of the store is made from the id: one of another shape
    // could point a request, with its ticket, anywhere on the server.
    KX_MESSAGE(kLevelError, kEventDocMan)
    ("DocManIdentity::GetDocManAssociatedDBID: The dbid in the company file is not a store id.");
    // The output is emptied as well, so a caller that overlooks the result does not get the
    // malformed id.
    dbid.Empty();
    return kGeneralFailure;
  }
  // With establish false an empty id still returns 0: the result says only that the read worked,
  // and the caller must look at dbid to learn whether a store is linked.
  if (!dbid.IsEmpty() || !establish) return 0;

  HRESULT result = SetAssociationToAppInstance(dbid);
  if (result < 0) {
    switch (static_cast<std::uint32_t>(result)) {
      case static_cast<std::uint32_t>(kNotSignedIn):
        ShowWarning(KX_SOURCE_CONTEXT(), kMsgNotSignedIn, false);
        break;
      case static_cast<std::uint32_t>(kNoStoreToUse):
        ShowWarning(KX_SOURCE_CONTEXT(), kMsgNoStoreFound, true);
        if (showLandingPage) DocManUtil::ShowLandingPage();
        break;
      case static_cast<std::uint32_t>(kRequestFailed):
        ShowWarning(KX_SOURCE_CONTEXT(), kMsgRequestFailed, false);
        break;
      // Other failures, such as a canceled choice, a ticket error or a missing company GUID, show
      // no warning here; the caller learns of them from the result.
      default:
        break;
    }
  }
  return result;
}

// Lists the granted stores, claims one, then records the outcome and tells the observers. The
// early returns below change no state and notify nobody.
HRESULT DocManIdentity::SetAssociationToAppInstance(Util::TString& dbid) {
  if (IsServerMode()) {
    KX_MESSAGE(kLevelInfo, kEventDocMan)
    ("DocManIdentity::SetAssociationToAppInstance: No association is made while the host runs as a server.");
    // The caller's warning for this code is held back by ShowWarning, which stays silent in server
    // mode.
    return kRequestFailed;
  }
  // The caller must pass an empty id: this path is for a company file that has no store yet, and
  // SaveDocManAssociatedDBID would refuse to replace one.
  if (!dbid.IsEmpty()) {
    KX_MESSAGE(kLevelError, kEventDocMan)
    ("DocManIdentity::SetAssociationToAppInstance: Not empty DBID passed as a parameter.");
    return kGeneralFailure;
  }
  // The listing has to come first, because FindAndAssociateToDB chooses from the s_grantedDBs it
  // fills.
  HRESULT result = GetGrantedDBs();
  if (result >= 0) result = FindAndAssociateToDB(dbid);

  CNotifyDocManAssociationComplete complete;
  if (result < 0) {
    DocManStatusMgr::SetDocManActivatedState(false);
    KX_MESSAGE(kLevelError, kEventDocMan)("DocManIdentity::SetAssociationToAppInstance: Association failed.");
    complete.SetIsSuccessful(false);
  } else {
    DocManStatusMgr::SetDocManActivatedState(true);
    KX_MESSAGE(kLevelInfo, kEventDocMan)
    ("DocManIdentity::SetAssociationToAppInstance: Association established with application instance: %s.",
     dbid.c_str());
    complete.SetIsSuccessful(true);
  }
  // Observers are told last, after the activated state is set, so one that asks for the state sees
  // the new value.
  complete.NotifyAll();
  return result;
}

// Chooses between two kinds of store: the previous one, if it still carries this company's GUID
// and the user agrees, or else an untagged one, which is then claimed. With untagged stores B and
// C listed in that order, candidate becomes B and then C, so C is claimed. On failure dbid comes
// back empty.
HRESULT DocManIdentity::FindAndAssociateToDB(Util::TString& dbid) {
  const DocManConstants& k = DocManConstants::Get();
  s_chosenDBID.Empty();
  // Without a GUID of its own the company file could not tell its store
  // from an untagged one.
  if (GetCompanyGUID(s_companyGUID).Failed() || s_companyGUID.IsEmpty()) {
    KX_MESSAGE(kLevelError, kEventDocMan)("DocManIdentity::FindAndAssociateToDB: The company file has no GUID.");
    dbid.Empty();
    return kNoCompanyGUID;
  }
  Util::TString previous;
  if (GetPrevDocManAssociatedDBID(previous).Failed()) {
    KX_ASSERT(false, "Could not read the previously associated dbid from the company file.  We'll assume it's NULL.");
    // An unreadable previous id counts as none, so the user is not asked and only an untagged
    // store can be chosen.
    previous.Empty();
  }
  if (s_grantedDBs.empty()) {
    dbid.Empty();
    return kNoStoreToUse;
  }

  // GetDBVar changes the module-wide state, so the walk runs on a copy.
  const DatabaseList granted = s_grantedDBs;
  Util::TString candidate;
  const Util::TString* previousEntry = nullptr;
  for (const auto& [name, entryDbid] : granted) {
    // Entries with a foreign name or without a usable id are dropped first, which spares a
    // request: each entry that passes costs one round trip in GetDBVar.
    if (!IsProductStoreName(name) || !DocManUtil::IsStoreId(entryDbid)) continue;
    Util::TString tag;
    // A failed read skips the entry, since its owner is unknown. A store that lacks the variable
    // is different: GetDBVar then returns 0 with an empty tag, and the store counts as untagged.
    if (GetDBVar(k.VarAssociatedGuid, tag, entryDbid) < 0) continue;
    if (!SameText(tag, s_companyGUID)) {
      // A tag of another company file: that file's store.  No tag: free to
      // claim; the last one listed wins.
      if (tag.IsEmpty()) candidate = entryDbid;
      continue;
    }
    // The tag matches this company file, but the store counts only if it is also the recorded
    // previous one; otherwise it is passed over and does not become the candidate.
    if (previous.IsEmpty() || !SameText(entryDbid, previous)) continue;
    UserDbidChoice choice = ChooseDbidToAssociateTo();
    if (choice == kChoicePreviousStore) {
      // The pointer refers to an element of the local copy, which is const and lives until the
      // method returns, so it stays valid after the loop.
      previousEntry = &entryDbid;
      break;
    }
    // Only a cancel gives up the search. When the user wants a new store the walk goes on, so an
    // untagged entry further down can still become the candidate.
    if (choice == kChoiceCancel) {
      KX_MESSAGE(kLevelInfo, kEventDocMan)
      ("User canceled choice of associating to previous or new Attached Documents dbid.");
      dbid.Empty();
      return kUserCancelledChoice;
    }
  }

  HRESULT result = 0;
  if (previousEntry != nullptr) {
    s_chosenDBID = *previousEntry;
    // No rename or tagging is needed here, because this store's tag was just found to match the
    // company GUID.
    if (SaveDocManAssociatedDBID(s_chosenDBID).Failed()) {
      result = kRequestFailed;
      s_chosenDBID.Empty();
    } else {
      KX_MESSAGE(kLevelInfo, kEventDocMan)
      ("Re-associating with previous application instance: %s.", s_chosenDBID.c_str());
      // The store is the current one again, so the record of a previous store is cleared.
      SavePrevDocManAssociatedDBID(Util::TString());
    }
  } else if (candidate.IsEmpty()) {
    result = kNoStoreToUse;
  } else {
    s_chosenDBID = candidate;
    // The online rename and tag come before the write to the company file, so the file does not
    // receive the id of a store that could not be tagged.
    result = RenameAppAndTagWithCompanyGUID(s_chosenDBID);
    if (result < 0) {
      s_chosenDBID.Empty();
    } else if (SaveDocManAssociatedDBID(s_chosenDBID).Failed()) {
      result = kRequestFailed;
      s_chosenDBID.Empty();
    } else {
      Util::Status cleared = SavePrevDocManAssociatedDBID(Util::TString());
      KX_ASSERT(cleared.Succeeded(), "The previously associated dbid could not be cleared.");
    }
  }
  // The failure paths above emptied s_chosenDBID, so the caller gets either a saved id or an empty
  // text.
  dbid = s_chosenDBID;
  return result;
}

DocManIdentity::UserDbidChoice DocManIdentity::ChooseDbidToAssociateTo() {
  int answer =
      KXActionMessageO(0, KX_SOURCE_CONTEXT(), GetKXWinInstance(), kActionMsgPreviousOrNewStore, nullptr, false);
  if (answer == kAnswerPreviousStore) return kChoicePreviousStore;
  if (answer == kAnswerNewStore) return kChoiceNewStore;
  // Any answer other than 35 or 36 counts as a cancel, so an unexpected value links nothing.
  return kChoiceCancel;
}

HRESULT DocManIdentity::GetGrantedDBs() {
  s_currentAction = DocManConstants::Get().ActionGrantedDBs;
  DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  HRESULT result = BuildXMLRequest(builder);
  // No id is passed, since the listing goes to the main address. The reply's parser writes
  // straight into s_grantedDBs.
  if (result >= 0) result = SendAndExecuteHTTPRequest(builder, Util::TString());
  return result;
}

HRESULT DocManIdentity::RenameAppAndTagWithCompanyGUID(const Util::TString& dbid) {
  // FindAndAssociateToDB has normally filled the GUID already; it is read here only when it is
  // still empty.
  if (s_companyGUID.IsEmpty() && (GetCompanyGUID(s_companyGUID).Failed() || s_companyGUID.IsEmpty())) {
    KX_MESSAGE(kLevelError, kEventDocMan)
    ("DocManIdentity::RenameAppAndTagWithCompanyGUID: The company file has no GUID.");
    return kNoCompanyGUID;
  }
  s_currentAction = DocManConstants::Get().ActionRenameApp;
  DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  HRESULT result = BuildXMLRequest(builder);
  if (result >= 0) result = SendAndExecuteHTTPRequest(builder, dbid);
  // The tag is written last, so a failed rename leaves the store untagged and it can be a
  // candidate again. SetDBVar also replaces s_currentAction, so the rename must be finished by
  // then.
  if (result >= 0) result = SetDBVar(DocManConstants::Get().VarAssociatedGuid, s_companyGUID, dbid);
  return result;
}

HRESULT DocManIdentity::GetDBVar(const Util::TString& name, Util::TString& value, const Util::TString& dbid) {
  value.Empty();
  s_varName = name;
  s_currentAction = DocManConstants::Get().ActionGetDBvar;
  DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  HRESULT result = BuildXMLRequest(builder);
  if (result >= 0) result = SendAndExecuteHTTPRequest(builder, dbid);
  // The reply's text arrives through s_varValue, so value is to be used only when the result is
  // not negative.
  value = s_varValue;
  return result;
}

HRESULT DocManIdentity::SetDBVar(const Util::TString& name, const Util::TString& value, const Util::TString& dbid) {
  s_varName = name;
  // BuildXMLRequest reads name and value from the static members, so both must be set before it is
  // called.
  s_varValue = value;
  s_currentAction = DocManConstants::Get().ActionSetDBvar;
  DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  HRESULT result = BuildXMLRequest(builder);
  if (result >= 0) result = SendAndExecuteHTTPRequest(builder, dbid);
  return result;
}

// Fills the builder for s_currentAction, using the static members that belong to that action. A
// nonzero return means the body must not be sent, and the callers test for this before sending.
HRESULT DocManIdentity::BuildXMLRequest(DocManXmlBuilder& builder) {
  const DocManConstants& k = DocManConstants::Get();
  bool error = false;
  // An error and an empty ticket are separate outcomes: the first gives kTicketError, the second
  // kNotSignedIn, and only the second leads to the sign-in warning.
  Util::TString ticket = DocManUtil::GetAuthenticationTicket(false, error, false);
  if (error) {
    KX_MESSAGE(kLevelError, kEventDocMan)("DocManIdentity::BuildXMLRequest: The sign-in reported an error.");
    return kTicketError;
  }
  if (ticket.IsEmpty()) {
    KX_MESSAGE(kLevelInfo, kEventDocMan)("DocManIdentity::BuildXMLRequest: No user is signed in.");
    return kNotSignedIn;
  }

  builder.OpenMemory();
  builder.SetTicket(ticket);
  if (SameText(s_currentAction, k.ActionGrantedDBs)) {
    // The listing carries no application token, unlike the other three actions.
    builder.SetExcludeParents("0");
    builder.SetWithEmbeddedTables("0");
    builder.SetAdminOnly("1");
  } else if (SameText(s_currentAction, k.ActionRenameApp)) {
    builder.SetAppToken(DocManUtil::GetAppToken());
    Util::TString companyName;
    if (GetCompanyName(companyName).Failed()) {
      KX_MESSAGE(kLevelError, kEventDocMan)("Company name was not retrieved from CF_SYSINFO.");
      return kGeneralFailure;
    }
    // IsProductStoreName compares only the part before the first ":", so a colon inside the
    // company name does no harm.
    Util::TString newName = k.AppNameAttachedDocuments + ":" + companyName;
    KX_MESSAGE(kLevelInfo, kEventDocMan)
    ("DocManIdentity::BuildXMLRequest: Attempt to rename application instance to: %s.", newName.c_str());
    builder.SetNewAppName(newName);
  } else if (SameText(s_currentAction, k.ActionGetDBvar)) {
    builder.SetAppToken(DocManUtil::GetAppToken());
    builder.SetVarName(s_varName);
  } else if (SameText(s_currentAction, k.ActionSetDBvar)) {
    builder.SetAppToken(DocManUtil::GetAppToken());
    builder.SetVarName(s_varName);
    builder.SetValue(s_varValue);
  } else {
    KX_MESSAGE(kLevelError, kEventDocMan)("Wrong API command passed to DocManIdentity::BuildXMLRequest.");
    return kGeneralFailure;
  }
  builder.CloseMemory();
  // A value the body cannot carry (a company name holding a control
  // character, say) was refused and logged: nothing is sent.
  if (builder.HasRefusedValue()) return E_INVALIDARG;
  return 0;
}

// Sends the built body and handles the reply by s_currentAction, which must still be the action
// the body was built for. Results reach the callers through the static members; the return value
// tells only success or failure.
HRESULT DocManIdentity::SendAndExecuteHTTPRequest(DocManXmlBuilder& builder, const Util::TString& dbid) {
  const DocManConstants& k = DocManConstants::Get();
  const bool granted = SameText(s_currentAction, k.ActionGrantedDBs);
  // The listing is the one action without a store. For the others the id becomes part of the
  // address, so its shape is checked before the address is put together.
  if (!granted && !DocManUtil::IsStoreId(dbid)) {
    KX_MESSAGE(kLevelError, kEventDocMan)
    ("DocManIdentity::SendAndExecuteHTTPRequest: The dbid is not a store id; nothing is sent.");
    return kRequestFailed;
  }
  Util::TString url = granted ? DocManUtil::GetMainURL() : DocManUtil::GetServerURLPrefix() + "/db/" + dbid;

  DocManUploader uploader(DocManUploader::kSendData);
  uploader.SetURL(url);
  uploader.SetUploadData(builder.GetRequestText());
  // The action text is itself the complete header line, line feed included, so it is passed on
  // unchanged.
  uploader.SetHeaders(s_currentAction);
  if (DocManUtil::IsSilentMode()) {
    uploader.TransportCallback();
  } else {
    // The callback borrows the uploader by reference, so it must have finished before the result
    // is read below.
    CSessionAnim animation(kAnimationOnlineRequest);
    animation.DoAnimation(CBFunctor0([&uploader] { uploader.TransportCallback(); }));
  }
  if (uploader.GetResult() != 0) {
    // A stop by the user has its own code and is not logged as an error.
    if (uploader.GetResult() == IC_ERR_STOPPED) return kStoppedByUser;
    KX_MESSAGE(kLevelError, kEventDocMan)("DocManIdentity::SendAndExecuteHTTPRequest: The request failed.");
    return kRequestFailed;
  }

  const Util::TString& reply = uploader.GetResponseFile();
  if (granted) {
    DocManGrantedDBParser parser(reply, &s_grantedDBs);
    return parser.HandleParserDetailedError(parser.Parse(), kRequestFailed, kMsgRequestFailed, false);
  }
  if (SameText(s_currentAction, k.ActionRenameApp) || SameText(s_currentAction, k.ActionSetDBvar)) {
    // These replies carry nothing to extract, so the base parser is enough to tell success from
    // failure.
    DocManParser parser(reply);
    return parser.HandleParserDetailedError(parser.Parse(), kRequestFailed, kMsgRequestFailed, false);
  }
  if (SameText(s_currentAction, k.ActionGetDBvar)) {
    DocManGetDBvarParser parser(reply);
    HRESULT parsed = parser.Parse();
    if (parsed >= 0) {
      s_varValue = parser.GetValue();
      return parsed;
    }
    HRESULT result = parser.HandleParserDetailedError(parsed, kRequestFailed, kMsgRequestFailed, false);
    // The old text is emptied before the result is judged, so a missing variable reads as an empty
    // value and not as that of the store asked before.
    s_varValue.Empty();
    // A missing variable is a normal answer: a store that was never tagged has none. Returning 0
    // lets FindAndAssociateToDB treat it as free to claim.
    if (result == kVariableNotFound) return 0;
    KX_MESSAGE(kLevelError, kEventDocMan)("API_GetDBvar command returned an 'Invalid input' error.");
    return result;
  }
  // BuildXMLRequest has already refused unknown actions, so reaching this point means the two
  // methods no longer handle the same set.
  KX_ASSERT(false, "Wrong API command passed to DocManIdentity::SendAndExecuteHTTPRequest.");
  return 0;
}

Util::Status DocManIdentity::SaveDocManAssociatedDBID(const Util::TString& dbid) {
  DBMgr::FileMgr* fileMgr = DBMgr::DBManager::GetActiveFileMgr();
  if (fileMgr == nullptr) {
    KX_MESSAGE(kLevelError, kEventDocMan)("DocManIdentity::SaveDocManAssociatedDBID: No company file is open.");
    return Util::Status::Fail(Util::Status::kNoCompanyFile);
  }
  Util::TString stored;
  Util::Status status = fileMgr->GetDocManDBID(stored);
  if (status.Failed()) {
    KX_MESSAGE(kLevelError, kEventDocMan)
    ("DocManIdentity::SaveDocManAssociatedDBID: Reading the dbid from the company file failed.");
    return status;
  }
  // A linked file cannot be moved to another store in one step: the id must first be cleared by
  // saving an empty text, which this test lets through.
  if (!stored.IsEmpty() && !dbid.IsEmpty()) {
    KX_ASSERT(false,
              "The DocManAssociatedDBID is not empty in the company file. You can not overwrite it with a not empty "
              "value.");
    return Util::Status::Fail();
  }
  status = fileMgr->SetDocManDBID(dbid);
  if (status.Failed()) {
    KX_MESSAGE(kLevelError, kEventDocMan)
    ("DocManIdentity::SaveDocManAssociatedDBID: Writing the dbid to the company file failed.");
    return status;
  }
  // The notice is for a new link only; clearing the id, server mode and silent mode show nothing.
  if (!dbid.IsEmpty() && !IsServerMode() && !DocManUtil::IsSilentMode()) {
    KXInfoMsgO(0, KX_SOURCE_CONTEXT(), kMsgAssociated, true);
  }
  return status;
}

Util::Status DocManIdentity::SavePrevDocManAssociatedDBID(const Util::TString& dbid) {
  DBMgr::FileMgr* fileMgr = DBMgr::DBManager::GetActiveFileMgr();
  if (fileMgr == nullptr) {
    KX_MESSAGE(kLevelError, kEventDocMan)("DocManIdentity::SavePrevDocManAssociatedDBID: No company file is open.");
    return Util::Status::Fail(Util::Status::kNoCompanyFile);
  }
  Util::TString old;
  // The old id is read only for the check below, so the status of this read is not used.
  fileMgr->GetPrevDocManDBID(old);
  KX_ASSERT(old.IsEmpty() || dbid.IsEmpty(),
            "We're overwriting an old prev DocMan DBID %s with a new prev DocMan DBID %s.", old.c_str(), dbid.c_str());
  // An overwrite is reported but still written, unlike in SaveDocManAssociatedDBID, which refuses
  // it.
  Util::Status status = fileMgr->SetPrevDocManDBID(dbid);
  if (status.Failed()) {
    KX_MESSAGE(kLevelError, kEventDocMan)
    ("DocManIdentity::SavePrevDocManAssociatedDBID: Writing the previous dbid to the company file failed.");
  }
  return status;
}

// Failures are not logged here; FindAndAssociateToDB reports them and goes on as if there were no
// previous store.
Util::Status DocManIdentity::GetPrevDocManAssociatedDBID(Util::TString& dbid) {
  DBMgr::FileMgr* fileMgr = DBMgr::DBManager::GetActiveFileMgr();
  if (fileMgr == nullptr) return Util::Status::Fail(Util::Status::kNoCompanyFile);
  return fileMgr->GetPrevDocManDBID(dbid);
}

// The read can succeed with an empty text, so callers test for failure and for emptiness.
Util::Status DocManIdentity::GetCompanyGUID(Util::TString& guid) {
  return ReadSysInfo(DBMgr::kSysInfoCompanyGUID, guid);
}

Util::Status DocManIdentity::GetCompanyName(Util::TString& name) {
  return ReadSysInfo(DBMgr::kSysInfoCompanyName, name);
}
