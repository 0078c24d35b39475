// DocManParser: the base of the readers of the online store's replies.
//
// A reply is an XML document in the file the transport left.  Parse loads
// it, reads the service's error elements ("errcode", "errtext",
// "errdetail") and hands an error-free reply to the subclass's ExtractData.
// A reply with an error code gives 0x80043804; the caller then passes its
// result to HandleParserDetailedError, which maps the service's code to one
// of the module's result codes and a host message, logs it and shows it
// when asked.
//
// Usage: make the subclass on the stack with the reply file, call Parse;
// when the result is negative, return
// HandleParserDetailedError(result, own default result, own default
// message, show).
#pragma once

#include <cstdint>

#include "host/msxml.h"
#include "host/platform.h"
#include "host/utilitieslib.h"

class DocManParser {
 public:
  // Result codes of the reply layer.
  enum : std::uint32_t {
    kNoDomDocument = 0x80043800u,      // the DOM document could not be made
    kAsyncSwitchFailed = 0x80043801u,  // asynchronous loading could not be switched off
    kValidationSwitchFailed = 0x80043802u,
    kNotWellFormed = 0x80043803u,  // the reply (or its file) is missing or not well-formed XML
    kServiceError = 0x80043804u,   // the reply carries a nonzero errcode
  };

  explicit DocManParser(const Util::TString& replyFile);
  virtual ~DocManParser();
  DocManParser(const DocManParser&) = delete;
  DocManParser& operator=(const DocManParser&) = delete;

  // Loads the reply and reads it.  Returns Prepare's or ExtractErrorInfo's
  // failure, kServiceError for a reply with an error code (clearing the
  // sign-in state for the codes that mean it is gone), or ExtractData's
  // result.  A good reply restarts the ticket refresh timer.
  virtual HRESULT Parse();
  // Makes a DOM document in `doc` (releasing one held there) and loads the
  // reply file into it.  Returns 0, kNoDomDocument, kAsyncSwitchFailed,
  // kValidationSwitchFailed, the failure of reading the parse error, or
  // kNotWellFormed.  The caller releases the document, also on failure.
  virtual HRESULT Prepare(IXMLDOMDocument2*& doc);
  // Reads the error elements that stand right under the reply's root:
  // errcode (0 when absent or empty) and, for a nonzero code, errtext and
  // errdetail.  Returns kNotWellFormed when errcode is not a base-10 number
  // of 32 bits, else the last read's result.
  virtual HRESULT ExtractErrorInfo(IXMLDOMDocument2* doc);
  // Reads the data of an error-free reply; the base reads nothing.
  virtual HRESULT ExtractData(IXMLDOMDocument2* doc);

  // Stores into `out` the text of the first element named `tag` anywhere in
  // `doc`.  An absent element leaves `out` alone and gives 0.  Returns
  // 0x80070057 for a null document, or the failing DOM call's result.
  static HRESULT ExtractValueForTag(Util::TString& out, const char* tag, IXMLDOMDocument2* doc);
  // The same for the first element named `tag` among the children of the
  // document's top-level element.
  static HRESULT ExtractValueForRootChild(Util::TString& out, const char* tag, IXMLDOMDocument2* doc);

  // "Error code: %d\n\nSummary: %s\n\nDetail: %s\n" of the last reply's
  // error, or empty when it had none.
  void GetErrorDescription(Util::TString& out) const;

  // For a negative `hr`: the module's result code and host message for the
  // failure (the service's error code decides for kServiceError, the
  // defaults otherwise), logged, and shown when `show` is set and the host
  // is not in server mode.  Returns that result, or 0 for a non-negative
  // `hr` (nothing else happens then).
  HRESULT HandleParserDetailedError(HRESULT hr, HRESULT defaultResult, short defaultMessage, bool show) const;
  // Host message `message` of a failed reply, with `detail` as its %1 where
  // its text takes the error description: logged, and shown when `show` is
  // set and the host is not in server mode.
  static void ReportReplyMessage(short message, const Util::TString& detail, bool show);

  std::int32_t GetErrorCode() const { return m_errcode; }
  const Util::TString& GetErrorText() const { return m_errtext; }
  const Util::TString& GetErrorDetail() const { return m_errdetail; }

 protected:
  Util::TString m_replyFile;
  std::int32_t m_errcode = 0;
  Util::TString m_errtext;
  Util::TString m_errdetail;

 private:
  // Error code 2 for a store variable that does not exist.
  bool IsMissingVariableError() const;
};
