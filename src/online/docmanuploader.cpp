/*
 * Runs one HTTP exchange through the IC library: it posts a body from memory, sends a file, or
 * fetches a file into a fresh temporary folder. The setters come first; TransportCallback then
 * builds the request, starts it and blocks on an event until StatusCallback has stored the reply's
 * file names or an error code. The outcome is left in m_result. The reply lives in temporary files
 * that the uploader erases at its end unless TakeResponseFile took the reply over. With request
 * logging on and the request data not hidden, the files stay on disk with their credentials
 * masked.
 */
#include "online/docmanuploader.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "host/featureslib.h"
#include "host/winbase.h"
#include "online/docmanconstants.h"
#include "online/docmanparser.h"
#include "online/docmanutil.h"
#include "paperdeck/paperdeck.h"

namespace {

// How long the requesting thread waits for the library's completion.
constexpr DWORD kTransferWaitMs = 600000;
constexpr short kStringTable = 1600;
// One fixed length for every value, so a log does not even show how long the masked text was.
constexpr char kMask[] = "********";

// The phase last shown, across all exchanges; only the library's thread
// touches it.
DWORD g_lastPhaseShown = IC_PHASE_NO_CHANGE;

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: std::tolower is undefined for a negative char, which bytes above 127 can
    // be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The address with the values of its credential parameters masked.
std::string MaskAddress(const std::string& url) {
  static const char* const kCredentials[] = {"iamticket", "authid", "agentid", "ticket", "apptoken", "password"};
  std::size_t query = url.find('?');
  if (query == std::string::npos) return url;
  std::string out = url.substr(0, query + 1);
  std::size_t pos = query + 1;
  // Also runs once at pos == size, so an address ending in '&' keeps that last '&'. Names must
  // match as a whole: "?a=1&ticket=xyz" becomes "?a=1&ticket=********", while "myticket=xyz" stays
  // as it is.
  while (pos <= url.size()) {
    std::size_t end = url.find('&', pos);
    if (end == std::string::npos) end = url.size();
    std::string parameter = url.substr(pos, end - pos);
    std::size_t eq = parameter.find('=');
    bool secret = false;
    if (eq != std::string::npos) {
      for (const char* name : kCredentials) secret = secret || EqualsNoCase(parameter.substr(0, eq), name);
    }
    out += secret ? parameter.substr(0, eq + 1) + kMask : parameter;
    if (end >= url.size()) break;
    out += '&';
    pos = end + 1;
  }
  return out;
}

// `xml` with the contents of its password, ticket and apptoken elements
// masked.
std::string MaskCredentialElements(std::string xml) {
  static const char* const kElements[] = {"password", "ticket", "apptoken"};
  for (const char* name : kElements) {
    std::string open = std::string("<") + name;
    std::string close = std::string("</") + name + ">";
    std::size_t pos = 0;
    while ((pos = xml.find(open, pos)) != std::string::npos) {
      std::size_t after = pos + open.size();
      char next = after < xml.size() ? xml[after] : 0;
      // The name must end here, or "<ticket" would also match the start of a longer name such as
      // "<ticketcount>".
      if (next != '>' && next != ' ' && next != '\t' && next != '\r' && next != '\n') {
        pos = after;
        continue;
      }
      std::size_t tagEnd = xml.find('>', after);
      if (tagEnd == std::string::npos) break;
      // A self-closing element has no content, and looking for its end tag would run into a later
      // element.
      if (xml[tagEnd - 1] == '/') {
        pos = tagEnd;
        continue;
      }
      std::size_t contentEnd = xml.find(close, tagEnd + 1);
      if (contentEnd == std::string::npos) {
        // An element left open: everything after its start is left out.
        xml.replace(tagEnd + 1, std::string::npos, kMask);
        break;
      }
      if (contentEnd > tagEnd + 1) xml.replace(tagEnd + 1, contentEnd - tagEnd - 1, kMask);
      // The end tag is searched again because the mask has moved it: in "<ticket>abc</ticket>" it
      // goes from offset 11 to 16, and the scan resumes behind it at 25.
      pos = xml.find(close, tagEnd + 1) + close.size();
    }
  }
  return xml;
}

// The body as the request log shows it: the XML with credentials masked;
// of a multipart body only its XML part and its size.
std::string BodyForLog(const char* data, unsigned int length, const Util::TString& contentType) {
  std::string_view body(data, length);
  std::string type = contentType.c_str();
  if (!StartsWithNoCase(type, "multipart/form-data")) return MaskCredentialElements(std::string(body));
  std::string size = "(multipart/form-data body of " + std::to_string(length) + " bytes; only its XML part is shown)";
  // Whenever the boundary or the first part cannot be found, only the size is logged, never the
  // raw body.
  std::size_t b = type.find("boundary=");
  if (b == std::string::npos) return size;
  std::string boundary = type.substr(b + 9);
  // The 9 above is the length of "boundary="; the value ends at the next ';', space or line break,
  // or else at the end of the text.
  boundary = boundary.substr(0, boundary.find_first_of("; \r\n"));
  std::size_t start = body.find("\r\n\r\n");
  // The first part is taken as the XML: it starts after the first blank line, 4 characters long as
  // CR LF CR LF, and ends before the next boundary line.
  std::size_t end = start == std::string_view::npos ? start : body.find("\r\n--" + boundary, start + 4);
  if (end == std::string_view::npos) return size;
  std::string xml(body.substr(start + 4, end - start - 4));
  return MaskCredentialElements(xml) + "\n" + size;
}

bool ReadWholeFile(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Rewrites a kept file with `mask` applied, when that changes it.
void MaskKeptFile(const Util::TString& path, std::string (*mask)(std::string)) {
  if (path.IsEmpty()) return;
  std::string text;
  if (!ReadWholeFile(path.c_str(), text)) return;
  std::string masked = mask(text);
  if (masked == text) return;
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out.write(masked.data(), static_cast<std::streamsize>(masked.size()));
  if (!out) {
    // Closed first, since Windows refuses to delete a file that is still open without delete
    // sharing.
    out.close();
    // A file that cannot be masked is not kept.
    DeleteFileA(path.c_str());
  }
}

// Reply header lines with the values of the cookies they set masked.
std::string MaskCookieLines(std::string headers) {
  std::string out;
  std::istringstream lines(headers);
  std::string line;
  while (std::getline(lines, line)) {
    if (StartsWithNoCase(line, "Set-Cookie:")) {
      std::size_t eq = line.find('=');
      std::size_t end = line.find(';', eq == std::string::npos ? 0 : eq);
      // Only the value goes, and the attributes stay: "Set-Cookie: sid=abc; Path=/" becomes
      // "Set-Cookie: sid=********; Path=/". Without a ';' the rest of the line is replaced.
      if (eq != std::string::npos) line.replace(eq + 1, (end == std::string::npos ? line.size() : end) - eq - 1, kMask);
    }
    out += line;
    out += '\n';
  }
  return out;
}

Util::TString ModuleString(short id) {
  Util::TString text;
  text.LoadStringA(GetPaperdeckInstance(), kStringTable, id);
  return text;
}

}  // namespace

// An unknown mode is accepted here and fails only in TransportCallback, with E_INVALIDARG.
DocManUploader::DocManUploader(int transportMode) : m_transportMode(transportMode) {}

DocManUploader::~DocManUploader() {
  DeleteTemporaryFiles();
}

void DocManUploader::SetURL(const Util::TString& url) {
  m_url = url;
}

// Keeps only a pointer into the string's buffer. The caller must keep that string alive and
// unchanged until TransportCallback has returned.
void DocManUploader::SetUploadData(const Util::TString& data) {
  m_uploadData = data.c_str();
  m_uploadDataLen = static_cast<unsigned int>(data.GetLength());
}

// As above, the bytes are not copied. The explicit length lets a body contain zero bytes.
void DocManUploader::SetUploadData(const char* data, unsigned int length) {
  m_uploadData = data;
  m_uploadDataLen = length;
}

// The file passes to the uploader, which erases it in DeleteTemporaryFiles, so this must be a
// temporary file and not a user's document.
void DocManUploader::SetRequestFile(const Util::TString& path) {
  m_requestFile = path;
}

void DocManUploader::SetHeaders(const Util::TString& actionLine) {
  Util::TString flavor = GetKXEditionFlavor();
  m_headers.Format(DocManConstants::Get().UserAgentFormat.c_str(), GetKXProductVersion(), flavor.c_str());
  // Appended with nothing in between, so the line break between the two headers must come from the
  // format or from the action line.
  m_headers += actionLine;
}

// Hands the reply file to the caller, who must delete it from now on. With the name emptied, the
// destructor no longer finds it.
Util::TString DocManUploader::TakeResponseFile() {
  Util::TString file = m_responseFile;
  m_responseFile.Empty();
  return file;
}

void DocManUploader::SetContentType(const Util::TString& contentType) {
  m_contentType = contentType;
}

void DocManUploader::SetProgressKind(int progressKind) {
  m_progressKind = progressKind;
}

// Besides keeping the body out of the log, this makes DeleteTemporaryFiles erase the files even
// while request logging is on.
void DocManUploader::SetHideRequestData(bool hide) {
  m_hideRequestData = hide;
}

// Does the whole exchange before it returns, with 0 in m_result for success. Until ICConnect
// succeeds, each failing step closes just what is open by then; after that, every way out goes
// through Finish, which disconnects and closes.
void DocManUploader::TransportCallback() {
  m_result = 0;
  LONG code = ICInitialize(0);
  if (code != 0) {
    m_result = code;
    HandleIClientError("ICInitialize", code);
    return;
  }
  LONG openError = 0;
  HICINET inet = ICOpenInet(&openError);
  if (inet == nullptr) {
    // E_FAIL stands in when the library gives no code, so that a missing handle cannot read as
    // success.
    m_result = openError != 0 ? openError : E_FAIL;
    HandleIClientError("ICOpenInet", m_result);
    return;
  }
  if (ICNeedsInternetSetup()) {
    ICInternetSetup setup{};
    setup.owner = GetActiveWindow();
    code = ICRunInternetSetupEx(&setup, sizeof setup);
    if (code != 0) {
      m_result = code;
      HandleIClientError("ICRunInternetSetupEx", code);
      ICCloseInet(inet);
      return;
    }
  }
  code = ICConnect(GetActiveWindow());
  if (code != 0) {
    m_result = code;
    HandleIClientError("ICConnect", code);
    ICCloseInet(inet);
    return;
  }

  m_responseFile.Empty();
  m_responseHeadersFile.Empty();
  // The user's private temporary folder; empty when it cannot be made or
  // used, and then the exchange fails rather than write anywhere else.
  Util::TString replyFolder = Util::GetSystemDirectoryPath(Util::kSystemDirTemp);
  if (replyFolder.IsEmpty()) {
    m_result = IC_ERR_CANNOT_MAKE_FOLDER;
    HandleIClientError(m_transportMode == kSendData   ? "ICSendDataRequest"
                       : m_transportMode == kSendFile ? "ICSendFileRequest"
                                                      : "ICGetFileRequest",
                       m_result);
    Finish(inet);
    return;
  }
  // A manual-reset event that starts unset: once signalled it stays so, and a completion that
  // arrives before the wait begins is not lost.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("Unable to create the transfer's event, error: %lu", static_cast<unsigned long>(GetLastError()));
    m_result = kResultNoEvent;
    Finish(inet);
    return;
  }
  // Lives on this stack frame while the library holds its address, and points at the two members
  // that receive the file names. The function may therefore not return while a callback can still
  // come.
  CallbackRecord record{event, &m_responseFile, &m_responseHeadersFile, 0, m_progressKind};

