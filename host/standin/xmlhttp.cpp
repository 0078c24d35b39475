// The XML library's HTTP request over libcurl: one synchronous exchange on
// the calling thread, HTTP/1.1, TLS verified against the system's
// certificates and the host's extra CA file, bounded as the caller asks.
#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/msxml.h"
#include "host/oleauto.h"
#include "host/standin/internetclient.h"
#include "host/standin/log.h"
#include "host/standin/winbasestate.h"
#include "host/utilitieslib.h"

namespace korvex::standin {
namespace {

// send returns this for each libcurl failure that is neither a timeout nor an oversized reply, so
// a failed TLS check ends here as well as a refused connection.
constexpr HRESULT kNotReached = static_cast<HRESULT>(0x800C0005);
constexpr HRESULT kTimedOut = static_cast<HRESULT>(0x800C000B);
constexpr HRESULT kReplyTooLarge = static_cast<HRESULT>(0x800C0008);
// The largest reply body kept.
constexpr std::size_t kMaxReply = 16u * 1024 * 1024;
constexpr long kDefaultConnectMs = 60000;

// The source macros expand here, so each entry carries this helper's place and not its caller's;
// the text itself has to tell what failed.
void Log(int level, const std::string& text) {
  WriteLogEntry(level, Util::Ops::kEventGeneral, __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__, text.c_str());
}

std::string Utf8(BSTR text) {
  if (text == nullptr) return std::string();
  // The first call only measures. The length is passed explicitly, so no terminator is counted and
  // the string gets exactly the converted bytes.
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(SysStringLen(text)), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(SysStringLen(text)), out.data(), bytes, nullptr, nullptr);
  }
  return out;
}

// Passing VT_EMPTY as the type accepts nothing but an absent value; open uses that to refuse
// credentials.
bool IsEmptyOr(const VARIANT& value, VARTYPE type) {
  return value.vt == VT_EMPTY || value.vt == VT_NULL || value.vt == type;
}

// A finite bound, shortened to the host's limit of timed waits.
long Bounded(long milliseconds) {
  DWORD limit = TimedWaitLimitMs();
  // With a limit of 30000, 60000 becomes 30000 and 10000 stays. A limit of 0 shortens nothing.
  if (milliseconds > 0 && limit != 0 && static_cast<DWORD>(milliseconds) > limit) return static_cast<long>(limit);
  return milliseconds;
}

// One reusable request: open, then optional headers, then send, then the getters. The timeouts may
// be set at any point before send and outlast a new open. Only the reference count is atomic; the
// other fields have no lock.
class HttpRequest : public IXMLHTTPRequest {
 public:
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    // The count is kept in a local because no member may be read once the object is deleted.
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  HRESULT open(BSTR method, BSTR url, VARIANT async, VARIANT user, VARIANT password) override {
    std::string m = Utf8(method);
    std::string u = Utf8(url);
    bool sync = async.vt != VT_BOOL || async.boolVal == VARIANT_FALSE;
    bool schemeOk = u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0;
    // The checks come before any member changes, so a refused open leaves the former request as it
    // was. Method and scheme are compared case-sensitively: "get" is refused. An absent async flag
    // counts as synchronous.
    if ((m != "GET" && m != "POST") || !schemeOk || !IsEmptyOr(async, VT_BOOL) || !sync || !IsEmptyOr(user, VT_EMPTY) ||
        !IsEmptyOr(password, VT_EMPTY)) {
      return E_INVALIDARG;
    }
    m_method = m;
    m_url = u;
    m_headers.clear();
    m_opened = true;
    m_replied = false;
    m_status = 0;
    m_reply.clear();
    return S_OK;
  }

  HRESULT setRequestHeader(BSTR header, BSTR value) override {
    if (!m_opened) return E_FAIL;
    std::string name = Utf8(header);
    std::string text = Utf8(value);
    // A line break would let one value add further header lines, and a colon would move the point
    // where the name ends.
    if (name.empty() || name.find_first_of("\r\n:") != std::string::npos ||
        text.find_first_of("\r\n") != std::string::npos) {
      return E_INVALIDARG;
    }
    m_headers.push_back(name + ": " + text);
    return S_OK;
  }

  HRESULT setTimeouts(LONG resolveTimeout, LONG connectTimeout, LONG sendTimeout, LONG receiveTimeout) override {
    if (resolveTimeout < 0 || connectTimeout < 0 || sendTimeout < 0 || receiveTimeout < 0) return E_INVALIDARG;
    // Zero in either part leaves the connect phase without a bound of the caller's, and then the
    // total has none either. For 5000, 10000, 30000 and 60000 the connect bound is 15000 and the
    // total 105000.
    m_connectMs = resolveTimeout == 0 || connectTimeout == 0 ? 0 : long{resolveTimeout} + connectTimeout;
    m_totalMs = m_connectMs == 0 || sendTimeout == 0 || receiveTimeout == 0
                    ? 0
                    : m_connectMs + long{sendTimeout} + long{receiveTimeout};
    return S_OK;
  }

