// The migration's status record: what a migration of online documents to
// local storage keeps in the company file so that a run that paused, or a
// host that closed or died, resumes where it stopped.
//
// The record is a small XML document: the migration's counters and texts,
// then one entry per queued file whose status is not "untried" (its file
// name, online user name, online record id and status).  Its text is kept
// in the company preferences "MigrationBackupInfo0", "MigrationBackupInfo1",
// ... of at most 31999 characters each, ended by an empty one.
//
// Writing the record after every file must not cost more as the queue
// grows: the writer keeps each file's entry text and the chunks it wrote
// last, and writes only the chunks whose text changed.  UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/platform.h"
#include "host/utilitieslib.h"

namespace MigrationStatusRecord {

// The characters of one preference chunk, and the chunks' names.
inline constexpr int kChunkSize = 31999;
inline constexpr const char* kChunkPrefix = "MigrationBackupInfo";

// The counters and texts a record is written from, in their order.
struct Snapshot {
  Util::TString state;
  Util::TString migrationStatus;
  int errorCode = 0;
  int filesDownloaded = 0;  // files processed: downloaded or failed
  int totalFiles = 0;
  int filesFailed = 0;
  std::int64_t bytesDownloaded = 0;
  std::int64_t totalBytes = 0;
};

// One file entry.
struct FileEntry {
  Util::TString fileName;
  Util::TString userName;
  Util::TString fileId;
  std::int32_t status = 0;
};

// The texts of the first elements of these names anywhere in a record
// (empty for a missing element).
struct Fields {
  Util::TString totalNumberFiles;
  Util::TString totalFailed;
  Util::TString filesDownloaded;
  Util::TString totDownloadedBytes;
  Util::TString state;
  Util::TString migrationStatus;
};

// Loads `text` as XML and reads its fields.  Returns 0, or the parse
// error's code (or the DOM's failure) with `fields` left empty.
HRESULT ReadFields(const Util::TString& text, Fields& fields);
// Loads `text` and reads the pairs of the record's "/Migration/Files"
// "FileID" and "FileStatus" elements, in document order, as (record id,
// status): the walk ends where either list ends.  A status text is read as
// a decimal number (0 for none).  Returns 0, or the failure with `files`
// left empty.
HRESULT ReadFileStatuses(const Util::TString& text, std::vector<std::pair<Util::TString, std::int32_t>>& files);

// A decimal text as the C library's atoi reads it (leading blanks, a sign,
// the digits up to the first other character), held to the range of the
// result instead of overflowing.
std::int32_t ToInt32(const char* text);
std::int64_t ToInt64(const char* text);

// The record's text as it stands in the company preferences: the chunks
// from 0 joined, up to the first chunk that is missing or empty.
Util::TString ReadChunks();

// Builds and writes records.
class Writer {
 public:
  // The record's text for `snapshot` and `files` (entry i is queue
  // position i; entries of status 0 are left out).  An entry's text is
  // made again only when its status changed since the last build.
  Util::TString Build(const Snapshot& snapshot, const std::vector<FileEntry>& files);
  // Stores `text` as the chunks, all in one database transaction, followed
  // by an empty chunk wherever the count of chunks changed, so that no
  // chunk of an earlier, longer text is ever read with it.  Only the chunks
  // that differ from those this writer wrote last are written; the first
  // write after ForgetWritten writes them all.  An empty text writes nothing.  On
  // failure nothing of the write stays and the next write writes all.
  Util::Status Write(const Util::TString& text);
  // Forgets which chunks were written: the next write writes them all (a
  // new run, or a write undone by an outer database transaction).
  void ForgetWritten();

 private:
  struct Entry {
    std::int32_t status = 0;
    Util::TString fileId;
    std::string text;  // empty for status 0
  };
  std::vector<Entry> m_entries;
  std::vector<std::string> m_written;
  bool m_writtenKnown = false;
};

}  // namespace MigrationStatusRecord
