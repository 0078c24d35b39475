// DocManXmlBuilder: writes the XML body of one request to the online store,
// element by element, under the root element "vrxapi": into a text held in
// memory, or into a file for the record writes that carry a document as
// base64.  The callers choose the elements and their order; the builder
// fixes their bytes (CR LF line ends, two spaces of indentation inside the
// root), escapes every value so that the service reads back exactly that
// value, refuses a value that XML cannot carry (see HasRefusedValue), and
// ignores (with a log entry) what is written outside an open body.
//
// A builder makes one body: new (memory or file) -> open -> closed.  It is
// made on the caller's stack for one request and used on the UI thread only.
#pragma once

#include <fstream>
#include <set>
#include <string>

#include "host/utilitieslib.h"

// Result of an operation that the user can cancel.
enum CancellableResultType {
  kCancellableCompleted = 0,
  kCancellableCancelled = 1,
  kCancellableFailed = 2,
};

// RFC 4648 base64 of `length` bytes (standard alphabet, "=" padding, no line
// breaks).
std::string base64_encode(const unsigned char* bytes, unsigned int length);

// Writes the base64 of the file at `path` into `out`, reading it in pieces
// of 12285 bytes (a multiple of 3, so the pieces join into one base64 text)
// under the host's working display.  Returns completed (an empty file writes
// nothing), cancelled when the user pressed the display's cancel button
// (checked after every piece), or failed when the file cannot be read or
// `out` cannot be written.  Whatever was written before a cancel or a failure
// stays in `out`.
CancellableResultType base64_streaming_encode(const char* path, std::ofstream& out);

class DocManXmlBuilder {
 public:
  enum Mode { kMemoryBody = 0, kFileBody = 1 };

  // Mode 1 makes a file body; any other value a memory body.
  explicit DocManXmlBuilder(int mode);
  // Closes a file body that is still open, without the closing root tag.
  // A body that holds a password is wiped.
  virtual ~DocManXmlBuilder();
  DocManXmlBuilder(const DocManXmlBuilder&) = delete;
  DocManXmlBuilder& operator=(const DocManXmlBuilder&) = delete;

  // Lists written inline: the ids of a list joined by ".".  An empty id adds
  // nothing.
  virtual void AddColumn(const Util::TString& id);
  virtual void OpenColumnList();
  virtual void CloseColumnList();
  // One value of a uniform batch: its field id joins the column list, its
  // quoted value the row that every record of the batch carries.
  virtual void AddBatchValue(const Util::TString& fieldId, const Util::TString& value);

  // Opening and closing a body.  Each acts only in its state (a new memory
  // body, a new file body, an open memory body, an open file body) and
  // otherwise logs the misuse and does nothing.
  void OpenMemory();
  // Creates or empties the file at `path` and opens the body in it.  Returns
  // false (and stays a new file body) when the file cannot be opened or the
  // builder is not a new file body.
  bool OpenFile(const Util::TString& path);
  void CloseMemory();
  void CloseFile();
  // The memory body as written so far.
  const Util::TString& GetRequestText() const { return m_requestText; }
  // True once a value was refused: a value that is not UTF-8 of characters
  // XML can carry, or a query clause part that would end its part early.
  // The refusal is logged, the body written so far is given up (a memory
  // body is empty, which the transport refuses to send; a file body is
  // closed empty) and nothing more is written.  Such a body must not be
  // sent.
  bool HasRefusedValue() const { return m_refused; }

