/*
 * Keeps the status of a migration as XML text, split over numbered company preferences, and
 * rewrites only the pieces that changed. Save puts the totals in chunk 0 and one group of elements
 * for each started file in the chunks after it. UpdateBody remakes the body's text from the first
 * changed file on, Save cuts it into chunks from there, and WriteChunks stores them in one
 * transaction. The writer remembers the chunks it wrote and where they start; a failed write drops
 * that memory, so the next Save writes everything. For reading, ReadChunks joins the chunks and
 * the two readers parse the joined text.
 */
#include "maintenance/migrationstatusrecord.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "host/docprefslib.h"
#include "host/hosttoolslib.h"
#include "host/msxml.h"

namespace MigrationStatusRecord {
namespace {

const char kHead[] =
    "<?xml version='1.0'?>\n"
    "<!--XML file created to maintain migration status information.-->\n"
    "<Migration>";
// Closes the Files element that Head leaves open.
const char kFilesEnd[] = "\n\t</Files>\n</Migration>\n";

// `text` as element text: the XML specials escaped, and the characters
// XML cannot carry at all (controls other than tab, line feed and carriage
// return) written as "?", so that one odd name can never make the whole
// record unreadable.
std::string ElementText(const Util::TString& text) {
  Util::TString encoded = Util::XMLEncode(text);
  std::string out(encoded.c_str(), static_cast<std::size_t>(encoded.GetLength()));
  for (char& c : out) {
    // Where char is signed, bytes from 0x80 up are negative and would count as controls without
    // this cast.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') c = '?';
    if (u == 0x7F) c = '?';
  }
  return out;
}

// Writes the text as it is: names and other free text must go through ElementText first, while
// numbers need no escaping.
void AddElement(std::string& out, const char* indent, const char* name, const std::string& text) {
  out += indent;
  out += '<';
  out += name;
  out += '>';
  out += text;
  out += "</";
  out += name;
  out += '>';
}

std::string Number(std::int64_t value) {
  // The longest value, the smallest 64-bit number, takes 20 characters with its sign, plus the
  // closing null.
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64, value);
  return text;
}

Util::TString ChunkName(int index) {
  Util::TString name;
  name.Format("%s%d", kChunkPrefix, index);
  return name;
}

// A document loaded from `text` as the record is read: synchronously, no
// validation, no externals, white space kept.  Null with `result` set when
// it cannot be made or the text does not load.
CComPtr<IXMLDOMDocument2> Load(const Util::TString& text, HRESULT& result) {
  CComPtr<IXMLDOMDocument2> doc;
  result = Util::MSXML_XML::CreateDOMDocument(&doc);
  if (FAILED(result) || !doc) {
    if (SUCCEEDED(result)) result = E_FAIL;
    return nullptr;
  }
  doc->put_async(VARIANT_FALSE);
  doc->put_validateOnParse(VARIANT_FALSE);
  doc->put_resolveExternals(VARIANT_FALSE);
  doc->put_preserveWhiteSpace(VARIANT_TRUE);
  VARIANT_BOOL loaded = VARIANT_FALSE;
  CComBSTR xml(text.c_str());
  result = doc->loadXML(xml, &loaded);
  // The flag decides, not the result: loadXML reports a text it cannot parse with S_FALSE, which
  // SUCCEEDED would accept.
  if (loaded == VARIANT_TRUE) {
    result = S_OK;
    return doc;
  }
  CComPtr<IXMLDOMParseError> error;
  LONG code = 0;
  if (SUCCEEDED(doc->get_parseError(&error)) && error) error->get_errorCode(&code);
  // A null document thus comes with a result other than 0, even when the parser gives no code.
  result = code != 0 ? code : E_FAIL;
  return nullptr;
}

Util::TString TextOf(IXMLDOMNode* node) {
  Util::TString text;
  CComBSTR value;
  if (node != nullptr && SUCCEEDED(node->get_text(&value))) text.AssignBSTR(value);
  return text;
}

// The text of the first element `name` anywhere in the document, or empty.
Util::TString FirstElementText(IXMLDOMDocument* doc, const char* name) {
  CComPtr<IXMLDOMNodeList> list;
  if (FAILED(doc->getElementsByTagName(CComBSTR(name), &list)) || !list) return Util::TString();
  CComPtr<IXMLDOMNode> node;
  // An index past the end gives S_FALSE, so the test is against S_OK. A missing element reads as
  // empty text.
  if (list->get_item(0, &node) != S_OK || !node) return Util::TString();
  return TextOf(node);
}

// Reads leading white space, one sign and the digits up to the first other character, so " 12x"
// gives 12. Null and text without digits give 0, and values out of range stop at the type's limit.
template <class T>
T ToNumber(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // Accumulated as a negative number, which reaches the type's minimum.
  T value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    int digit = *text - '0';
    // Tests for overflow before it can happen. For 32 bits and a value of -214748364, digit 8
    // gives the limit -214748364 and passes, reaching exactly the minimum; digit 9 gives
    // -214748363 and the number is clamped.
    if (value < (std::numeric_limits<T>::min() + digit) / 10) {
      return negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    }
    value = static_cast<T>(value * 10 - digit);
  }
  if (negative) return value;
  // The minimum has no positive counterpart: "2147483648" arrives here as the minimum and becomes
  // 2147483647.
  return value == std::numeric_limits<T>::min() ? std::numeric_limits<T>::max() : static_cast<T>(-value);
}

}  // namespace

