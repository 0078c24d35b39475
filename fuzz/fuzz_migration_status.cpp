// The migration's status record as the next run reads it back: the summary
// fields and the per-file statuses of any text, and the record the writer
// makes of any names.  Beside crashes, leaks, undefined behaviour and hangs,
// these are faults: a text whose fields load but whose file statuses do not
// (or the other way round), and a record the writer made that does not
// read back as the counters and the files it was made of.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "maintenance/migrationstatusrecord.h"

namespace {

namespace record = MigrationStatusRecord;

// A name of any bytes but those no store name holds (NUL, invalid UTF-8):
// each such byte becomes "?".
Util::TString NameOf(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool valid = length > 0 && i + length <= bytes.size() && c != 0;
    for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(bytes[i + k]) >> 6) == 0x2;
    if (valid && length == 3) {
      unsigned code = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(bytes[i + 1]) & 0x3Fu) << 6) |
                      (static_cast<unsigned char>(bytes[i + 2]) & 0x3Fu);
      valid = code >= 0x800 && (code < 0xD800 || code > 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
    }
    if (valid && length == 2) valid = c >= 0xC2;
    if (valid && length == 4)
      valid = c <= 0xF4 && !(c == 0xF0 && static_cast<unsigned char>(bytes[i + 1]) < 0x90) &&
              !(c == 0xF4 && static_cast<unsigned char>(bytes[i + 1]) > 0x8F);
    if (valid) {
      out.append(bytes, i, length);
      i += length;
    } else {
      out += '?';
      ++i;
    }
  }
  return Util::TString(out.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kxfuzz::UseRunFolderForTheHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kxfuzz::TrimLog();
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // Any text, as the chunks may hold it.
  Util::TString text(bytes.c_str());
  record::Fields fields;
  std::vector<std::pair<Util::TString, std::int32_t>> statuses;
  HRESULT readFields = record::ReadFields(text, fields);
  HRESULT readStatuses = record::ReadFileStatuses(text, statuses);
  if ((readFields == S_OK) != (readStatuses == S_OK)) std::abort();
  if (readFields != S_OK && (!fields.state.IsEmpty() || !statuses.empty())) std::abort();
  record::ToInt32(fields.filesDownloaded.c_str());
  record::ToInt64(fields.totDownloadedBytes.c_str());

  // The record the writer makes of names cut from the input reads back.
  record::Snapshot snapshot;
  snapshot.state = NameOf(bytes.substr(0, 8));
  snapshot.migrationStatus = "4";
  snapshot.filesDownloaded = static_cast<int>(size);
  snapshot.totalBytes = static_cast<std::int64_t>(size) << 33;
  std::vector<record::FileEntry> files;
  for (std::size_t at = 0, i = 0; at < size; at += 24, ++i) {
    record::FileEntry file;
    file.fileName = NameOf(bytes.substr(at, 16));
    file.userName = NameOf(bytes.substr(at + 16 < size ? at + 16 : size, 8));
    file.fileId = std::to_string(i + 1).c_str();
    file.status = static_cast<std::int32_t>(static_cast<unsigned char>(bytes[at]) % 3 == 0 ? 0 : 0xFF000001u + at);
    files.push_back(file);
  }
  record::Writer writer;
  Util::TString written = writer.Build(snapshot, files);
  if (record::ReadFields(written, fields) != S_OK) std::abort();
  if (record::ToInt32(fields.filesDownloaded.c_str()) != snapshot.filesDownloaded) std::abort();
  if (record::ReadFileStatuses(written, statuses) != S_OK) std::abort();
  std::size_t k = 0;
  for (const record::FileEntry& file : files) {
    if (file.status == 0) continue;
    if (k >= statuses.size() || statuses[k].first != file.fileId || statuses[k].second != file.status) std::abort();
    ++k;
  }
  if (k != statuses.size()) std::abort();
  return 0;
}
