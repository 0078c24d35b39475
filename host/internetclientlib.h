// InternetClientLib: the host's HTTP client as the module calls it.
//
// A caller opens a session, makes a request (send a body held in memory,
// send a file, or fetch a file into a folder), sets its HTTP and TLS
// details and initiates it.  Every initiated request runs on the library's
// one transfer thread, which serves any number of requests at once and
// reports progress and completion to the request's status callback on that
// thread.  The reply body and the reply's header lines go to files whose
// paths the completion reports.
//
// TLS always verifies the peer's certificate and host name; nothing turns
// that off.  The requests speak HTTP/1.1, so header lines keep their case.
#pragma once

#include <cstddef>

#include "host/platform.h"

// A session of the internet client, and one request made in it.
typedef struct ICInet__* HICINET;
typedef struct ICRequest__* HICREQUEST;

// ---- Error codes -----------------------------------------------------------
// Every call returns 0 for success or one of these; ICGetErrorString
// describes each.
constexpr LONG IC_ERR_NOT_INITIALIZED = 0x4000001;  // ICInitialize has not run
constexpr LONG IC_ERR_STOPPED = 0x4000002;          // the transfer was stopped (ICCancel or the callback)
constexpr LONG IC_ERR_INVALID_HANDLE = 0x4000003;   // no such session or request (or no longer)
constexpr LONG IC_ERR_INVALID_ARGUMENT = 0x4000004;
constexpr LONG IC_ERR_OUT_OF_MEMORY = 0x4000005;
constexpr LONG IC_ERR_WRONG_STATE = 0x4000006;          // e.g. a request initiated twice
constexpr LONG IC_ERR_NAME_NOT_RESOLVED = 0x4030190;    // the server's name could not be looked up
constexpr LONG IC_ERR_CANNOT_MAKE_FOLDER = 0x4030191;   // the reply or download folder could not be made or used
constexpr LONG IC_ERR_CANNOT_CONNECT = 0x4030192;       // the server could not be reached
constexpr LONG IC_ERR_SECURE_CHANNEL = 0x4030193;       // TLS failed: certificate not trusted, wrong host name...
constexpr LONG IC_ERR_HTTP_STATUS = 0x4030194;          // the server answered a file fetch with an error status
constexpr LONG IC_ERR_TIMED_OUT = 0x4030195;            // the transfer took longer than allowed
constexpr LONG IC_ERR_CONNECTION_LOST = 0x4030196;      // sending or receiving failed part way
constexpr LONG IC_ERR_CANNOT_READ_REQUEST = 0x4030197;  // the file to send cannot be read
constexpr LONG IC_ERR_CANNOT_WRITE_REPLY = 0x4030198;   // a reply file cannot be written
constexpr LONG IC_ERR_BAD_ADDRESS = 0x4030199;          // not an http or https address
constexpr LONG IC_ERR_TOO_MANY_REDIRECTS = 0x403019A;
constexpr LONG IC_ERR_REQUEST_TOO_LARGE = 0x403019D;  // the server refused the request as too large (HTTP 413)
constexpr LONG IC_ERR_TRANSFER_FAILED = 0x403019F;    // any other failure of the transfer

// ---- Status callback -------------------------------------------------------

// Phases of a transfer, in the order they come.
enum ICPhase : DWORD {
  IC_PHASE_LOOKING_UP_NAME = 0,
  IC_PHASE_CONTACTING_HOST = 1,
  IC_PHASE_UPLOADING = 2,
  IC_PHASE_DOWNLOADING = 3,
  IC_PHASE_NO_CHANGE = 4,
  IC_PHASE_CANCELLING = 5,
};

// Events passed to the status callback.
enum ICEvent : LONG { IC_EVENT_PROGRESS = 0, IC_EVENT_COMPLETE = 1 };

// Room for each reply path in the status block, terminator included.
constexpr std::size_t IC_STATUS_PATH_SIZE = 282;

// The status block passed to the callback.  While a transfer runs it holds
// the phase and byte counts (unsigned 32-bit; a size the server did not give
// is 0).  On completion the same room holds, each ended by a zero byte, the
// path of the reply file (for a fetch: the fetched file) and of the file of
// the reply's header lines: the header lines of the final response as
// received, each ended by a line feed, the status line first.  Both paths
// are empty when the request failed; the library then has removed the files
// it made.
struct ICStatusBlock {
  LONG errorCode;  // completion: 0, or the request's error code
  void* context;   // the caller's context given with the request
  union {
    struct {
      DWORD phase;  // an ICPhase
      DWORD bytesToDownload;
      DWORD bytesToUpload;
      DWORD bytesDownloaded;
      DWORD bytesUploaded;
    } progress;
    struct {
      char replyFile[IC_STATUS_PATH_SIZE];
      char replyHeadersFile[IC_STATUS_PATH_SIZE];
    } done;
  };
};

// Called on the library's transfer thread: `event` IC_EVENT_PROGRESS as the
// transfer goes on (every change of phase, byte counts at most a few times a
// second, and the final counts), then IC_EVENT_COMPLETE exactly once, after
// which the request handle is gone and the callback is never called for it
// again.  `status` is valid only during the call.  A progress call that
// returns non-zero stops the transfer, which then completes with that code;
// the result of the completion call is ignored.  The callback may call any
// function of this library.
typedef LONG (*ICStatusCallback)(LONG event, ICStatusBlock* status);