std::int32_t ToInt32(const char* text) {
  return ToNumber<std::int32_t>(text);
}

std::int64_t ToInt64(const char* text) {
  return ToNumber<std::int64_t>(text);
}

// The fields are emptied first, so a text that does not load leaves none of the earlier values
// behind.
HRESULT ReadFields(const Util::TString& text, Fields& fields) {
  fields = Fields();
  HRESULT result = S_OK;
  CComPtr<IXMLDOMDocument2> doc = Load(text, result);
  if (!doc) return result;
  fields.totalNumberFiles = FirstElementText(doc, "TotalNumberFiles");
  fields.totalFailed = FirstElementText(doc, "TotalFailed");
  fields.filesDownloaded = FirstElementText(doc, "FilesDownloaded");
  fields.totDownloadedBytes = FirstElementText(doc, "TotDownloadedBytes");
  fields.state = FirstElementText(doc, "State");
  fields.migrationStatus = FirstElementText(doc, "MigrationStatus");
  return S_OK;
}

// Pairs the two lists by position, which relies on UpdateBody writing one FileID and one
// FileStatus for each file. Files of status 0 are not in the record and so not in the result.
HRESULT ReadFileStatuses(const Util::TString& text, std::vector<std::pair<Util::TString, std::int32_t>>& files) {
  files.clear();
  HRESULT result = S_OK;
  CComPtr<IXMLDOMDocument2> doc = Load(text, result);
  if (!doc) return result;
  CComPtr<IXMLDOMNodeList> statuses;
  CComPtr<IXMLDOMNodeList> ids;
  result = doc->selectNodes(CComBSTR("/Migration/Files/FileStatus"), &statuses);
  if (FAILED(result) || !statuses) return FAILED(result) ? result : E_FAIL;
  result = doc->selectNodes(CComBSTR("/Migration/Files/FileID"), &ids);
  if (FAILED(result) || !ids) return FAILED(result) ? result : E_FAIL;
  for (;;) {
    CComPtr<IXMLDOMNode> status;
    CComPtr<IXMLDOMNode> id;
    // At the end of a list nextNode returns S_FALSE; the shorter list ends the pairing.
    if (statuses->nextNode(&status) != S_OK || !status) break;
    if (ids->nextNode(&id) != S_OK || !id) break;
    files.emplace_back(TextOf(id), ToInt32(TextOf(status).c_str()));
  }
  return S_OK;
}

// Reads from chunk 0 up to the first chunk that is empty or cannot be read. WriteChunks places an
// empty chunk after the last one, so leftovers of a longer record behind it are not read.
Util::TString ReadChunks() {
  Util::TString text;
  for (int i = 0;; ++i) {
    Util::TString chunk;
    if (DBPreferences::GetCompanyDBPreference(ChunkName(i), chunk).Failed()) break;
    if (chunk.IsEmpty()) break;
    text += chunk;
  }
  return text;
}