  HICREQUEST request = nullptr;
  LONG error = 0;
  const char* failedCall = nullptr;
  switch (m_transportMode) {
    case kSendData:
      // A failed check sets m_result itself and leaves failedCall null, so the steps below are
      // skipped and nothing overwrites the result.
      if (!KX_ASSERT(m_uploadData != nullptr && m_uploadDataLen > 0, "m_uploadData != NULL && m_uploadDataLen > 0")) {
        m_result = kResultNoBody;
        break;
      }
      LogRequest(Util::TString());
      request = ICSendDataRequest(&error, inet, m_url.c_str(), m_uploadData, m_uploadDataLen, replyFolder.c_str(),
                                  &DocManUploader::StatusCallback, &record);
      if (request == nullptr) {
        failedCall = "ICSendDataRequest";
        break;
      }
      // If this fails, the request exists but must not start; failedCall being set is what blocks
      // the steps below.
      error = ICSetHTTPInfo(request, 0, 1, m_contentType.c_str(), m_headers.c_str(), 1, -1);
      if (error != 0) failedCall = "ICSetHTTPInfo";
      break;
    case kSendFile:
      LogRequest(Util::TString());
      request = ICSendFileRequest(&error, inet, m_url.c_str(), m_requestFile.c_str(), replyFolder.c_str(),
                                  &DocManUploader::StatusCallback, &record);
      if (request == nullptr) {
        failedCall = "ICSendFileRequest";
        break;
      }
      error = ICSetHTTPInfo(request, 0, 1, m_contentType.c_str(), m_headers.c_str(), 1, -1);
      if (error != 0) failedCall = "ICSetHTTPInfo";
      break;
    case kGetFile: {
      Util::TString folder;
      // A folder of its own for each download keeps the fetched file from colliding with files of
      // other transfers.
      if (CreateTemporaryDirectory(replyFolder, folder).Failed()) {
        HandleIClientError("ICGetFileRequest", IC_ERR_CANNOT_MAKE_FOLDER);
        m_result = IC_ERR_CANNOT_MAKE_FOLDER;
        break;
      }
      LogRequest(folder);
      request = ICGetFileRequest(&error, inet, m_url.c_str(), folder.c_str(), &DocManUploader::StatusCallback, &record);
      if (request == nullptr) {
        failedCall = "ICGetFileRequest";
        break;
      }
      // No content type or headers are passed here, so SetContentType and SetHeaders have no
      // effect on a download.
      error = ICSetHTTPInfo(request, 0, 0, nullptr, nullptr, 1, -1);
      if (error != 0) failedCall = "ICSetHTTPInfo";
      break;
    }
    default:
      KX_ASSERT(false, "Unknown transport mode %d", m_transportMode);
      m_result = E_INVALIDARG;
      break;
  }
  if (failedCall == nullptr && request != nullptr) {
    error = ICSetSSLInfo(request, 2);
    if (error != 0) failedCall = "ICSetSSLInfo";
  }
  if (failedCall == nullptr && request != nullptr) {
    // Both handles are set before the stop handler is registered, because CancelTransfer reads
    // them. In the same way, they are cleared only after the handler is removed.
    m_inet = inet;
    m_request = request;
    CSessionAnim::AdviseUserStopped(CBFunctor0([this] { CancelTransfer(); }));
    error = ICInitiate(inet, request, 0, nullptr);
    if (error != 0) {
      failedCall = "ICInitiate";
      CSessionAnim::UnadviseUserStopped();
      m_inet = nullptr;
      m_request = nullptr;
    } else {
      bool timedOut = false;
      // The limit of 600000 ms is ten minutes. Any result but a signalled event, a failed wait
      // included, is treated as a timeout.
      if (WaitForSingleObject(event, kTransferWaitMs) != WAIT_OBJECT_0) {
        // The exchange has failed; it is stopped, and the wait goes on
        // until the library has delivered the completion, so no callback
        // writes into this exchange after it ends.
        timedOut = true;
        KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
        ("No reply within %lu ms; stopping the transfer.", static_cast<unsigned long>(kTransferWaitMs));
        ICCancel(inet, request);
        WaitForSingleObject(event, INFINITE);
      }
      CSessionAnim::UnadviseUserStopped();
      m_inet = nullptr;
      m_request = nullptr;
      // A timeout outranks whatever the record holds, even a reply that completed between the
      // deadline and the cancel.
      m_result = timedOut ? kResultTimedOut : record.result;
      if (m_result == 0 && m_transportMode != kGetFile) CheckReplyStatus();
      if (m_result != 0) HandleIClientError("IC DownloadCallback", m_result);
    }
  }
  if (failedCall != nullptr) {
    // A null request with no error code still has to end as a failure, hence E_FAIL.
    m_result = error != 0 ? error : E_FAIL;
    HandleIClientError(failedCall, m_result);
  }
  // Closing the session also waits for the library to be done with a
  // request it still holds.
  Finish(inet);
  // Must follow Finish: a callback delivered while the session closes would still signal this
  // event.
  CloseHandle(event);
}

