// DocManScanner: hands a scan over to the outside scan application and turns
// the files it scanned into documents.
//
// Display writes the settings file that names the scan request, starts the
// scan application with it, polls the application once a second while the
// "Scanning" wait form is up, and once the application has ended reads its
// hand-back list file: each file listed for this request becomes a document
// of the document windows' current object, or of the Inbox.  The attachment
// list form starts it from its Scan button; the host may start it too.
//
// One scanner exists at a time (the singleton).  Everything runs on the
// host's UI thread: the poll timer is a thread timer that the message loop
// runs while the wait form is up.
#pragma once

#include <cstdint>

#include "host/hostformslib.h"
#include "host/platform.h"
#include "host/utilitieslib.h"
#include "host/winprocess.h"
#include "host/winuser.h"

class AttachmentRecord;

class DocManScanner {
 public:
  // A scanner with a new request id: the local time as "Dec 19,2026  08 51
  // 03 AM", followed by a blank and a text that no other scanner of any host
  // process running now has had (two scans within one second differ).
  DocManScanner();
  // Copies every member, the process handles as values.
  DocManScanner(const DocManScanner& other);
  DocManScanner& operator=(const DocManScanner& other);
  virtual ~DocManScanner();

  // Starts a scan whose files go to the Inbox (`addToInbox`) or else to the
  // document windows' current context, as online documents (`addOnline`) or
  // locally attached ones.  Makes the folder of scanned documents (host
  // message 2266 when it cannot be made), finds the scan application in the
  // registry and starts it (host message 2267 when it is not registered, not
  // there or cannot be started), and shows the wait form until the scan has
  // ended and its files are handled.  Replaces the scanner there was.
  static void Display(bool addToInbox, bool addOnline);
  // The singleton, made first when there is none.
  static DocManScanner* GetDocManScanner();
  // Deletes the singleton, if any.
  static void ReleaseDocManScanner();

  // The wait form's procedure: the scanner is the form's reference value.
  static std::int32_t FormProc(FormWinTag* form, FormEventType event, FormObjTag* object, short objectId,
                               std::int32_t a, std::int32_t b);
  // The poll timer's procedure: once the scan application has ended, stops
  // the timer and handles the scanned files.
  static void OnTimer(HWND window, UINT message, UINT_PTR id, DWORD time);

  const Util::TString& GetRequestID() const { return m_requestId; }

  static DocManScanner* s_pDocManScanner;
  static bool s_addToInbox;
  static bool s_addOnline;
  // A hand-back list larger than this (in bytes) is deleted once read.
  static const int s_kMaxFileListSize = 5000000;
  // The lines of a hand-back block after its request id.
  static const int s_kLinesPerRequest = 11;

 protected:
  // Keeps the form; true.
  bool OnCreate(FormWinTag* form, std::int32_t createValue);
  // The wait form is going: a scan application still running is asked to
  // close, and the process handles are closed and the poll timer killed.
  void OnDestroy();
  // Reads the hand-back list for this request, adds each file listed, and
  // closes the wait form.
  void HandleScannedImages();
  // Adds the scanned file at `path` as the document `record`, which this
  // call owns and deletes.  A file outside the folder of scanned documents,
  // one that cannot be opened and one too large for a document are not
  // added (the first and the last with a message).  Once its document is
  // stored (locally or online) the scanned file is deleted, unless its
  // block asked to keep it.
  void AddScannedImageToTable(char* path, AttachmentRecord* record);

 private:
  FormWinTag* m_form = nullptr;
  STARTUPINFOA m_startupInfo;
  PROCESS_INFORMATION m_processInfo;
  UINT_PTR m_timerId = 0;
  Util::TString m_requestId;
  Util::TString m_scanAppPath;
};
