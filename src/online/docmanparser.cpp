/*
 * Loads a reply file into a DOM document, decides whether the store reported an error, and turns
 * failures into result codes and host messages. Parse drives the steps in a fixed order: Prepare,
 * ExtractErrorInfo, then ExtractData only when the error code is zero. The error fields that
 * ExtractErrorInfo fills are what GetErrorDescription and HandleParserDetailedError read later, so
 * those two describe the most recent Parse. Parse itself only logs; showing a message is left to
 * HandleParserDetailedError, which the caller runs with Parse's result.
 */
#include "online/docmanparser.h"

#include <cstdint>

#include "host/appcorelib.h"
#include "host/hostformslib.h"
#include "host/hostmainmodule.h"
#include "host/hosttoolslib.h"
#include "online/docmanutil.h"
#include "paperdeck/paperdeck.h"

namespace {

using Util::Ops::kEventCloud;
using Util::Ops::kEventDocMan;

// Service error codes that mean the sign-in is gone.
bool IsSignInLost(std::int32_t code) {
  // HandleParserDetailedError gives these same codes their own messages (2213, and 2251 for 32),
  // so a code added here probably needs a case there too.
  return code == 4 || code == 20 || code == 21 || code == 22 || code == 32;
}

// The debug switch that logs the service's errors loudly.
bool CloudErrorMessagesOn() {
  // Room for one character and the terminator, which is enough because only the first letter is
  // tested.
  char value[2] = "";
  Util::_UtilGetPrivateProfileString("debugging", "CloudErrorMessages", "N", value, sizeof value,
                                     GetKXDebugIniFileName().c_str(), __FILE__, __LINE__);
  return value[0] == 'Y' || value[0] == 'y';
}

// Reads `text` as a base-10 number (an optional sign, then digits and
// nothing else) that fits 32 bits.
bool ParseErrorCode(const char* text, std::int32_t& code) {
  const char* p = text;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // Empty text and a lone sign are not numbers.
  if (*p == 0) return false;
  std::int64_t value = 0;
  for (; *p != 0; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    // Checking after each digit keeps the 64-bit value from overflowing on long input. The bound
    // is one above INT32_MAX so that -2147483648 gets through; a positive 2147483648 passes here
    // too and is refused by the range check after the sign is applied.
    if (value > std::int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  code = static_cast<std::int32_t>(value);
  return true;
}

// Host messages whose text takes the error description as %1.
bool TakesDescription(short message) {
  return (message >= 2228 && message <= 2231) || message == 2273;
}

}  // namespace

DocManParser::DocManParser(const Util::TString& replyFile) : m_replyFile(replyFile) {}

DocManParser::~DocManParser() = default;

HRESULT DocManParser::Parse() {
  IXMLDOMDocument2* doc = nullptr;
  HRESULT hr = Prepare(doc);
  if (hr >= 0) hr = ExtractErrorInfo(doc);
  if (hr >= 0) {
    if (m_errcode == 0) {
      // Runs before the data is read, so a reply whose ExtractData fails still restarts the timer.
      DocManUtil::StartTicketRefreshTimer();
      hr = ExtractData(doc);
    } else {
      hr = static_cast<HRESULT>(kServiceError);
      bool missingVariable = IsMissingVariableError();
      if (IsSignInLost(m_errcode)) DocManUtil::ClearSignInState();
      // A store variable that does not exist is an answer the callers
      // expect, not a fault worth a log entry.
      if (!missingVariable) {
        Util::TString description;
        GetErrorDescription(description);
        if (CloudErrorMessagesOn()) {
          KX_MESSAGE(Util::Ops::kLevelCritical, kEventDocMan).Text(description.c_str());
        } else {
          KX_MESSAGE(Util::Ops::kLevelTrace, kEventCloud).Text(description.c_str());
        }
      }
    }
  }
  // Prepare can fail with a document already made, so the release stands outside the success
  // branches and covers each path.
  if (doc != nullptr) doc->Release();
  return hr;
}

HRESULT DocManParser::Prepare(IXMLDOMDocument2*& doc) {
  if (!KX_ASSERT(doc == nullptr, "*ppXMLDoc == NULL")) {
    doc->Release();
    doc = nullptr;
  }
  HRESULT hr = Util::MSXML_XML::CreateDOMDocument(&doc);
  if (FAILED(hr) || doc == nullptr) {
    KX_ASSERT(false, "msxml dlls may not be in your path or it may not be registered.");
    return static_cast<HRESULT>(kNoDomDocument);
  }
  // With asynchronous loading off, load returns only when parsing is over, and the parse error
  // read below is final.
  if (FAILED(doc->put_async(VARIANT_FALSE))) {
    KX_ASSERT(false, "Failed on put_async on xml document.");
    return static_cast<HRESULT>(kAsyncSwitchFailed);
  }
  if (FAILED(doc->put_validateOnParse(VARIANT_FALSE))) {
    KX_ASSERT(false, "Failed on put_validateOnParse on xml document.");
    return static_cast<HRESULT>(kValidationSwitchFailed);
  }

  // Whether the load worked is read from the parse error below.
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  // Detach gives the string to the VARIANT, and VariantClear frees it. Without Detach the
  // temporary CComBSTR would free it at the end of this statement and leave load with a dangling
  // pointer.
  source.bstrVal = CComBSTR(m_replyFile.c_str()).Detach();
  VARIANT_BOOL loaded = VARIANT_FALSE;
  doc->load(source, &loaded);
  VariantClear(&source);

  CComPtr<IXMLDOMParseError> error;
  hr = doc->get_parseError(&error);
  if (FAILED(hr) || !error) {
    KX_ASSERT(false, "Failed to get XML dom parse error.  Need this to tell whether a parse error occurred.");
    return FAILED(hr) ? hr : E_FAIL;
  }
  LONG code = 0;
  hr = error->get_errorCode(&code);
  if (FAILED(hr)) return hr;
  // A parse error code of zero means the document loaded, and this is the only way Prepare
  // succeeds.
  if (code == 0) return 0;

  // Where and why only: the reply's text may hold anything, the line that
  // holds the fault included.
  BSTR reason = nullptr;
  // The reason starts as null, so freeing it below is harmless even when this read fails. The
  // result is kNotWellFormed either way.
  hr = error->get_reason(&reason);
  if (KX_ASSERT(SUCCEEDED(hr), "Failed to get reason for XML parse error.")) {
    Util::TString text;
    text.AssignBSTR(reason);
    LONG line = 0;
    LONG position = 0;
    error->get_line(&line);
    error->get_linepos(&position);
    KX_MESSAGE(Util::Ops::kLevelError, kEventDocMan)
    ("XML parse error: %s (line %d, position %d)", text.c_str(), static_cast<int>(line), static_cast<int>(position));
  }
  SysFreeString(reason);
  return static_cast<HRESULT>(kNotWellFormed);
}

HRESULT DocManParser::ExtractErrorInfo(IXMLDOMDocument2* doc) {
  // Cleared first so that a second Parse on the same object does not keep the previous reply's
  // error.
  m_errcode = 0;
  m_errtext.Empty();
  m_errdetail.Empty();
  // The service puts its error elements right under the reply's root; one
  // anywhere else is data of the reply (a record's column, say) and never
  // its outcome.
  Util::TString code;
  HRESULT hr = ExtractValueForRootChild(code, "errcode", doc);
  if (SUCCEEDED(hr) && !code.IsEmpty()) {
    std::int32_t value = 0;
    if (!ParseErrorCode(code.c_str(), value)) {
      KX_MESSAGE(Util::Ops::kLevelError, kEventDocMan)("The reply's errcode is not a decimal number of 32 bits.");
      return static_cast<HRESULT>(kNotWellFormed);
    }
    m_errcode = value;
  }
  if (m_errcode != 0) {
    if (SUCCEEDED(hr)) hr = ExtractValueForRootChild(m_errtext, "errtext", doc);
    if (SUCCEEDED(hr)) hr = ExtractValueForRootChild(m_errdetail, "errdetail", doc);
  }
  return hr;
}

HRESULT DocManParser::ExtractValueForRootChild(Util::TString& out, const char* tag, IXMLDOMDocument2* doc) {
  if (!KX_ASSERT(doc != nullptr, "No XML document passed into ExtractValueForTag.")) return E_INVALIDARG;
  CComPtr<IXMLDOMElement> root;
  HRESULT hr = doc->get_documentElement(&root);
  // A document without a top-level element counts as one without the tag: success, with the output
  // untouched.
  if (FAILED(hr) || !root) return FAILED(hr) ? hr : 0;
  CComBSTR wanted(tag);
  CComPtr<IXMLDOMNode> child;
  hr = root->get_firstChild(&child);
  while (SUCCEEDED(hr) && child) {
    DOMNodeType type = NODE_INVALID;
    hr = child->get_nodeType(&type);
    if (FAILED(hr)) return hr;
    // The children also include text and comment nodes, which are passed over.
    if (type == NODE_ELEMENT) {
      BSTR name = nullptr;
      hr = child->get_nodeName(&name);
      if (FAILED(hr)) return hr;
      // With no compare flags the match is case-sensitive, so "ErrCode" would not be taken for
      // "errcode".
      bool match = VarBstrCmp(name, wanted, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
      SysFreeString(name);
      if (match) {
        BSTR text = nullptr;
        hr = child->get_text(&text);
        if (KX_ASSERT(SUCCEEDED(hr), "Failed to get the value from the node.")) out.AssignBSTR(text);
        SysFreeString(text);
        return hr;
      }
    }
    // The sibling goes into a fresh pointer because CComPtr expects to be empty when its address
    // is taken. Assigning it to child then releases the old node. After the last sibling it is
    // null, which ends the loop.
    CComPtr<IXMLDOMNode> next;
    hr = child->get_nextSibling(&next);
    child = next;
  }
  // MSXML answers S_FALSE when there is no further node; that is turned into a plain 0 here.
  return FAILED(hr) ? hr : 0;
}

HRESULT DocManParser::ExtractData(IXMLDOMDocument2* /*doc*/) {
  return 0;
}

HRESULT DocManParser::ExtractValueForTag(Util::TString& out, const char* tag, IXMLDOMDocument2* doc) {
  if (!KX_ASSERT(doc != nullptr, "No XML document passed into ExtractValueForTag.")) return E_INVALIDARG;
  CComPtr<IXMLDOMNodeList> list;
  HRESULT hr = doc->getElementsByTagName(CComBSTR(tag), &list);
  if (!KX_ASSERT(SUCCEEDED(hr) && list, "Failed to get list of elements by tagname.")) return FAILED(hr) ? hr : E_FAIL;
  LONG length = 0;
  hr = list->get_length(&length);
  if (!KX_ASSERT(SUCCEEDED(hr), "Failed to get number of elements in node list")) return hr;
  // The list is in document order and includes nested elements, so item 0 may sit at any depth. An
  // empty list leaves the output as it was.
  if (length > 0) {
    CComPtr<IXMLDOMNode> node;
    hr = list->get_item(0, &node);
    if (!KX_ASSERT(SUCCEEDED(hr) && node, "Failed to get node from node list.")) return FAILED(hr) ? hr : E_FAIL;
    BSTR text = nullptr;
    hr = node->get_text(&text);
    if (KX_ASSERT(SUCCEEDED(hr), "Failed to get the value from the node.")) out.AssignBSTR(text);
    SysFreeString(text);
  }
  return hr;
}

void DocManParser::GetErrorDescription(Util::TString& out) const {
  out.Empty();
  if (m_errcode != 0) {
    out.Format("Error code: %d\n\nSummary: %s\n\nDetail: %s\n", static_cast<int>(m_errcode), m_errtext.c_str(),
               m_errdetail.c_str());
  }
}

bool DocManParser::IsMissingVariableError() const {
  // The lengths 8 and 10 are those of the two literals and must change with them. "Variable X not
  // found." matches whatever the name in the middle is.
  return m_errcode == 2 && m_errtext.Left(8) == "Variable" && m_errtext.Right(10) == "not found.";
}

HRESULT DocManParser::HandleParserDetailedError(HRESULT hr, HRESULT defaultResult, short defaultMessage,
                                                bool show) const {
  if (hr >= 0) return 0;
  std::uint32_t result = static_cast<std::uint32_t>(defaultResult);
  short message = defaultMessage;
  // Only kServiceError looks at the service's code. A reply that is not well-formed, for example,
  // keeps the caller's default result and message.
  if (hr == static_cast<HRESULT>(kServiceError)) {
    switch (m_errcode) {
      case 2:
        if (IsMissingVariableError()) {
          result = 0x80043825u, message = 2256;
        } else {
          result = 0x80043826u, message = 2257;
        }
        break;
      case 3:
        result = 0x80043821u, message = 2202;
        break;
      case 4:
      case 20:
      case 21:
      case 22:
        result = 0x80043808u, message = 2213;
        break;
      case 32:
        result = 0x80043829u, message = 2251;
        break;
      case 70:
      case 71:
        result = 0x80043807u, message = 2209;
        break;
      case 82:
        result = 0x80043814u, message = 2204;
        break;
      case 100:
        result = 0x80043815u, message = 2206;
        break;
      case 152:
        result = 0x8004382Cu, message = 2271;
        break;
      case 999:
        result = 0x8004382Bu, message = 2265;
        break;
      // An unlisted code such as 50 ends here with 0x8004382D and message 2273, whose %1 becomes
      // the description starting "Error code: 50".
      default:
        result = 0x8004382Du, message = 2273;
        break;
    }
  }

  Util::TString detail;
  // The caller's default message may also be one that takes a description. If the failure came
  // before an error code was read, there is none to describe, so a text from the module's own
  // resources fills the place.
  if (TakesDescription(message)) {
    if (m_errcode != 0) {
      GetErrorDescription(detail);
    } else {
      detail.LoadStringA(GetPaperdeckInstance(), 1600, 7);
    }
  }
  ReportReplyMessage(message, detail, show);
  return static_cast<HRESULT>(result);
}

void DocManParser::ReportReplyMessage(short message, const Util::TString& detail, bool show) {
  Util::TString text;
  text.LoadStringA(GetKXWinInstance(), 2003, message);
  if (TakesDescription(message)) {
    Util::TString formatted;
    formatted.FormatPositional(text, detail);
    text = formatted;
  }
  // Server mode and a false show suppress only the window; the log entry below is written
  // regardless.
  if (show && !IsServerMode(0)) KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), text.c_str(), message == 2202);
  KX_MESSAGE(Util::Ops::kLevelError, kEventDocMan).Text(text.c_str());
}