// Turns a bad HTTP status into a failure unless the body explains it. A 500 whose body carries a
// service error code keeps result 0, so the caller can read that error; a 500 with a proxy's page
// becomes IC_ERR_HTTP_STATUS. A status of 0, meaning none could be read, is let through.
void DocManUploader::CheckReplyStatus() {
  int status = StatusOfReply(m_responseHeadersFile);
  if (status == 0 || (status >= 200 && status < 300)) return;
  // Only the service's own error explains a reply that is not a success: a
  // proxy's page, a redirect or a server fault that happens to hold a
  // reply body must not pass for the service's answer.
  DocManParser probe(m_responseFile);
  IXMLDOMDocument2* doc = nullptr;
  // The order counts: the document must be prepared before its error can be extracted, and the
  // code is read only after that.
  bool serviceError = probe.Prepare(doc) == 0 && probe.ExtractErrorInfo(doc) >= 0 && probe.GetErrorCode() != 0;
  if (doc != nullptr) doc->Release();
  if (serviceError) return;
  KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
  ("The server answered with HTTP status %d and no service error.", status);
  m_result = IC_ERR_HTTP_STATUS;
}

// Gives the three-digit status, or 0 when the file is absent or its first line is not a complete
// status line.
int DocManUploader::StatusOfReply(const Util::TString& headersFile) {
  if (headersFile.IsEmpty()) return 0;
  std::ifstream in(headersFile.c_str(), std::ios::binary);
  std::string line;
  int status = 0;
  // The file holds the final response's lines; its status line comes first.
  if (std::getline(in, line) && StartsWithNoCase(line, "HTTP/")) {
    std::size_t space = line.find(' ');
    if (space != std::string::npos) {
      int value = 0;
      std::size_t i = space + 1;
      for (; i < line.size() && i < space + 4 && line[i] >= '0' && line[i] <= '9'; ++i)
        value = value * 10 + (line[i] - '0');
      // Accepts exactly three digits read: in "HTTP/1.1 404 Not Found" the space is at 8, i runs
      // from 9 to 12, and the status is 404. With only "40" the loop stops at 11 and the status
      // stays 0.
      if (i == space + 4) status = value;
    }
  }
  return status;
}

