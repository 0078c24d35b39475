// DocManUploader: one exchange with the online store through the host's
// internet client.  It sends a body held in memory, sends a file, or fetches
// a file into a new folder of its own, and leaves the reply in files for the
// reply parsers or the caller.
//
// The caller sets the address, the header lines and the body, then runs
// TransportCallback, normally inside the host's busy animation, whose stop
// button cancels the transfer.  The calling thread blocks until the library
// reports completion on its own thread.  One uploader serves one exchange;
// destroying it deletes the request file it was given and the reply files
// unless request logging keeps them.
#pragma once

#include <cstdint>

#include "host/internetclientlib.h"
#include "host/platform.h"
#include "host/utilitieslib.h"

class DocManUploader {
 public:
  enum TransportMode { kSendData = 0, kSendFile = 1, kGetFile = 2 };
  enum ProgressKind { kProgressUploading = 0, kProgressDownloading = 1, kProgressCommunicating = 2 };

  // The result of an exchange whose completion did not come within the
  // wait (600000 ms): the library's own "timed out" code, so the message
  // shown for it reads as a time-out.  The transfer has then been stopped.
  static constexpr LONG kResultTimedOut = IC_ERR_TIMED_OUT;
  // The result of a send whose memory body is missing or empty: no request
  // is made.
  static constexpr LONG kResultNoBody = E_INVALIDARG;
  // The result when the completion event cannot be made.
  static constexpr LONG kResultNoEvent = E_FAIL;

  explicit DocManUploader(int transportMode);
  ~DocManUploader();
  DocManUploader(const DocManUploader&) = delete;
  DocManUploader& operator=(const DocManUploader&) = delete;

  // The whole request address.
  void SetURL(const Util::TString& url);
  // The body of mode 0: the text's characters and length are kept, not
  // copied, so the text must stay unchanged until the exchange has ended.
  void SetUploadData(const Util::TString& data);
  void SetUploadData(Util::TString&& data) = delete;
  void SetUploadData(const char* data, unsigned int length);
  // The file sent in mode 1; the uploader deletes it when it ends.
  void SetRequestFile(const Util::TString& path);
  // The header lines: the User-Agent line followed by `actionLine` (ended by
  // a line feed).
  void SetHeaders(const Util::TString& actionLine);
  void SetContentType(const Util::TString& contentType);
  void SetProgressKind(int progressKind);
  // A body marked hidden (it holds a password) is never logged, and none of
  // the exchange's files is kept.
  void SetHideRequestData(bool hide);

  // Runs the exchange.  Afterwards GetResult gives 0 or the failure (an
  // internet client error code, IC_ERR_STOPPED when the user stopped it,
  // or one of the kResult codes above), and the reply files are set on
  // success.  A send answered with an HTTP status other than 2xx fails with
  // IC_ERR_HTTP_STATUS unless its reply is a service error (a nonzero
  // errcode), which the caller's parser then reports.  Returns only when the
  // library is done with the exchange.
  void TransportCallback();

  LONG GetResult() const { return m_result; }
  const Util::TString& GetResponseFile() const { return m_responseFile; }
  const Util::TString& GetResponseHeadersFile() const { return m_responseHeadersFile; }
  // Hands the reply file (in mode 2 the fetched file) to the caller, who
  // keeps it: the uploader no longer deletes it.  Returns its path.
  Util::TString TakeResponseFile();

  // Deletes `path`.  An empty path, a deleted file and a file that does not
  // exist give 0; any other failure is logged and gives E_FAIL.
  static LONG EraseFile(const Util::TString& path);

  // The HTTP status of the final response in a reply-headers file; 0 when
  // the file holds no status line.
  static int StatusOfReply(const Util::TString& headersFile);

  // Makes a new folder, unique and private to the user, inside
  // base + "Temporary Korvex Documents" (made when missing) and returns it
  // (without a closing separator) in `folder`.  On failure logs and returns
  // a failed status; an empty base fails, making nothing.
  static Util::Status CreateTemporaryDirectory(const Util::TString& base, Util::TString& folder);

  // Logs "<call> ERROR <code>: <the library's text for it>".
  static void HandleIClientError(const char* call, LONG code);

  // Deletes the request file and the reply files unless request logging
  // keeps them (an exchange marked hidden keeps none); kept files have their
  // credentials masked.  Returns the first failure of EraseFile, else 0.
  LONG DeleteTemporaryFiles();

  // The stop handler: stops the running transfer, which then completes with
  // IC_ERR_STOPPED.  Any thread.
  void CancelTransfer();

  // The record shared with StatusCallback for one exchange, its context:
  // the completion event, where the reply file names go, the result and
  // the progress kind.
  struct CallbackRecord {
    HANDLE event;
    Util::TString* responseFile;
    Util::TString* responseHeadersFile;
    LONG result;
    int progressKind;
  };

  // The internet client's status callback (library thread): on completion
  // stores the reply file names or the error and signals the event; on
  // progress shows a changed phase and the percentage done in the busy
  // animation.
  static LONG StatusCallback(LONG event, ICStatusBlock* status);

 private:
  void LogRequest(const Util::TString& folder) const;
  // Fails a send whose reply is not a success (see TransportCallback).
  void CheckReplyStatus();
  void Finish(HICINET inet);

  int m_transportMode;
  int m_progressKind = kProgressCommunicating;
  Util::TString m_url;
  const char* m_uploadData = nullptr;
  unsigned int m_uploadDataLen = 0;
  Util::TString m_requestFile;
  Util::TString m_headers;
  Util::TString m_contentType{"application/xml"};
  Util::TString m_responseFile;
  Util::TString m_responseHeadersFile;
  HICINET m_inet = nullptr;
  HICREQUEST m_request = nullptr;
  LONG m_result = 0;
  bool m_hideRequestData = false;
};
