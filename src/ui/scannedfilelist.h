// ScannedFileList: the hand-back list file of the scan application, read
// block by block for one scan request.
//
// The scan application appends one block of thirteen lines per scanned file:
// "[requestid]" and the request id of the scan that made the file,
// "[filename]" and the file's full path, "[title]", "[description]",
// "[custom]" and "[savelocalcopy]" each followed by its value, and one line
// more that is not used.  The bracketed headers are compared without regard
// to case, as are request ids.  Each line is read with at most 259
// characters; a longer value line is cut, except the path, which is then
// reported as too long rather than used cut.  Blocks of other requests stay
// in the file and are passed over.
#pragma once

#include <cstdint>

#include "host/hosttoolslib.h"
#include "host/utilitieslib.h"

class ScannedFileList {
 public:
  // The most characters a line of the list is read with.
  static constexpr int kLineLength = 259;
  // The lines of a block after its request id line.
  static constexpr int kLinesPerRequest = 11;

  // One scanned file of this request, as its block gives it.
  struct Entry {
    Util::TString path;
    // The path line was longer than kLineLength: `path` holds its first
    // kLineLength characters and names no file to use.
    bool pathCut = false;
    Util::TString title;
    Util::TString description1;
    Util::TString description2;
    // The "[savelocalcopy]" value as a number (atoi): not 0 means the scanned
    // file stays where it is once its document is stored.
    int saveLocalCopy = 0;
  };

  // The list file at `path`, read for the blocks of `requestId`.
  ScannedFileList(const Util::TString& path, const Util::TString& requestId);
  ~ScannedFileList();
  ScannedFileList(const ScannedFileList&) = delete;
  ScannedFileList& operator=(const ScannedFileList&) = delete;

  // Opens the file; false (logged) when it cannot be opened.
  bool Open();
  // Reads on to the next block of this request and fills `entry`.  False at
  // the end of the list, and at a line where a block's header should stand
  // and does not (logged), which ends the reading: later blocks are not
  // read.
  bool Next(Entry& entry);
  // The file's size in bytes; -1 when it cannot be read.
  std::int64_t Size();
  void Close();
  // Closes the file and deletes it; false (logged) when it cannot be deleted.
  bool Delete();

  // Whether `path` names something that exists inside `folder` (at any
  // depth) once every link, "." and ".." of both is resolved.  Stores the
  // resolved path into `resolved` when it does, else empties it.
  static bool IsFileInFolder(const Util::TString& path, const Util::TString& folder, Util::TString& resolved);

 private:
  // Reads one line into `line`; false at the end of the file.
  bool ReadLine(Util::TString& line, bool* cut = nullptr);
  // Reads a header line and the value line under it; false when the header
  // is not `header`.
  bool ReadField(const char* header, Util::TString& value, bool* cut = nullptr);

  GlueFSSpecTag m_file;
  Util::TString m_requestId;
  // The line read last, which the next call of Next starts from.
  Util::TString m_line;
  bool m_haveLine = false;
  bool m_ended = false;
};