// Ends the session once ICConnect has succeeded. Its errors are logged, but they become the result
// only if the exchange itself had none, so the first failure is the one reported.
void DocManUploader::Finish(HICINET inet) {
  LONG code = ICDisconnect(GetActiveWindow());
  if (code != 0) {
    HandleIClientError("IC DownloadCallback", code);
    if (m_result == 0) m_result = code;
  }
  code = ICCloseInet(inet);
  if (code != 0) {
    HandleIClientError("IC DownloadCallback", code);
    if (m_result == 0) m_result = code;
  }
}

// Called before the request is made, so a request that the library refuses is in the log too.
// `folder` matters only for a download; the other modes pass an empty string.
void DocManUploader::LogRequest(const Util::TString& folder) const {
  if (!DocManUtil::IsRequestLoggingOn()) return;
  std::string url = MaskAddress(m_url.c_str());
  auto log = KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan);
  switch (m_transportMode) {
    case kSendData: {
      std::string body = m_hideRequestData ? std::string("(request data hidden)")
                                           : BodyForLog(m_uploadData, m_uploadDataLen, m_contentType);
      log("\nICSendDataRequest--\nTransport URL: %s\nHeaders: %s\n%s\n\n", url.c_str(), m_headers.c_str(),
          body.c_str());
      break;
    }
    case kSendFile:
      log("\nICSendFileRequest--\nTransport URL: %s\nHeaders: %s\nFile: %s\n\n", url.c_str(), m_headers.c_str(),
          m_requestFile.c_str());
      break;
    default:
      log("\nICGetFileRequest--\nTransport URL: %s\nDirectory: %s\n\n", url.c_str(), folder.c_str());
      break;
  }
}