// The record of ICRunInternetSetupEx.
struct ICInternetSetup {
  HWND owner;
  DWORD flags;
  char text1[256];
  char text2[256];
  DWORD reserved;
};

extern "C" {

// ---- Sessions ----------------------------------------------------------------

// Starts the library (once per process; later calls only check it).
// `flags` must be 0.  Returns 0 or an error code.
LONG ICInitialize(DWORD flags);

// Opens a session.  Returns its handle, or null with `error` (may be null)
// set to the error code; `error` is 0 on success.
HICINET ICOpenInet(LONG* error);

// Closes a session: requests of it that were never initiated are freed, and
// the running ones are stopped; unless called on the transfer thread, the
// call returns only after their completions have been delivered, so no
// callback of the session runs after it.  Returns 0 or an error code.
LONG ICCloseInet(HICINET inet);

// Non-zero when this machine's internet setup has to run before a
// connection can be made.  Never the case here.
BOOL ICNeedsInternetSetup();
// Runs the machine's internet setup with `setup`, whose `size` must be
// sizeof(ICInternetSetup).  Returns 0 or an error code.
LONG ICRunInternetSetupEx(ICInternetSetup* setup, DWORD size);

// Makes sure the machine is connected to the network (dialling up where the
// machine would), and ends such a connection again.  Return 0 or an error
// code.
LONG ICConnect(HWND owner);
LONG ICDisconnect(HWND owner);

// ---- Requests ----------------------------------------------------------------
// Each returns the new request's handle, or null with `error` set.  The reply
// file and the reply-headers file are made inside `replyFolder` (made first,
// private to the user, when it is missing) under names no other request
// gets; each must fit the status block.  `callback` and `context` are passed
// to every status call.

// POSTs `length` bytes at `data`.  The bytes are not copied: they must stay
// as they are until the request completes or its session is closed.
HICREQUEST ICSendDataRequest(LONG* error, HICINET inet, const char* url, const void* data, DWORD length,
                             const char* replyFolder, ICStatusCallback callback, void* context);
// POSTs the contents of `requestFile`, streamed from disk.  Fails with
// IC_ERR_CANNOT_READ_REQUEST when the file cannot be opened.
HICREQUEST ICSendFileRequest(LONG* error, HICINET inet, const char* url, const char* requestFile,
                             const char* replyFolder, ICStatusCallback callback, void* context);
// GETs `url` into a file in `downloadFolder`, named by the reply's
// Content-Disposition or else by the last part of the address, when that
// name is one plain path component; otherwise "download".  The reply's
// headers file is made in the same folder.  A reply whose status is not 2xx
// fails with IC_ERR_HTTP_STATUS unless it carries the service's
// "VAULTRIX-ERRCODE" header line, which the caller then reads from the
// headers file.
HICREQUEST ICGetFileRequest(LONG* error, HICINET inet, const char* url, const char* downloadFolder,
                            ICStatusCallback callback, void* context);

// HTTP details of a request not yet initiated.  `flags` must be 0.  `verb`:
// 0 GET, 1 POST (a send request must POST; a fetch may POST an empty body).
// `contentType` and `headerLines` may be null; `headerLines` holds
// "Name: value" lines, each ended by a line feed (a carriage return before
// it is allowed), sent as given.  `httpVersion` 1 speaks HTTP/1.1 (0:
// HTTP/1.0).  `timeoutSeconds` limits the whole transfer; -1 sets no limit.
// A POST completes with 0 whatever the reply's status, so that the caller
// reads the service's answer from the reply file; only 413 fails it, with
// IC_ERR_REQUEST_TOO_LARGE.  A fetch follows up to ten redirects.
LONG ICSetHTTPInfo(HICREQUEST request, DWORD flags, DWORD verb, const char* contentType, const char* headerLines,
                   DWORD httpVersion, LONG timeoutSeconds);

// TLS details of a request not yet initiated: `level` 2 asks for TLS 1.2 or
// later, which every other level gets as well.  The peer's certificate and
// host name are always verified against the system's trusted certificates
// and the extra file the host's settings name.
LONG ICSetSSLInfo(HICREQUEST request, DWORD level);

// Starts the request on the transfer thread.  `flags` must be 0 and
// `reserved` null.  A request stopped before it was initiated completes at
// once with IC_ERR_STOPPED.
LONG ICInitiate(HICINET inet, HICREQUEST request, DWORD flags, void* reserved);

// Stops a request from any thread: a running one reports the cancelling
// phase and completes promptly with IC_ERR_STOPPED; one that is completing
// just then is not changed.  Returns 0, or IC_ERR_INVALID_HANDLE when the
// request is gone.
LONG ICCancel(HICINET inet, HICREQUEST request);

// ---- Texts -----------------------------------------------------------------

// Describes `code` into `buffer` of `size` bytes (cut to fit, always ended by
// a zero byte when `size` > 0).
void ICGetErrorString(LONG code, char* buffer, DWORD size);

}  // extern "C"
