/*
 * Decides which texts may become folder or file names in local storage, and builds and shortens
 * paths from them. ObjectFolder lets an id through only after IsIdentShaped accepts it, then joins
 * it to the root from TreeRoot.
 */
#include "attachments/localstoragenames.h"

#include <cstring>

#include "online/docmanutil.h"

namespace LocalStorageNames {
namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int LastSeparator(const Util::TString& path) {
  for (int i = path.GetLength() - 1; i >= 0; --i)
    if (path.GetAt(i) == kSeparator) return i;
  return -1;
}

}  // namespace

bool IsIdentShaped(const Util::TString& id) {
  const char* p = id.c_str();
  int hex = 0;
  while (IsHexDigit(p[hex])) ++hex;
  // In "8000002A-1000" the count is 8 and the next character is "-", so the digits start at index
  // 9. Both counting loops stop at the terminating zero.
  if (hex < 1 || hex > 8 || p[hex] != '-') return false;
  p += hex + 1;
  if (*p == '-') ++p;
  int digits = 0;
  while (IsDigit(p[digits])) ++digits;
  return digits >= 1 && digits <= 10 && p[digits] == 0;
}

bool IsOnePathComponent(const Util::TString& name) {
  if (name.IsEmpty() || name == "." || name == "..") return false;
  return std::strpbrk(name.c_str(), "/\\") == nullptr;
}

Util::TString FileNamePart(const Util::TString& path) {
  return path.Mid(LastSeparator(path) + 1);
}

Util::TString TreeRoot(bool deletedTree) {
  return deletedTree ? DocManUtil::GetDeletedAttachmentsRoot() : DocManUtil::GetLocalStorageRoot();
}

void ObjectFolder(bool deletedTree, const char* subFolders, const Util::TString& id, Util::TString& path) {
  // Emptied first, so each early return leaves an empty path for the caller to test; `path` must
  // therefore not be the same string as `id`.
  path.Empty();
  if (!IsIdentShaped(id)) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocMan- The id \"%s\" is no list ident or transaction id, so it names no folder of local storage.", id.c_str());
    return;
  }
  Util::TString root = TreeRoot(deletedTree);
  if (root.IsEmpty()) return;
  path = root + subFolders + id;
  path += kSeparator;
}

bool ShortenStem(Util::TString& path, int count) {
  if (count <= 0) return true;
  const int nameStart = LastSeparator(path) + 1;
  int stemEnd = path.GetLength();
  for (int i = path.GetLength() - 1; i > nameStart; --i) {
    if (path.GetAt(i) == '.') {
      stemEnd = i;
      break;
    }
  }
  // For "a/report.pdf" and count 3 the name starts at 2 and the stem ends at 8, so the cut is at 5
  // and gives "a/rep.pdf". A count of 6 would leave no stem and fails. Backing over continuation
  // bytes may remove more than `count` bytes.
  int cut = stemEnd - count;
  // A UTF-8 character is cut whole: back over its continuation bytes.
  while (cut > nameStart && (static_cast<unsigned char>(path.GetAt(cut)) & 0xC0) == 0x80) --cut;
  if (cut - nameStart < 1) return false;
  path = path.Left(cut) + path.Mid(stemEnd);
  return true;
}

}  // namespace LocalStorageNames