// Called by the library with the record given at request creation. Every event other than progress
// counts as the completion.
LONG DocManUploader::StatusCallback(LONG event, ICStatusBlock* status) {
  if (status == nullptr) return 0;
  CallbackRecord* record = static_cast<CallbackRecord*>(status->context);
  if (event != IC_EVENT_PROGRESS) {
    if (status->errorCode == 0) {
      *record->responseFile = status->done.replyFile;
      *record->responseHeadersFile = status->done.replyHeadersFile;
    } else {
      record->result = status->errorCode;
    }
    // Comes last: it wakes TransportCallback, which reads the record and then ends its lifetime,
    // so nothing here may touch the record afterwards.
    SetEvent(record->event);
    return 0;
  }

  DWORD phase = status->progress.phase;
  // Progress events repeat within a phase, so the display is told only when the phase changes.
  // Values beyond IC_PHASE_CANCELLING are ignored and not remembered.
  if (phase != g_lastPhaseShown && phase <= IC_PHASE_CANCELLING) {
    g_lastPhaseShown = phase;
    switch (phase) {
      case IC_PHASE_LOOKING_UP_NAME:
        CSessionAnim::OnLookingUpName();
        break;
      case IC_PHASE_CONTACTING_HOST: {
        short id = record->progressKind == kProgressUploading     ? 1
                   : record->progressKind == kProgressDownloading ? 2
                                                                  : 3;
        CSessionAnim::UpdateStatusText(ModuleString(id).c_str());
        CSessionAnim::OnContactingHost();
        break;
      }
      case IC_PHASE_UPLOADING:
        CSessionAnim::OnUploadingData();
        break;
      case IC_PHASE_DOWNLOADING:
        CSessionAnim::OnDownloadingData();
        break;
      case IC_PHASE_CANCELLING:
        CSessionAnim::OnCancelling();
        break;
      default:
        break;
    }
  }

  DWORD done = 0;
  DWORD total = 0;
  short format = 0;
  short what = 0;
  // A percentage appears only while the phase matches the exchange's own direction, so receiving
  // the reply to an upload does not show as a download.
  if (record->progressKind == kProgressUploading && phase == IC_PHASE_UPLOADING) {
    done = status->progress.bytesUploaded;
    total = status->progress.bytesToUpload;
    format = 4;
    what = 1;
  } else if (record->progressKind == kProgressDownloading && phase == IC_PHASE_DOWNLOADING) {
    done = status->progress.bytesDownloaded;
    total = status->progress.bytesToDownload;
    format = 5;
    what = 2;
  }
  if (format != 0 && total > 0) {
    // A total of 0 is excluded above, as it would divide by zero. Doubles avoid the overflow of
    // done * 100 in 32 bits, and the cast rounds down: 999 of 1000 bytes shows 99.
    int percent = static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
    Util::TString text;
    Util::TString formatText = ModuleString(format);
    // The loaded format must take a text and then an integer, in that order.
    text.Format(formatText.c_str(), ModuleString(what).c_str(), percent);
    CSessionAnim::UpdateStatusText(text.c_str());
  }
  return 0;
}

