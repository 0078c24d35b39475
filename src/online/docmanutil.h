// DocManUtil: the module's shared toolbox, a class of static functions: the
// service addresses and debug switches, the sign-in ticket, local storage
// paths and files, dates, storage usage and shared messages.
#pragma once

#include <cstdint>
#include <vector>

#include "host/appcorelib.h"
#include "host/hosttypes.h"
#include "host/hostuilib.h"
#include "host/msxml.h"
#include "host/platform.h"
#include "host/utilitieslib.h"
#include "host/winuser.h"

class DocManUtil {
 public:
  // The key of an attached-to object in the company file's attached-document
  // table: kind (1 name, 2 account, 3 item, 4 company, 5 transaction, 6 none,
  // that is the Inbox), type (name, account, item or transaction view type;
  // -1 for the company), ident (the record number; 0 for the company) and
  // text (the object's summary, a row's attached-to text).
  struct ContextInfoForDBTag {
    short kind = 0;
    short type = 0;
    std::int32_t ident = 0;
    Util::TString text;
  };

  // What the online sync of the attached-document table asks the store
  // for: every document (the Doc Center; only those changed since the last
  // sync unless forced), the current context's (the attach dialog), or the
  // Inbox's (the mini Doc Center).
  enum SyncOperation { kSyncDocCenter = 0, kSyncAttachDialog = 1, kSyncMiniDocCenter = 2 };
  // What a batch of online saves does with each document: save it into the
  // Inbox, attach it to the current context, unattach it, or save it with
  // the current context.
  enum DocOperation { kSaveIntoInbox = 0, kAttach = 1, kUnattach = 2, kSaveWithContext = 3 };

  // ---- Service addresses and debug switches ----------------------------
  // Every address has a built-in default and can be replaced as a whole by
  // a key of the debug INI file (section "debugging"); an override equal to
  // the default counts as none.  The built-in server address, landing-page
  // host and application token are the module's settings resource, read
  // once when first needed.  Nothing here talks to the network.

  // The service's server address (scheme and host, no trailing slash):
  // "DocManServerURLPrefix" or the built-in address.
  static Util::TString GetServerURLPrefix();
  // The address of sign-in and account-level actions: "DocManMainURL" or
  // the server address + "/db/main".
  static Util::TString GetMainURL();
  // The company store's documents table: "DocManTableURL", or the server
  // address + "/db/" + store id + "/(_dbid_documents)".  The store id comes
  // from DocManIdentity::GetDocManAssociatedDBID, which may associate the
  // company file and shows its own failure messages.  Returns 0 when the
  // address read differs from that default (an override, even without a
  // store id), otherwise the store-id call's result: with no override and
  // no store id, `url` is empty and the result is that call's failure.
  static HRESULT GetTableURL(Util::TString& url);
  // The invitations table: the same with "/(_dbid_invitations)";
  // "DocManTableURL" replaces this address too.
  static HRESULT GetInvitationsTableURL(Util::TString& url);
  // The file address of uploads and downloads: "DocManFileURL", or the
  // server address + "/file/" + store id + "/(_dbid_documents)"; results as
  // GetTableURL.
  static HRESULT GetFileURL(Util::TString& url);
  // The store's web page: the server address + "/db/" + store id (empty
  // when there is no store id), then, when `withCookies` and all three
  // cookie values of the sign-in state are set, "?iamticket=...&authid=...
  // &agentid=..."; then `extra` (when not null, also when empty) and, when
  // `withTimestamp`, "timestamp=" and the seconds since 1970, each after
  // "&" when the address holds a "?" already, else after "?".
  // "DocManAppURL" replaces the whole result.
  static Util::TString GetAppURL(bool withCookies, bool withTimestamp, const char* extra);
  // True when `dbid` has the shape of the service's store ids: one or more
  // ASCII letters and digits, so that it stands as one plain part of an
  // address.
  static bool IsStoreId(const Util::TString& dbid);
  // "DocManLandingPageURL" or the built-in sign-up landing page.
  static Util::TString GetLandingPageURL();
  // The application token sent with every request: "DocManAppToken" or the
  // built-in token.  A secret: never logged or shown.
  static Util::TString GetAppToken();