  HRESULT send(VARIANT body) override {
    if (!m_opened) return E_FAIL;
    if (!IsEmptyOr(body, VT_BSTR)) return E_INVALIDARG;
    std::string data = body.vt == VT_BSTR ? Utf8(body.bstrVal) : std::string();
    m_replied = false;
    m_reply.clear();

    // Runs once per process; if it fails, every later send returns E_OUTOFMEMORY.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURL* easy = initialised ? curl_easy_init() : nullptr;
    if (easy == nullptr) return E_OUTOFMEMORY;
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (const std::string& line : m_headers) headers = curl_slist_append(headers, line.c_str());
    // A header name with nothing after the colon makes libcurl drop its own "Expect:
    // 100-continue", which could delay a larger POST.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_URL, m_url.c_str());
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a process with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    std::string ca = ic::ExtraCaFile();
    if (!ca.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, Bounded(m_connectMs > 0 ? m_connectMs : kDefaultConnectMs));
    // libcurl counts this over the whole exchange, connecting included, hence the sum in
    // setTimeouts. Without it a slow reply may take any length of time.
    if (m_totalMs > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, Bounded(m_totalMs));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (m_method == "POST") {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      // libcurl does not copy the body, so `data` has to live until the transfer is over.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpRequest::OnData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    m_tooLarge = false;
    CURLcode rc = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);

    // The address is logged without its query, which may carry values of
    // the caller's.
    std::string where = m_url.substr(0, m_url.find('?'));
    // Tested before `rc`, since stopping the transfer in OnData also makes libcurl report an
    // error.
    if (m_tooLarge) {
      Log(Util::Ops::kLevelError,
          "XMLHTTP " + m_method + " " + where + ": the reply is larger than " + std::to_string(kMaxReply) + " bytes");
      m_reply.clear();
      return kReplyTooLarge;
    }
    if (rc != CURLE_OK) {
      Log(Util::Ops::kLevelError, "XMLHTTP " + m_method + " " + where + " failed: " +
                                      (error[0] != 0 ? std::string(error) : std::string(curl_easy_strerror(rc))));
      m_reply.clear();
      return rc == CURLE_OPERATION_TIMEDOUT ? kTimedOut : kNotReached;
    }
    // Any HTTP status counts as success here, 404 or 500 included; the caller has to read it
    // through get_status.
    m_status = static_cast<LONG>(status);
    m_replied = true;
    return S_OK;
  }

  HRESULT get_status(LONG* status) override {
    if (status == nullptr) return E_POINTER;
    if (!m_replied) return E_FAIL;
    *status = m_status;
    return S_OK;
  }

  HRESULT get_responseText(BSTR* text) override {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    if (!m_replied) return E_FAIL;
    CComBSTR reply(m_reply.c_str());
    // A null string is a failure only when there was text to convert; an empty reply becomes an
    // empty BSTR below, not null.
    if (reply.m_str == nullptr && !m_reply.empty()) return E_OUTOFMEMORY;
    *text = reply.m_str != nullptr ? reply.Detach() : SysAllocString(u"");
    return *text != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  // Private, so that only Release can destroy the object.
  ~HttpRequest() override = default;

  static std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<HttpRequest*>(user);
    std::size_t bytes = size * count;
    if (self->m_reply.size() + bytes > kMaxReply) {
      self->m_tooLarge = true;
      // Returning fewer bytes than were handed over makes libcurl abort the transfer. A reply of
      // exactly kMaxReply bytes still passes.
      return 0;
    }
    self->m_reply.append(data, bytes);
    return bytes;
  }

  std::atomic<ULONG> m_refs{1};
  // Stays set after send, so the same request can be sent again with its headers.
  bool m_opened = false;
  bool m_replied = false;
  bool m_tooLarge = false;
  std::string m_method;
  std::string m_url;
  std::vector<std::string> m_headers;
  long m_connectMs = 0;
  long m_totalMs = 0;
  LONG m_status = 0;
  std::string m_reply;
};

}  // namespace
}  // namespace korvex::standin

namespace Util {
namespace MSXML_XML {

// The new object starts with one reference, which belongs to the caller.
HRESULT CreateHttpRequest(IXMLHTTPRequest** request) {
  if (request == nullptr) return E_POINTER;
  *request = new (std::nothrow) korvex::standin::HttpRequest();
  return *request != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace MSXML_XML
}  // namespace Util
