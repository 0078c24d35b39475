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
// last, cuts the chunks of a record at its file entries (the counters in a
// chunk of their own), and writes only the chunks whose text changed: after
// one more file, the counters' chunk and the last one.  UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/platform.h"
#include "host/utilitieslib.h"

namespace MigrationStatusRecord {

// The most characters of one preference chunk, and the chunks' names.
inline constexpr int kChunkSize = 31999;
// The size the chunks of a record are cut to at its file entries.
inline constexpr int kRecordChunkSize = 3500;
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
  // position i; entries of status 0 are left out).
  Util::TString Build(const Snapshot& snapshot, const std::vector<FileEntry>& files);
  // Stores the record of `snapshot` and `files` in the chunks, all in one
  // database transaction: chunk 0 holds the counters, the next chunks
  // whole entries, each chunk at most `chunkSize` characters (an entry
  // longer than that is cut), the last one the record's end; an empty
  // chunk follows wherever the count of chunks changed, so that no chunk of
  // an earlier, longer record is ever read with it.  Entries are made again
  // only from the first one whose status or record id changed since the
  // last save, and only the chunks from there on (and the counters') are
  // compared with those written last and written when they differ; the
  // first save after ForgetWritten writes them all.  On failure nothing of
  // the save stays and the next one writes all.
  Util::Status Save(const Snapshot& snapshot, const std::vector<FileEntry>& files,
                    std::size_t chunkSize = kRecordChunkSize);
  // Stores `text` as pieces of kChunkSize characters, in the same way.  An
  // empty text writes nothing.
  Util::Status Write(const Util::TString& text);
  // Forgets which chunks were written: the next write writes them all (a
  // new run, or a write undone by an outer database transaction).
  void ForgetWritten();

 private:
  struct Entry {
    std::int32_t status = 0;
    Util::TString fileId;
    std::string text;        // empty for status 0
    std::size_t offset = 0;  // where it starts in the body
  };
  // Brings the entries and the body up to date with `files`; returns the
  // body offset from which it changed (its size when nothing did).
  std::size_t UpdateBody(const std::vector<FileEntry>& files);
  // Writes `chunks`: those below `unchangedBelow` (but 0) are known to be
  // as written; the others are written when they differ.
  Util::Status WriteChunks(std::vector<std::string> chunks, std::size_t unchangedBelow);

  std::vector<Entry> m_entries;
  std::string m_body;                     // the entries' texts, in queue order
  std::vector<std::size_t> m_chunkStarts;  // where the body's chunks started at the last save
  std::vector<std::string> m_written;
  bool m_writtenKnown = false;
};

}  // namespace MigrationStatusRecord