  // Switches are on when the value read starts with Y or y.  These three
  // read their key on the first call and keep the answer for the life of
  // the module.
  // "DocManLocalStorageEnabled" (on when absent): local storage is offered.
  static bool IsLocalStorageEnabled();
  // True when the debug INI's "TurnOnDocManRequestLogging" (section
  // "debugging") starts with Y or y: each request's address, header lines
  // and body (credentials left out) go to the host log, and the exchange's
  // files are kept.  Read on the first call and kept for the life of the
  // module.
  static bool IsRequestLoggingOn();
  // "UseDocManMultipartAddRecordRequest" (on when absent): new online
  // records are uploaded as multipart requests.
  static bool UseMultipartAddRecordRequest();
  // These two read their key on every call.
  // "UseDocManAccountUsageInfo" (off when absent): storage usage reports the
  // account pair instead of the application pair.
  static bool UseAccountUsageInfo();
  // "DocManForceRemoveAttachments" (off when absent): removing all
  // attachments skips the online checks.
  static bool IsForceRemoveAttachmentsOn();
  // "UseRTBDocManCancelRequest" (off when absent): the record of a
  // cancelled online subscription goes to the service's alternate table.
  static bool UseRTBDocManCancelRequest();
  // The table that takes the record of a cancelled online subscription,
  // and that table's application token (a secret: never logged or shown):
  // the built-in production table's, or the alternate one's while
  // UseRTBDocManCancelRequest is on.
  static Util::TString GetCancelRequestTableId();
  static Util::TString GetCancelRequestAppToken();

  // Silent mode, off when the module loads: the store association sends
  // its requests without the busy animation and stores an association
  // without its information message.  Only the host sets and clears it
  // (both exported).
  static void SetSilentMode();
  static void ClearSilentMode();
  static bool IsSilentMode();

  // Data INI, section "BETA": "DocManDisabledForTesting" starts with Y or y,
  // which refuses the sign-in and the landing page (host message 2277).
  static bool IsDisabledForTesting();
  // Data INI, section "MISC": the satisfaction survey may be offered unless
  // "DOCMANSURVEYDONTSHOW" holds any text; the user takes the alternate
  // survey service when "DOCMANNPSUSERTB" starts with "1".  Both false when
  // the data INI file's name is not known.
  static bool IsSurveyAllowed();
  static bool IsSurveyTestUser();

  // ---- Sign-in and ticket ----------------------------------------------

  // The module's sign-in state, empty when the module loads.  The sign-in
  // operations fill it; a reply that says the sign-in is gone clears it
  // (ClearSignInState), and every good reply restarts the refresh timer.
  static Util::TString s_ticket;  // empty: not signed in; "1" while a silent refresh is pending
  static Util::TString s_userId;
  static Util::TString s_ticketCookie;  // sent as "iamticket=" in store web page addresses
  static Util::TString s_authId;        // sent as "authid="
  static Util::TString s_agentId;       // sent as "agentid="
  static std::vector<Util::TString> s_roles;
  static bool s_signInDeclined;     // the user chose Work Offline
  static UINT_PTR s_ticketTimerId;  // the refresh timer on the host's main frame window; 0: none

  // The entry of every online operation.  Returns the held ticket at once.
  // Without one: returns the empty ticket when `prompt` is false, the host
  // runs in server mode, or `honourDecline` is set and the user chose Work
  // Offline; otherwise shows the sign-in form (Work Offline offered when
  // `honourDecline` is set and local storage is on) and signs in with
  // API_Authenticate, asking again after a wrong user ID or password.
  // Sets `error` when the form is cancelled or closed, when the module is
  // disabled for testing (warning 2277), or when the user's roles cannot be
  // read after the sign-in (the state is cleared then); a transport failure
  // or Work Offline leaves `error` false.  The reference stays valid; its
  // text changes with the sign-in state.
  static Util::TString& GetAuthenticationTicket(bool prompt, bool& error, bool honourDecline);
  // Stores into `ticket` the result of GetAuthenticationTicket(true, error,
  // false).
  static void DocManLogin(Util::TString& ticket);
  // Without a held ticket: holds the placeholder "1" and refreshes it, which
  // either signs in silently (the service's fresh ticket, no form, no
  // notification) or clears the state.
  static void RequestTicketWithoutSignIn();
  // Asks API_Authenticate for a fresh ticket for the held one (nothing
  // without a ticket).  A good reply with a ticket and a user id replaces
  // both and empties the cached roles; error code 100 or a transport
  // failure keeps the state, except while the placeholder is held; any
  // other outcome clears it.
  static void RefreshAuthenticationTicket();
  // Ends the session with API_SignOut (the ticket in the body), clears the
  // state and tells listeners (8/7).  Does nothing without a ticket.
  static void LogOut();
  // True after the user chose Work Offline, until a sign-in succeeds or the
  // company file closes.
  static bool IsSignInDeclined();
  // The user's role names, read with API_GetUserRole when `refresh` is set
  // or none are cached.  Empty without a ticket or user id.  Sets `error`
  // when the company file has no store address or the reply fails (its
  // message shown); a transport failure shows warning 2253 and leaves
  // `error` false.
  static const std::vector<Util::TString>& GetUserRoles(bool refresh, bool& error);
  // True when the freshly read roles hold "Administrator"; false on error.
  static bool IsOnlineUserAdministrator();
  // Reads the ticket cookie, auth id and agent id from the "Set-Cookie:"
  // lines of a reply-header file; a line sets at most the first of the three
  // names it holds.  Cookies no line names keep their values.
  static void ParseHeaderForTicketUrlParms(const Util::TString& responseHeadersFilename);
  // Reads the service's "VAULTRIX-ERRCODE:" and "VAULTRIX-ERRTEXT:" lines of
  // a reply-header file into `code` (0 when absent) and `text`.  Returns true
  // when a code line was present; false also for an empty name or an
  // unreadable file.
  static bool ParseHeaderForErrors(const Util::TString& responseHeadersFilename, int& code, Util::TString& text);

