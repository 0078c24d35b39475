/*
 * Reads the scan application's list in order and hands out only the blocks whose request id
 * matches. Open comes first, then Next is called until it returns false; Next gets its lines
 * through ReadLine and ReadField. A misplaced header or a list that ends inside a block sets
 * m_ended, after which Next reads nothing more. Both the destructor and Delete close the file.
 */
#include "ui/scannedfilelist.h"

#include <cstdlib>

namespace {

constexpr const char* kRequestIdHeader = "[requestid]";

bool SameText(const Util::TString& a, const char* b) {
  return Util::CompareStrings(a, b, Util::kCaseInsensitive) == 0;
}

}  // namespace

ScannedFileList::ScannedFileList(const Util::TString& path, const Util::TString& requestId) : m_requestId(requestId) {
  m_file.path = path;
}

ScannedFileList::~ScannedFileList() {
  Close();
}

bool ScannedFileList::Open() {
  if (GlueOpen(&m_file, kGlueReadMode)) return true;
  KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan)
  ("DocManScanner: the list of scanned files %s cannot be opened (error %u).", m_file.path.c_str(),
   static_cast<unsigned>(GetLastError()));
  return false;
}

bool ScannedFileList::ReadLine(Util::TString& line, bool* cut) {
  // One byte more than the 259 characters leaves room for the terminating null.
  char buffer[kLineLength + 1];
  if (!GlueGets(&m_file, buffer, sizeof buffer, cut)) {
    line = Util::TString();
    return false;
  }
  line = Util::TString(buffer);
  return true;
}

bool ScannedFileList::ReadField(const char* header, Util::TString& value, bool* cut) {
  Util::TString line;
  if (!ReadLine(line) || !SameText(line, header)) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
    ("DocManScanner: the list of scanned files %s has no %s where a block needs it; the rest is not read.",
     m_file.path.c_str(), header);
    return false;
  }
  // The result is ignored on purpose of form: at the end of the file ReadLine leaves the value
  // empty, and only a missing header makes the field fail.
  ReadLine(value, cut);
  return true;
}

bool ScannedFileList::Next(Entry& entry) {
  if (m_ended) return false;
  if (!m_haveLine) m_haveLine = ReadLine(m_line);
  while (m_haveLine) {
    // The line is used up here; only passing over another request's block fills it again.
    m_haveLine = false;
    if (!SameText(m_line, kRequestIdHeader)) {
      KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
      ("DocManScanner: the list of scanned files %s has no %s where a block should start; the rest is not read.",
       m_file.path.c_str(), kRequestIdHeader);
      break;
    }
    Util::TString id;
    if (!ReadLine(id)) break;
    if (Util::CompareStrings(id, m_requestId, Util::kCaseInsensitive) != 0) {
      // A block of another scan.
      Util::TString skipped;
      bool whole = true;
      // Five headers, their five values and the unused line make 11, so the next line read is the
      // following block's "[requestid]".
      for (int i = 0; i < kLinesPerRequest && whole; ++i) whole = ReadLine(skipped);
      if (!whole) break;
      m_haveLine = ReadLine(m_line);
      continue;
    }
    Entry read;
    Util::TString saveLocalCopy;
    if (!ReadField("[filename]", read.path, &read.pathCut) || !ReadField("[title]", read.title) ||
        !ReadField("[description]", read.description1) || !ReadField("[custom]", read.description2) ||
        !ReadField("[savelocalcopy]", saveLocalCopy)) {
      break;
    }
    // Text without a leading number, or an empty value, gives 0.
    read.saveLocalCopy = std::atoi(saveLocalCopy.c_str());
    Util::TString unused;
    // Takes the thirteenth line, so that the next call starts at a header; a list ending before it
    // still yields this entry.
    ReadLine(unused);
    // Assigned only after all five fields were read, so a false return leaves the caller's entry
    // untouched.
    entry = read;
    return true;
  }
  m_ended = true;
  return false;
}

std::int64_t ScannedFileList::Size() {
  return GlueSize(&m_file);
}

void ScannedFileList::Close() {
  GlueClose(&m_file);
}

bool ScannedFileList::Delete() {
  Close();
  if (GlueDelete(&m_file)) return true;
  KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
  ("DocManScanner: the list of scanned files %s cannot be deleted (error %u).", m_file.path.c_str(),
   static_cast<unsigned>(GetLastError()));
  return false;
}

bool ScannedFileList::IsFileInFolder(const Util::TString& path, const Util::TString& folder, Util::TString& resolved) {
  resolved = Util::TString();
  Util::TString file;
  Util::TString root;
  if (!GlueResolvePath(path.c_str(), file) || !GlueResolvePath(folder.c_str(), root)) return false;
  // The closing slash keeps siblings out: "/scan" becomes "/scan/", which "/scans/a.pdf" does not
  // start with.
  if (root.IsEmpty() || root.GetAt(root.GetLength() - 1) != '/') root += "/";
  if (file.GetLength() <= root.GetLength() || file.Left(root.GetLength()) != root) return false;
  resolved = file;
  return true;
}
