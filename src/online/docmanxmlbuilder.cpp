/*
 * Turns request values into the bytes of one XML body and keeps a body from being sent half right.
 * Setters check a value, escape it and pass the finished text to AppendToXml, which picks memory
 * or file by the state; only the base64 of a document goes straight to the file stream. A refused
 * value sets a flag that makes every later append do nothing, so callers may go on writing and ask
 * HasRefusedValue at the end. A batch needs its calls in order: the column list with its values,
 * then the rows, which repeat the row text gathered meanwhile.
 */
#include "online/docmanxmlbuilder.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "attachments/contextfielddescriptor.h"
#include "host/crt.h"
#include "host/hostmainmodule.h"
#include "host/hosttoolslib.h"
#include "online/docmansecrettext.h"

// Stands for the first argument list of KX_MESSAGE only; the format and its arguments follow as a
// second list at each use.
#define KX_LOG_FAILURE KX_MESSAGE(Util::Ops::kLevelCritical, Util::Ops::kEventDocMan)

namespace {

// Pieces of the base64 stream: a multiple of 3 bytes, so that no piece but
// the last needs padding.
const unsigned int kBase64PieceSize = 12285;

// Display values of the working display while a document is encoded.
const short kWorkingTable = 2800;
const short kWorkingText = 128;
const int kWorkingFlags = 9;

// True when the `size` bytes at `text` are UTF-8 of characters that an XML
// 1.0 document can hold: no control character but tab, LF and CR, no NUL,
// no surrogate, no U+FFFE or U+FFFF, no malformed or overlong sequence.
bool IsXmlText(const char* text, std::size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + size;
  // Each pass checks one whole character and steps over its 1 to 4 bytes, so p always stands on a
  // lead byte when the loop tests it.
  while (p < end) {
    unsigned char b = *p;
    if (b < 0x80) {
      if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
      ++p;
      continue;
    }
    std::size_t left = static_cast<std::size_t>(end - p);
    // The bound on i comes before the read, so a sequence cut off at the end of the text fails
    // instead of reading past it.
    auto cont = [&](std::size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
    std::uint32_t c;
    std::size_t n;
    // C0 and C1 are left out because they could only start overlong forms. For example C3 A9 gives
    // 3 << 6 | 0x29 = 0xE9.
    if (b >= 0xC2 && b <= 0xDF && cont(1)) {
      c = (b & 0x1Fu) << 6 | (p[1] & 0x3Fu);
      n = 2;
    } else if (b >= 0xE0 && b <= 0xEF && cont(1) && cont(2)) {
      c = (b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
      n = 3;
      // The lead byte alone does not rule these out: E0 80 80 decodes to 0, an overlong form, and
      // ED A0 80 to the surrogate 0xD800.
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) return false;
    } else if (b >= 0xF0 && b <= 0xF4 && cont(1) && cont(2) && cont(3)) {
      c = (b & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
      n = 4;
      // F0 80 80 80 falls below the range, and F4 90 80 80 gives 0x110000, just above it.
      if (c < 0x10000 || c > 0x10FFFF) return false;
    } else {
      return false;
    }
    p += n;
  }
  return true;
}

// Takes the length from the string rather than stopping at the first NUL, so that a NUL inside the
// value is seen and refused.
bool IsXmlText(const Util::TString& value) {
  return IsXmlText(value.c_str(), static_cast<std::size_t>(value.GetLength()));
}

// `value` escaped to stand as element text (`attribute` false) or as an
// attribute value in double quotes, so that a reader gets back exactly
// `value`: the entities of Util::XMLEncode, and character references for
// what a reader would otherwise change (CR, which becomes LF; in an
// attribute also tab and LF, which become spaces).  Every buffer on the way
// is wiped, for a value that is a password.
Util::TString EscapeXml(const Util::TString& value, bool attribute) {
  // The entities come first: encoding after the references were added would turn their "&" into an
  // entity as well.
  Util::TString encoded = Util::XMLEncode(value);
  const char* s = encoded.c_str();
  std::size_t size = 0;
  bool changes = false;
  for (const char* c = s; *c; ++c) {
    bool reference = *c == '\r' || (attribute && (*c == '\t' || *c == '\n'));
    changes = changes || reference;
    // Five is the longest reference, so size is an upper bound. As an attribute, "a", tab, "b"
    // counts 7 and fills 6, because "&#9;" has four characters.
    size += reference ? 5 : 1;
  }
  if (!changes) return encoded;
  std::string out;
  // Reserving the whole size keeps the string from growing, which would free a buffer still
  // holding part of a password.
  out.reserve(size);
  for (const char* c = s; *c; ++c) {
    if (*c == '\r') {
      out += "&#13;";
    } else if (attribute && *c == '\t') {
      out += "&#9;";
    } else if (attribute && *c == '\n') {
      out += "&#10;";
    } else {
      out += *c;
    }
  }
  DocManSecretText::Wipe(encoded);
  Util::TString result(out.c_str());
  // A plain memset just before the string goes away could be optimized out; explicit_bzero is not.
  explicit_bzero(out.data(), out.size());
  return result;
}

Util::TString Positional(const char* format, const Util::TString& a1) {
  Util::TString text;
  text.FormatPositional(format, a1);
  return text;
}

// Ends the working display however the encoding ends.
class WorkingDisplayScope {
 public:
  explicit WorkingDisplayScope(std::int32_t total) {
    DoWorking(GetKXWinInstance(), total, kWorkingTable, kWorkingText, kWorkingFlags);
  }
  ~WorkingDisplayScope() { EndWorking(); }
  // A copy would end the working display a second time.
  WorkingDisplayScope(const WorkingDisplayScope&) = delete;
  WorkingDisplayScope& operator=(const WorkingDisplayScope&) = delete;
};

}  // namespace

std::string base64_encode(const unsigned char* bytes, unsigned int length) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of four characters: 4 bytes give 6 / 3 * 4 = 8.
  out.reserve((static_cast<std::size_t>(length) + 2) / 3 * 4);
  unsigned int i = 0;
  // Three bytes make 24 bits, read out as four 6-bit indexes from the top down.
  for (; i + 3 <= length; i += 3) {
    std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 0x3F];
    out += kAlphabet[(v >> 12) & 0x3F];
    out += kAlphabet[(v >> 6) & 0x3F];
    out += kAlphabet[v & 0x3F];
  }
  // One or two bytes are left over, and the missing ones count as zero bits. The byte 4D gives the
  // indexes 19 and 16, so "TQ=="; 4D 61 gives "TWE=".
  if (i < length) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (i + 1 < length) v |= std::uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[(v >> 18) & 0x3F];
    out += kAlphabet[(v >> 12) & 0x3F];
    out += i + 1 < length ? kAlphabet[(v >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

CancellableResultType base64_streaming_encode(const char* path, std::ofstream& out) {
  struct _stat32 status {};
  if (path == nullptr || _stat32(path, &status) != 0) {
    KX_LOG_FAILURE("Could not read file, filename=%s", path ? path : "");
    return kCancellableFailed;
  }
  // Only a regular file has bytes to encode; a folder cannot be read.
  bool regular = (status.st_mode & _S_IFMT) == _S_IFREG;
  // An empty regular file ends here, before the working display is opened with a total of 0.
  if (regular && status.st_size == 0) return kCancellableCompleted;

  WorkingDisplayScope working(status.st_size);
  std::ifstream in;
  // Anything but a regular file leaves the stream closed, so it takes the same failure path as a
  // file that cannot be opened.
  if (regular) in.open(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) {
    KX_LOG_FAILURE("Could not open source file for base64 encoding, filename=%s", path);
    return kCancellableFailed;
  }
  std::vector<unsigned char> piece(kBase64PieceSize);
  std::int32_t total = 0;
  while (true) {
    in.read(reinterpret_cast<char*>(piece.data()), kBase64PieceSize);
    std::streamsize got = in.gcount();
    // Only bad() counts as a read error. The last, short piece also sets the fail and eof bits,
    // though its bytes are good and gcount() tells how many there are.
    if (in.bad()) {
      KX_LOG_FAILURE("Could not read file, filename=%s", path);
      return kCancellableFailed;
    }
    // Reached when the file's size is an exact multiple of the piece size: the last full read does
    // not meet the end, and the next one brings nothing.
    if (got <= 0) break;
    // A full piece of 12285 bytes becomes 16380 characters without padding.
    std::string encoded = base64_encode(piece.data(), static_cast<unsigned int>(got));
    out.write(encoded.data(), static_cast<std::streamsize>(encoded.size()));
    if (!out) {
      KX_LOG_FAILURE("Could not write the base64 encoding of the file, filename=%s", path);
      return kCancellableFailed;
    }
    total += static_cast<std::int32_t>(got);
    PercentValue(total, false);
    // Asked before the end-of-file test, so a cancel during the last piece still counts as a
    // cancel even though all the bytes are written.
    if (UserAborted()) {
      KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan)
      ("User cancelled operation while base64 encoding, filename=%s", path);
      return kCancellableCancelled;
    }
    if (in.eof()) break;
  }
  return kCancellableCompleted;
}

DocManXmlBuilder::DocManXmlBuilder(int mode) : m_state(mode == kFileBody ? kNewFile : kNewMemory) {}

DocManXmlBuilder::~DocManXmlBuilder() {
  if (m_state == kFileOpen) {
    m_file.close();
    m_state = kFileClosed;
  }
  if (m_holdsSecret) DocManSecretText::Wipe(m_requestText);
}

// The one way into the body for all text but a document's base64. It needs an open state, so the
// open methods set the state before writing the root and the close methods change it after.
void DocManXmlBuilder::AppendToXml(const Util::TString& text) {
  if (m_refused) return;  // the body is abandoned; the refusal was logged
  Util::TString utf8 = Util::ConvertToUTF8(text);
  if (m_state == kMemoryOpen && m_holdsSecret) {
    // Growing the body's buffer in place would free the old one unwiped.
    Util::TString joined = DocManSecretText::Join(m_requestText, utf8);
    // The old body is wiped before the move replaces its buffer.
    DocManSecretText::Wipe(m_requestText);
    m_requestText = std::move(joined);
    DocManSecretText::Wipe(utf8);
  } else if (m_state == kMemoryOpen) {
    m_requestText += utf8;
  } else if (m_state == kFileOpen) {
    // Writes by length, and the file is open in binary mode, so the bytes land exactly as
    // converted.
    m_file.write(utf8.c_str(), utf8.GetLength());
  } else {
    KX_LOG_FAILURE("AppendToXml called from an invalid state.");
  }
}

// Called before any part of an element is written. After the first refusal it returns false
// without logging again, and the log names the kind of value, not the value itself.
bool DocManXmlBuilder::Accept(const Util::TString& value, const char* what) {
  if (m_refused) return false;
  if (IsXmlText(value)) return true;
  Refuse("The value of %s holds a character that an XML request cannot carry; the request is not sent.", what);
  return false;
}

// A memory body keeps its open state here, while an open file body becomes closed; CloseMemory and
// CloseFile each allow for that.
void DocManXmlBuilder::Refuse(const char* format, const char* what) {
  KX_LOG_FAILURE(format, what);
  m_refused = true;
  // What was written is given up: a memory body is left empty, which the
  // transport refuses to send, and so is a file body.
  if (m_holdsSecret) {
    DocManSecretText::Wipe(m_requestText);
  } else {
    m_requestText.Empty();
  }
  if (m_state == kFileOpen) {
    m_file.close();
    // Opening with trunc and closing at once is what empties the file.
    m_file.open(m_filePath.c_str(), std::ios::out | std::ios::binary | std::ios::trunc);
    m_file.close();
    m_state = kFileClosed;
  }
}

// The level is 1 between the opening and closing root tags and 0 outside them, so elements get two
// spaces and the root tags none.
void DocManXmlBuilder::WriteIndent() {
  if (m_level <= 0) return;
  Util::TString indent;
  for (int i = 0; i < m_level; ++i) indent += "  ";
  AppendToXml(indent);
}

// With the name "ticket" and the value "a&b" this writes "<ticket>a&amp;b</ticket>" on an indented
// line. The name goes in unescaped, so it must be a plain tag name.
void DocManXmlBuilder::WriteElement(const char* name, const Util::TString& value) {
  if (!Accept(value, name)) return;
  WriteIndent();
  Util::TString text;
  text.FormatPositional("<%1>%2</%1>\r\n", name, EscapeXml(value, false));
  AppendToXml(text);
}

void DocManXmlBuilder::WriteSecretElement(const char* name, const Util::TString& value) {
  if (!Accept(value, name)) return;
  // Set before the first append, so that the body already grows through wiped buffers when the
  // secret arrives.
  m_holdsSecret = true;
  WriteIndent();
  Util::TString open, close;
  open.FormatPositional("<%1>", name);
  close.FormatPositional("</%1>\r\n", name);
  Util::TString encoded = EscapeXml(value, false);
  // The element is joined in two steps, each wiping its input once it is copied, where a single
  // formatting call could leave unwiped working buffers.
  Util::TString head = DocManSecretText::Join(open, encoded);
  DocManSecretText::Wipe(encoded);
  Util::TString element = DocManSecretText::Join(head, close);
  DocManSecretText::Wipe(head);
  AppendToXml(element);
  DocManSecretText::Wipe(element);
}

Util::TString DocManXmlBuilder::QuoteCsvValue(const Util::TString& value) {
  Util::TString quoted(value);
  // CSV doubles a quote inside a quoted value: a"b becomes "a""b".
  quoted.ReplaceAll("\"", "\"\"", Util::kCaseInsensitive);
  quoted = "\"" + quoted + "\"";
  // "]]>" would end the CDATA section: its "]]" ends one section and the ">"
  // starts the next, which the reader joins back into the same text.
  quoted.ReplaceAll("]]>", "]]]]><![CDATA[>", Util::kCaseSensitive);
  // A reader turns a CR inside CDATA into LF; outside it, as a character
  // reference between two sections, it stays a CR.
  quoted.ReplaceAll("\r", "]]>&#13;<![CDATA[", Util::kCaseSensitive);
  return quoted;
}

// The root tag is written at level 0; raising the level afterwards indents everything that
// follows.
void DocManXmlBuilder::OpenRoot() {
  AppendToXml(Positional("<%1>", "vrxapi") + "\r\n");
  ++m_level;
  WriteElement("encoding", "UTF-8");
}

void DocManXmlBuilder::CloseRoot() {
  --m_level;
  AppendToXml(Positional("</%1>\r\n", "vrxapi"));
}

void DocManXmlBuilder::OpenMemory() {
  if (m_state != kNewMemory) {
    KX_LOG_FAILURE("OpenMemory method called from an invalid state.");
    return;
  }
  m_state = kMemoryOpen;
  OpenRoot();
}

bool DocManXmlBuilder::OpenFile(const Util::TString& path) {
  if (m_state != kNewFile) {
    KX_LOG_FAILURE("OpenFile method called from an invalid state.");
    return false;
  }
  // Binary mode keeps CR LF as it is; in text mode the runtime would write CR CR LF.
  m_file.open(path.c_str(), std::ios::out | std::ios::binary | std::ios::trunc);
  if (!m_file.is_open()) {
    KX_LOG_FAILURE("Could not open file for writing, %s", path.c_str());
    return false;
  }
  // Kept because Refuse needs the path to reopen and empty the file.
  m_filePath = path;
  m_state = kFileOpen;
  OpenRoot();
  return true;
}

void DocManXmlBuilder::CloseMemory() {
  // A refused body closes quietly and stays empty; writing the closing tag would be pointless and
  // logging a misuse would be wrong.
  if (m_refused && m_state == kMemoryOpen) {
    m_state = kMemoryClosed;
    return;
  }
  if (m_state != kMemoryOpen) {
    KX_LOG_FAILURE("CloseMemory method called from an invalid state.");
    return;
  }
  CloseRoot();
  m_state = kMemoryClosed;
}

void DocManXmlBuilder::CloseFile() {
  if (m_refused) return;  // the refusal closed and emptied the file
  if (m_state != kFileOpen) {
    KX_LOG_FAILURE("CloseFile method called from an invalid state.");
    return;
  }
  CloseRoot();
  m_file.close();
  m_state = kFileClosed;
}

void DocManXmlBuilder::SetUserName(const Util::TString& value) {
  WriteElement("username", value);
}
// The one setter that takes the wiping path instead of WriteElement.
void DocManXmlBuilder::SetPassword(const Util::TString& value) {
  WriteSecretElement("password", value);
}
void DocManXmlBuilder::SetTicket(const Util::TString& value) {
  WriteElement("ticket", value);
}
void DocManXmlBuilder::SetUserID(const Util::TString& value) {
  WriteElement("userid", value);
}
void DocManXmlBuilder::SetAppToken(const Util::TString& value) {
  WriteElement("apptoken", value);
}
void DocManXmlBuilder::SetRecordID(const Util::TString& value) {
  WriteElement("rid", value);
}
void DocManXmlBuilder::SetQueryName(const Util::TString& value) {
  WriteElement("qname", value);
}
void DocManXmlBuilder::SetVerbose() {
  WriteElement("verbose", "1");
}
// XML names are case-sensitive, so the mixed case of this tag and of "adminOnly" is part of the
// request and must stay.
void DocManXmlBuilder::SetExcludeParents(const Util::TString& value) {
  WriteElement("Excludeparents", value);
}
void DocManXmlBuilder::SetWithEmbeddedTables(const Util::TString& value) {
  WriteElement("withembeddedtables", value);
}
void DocManXmlBuilder::SetNewAppName(const Util::TString& value) {
  WriteElement("newappname", value);
}
void DocManXmlBuilder::SetAdminOnly(const Util::TString& value) {
  WriteElement("adminOnly", value);
}
void DocManXmlBuilder::SetVarName(const Util::TString& value) {
  WriteElement("varname", value);
}
void DocManXmlBuilder::SetValue(const Util::TString& value) {
  WriteElement("value", value);
}

void DocManXmlBuilder::SetStructuredFormat() {
  WriteIndent();
  // The markup is a fixed text passed as an argument and is not escaped, unlike the values.
  AppendToXml(Positional("%1\r\n", "<fmt>structured</fmt>"));
}

void DocManXmlBuilder::SetField(const Util::TString& fieldName, const Util::TString& value) {
  // Both parts are checked before the indentation, so a refusal never leaves half an element.
  if (!Accept(fieldName, "a field name") || !Accept(value, "a field")) return;
  WriteIndent();
  Util::TString text;
  // The name "Size" and the value "5" give <field name="Size">5</field>. The name is escaped as an
  // attribute, where tabs and line feeds need references too.
  text.FormatPositional("<%1 %2=\"%3\">%4</%1>\r\n", "field", "name", EscapeXml(fieldName, true),
                        EscapeXml(value, false));
  AppendToXml(text);
  m_fieldNames.insert(fieldName);
}

// Call it after the fields that have values. SetField remembers each name it writes, so a name is
// not cleared twice, and names that differ in case count as different.
void DocManXmlBuilder::SetEmptyContextFields() {
  for (const ContextFieldDescriptor& field : GetContextFieldTable()) {
    if (m_fieldNames.count(*field.fieldName) == 0) SetField(*field.fieldName, Util::TString());
  }
}

CancellableResultType DocManXmlBuilder::SetFile(const Util::TString& fieldName, const Util::TString& path) {
  struct _stat32 status {};
  if (_stat32(path.c_str(), &status) != 0) {
    KX_LOG_FAILURE("Could not read file, filename=%s", path.c_str());
    return kCancellableFailed;
  }

  char name[_MAX_FNAME];
  char ext[_MAX_EXT];
  // Drive and folder are skipped by passing null with size 0. A name or extension too long for its
  // buffer is an error, not a cut-off name.
  int error = _splitpath_s(path.c_str(), nullptr, 0, nullptr, 0, name, sizeof name, ext, sizeof ext);
  if (error != 0) {
    KX_ASSERT(false, "Error splitting the path. Error code %d.", error);
    return kCancellableFailed;
  }

  // Only a file body can hold a document; anywhere else nothing is written
  // and the caller learns that the body lacks it.
  if (m_state == kMemoryOpen) {
    KX_LOG_FAILURE("SetFile method is not currently supported for the in-memory XML builder.");
    return kCancellableFailed;
  }
  if (m_state != kFileOpen) {
    KX_LOG_FAILURE("SetFile method called from an invalid state.");
    return kCancellableFailed;
  }

  // A path ending in "\bill.pdf" gives "bill" and ".pdf", joined again here, so the service sees
  // no local folder.
  Util::TString fileName(name);
  fileName += ext;
  if (!Accept(fieldName, "a field name") || !Accept(fileName, "a file name")) return kCancellableFailed;
  WriteIndent();
  Util::TString tag;
  tag.FormatPositional("<%1 %2=\"%3\" %4=\"%5\">", "field", "name", EscapeXml(fieldName, true), "filename",
                       EscapeXml(fileName, true));
  // No line end follows the tag, because the base64 text starts right after it.
  AppendToXml(tag);
  // Goes past AppendToXml into the same stream, so the order holds. The base64 alphabet has no
  // character that XML would need escaped.
  CancellableResultType result = base64_streaming_encode(path.c_str(), m_file);
  if (result != kCancellableCompleted) return result;
  AppendToXml(Positional("</%1>\r\n", "field"));
  return kCancellableCompleted;
}

// Only the opening tag is indented; clauses and joins then follow on its line until CloseQuery
// ends it.
void DocManXmlBuilder::OpenQuery() {
  WriteIndent();
  AppendToXml(Positional("<%1>", "query"));
}

void DocManXmlBuilder::AddQueryClause(const Util::TString& fieldId, const Util::TString& op,
                                      const Util::TString& value) {
  if (!Accept(fieldId, "a query field") || !Accept(op, "a query operator") || !Accept(value, "a query value")) return;
  // A clause ends at the first "'}" after its opening "{": a part that
  // holds its own end would end the clause early and change the query.
  const char* id = fieldId.c_str();
  const char* oper = op.c_str();
  // The quote ends the field and the dot ends the operator, so the operator may not hold a dot
  // either.
  if (std::strpbrk(id, "'{}") != nullptr || std::strpbrk(oper, ".'{}") != nullptr) {
    Refuse("%s of a query clause holds a character that would end its part of the clause; the request is not sent.",
           "The field or operator");
    return;
  }
  // A leading "}" counts because the clause's own opening quote stands before it and the two make
  // "'}". A lone quote passes: in O'Brien no "}" follows it, and a value ending in a quote still
  // closes at the second one.
  if (value.c_str()[0] == '}' || std::strstr(value.c_str(), "'}") != nullptr) {
    Refuse("%s holds \"'}\", which would end its clause early; the request is not sent.", "A query clause value");
    return;
  }
  Util::TString text;
  // Escaped only after the checks, since the service judges the clause by the text it reads back.
  // Field 6, operator EX and value 10 give {'6'.EX.'10'}.
  text.FormatPositional("{'%1'.%2.'%3'}", EscapeXml(fieldId, false), EscapeXml(op, false), EscapeXml(value, false));
  AppendToXml(text);
}

void DocManXmlBuilder::AddQueryJoin(const Util::TString& word) {
  if (!Accept(word, "a query join")) return;
  // The spaces keep the join word apart from the clauses on both sides.
  AppendToXml(" " + EscapeXml(word, false) + " ");
}

void DocManXmlBuilder::CloseQuery() {
  AppendToXml(Positional("</%1>\r\n", "query"));
}

// All lists share the one first-item flag, reset here, so a list must be closed before the next is
// opened.
void DocManXmlBuilder::OpenList(const char* name) {
  WriteIndent();
  AppendToXml(Positional("<%1>", name));
  m_firstItemWritten = false;
}

void DocManXmlBuilder::CloseList(const char* name) {
  AppendToXml(Positional("</%1>\r\n", name));
  m_firstItemWritten = false;
}

void DocManXmlBuilder::OpenColumnList() {
  OpenList("clist");
}
void DocManXmlBuilder::CloseColumnList() {
  CloseList("clist");
}
void DocManXmlBuilder::OpenSortList() {
  OpenList("slist");
}
void DocManXmlBuilder::CloseSortList() {
  CloseList("slist");
}
void DocManXmlBuilder::OpenOptions() {
  OpenList("options");
}
void DocManXmlBuilder::CloseOptions() {
  CloseList("options");
}

void DocManXmlBuilder::AddColumn(const Util::TString& id) {
  // An empty id leaves before the flag is touched, so it adds no stray dot: "3", "" and "6" give
  // "3.6".
  if (id.IsEmpty() || !Accept(id, "a list")) return;
  Util::TString text;
  if (m_firstItemWritten) {
    text = ".";
  } else {
    m_firstItemWritten = true;
  }
  text += EscapeXml(id, false);
  AppendToXml(text);
}

// Starts a new row along with the list, so values of an earlier batch do not carry over.
void DocManXmlBuilder::BeginBatchColumnList() {
  OpenColumnList();
  m_batchRow.Empty();
}

// Builds two things at once: the id goes into the body now, while the quoted value waits in the
// row until WriteBatchRow. The value is checked first, so a refused one adds neither.
void DocManXmlBuilder::AddBatchValue(const Util::TString& fieldId, const Util::TString& value) {
  if (!Accept(value, "a batch")) return;
  AddColumn(fieldId);
  m_batchRow += QuoteCsvValue(value);
  m_batchRow += ",";
}

// The record id column has to come last, because WriteBatchRow puts the record id after all the
// values.
void DocManXmlBuilder::EndBatchColumnList(const Util::TString& lastId) {
  AddColumn(lastId);
  CloseColumnList();
}

void DocManXmlBuilder::OpenRecordsCsv() {
  WriteIndent();
  // Inside the CDATA section the rows are not escaped as element text; QuoteCsvValue alone keeps
  // them from ending it.
  AppendToXml(Positional("<%1>", "records_csv") + "<![CDATA[" + "\r\n");
}

void DocManXmlBuilder::WriteBatchRow(const Util::TString& recordId) {
  if (!Accept(recordId, "a batch row")) return;
  // The row already ends in a comma and stays unchanged for the next record. Values A and B with
  // record 17 give "A","B","17".
  AppendToXml(m_batchRow + QuoteCsvValue(recordId) + "\r\n");
}

// Ends the section before the element; until then only rows may be written, since any tag would be
// read as CSV text.
void DocManXmlBuilder::CloseRecordsCsv() {
  AppendToXml("]]>" + Positional("</%1>\r\n", "records_csv"));
}