static std::string Head(const Snapshot& snapshot) {
  std::string out = kHead;
  AddElement(out, "\n\t", "MigrationStatus", ElementText(snapshot.migrationStatus));
  AddElement(out, "\n\t", "State", ElementText(snapshot.state));
  AddElement(out, "\n\t", "MigrationErrorCode", Number(snapshot.errorCode));
  AddElement(out, "\n\t", "FilesDownloaded", Number(snapshot.filesDownloaded));
  AddElement(out, "\n\t", "TotalNumberFiles", Number(snapshot.totalFiles));
  AddElement(out, "\n\t", "TotalFailed", Number(snapshot.filesFailed));
  AddElement(out, "\n\t", "TotDownloadedBytes", Number(snapshot.bytesDownloaded));
  AddElement(out, "\n\t", "TotalByesToDownload", Number(snapshot.totalBytes));
  out += "\n\t<Files>";
  return out;
}

// Returns the offset from which the body may differ from before, or its size when nothing changed.
// With three entries of 100 bytes and a change in the second, the body is cut at 100, the last two
// entries are appended again and 100 is returned.
std::size_t Writer::UpdateBody(const std::vector<FileEntry>& files) {
  std::size_t first = 0;
  if (m_entries.size() != files.size()) {
    m_entries.assign(files.size(), Entry());
    // Entries of status 0 are empty: only those that are not must be made.
    for (Entry& entry : m_entries) entry.status = -1;
  }
  auto changed = [&](std::size_t i) {
    const Entry& entry = m_entries[i];
    // Status and id alone decide whether an entry is remade; the names are taken over at that
    // time. Equal pointers mean the same text and spare the comparison.
    return entry.status != files[i].status ||
           (entry.fileId.c_str() != files[i].fileId.c_str() && entry.fileId != files[i].fileId);
  };
  while (first < files.size() && !changed(first)) ++first;
  if (first == files.size()) return m_body.size();
  const std::size_t from = m_entries[first].offset;
  m_body.resize(std::min(from, m_body.size()));
  for (std::size_t i = first; i < files.size(); ++i) {
    Entry& entry = m_entries[i];
    if (changed(i)) {
      entry.status = files[i].status;
      entry.fileId = files[i].fileId;
      entry.text.clear();
      // A file of status 0 keeps an empty text and so does not appear in the record.
      if (files[i].status != 0) {
        AddElement(entry.text, "\n\t\t", "FileName", ElementText(files[i].fileName));
        AddElement(entry.text, "\n\t\t", "KXUserName", ElementText(files[i].userName));
        AddElement(entry.text, "\n\t\t", "FileID", ElementText(files[i].fileId));
        AddElement(entry.text, "\n\t\t", "FileStatus", Number(files[i].status));
      }
    }
    // Entries behind a changed one move even when their own text is the same, so each gets its new
    // offset.
    entry.offset = m_body.size();
    m_body += entry.text;
  }
  return std::min(from, m_body.size());
}

Util::TString Writer::Build(const Snapshot& snapshot, const std::vector<FileEntry>& files) {
  UpdateBody(files);
  std::string text = Head(snapshot) + m_body + kFilesEnd;
  return Util::TString(text.data(), static_cast<int>(text.size()));
}

Util::Status Writer::Save(const Snapshot& snapshot, const std::vector<FileEntry>& files, std::size_t chunkSize) {
  // A size of 0 would keep the cutting loop in emit from ever advancing.
  chunkSize = std::clamp<std::size_t>(chunkSize, 1, kChunkSize);
  const std::size_t changedFrom = UpdateBody(files);
  // The body's chunks that end before the first change are as they were
  // laid out and written last; from the next one on the body is laid out
  // again, greedily, at the entries' ends.  The last chunk, which carries
  // the record's end, is always laid out again.
  std::size_t keep = 0;
  if (m_writtenKnown) {
    while (keep + 1 < m_chunkStarts.size() && m_chunkStarts[keep + 1] <= changedFrom) ++keep;
  }
  // With chunks starting at 0, 900 and 1800, a change at 1000 keeps one chunk and starts again at
  // 900; a change at 2000 keeps two and starts at 1800.
  std::size_t start = keep > 0 ? m_chunkStarts[keep] : 0;
  if (start > m_body.size()) {
    keep = 0;
    start = 0;
  }
  m_chunkStarts.resize(keep);
  std::vector<std::string> chunks(1 + keep);
  chunks[0] = Head(snapshot);
  // Turns the body from start to end into chunks. Hard cuts happen only to a single entry longer
  // than a chunk: 2500 bytes with a chunk size of 1000 become 1000, 1000 and 500.
  auto emit = [&](std::size_t end) {
    while (end - start > chunkSize) {
      m_chunkStarts.push_back(start);
      chunks.emplace_back(m_body, start, chunkSize);
      start += chunkSize;
    }
    if (end > start) {
      m_chunkStarts.push_back(start);
      chunks.emplace_back(m_body, start, end - start);
    }
    start = end;
  };
  std::size_t i = 0;
  while (i < m_entries.size() && m_entries[i].offset + m_entries[i].text.size() <= start) ++i;
  std::size_t last = start;
  for (; i < m_entries.size(); ++i) {
    const Entry& entry = m_entries[i];
    if (entry.text.empty()) continue;
    const std::size_t end = entry.offset + entry.text.size();
    // Closes the chunk before the entry that would overflow it. With a size of 1000 and entries of
    // 400, the third ends at 1200, so the chunk is cut at 800. When last equals start there is
    // nothing before the entry to close.
    if (end - start > chunkSize && last > start) emit(last);
    last = end;
  }
  emit(m_body.size());
  if (chunks.size() == 1 + keep) {
    // Nothing of the body after the kept chunks: the end stands alone.
    m_chunkStarts.push_back(m_body.size());
    // Otherwise the record's end would join the head, or the empty place of a kept chunk, which is
    // not written.
    chunks.emplace_back();
  }
  chunks.back() += kFilesEnd;
  Util::Status status = WriteChunks(std::move(chunks), 1 + keep);
  if (status.Failed()) m_chunkStarts.clear();
  return status;
}