  // Starts the ticket refresh timer (900000 ms on the host's main frame
  // window), or starts its period anew when it runs, so that the ticket is
  // refreshed only after that long without a good reply.
  static void StartTicketRefreshTimer();
  // The refresh timer's procedure: acts only for the stored timer of the
  // main frame window while a ticket is held.
  static void OnTimer(HWND window, UINT message, UINT_PTR id, DWORD time);
  // Forgets the ticket, the user id, the roles and the three cookies and
  // turns the host's signed-in state off.  The declined flag and the timer
  // stay.
  static void ClearSignInState();

  // ---- Local storage paths, files and dates ----------------------------
  // Local storage of the open company file lies in a folder tree beside it:
  // <company folder>/Attach/<company file name without extension>/.

  // The local storage root, ending with the separator; empty when no
  // company file is open.  Computed on first use and kept until
  // ClearLocalStorageRootCache (the company file closing) forgets it.
  static Util::TString& GetLocalStorageRoot();
  static void ClearLocalStorageRootCache();
  // The Inbox folder: the root + separator + "Inbox" + separator.  The root
  // already ends with a separator, so the text holds two in a row; callers
  // receive and store exactly that text.
  static Util::TString GetInboxPath();
  // The deleted-documents root: the root with the "Attach" component it
  // added replaced by "Deleted", everything else unchanged, ending with the
  // separator; empty when the root is.
  static Util::TString GetDeletedAttachmentsRoot();
  // While a file or folder of `path` exists, makes it "<stem>-<n><ext>"
  // with n the first number from 1 up that is free, the extension being the
  // text from the last "." of the last path component (none when it holds
  // no ".").  Where numbers in the middle of a taken run were freed again,
  // a free number above them may be chosen.
  static void MakeUniqueFileName(Util::TString& path);
  // The number of files (not folders) directly in `folder`; 0 for a folder
  // that cannot be listed.
  static unsigned CountFilesInFolder(const Util::TString& folder);
  // The number of files of local storage: those directly in each of the
  // folders "Company", "Inbox", "Txn", "List/Item", "List/Name" and
  // "List/Account" of the root and directly in their sub-folders (the
  // object folders).  Each file is counted once; files elsewhere (the
  // root's own files among them) are not counted.
  static unsigned CountLocalAttachmentFiles();
  // The number of the company file's attached-document rows that are
  // locally attached.
  static unsigned CountAttachedDocRecords();
  // The file name of the host's maintenance helper library.
  static constexpr const char* kUpdateHelperLibrary = "UpdateHelperLib.dll";
  // Loads the host's helper library `fileName` by its full path in the
  // host's program folder (the folder of the host's program file), never
  // through the system's search for a bare name, which could find a planted
  // library of that name in another folder first.  Null (logged) when the
  // program folder is not known or the library cannot be loaded.
  static HMODULE LoadHostLibrary(const char* fileName);
  // The maintenance update of all attached documents (the repair-links
  // form): checks the company folder, asks before going on when the company
  // file holds more local rows than local storage holds files, then runs
  // UpdateHelperLib's "PerformUpdateForAttachedDocs" and, after its success,
  // tells the user.  Shows host message 188 when the company folder is
  // missing.
  static void PerformUpdateForAttachedDocs();
  // A list-element notification: a merge (event code 2) of a name, item or
  // account while local storage is enabled and both elements are given
  // moves the merged-away element's local files to the survivor.
  static void OnEdListElementChanged(const CNotifyDataEdListElement* data);
  // Loads `text` into `document`; nothing for a null text.  A text that
  // does not load is logged with the parse error's line, position and
  // reason; the text itself never goes to the log.
  static void LoadIntoXML(BSTR text, IXMLDOMDocument* document);
  // True when the running host is an accountant edition.
  static bool IsAccountantEdition();