  // Elements on lines of their own; the values are escaped.
  void SetUserName(const Util::TString& value);
  // The password is a secret: every buffer that holds it on its way into a
  // memory body is wiped when released, and so is the body's text, once a
  // password is in it, as it grows and when the builder goes.  The caller
  // sends the body (GetRequestText) before the builder goes.
  void SetPassword(const Util::TString& value);
  void SetTicket(const Util::TString& value);
  void SetUserID(const Util::TString& value);
  void SetAppToken(const Util::TString& value);
  void SetRecordID(const Util::TString& value);
  void SetQueryName(const Util::TString& value);
  void SetVerbose();
  void SetExcludeParents(const Util::TString& value);
  void SetWithEmbeddedTables(const Util::TString& value);
  void SetNewAppName(const Util::TString& value);
  void SetAdminOnly(const Util::TString& value);
  void SetVarName(const Util::TString& value);
  void SetValue(const Util::TString& value);
  void SetStructuredFormat();
  // A field element by field name; the name is remembered.
  void SetField(const Util::TString& fieldName, const Util::TString& value);
  // An empty field element for every context field not written yet, in the
  // context field table's order, so that a record written with one context
  // has the fields of every other kind cleared.
  void SetEmptyContextFields();
  // The file at `path` as base64 inside a field element (with the file's
  // name and extension as its "filename" attribute), streamed into an open
  // file body.  Returns completed when the element is whole.  Returns
  // failed, writing nothing, when the file's status cannot be read, its path
  // cannot be split or the body is not an open file body; returns cancelled
  // or failed with the element left open when the encoding stops: the caller
  // then abandons the body.
  CancellableResultType SetFile(const Util::TString& fieldName, const Util::TString& path);

  // A query on one line: clauses {'id'.operator.'value'} and join words.
  void OpenQuery();
  void AddQueryClause(const Util::TString& fieldId, const Util::TString& op, const Util::TString& value);
  void AddQueryJoin(const Util::TString& word);
  void CloseQuery();

  void OpenSortList();
  void CloseSortList();
  void OpenOptions();
  void CloseOptions();

  // A uniform batch: one set of values for many records.  The column list
  // holds the ids of the batch values and, last, `lastId` (the record id
  // column); every row holds the values and then one record id.
  void BeginBatchColumnList();
  void EndBatchColumnList(const Util::TString& lastId);
  void OpenRecordsCsv();
  void WriteBatchRow(const Util::TString& recordId);
  void CloseRecordsCsv();

 protected:
  enum State {
    kNewMemory = 0,
    kNewFile = 1,
    kMemoryOpen = 2,
    kFileOpen = 3,
    kMemoryClosed = 4,
    kFileClosed = 5,
  };

  // Adds `text` to the open body; logs and drops it in any other state.
  void AppendToXml(const Util::TString& text);
  // Two spaces for each open level.
  void WriteIndent();
  // The indentation and "<name>value</name>" with the value escaped, CR LF.
  void WriteElement(const char* name, const Util::TString& value);
  // WriteElement for a secret value, every buffer wiped on the way.
  void WriteSecretElement(const char* name, const Util::TString& value);
  // False, refusing the body, when `value` (the value of `what`) cannot
  // stand in XML; true when it can.
  bool Accept(const Util::TString& value, const char* what);
  // Logs `format` with `what` and gives up the body.
  void Refuse(const char* format, const char* what);
  // The value with its double quotes doubled, between double quotes, and
  // written so that it cannot end the CDATA section it stands in and that
  // a reader gets back its CRs.
  static Util::TString QuoteCsvValue(const Util::TString& value);

 private:
  void OpenRoot();
  void CloseRoot();
  void OpenList(const char* name);
  void CloseList(const char* name);

  struct NameLess {
    bool operator()(const Util::TString& a, const Util::TString& b) const {
      return Util::CompareStrings(a.c_str(), b.c_str(), Util::kCaseSensitive) < 0;
    }
  };

  int m_level = 0;
  Util::TString m_requestText;
  std::ofstream m_file;
  bool m_firstItemWritten = false;
  Util::TString m_batchRow;
  int m_state;
  std::set<Util::TString, NameLess> m_fieldNames;
  bool m_holdsSecret = false;  // the body holds a password
  bool m_refused = false;
  Util::TString m_filePath;
};