// Only asks for the stop. The completion still arrives through StatusCallback, and that is what
// ends the wait in TransportCallback.
void DocManUploader::CancelTransfer() {
  ICCancel(m_inet, m_request);
}

// An empty path or a file already gone counts as success, so erasing twice does no harm. Other
// failures give E_FAIL, and the system's code appears only in the log.
LONG DocManUploader::EraseFile(const Util::TString& path) {
  if (path.IsEmpty()) return 0;
  if (DeleteFileA(path.c_str())) return 0;
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) return 0;
  KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
  ("Unable to delete file at %s, error: %lu", path.c_str(), static_cast<unsigned long>(error));
  return E_FAIL;
}

Util::Status DocManUploader::CreateTemporaryDirectory(const Util::TString& base, Util::TString& folder) {
  Util::TString parent = base;
  // Appended as is, so `base` must end in a path separator for the folder to lie inside it.
  parent += "Temporary Korvex Documents";
  // Without a base the folder would land wherever the host happens to work.
  bool ok = !base.IsEmpty();
  // Gives the shared error report at the end a reason, since no system call has failed on this
  // path.
  if (!ok) SetLastError(ERROR_PATH_NOT_FOUND);
  ok = ok && (CreateDirectoryA(parent.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  // The name comes from a file made exclusively; the folder that replaces
  // it is made exclusively too, and a name taken in between is tried again.
  for (int attempt = 0; ok && attempt < 8; ++attempt) {
    char name[MAX_PATH] = {};
    // With 0 as its number, the call finds an unused name and creates an empty file there, which
    // has to go before a folder can take the name.
    ok = GetTempFileNameA(parent.c_str(), "tmp", 0, name) != 0;
    if (!ok) break;
    bool deleteFileOK = DeleteFileA(name) != FALSE;
    KX_ASSERT(deleteFileOK, "deleteFileOK");
    bool createDirectoryOK = CreateDirectoryA(name, nullptr) != FALSE;
    if (createDirectoryOK) {
      folder = name;
      return Util::Status::OK();
    }
    // Only a name clash leads to another attempt, eight in all; any other error ends the loop.
    ok = GetLastError() == ERROR_ALREADY_EXISTS;
    if (!ok) KX_ASSERT(createDirectoryOK, "createDirectoryOK");
  }
  DWORD error = GetLastError();
  KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
  ("Unable to create temp directory, at %s, error: %lu", base.c_str(), static_cast<unsigned long>(error));
  return Util::Status::Fail(Util::Status::kIOError);
}

// Only logs; setting m_result is left to the caller. The zeroed buffer prints as empty text if the
// library writes no message.
void DocManUploader::HandleIClientError(const char* call, LONG code) {
  char text[4096] = {};
  ICGetErrorString(code, text, sizeof text);
  KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
  ("%s ERROR %d: %s", call ? call : "", static_cast<int>(code), text);
}

LONG DocManUploader::DeleteTemporaryFiles() {
  if (DocManUtil::IsRequestLoggingOn() && !m_hideRequestData) {
    // Kept for debugging, without the credentials they carry.
    MaskKeptFile(m_requestFile, MaskCredentialElements);
    // A download's reply is the document itself, and masking would alter its contents.
    if (m_transportMode != kGetFile) MaskKeptFile(m_responseFile, MaskCredentialElements);
    MaskKeptFile(m_responseHeadersFile, MaskCookieLines);
    return 0;
  }
  LONG first = 0;
  // All three are tried even after a failure, and the first error is returned. An erased file's
  // name is emptied, while one that could not be erased keeps its name, so a later call, such as
  // the destructor's, tries it again.
  for (Util::TString* file : {&m_requestFile, &m_responseFile, &m_responseHeadersFile}) {
    LONG result = EraseFile(*file);
    if (result == 0) {
      file->Empty();
    } else if (first == 0) {
      first = result;
    }
  }
  return first;
}