  // The host date of a time given as decimal milliseconds since 1970 (UTC),
  // such as the store's date fields.  Stores the time in whole seconds into
  // `seconds` (when given; 0 when the text is no such time).  Returns the
  // null date for a null or empty text, leaving `seconds` alone, and for a
  // text that is no number or a time outside 1970 to 2106.
  static DateType32 DateFromEpochMilliseconds(const char* milliseconds, std::uint32_t* seconds);

  // ---- Storage usage and shared messages -------------------------------

  // Asks the service for the bytes the documents take and the limit: the
  // store's pair, or the account's when the debug switch
  // UseDocManAccountUsageInfo is on.  A limit of -1 means none.  Returns
  // false when the pair could not be read: without a ticket (warning 2213
  // unless the ticket call reported an error itself), without a store
  // address, or when the request or its reply failed (logged).
  static bool GetFileAttachmentUsage(std::int64_t& used, std::int64_t& limit);
  // Shows the usage on a form: the label, a meter with the percentage used
  // (never above 100; hidden when the limit is 0) and the text "<used> of
  // <limit>" in the text object.  When the usage cannot be read, hides the
  // label, the meter and the text (and object 145 with text object 117).
  static void ShowStorageUsage(struct FormMgrTag* form, short labelId, short meterId, short textId);
  // The usage as ShowStorageUsage shows it: the text "<used> of <limit>"
  // ("unlimited" for a limit of -1, "0 MB" for 0) and the meter's position,
  // the share used cut to a whole percent and at most 100 (0 without a
  // limit; -1 for a limit of 0, where the meter is not shown).  Returns
  // false, changing neither, when a size cannot be formatted.
  static bool FormatStorageUsage(std::int64_t used, std::int64_t limit, Util::TString& text, int& meterPosition);
  // Shows host warning 2252 with its %1 filled by the text of host message
  // `messageId`: what the user needs an administrator's permission for.
  static void DisplayAdminPermissionWarning(short messageId);
  // Marks one-time message 2375 asked when it has not been; shows nothing.
  static void ShowBeforeAfterMessage();

  // ---- Landing page and satisfaction survey ----------------------------

  // Opens the sign-up landing page in the host's browser ("kxw:browser"
  // with GetLandingPageURL).  Shows host warning 2277 instead when the
  // module is disabled for testing, warning 2263 in a sample company file
  // and the accountant edition's message (table 5100, entries 145 and 146)
  // in an accountant edition; nothing when the host refuses feature 1043.
  static void ShowLandingPage();
  // Offers the satisfaction survey: unless the data INI suppresses it, asks
  // the survey service whether the company's store is eligible and, when it
  // answers "ELIGIBLE", opens the survey page in the host's browser.  Shows
  // nothing when anything on the way fails.
  static void ShowSatisfactionSurvey();
  // Posts the XML text of `request` to `address` (content type "text/xml"),
  // waiting a bounded time for the reply, and reads the reply's message,
  // survey id, cohort id and subscription start date.  Each output is
  // emptied first and stays empty when the request fails, the reply's status
  // is not 200 or the reply lacks it.
  static void PostSurveyRequest(const Util::TString& address, IXMLDOMDocument* request, Util::TString& message,
                                Util::TString& surveyId, Util::TString& cohortId, Util::TString& subscriptionStartDate);
  // The survey service to ask (the alternate one for a survey test user):
  // its address, "DocManSurveyServiceURL" (or, for the alternate,
  // "DocManAlternateSurveyServiceURL") of the debug INI or the built-in
  // host + "/s/" + application id, and its page base, the address with its
  // last "/s/" made "/db/".
  static void GetSurveyService(Util::TString& address, Util::TString& pageBase);

  // ---- Cancelling the online store -------------------------------------

  // After all online documents moved to local storage: shows the cancel
  // form (form 1900).  OK sends the cancellation record with the name,
  // e-mail address and phone number entered and, when the service took it,
  // tells the user (information message 2280) and the listeners (3/5); a
  // cancellation that failed is shown (warning 2208) and keeps the store.
  // Either way the migration's state becomes "Finished".  Cancel tells the
  // listeners that the store is kept (5/1).  Exported.
  static void ShowCancelSubscriptionWindow();
};
