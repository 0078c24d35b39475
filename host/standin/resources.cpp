/*
 * Keeps the resource texts registered for loaded libraries and answers lookups of their blocks and
 * strings. KxRegisterResourceText finds the library that contains the anchor address, and
 * ParseResourceText sorts the text into that library's ModuleRecord. An HINSTANCE handed out here
 * is the address of such a record, so a lookup finds its record by comparing addresses. All
 * records sit in one map behind one mutex; functions whose names end in Locked need the caller to
 * hold it.
 */
#include "host/standin/resources.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "host/hostmainmodule.h"
#include "host/resourceloader.h"
#include "host/standin/log.h"
#include "host/utilitieslib.h"

namespace korvex::standin {
namespace {

// One loaded library as the host sees it.
struct ModuleRecord {
  const void* base = nullptr;
  std::string path;
  std::vector<ResourceBlock> blocks;
  // Holds positions in `blocks` rather than pointers, because the vector moves its elements when
  // it grows.
  std::map<std::pair<std::string, int>, std::size_t> index;
  // String-table texts by table id and string id, filled when a "stringtable" block ends.
  std::map<std::pair<int, int>, std::string> strings;
};

// A function-local static, like the map below, so both exist on first use even when a static
// initializer elsewhere registers resources.
std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}

// The records are held by pointer so that their addresses, which serve as HINSTANCE values, stay
// the same for as long as the entry exists.
std::map<const void*, std::unique_ptr<ModuleRecord>>& Registry() {
  static std::map<const void*, std::unique_ptr<ModuleRecord>> r;
  return r;
}

// dladdr gives the load base of the library around `address`, so two addresses in one library lead
// to the same record. The record is made on first use, even when no resource text has been
// registered for that library; null means the address lies in no loaded library.
ModuleRecord* RecordForAddressLocked(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fbase == nullptr) return nullptr;
  auto& registry = Registry();
  auto it = registry.find(info.dli_fbase);
  if (it != registry.end()) return it->second.get();
  auto record = std::make_unique<ModuleRecord>();
  record->base = info.dli_fbase;
  record->path = info.dli_fname ? info.dli_fname : "";
  ModuleRecord* raw = record.get();
  registry.emplace(info.dli_fbase, std::move(record));
  return raw;
}

ModuleRecord* RecordForInstanceLocked(HINSTANCE instance) {
  if (instance == nullptr) return nullptr;
  // The handle is only compared, never dereferenced, so an unknown value gives null.
  for (auto& entry : Registry()) {
    if (reinterpret_cast<HINSTANCE>(entry.second.get()) == instance) return entry.second.get();
  }
  return nullptr;
}

void ReportBadLine(const char* name, int lineNo, const char* why) {
  char text[512];
  std::snprintf(text, sizeof text, "Resource %s, line %d: %s", name, lineNo, why);
  WriteLogEntry(Util::Ops::kLevelError, Util::Ops::kEventGeneral, __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__,
                text);
  std::fprintf(stderr, "%s\n", text);
}

// Reads the text line by line in two states: with no block open a line must be a header such as
// "stringtable 7", and with one open each line is kept until "end". A bad header or entry is
// reported and skipped, and parsing goes on.
void ParseResourceText(ModuleRecord& record, const char* name, const std::string& text) {
  std::size_t pos = 0;
  int lineNo = 0;
  // Points into record.blocks; it stays valid because no block is added while one is open.
  ResourceBlock* open = nullptr;
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    // Moving past size() ends the loop after the last line. A text that ends in a newline gives
    // one more, empty, line, which is skipped below.
    pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t first = line.find_first_not_of(" \t");
    // Blank lines and lines starting with '#' are dropped inside blocks too, so they never reach
    // `lines`.
    if (first == std::string::npos || line[first] == '#') continue;
    std::string trimmed = line.substr(first);
    if (open == nullptr) {
      std::vector<std::string> words;
      if (!SplitResourceLine(trimmed, words) || words.size() != 2) {
        ReportBadLine(name, lineNo, "expected \"<kind> <id>\"");
        continue;
      }
      ResourceBlock block;
      block.kind = words[0];
      block.id = std::atoi(words[1].c_str());
      block.source = name;
      record.blocks.push_back(block);
      open = &record.blocks.back();
      continue;
    }
    if (trimmed == "end") {
      // The open block is the last one in the vector. It is indexed only here, so a block without
      // "end" cannot be found, and a later block of the same kind and id takes over the lookup.
      record.index[{open->kind, open->id}] = record.blocks.size() - 1;
      if (open->kind == "stringtable") {
        for (const std::string& entry : open->lines) {
          std::vector<std::string> words;
          if (!SplitResourceLine(entry, words) || words.size() != 2) {
            // Entries are split only when the block closes, so the line number reported is that of
            // "end".
            ReportBadLine(name, lineNo, "bad string-table entry");
            continue;
          }
          // An entry such as 12 "Save" in table 7 is stored as {7, 12} -> Save; a repeated id
          // keeps the last text.
          record.strings[{open->id, std::atoi(words[0].c_str())}] = words[1];
        }
      }
      open = nullptr;
      continue;
    }
    open->lines.push_back(trimmed);
  }
  if (open != nullptr) ReportBadLine(name, lineNo, "block not closed by \"end\"");
}