// Stores a ready text in pieces of fixed size, without regard to entries. Empty text changes
// nothing and counts as success.
Util::Status Writer::Write(const Util::TString& text) {
  if (text.IsEmpty()) return Util::Status::OK();
  const std::size_t length = static_cast<std::size_t>(text.GetLength());
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < length; at += kChunkSize) {
    chunks.emplace_back(text.c_str() + at, std::min<std::size_t>(kChunkSize, length - at));
  }
  // The body's layout no longer describes what is written.
  m_chunkStarts.clear();
  return WriteChunks(std::move(chunks), 1);
}

Util::Status Writer::WriteChunks(std::vector<std::string> chunks, std::size_t unchangedBelow) {
  // When it is not known what is stored, no chunk may be passed over as unchanged.
  if (!m_writtenKnown) unchangedBelow = 1;
  if (TransactionManager::BeginTransaction() != 0) {
    ForgetWritten();
    return Util::Status::Fail(Util::Status::kIOError);
  }
  Util::Status status = Util::Status::OK();
  for (std::size_t i = 0; i < chunks.size() && status.Succeeded(); ++i) {
    if (i > 0 && i < unchangedBelow) continue;
    if (m_writtenKnown && i < m_written.size() && m_written[i] == chunks[i]) continue;
    status = DBPreferences::SetCompanyDBPreference(ChunkName(static_cast<int>(i)),
                                                   Util::TString(chunks[i].data(), static_cast<int>(chunks[i].size())));
  }
  // The closing empty chunk is needed only when the number of chunks changes. Going from 5 to 3
  // empties chunk 3, and the old chunk 4 stays behind unread; with an equal number it is already
  // in place.
  if (status.Succeeded() && (!m_writtenKnown || m_written.size() != chunks.size())) {
    status = DBPreferences::SetCompanyDBPreference(ChunkName(static_cast<int>(chunks.size())), Util::TString());
  }
  // A failed chunk skips EndTransaction and goes straight to the abort, so the stored record does
  // not end up half old and half new.
  if (status.Failed() || TransactionManager::EndTransaction() != 0) {
    if (TransactionManager::AbortTransaction() != 0 && status.Succeeded()) status = Util::Status::Fail();
    if (status.Succeeded()) status = Util::Status::Fail(Util::Status::kIOError);
    ForgetWritten();
    return status;
  }
  // Moves the remembered text into the places left empty by Save. Without this the kept chunks
  // would be remembered as empty and later comparisons would go wrong.
  for (std::size_t i = 1; i < unchangedBelow && i < chunks.size() && i < m_written.size(); ++i) {
    chunks[i] = std::move(m_written[i]);
  }
  m_written = std::move(chunks);
  m_writtenKnown = true;
  return status;
}

// The chunk starts go too, as they describe only what is known to be stored; the next Save then
// lays out and writes the whole record.
void Writer::ForgetWritten() {
  m_written.clear();
  m_chunkStarts.clear();
  m_writtenKnown = false;
}

}  // namespace MigrationStatusRecord