class ResourceManager : public Util::IResourceManager {
 public:
  Util::Status LoadString(HINSTANCE instance, short tableId, short stringId, Util::TString& out,
                          int resourceType) override {
    if (resourceType != 319) return Util::Status::Fail(Util::Status::kBadArgument);
    std::string text;
    if (!LookupString(instance, tableId, stringId, text)) return Util::Status::Fail(Util::Status::kNotFound);
    out = text.c_str();
    return Util::Status::OK();
  }
};

}  // namespace

HINSTANCE InstanceForAddress(const void* address) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  return reinterpret_cast<HINSTANCE>(RecordForAddressLocked(address));
}

const ResourceBlock* FindResourceBlock(HINSTANCE instance, const std::string& kind, int id) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  ModuleRecord* record = RecordForInstanceLocked(instance);
  if (record == nullptr) return nullptr;
  auto it = record->index.find({kind, id});
  return it == record->index.end() ? nullptr : &record->blocks[it->second];
}

bool LookupString(HINSTANCE instance, int table, int id, std::string& out) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  ModuleRecord* record = RecordForInstanceLocked(instance);
  if (record == nullptr) return false;
  auto it = record->strings.find({table, id});
  if (it == record->strings.end()) return false;
  out = it->second;
  return true;
}

// Quotes count only at the start of a word: a"b c" gives a"b and c". A closing quote ends the word
// at once, so "a"b gives a and b. On false, `words` may hold the words read before the error.
bool SplitResourceLine(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          word += c;
          continue;
        }
        if (i >= line.size()) return false;
        char e = line[i++];
        switch (e) {
          case 'n': word += '\n'; break;
          case 'r': word += '\r'; break;
          case 't': word += '\t'; break;
          case '\\': word += '\\'; break;
          case '"': word += '"'; break;
          // Takes exactly two characters as hex digits: \x41 gives the byte 0x41, while \x4g fails
          // because strtol stops after the first digit.
          case 'x': {
            if (i + 2 > line.size()) return false;
            char hex[3] = {line[i], line[i + 1], 0};
            char* end = nullptr;
            long v = std::strtol(hex, &end, 16);
            if (end != hex + 2) return false;
            word += static_cast<char>(v);
            i += 2;
            break;
          }
          default: return false;
        }
      }
      if (!closed) return false;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    // Reached for "" as well, so an empty quoted text counts as a word.
    words.push_back(word);
  }
  return true;
}

}  // namespace korvex::standin

extern "C" void KxRegisterResourceText(const void* anchor, const char* name, const unsigned char* data,
                                       std::size_t size) {
  using namespace korvex::standin;
  std::lock_guard<std::mutex> lock(RegistryMutex());
  ModuleRecord* record = RecordForAddressLocked(anchor);
  if (record == nullptr) return;
  // The text is copied by its size, so `data` needs no terminating zero and is not used after the
  // call.
  ParseResourceText(*record, name, std::string(reinterpret_cast<const char*>(data), size));
}

namespace Util {
IResourceManager* GetResourceManager() {
  static korvex::standin::ResourceManager manager;
  return &manager;
}
}  // namespace Util

HINSTANCE GetKXWinInstance() {
  // The stand-in host's own resources are built into this library.
  static int anchor;
  return korvex::standin::InstanceForAddress(&anchor);
}

char* GetIndStringC(HINSTANCE instance, short table, short index, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return buffer;
  Util::TString text;
  // A text that cannot be loaded becomes an empty string, so the buffer is terminated either way.
  if (Util::GetResourceManager()->LoadString(instance, table, index, text, 319).Failed()) text.Empty();
  // One byte is kept for the terminating zero: "Hello" with a size of 4 is cut to "Hel".
  std::size_t length = std::min(static_cast<std::size_t>(text.GetLength()), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.c_str(), length);
  buffer[length] = 0;
  return buffer;
}
