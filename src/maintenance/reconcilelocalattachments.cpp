/*
 * Finds the objects that local document rows still name but the company file no longer holds, and
 * moves their folders' files to the Inbox. ReconcileLocalAttachments reads the rows, reduces them
 * to distinct objects, tests names, accounts and items one at a time and transactions in groups,
 * and then hands each vanished object to MoveOrphanLocalFilesToInbox. That function finds the
 * object's folder on disk by its record number. Doubt counts as existence throughout: a failed
 * query or an untested kind leaves the documents in place.
 */
#include "maintenance/reconcilelocalattachments.h"

#include <algorithm>
#include <set>
#include <utility>

#include "attachments/localstoragenames.h"
#include "host/attacheddoclib.h"
#include "host/elementcorelib.h"
#include "host/hosttoolslib.h"
#include "host/winfind.h"
#include "online/docmanutil.h"
#include "paperdeck/contextinfo.h"

namespace {

constexpr FeatureType kFromRecNum = 1;
constexpr std::int32_t kTransactionId = 0x10672;
constexpr std::int32_t kIsSourceBool = 0x20304;
constexpr std::size_t kTransactionGroup = 75;

enum : short { kKindName = 1, kKindAccount = 2, kKindItem = 3, kKindCompany = 4, kKindTransaction = 5 };

struct Vanished {
  std::int32_t ident;
  short kind;
  short type;
};

// True when the list element of `kind` with record number `ident` exists.
bool ElementExists(short kind, std::int32_t ident) {
  switch (kind) {
    case kKindName:
      return CName(ident, kFromRecNum).IsLegalRecNum();
    case kKindAccount:
      return CAccnt(ident, kFromRecNum).IsLegalRecNum();
    case kKindItem:
      return CItem(ident, kFromRecNum).IsLegalRecNum();
    default:
      // A kind that has no test here counts as existing, so its documents are never taken for
      // orphans.
      return true;
  }
}

const char* SubFolderOf(short kind) {
  switch (kind) {
    case kKindName:
      return "List/Name/";
    case kKindAccount:
      return "List/Account/";
    case kKindItem:
      return "List/Item/";
    case kKindTransaction:
      return "Txn/";
    default:
      return nullptr;
  }
}

}  // namespace

std::vector<std::int32_t> FindExistingTransactions(const std::vector<std::int32_t>& idents) {
  std::vector<std::int32_t> existing;
  for (std::size_t first = 0; first < idents.size(); first += kTransactionGroup) {
    // The last group may be short: 160 idents are asked as positions 0 to 74, 75 to 149 and 150 to
    // 159.
    std::size_t end = std::min(idents.size(), first + kTransactionGroup);
    Util::TString list("(");
    std::set<std::int32_t> group;
    for (std::size_t i = first; i < end; ++i) {
      Util::TString number;
      number.Format("%d", static_cast<int>(idents[i]));
      if (i > first) list += ",";
      list += number;
      group.insert(idents[i]);
    }
    list += ")";
    DQEWrapper query;
    query.SetSelect(kTransactionId);
    DQE::Statement* source = query.SetStatement(kIsSourceBool, DQE::kOpEqual, true);
    query.SetStatement(source, DQE::kOpAnd, query.SetStatement(kTransactionId, DQE::kOpIn, list));
    if (query.DoQuery().Failed()) {
      // An answer that cannot be had proves nothing gone: the group's
      // documents stay where they are.
      existing.insert(existing.end(), group.begin(), group.end());
      continue;
    }
    for (DQE::IDBResultSetRow* row = query.First(); row != nullptr; row = query.Next()) {
      std::int32_t id = query.GetInt(row, 0);
      // Erasing the id makes it count once: a second row with the same id, or an id that was not
      // asked for, finds nothing to erase and is skipped.
      if (group.erase(id) != 0) existing.push_back(id);
    }
  }
  return existing;
}

// Compares record numbers and not texts, because the folder name is an encoded id that has to be
// converted first. `name` is written only on a match.
bool FindLocalStorageFolder(const Util::TString& folder, std::int32_t ident, Util::TString& name) {
  WIN32_FIND_DATAA entry{};
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    // In a do-while loop, continue jumps to the condition, so the search still advances past a
    // plain file.
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    std::uint32_t recnum = 0;
    if (DBAttachedDoc::ConvertListIdToRecnum(entry.cFileName, recnum) && static_cast<std::int32_t>(recnum) == ident) {
      name = entry.cFileName;
      found = true;
    }
  } while (!found && FindNextFileA(find, &entry));
  FindClose(find);
  return found;
}

void MoveOrphanLocalFilesToInbox(short kind, std::int32_t ident) {
  const char* sub = SubFolderOf(kind);
  if (sub == nullptr) return;
  Util::TString root = DocManUtil::GetLocalStorageRoot();
  // Without this check the path would start at "List/" or "Txn/" and be searched relative to the
  // current directory.
  if (root.IsEmpty()) return;
  Util::TString folder = root + sub;
  Util::TString name;
  if (!FindLocalStorageFolder(folder, ident, name)) return;
  // The search yields the bare entry name, so the full path is put together here: root, then for a
  // transaction "Txn/", then the entry name and the separator.
  folder += name;
  folder += LocalStorageNames::kSeparator;
  std::vector<ContextInfo::MoveFileNameInfo> files;
  DocManUtil::ContextInfoForDBTag key;
  key.kind = kind;
  key.type = 0;
  key.ident = ident;
  ContextInfo::GetListFromLocalStorageDQE(folder, files, key);
  ContextInfo::MoveLocalAttachments(folder, DocManUtil::GetInboxPath(), files, true, 0);
}

LONG ReconcileLocalAttachments() {
  DQEWrapper query;
  // The order of these selects fixes the column numbers read below: kind is 0, type is 1 and ident
  // is 2.
  query.SetSelect(AttachedDocField::kEntityKind);
  query.SetSelect(AttachedDocField::kEntityType);
  query.SetSelect(AttachedDocField::kEntityIdent);
  query.SetStatement(AttachedDocField::kIsLocal, DQE::kOpEqual, true);
  std::vector<Vanished> vanished;
  std::vector<std::pair<std::int32_t, short>> transactions;
  if (query.DoQuery().Succeeded()) {
    std::set<std::pair<short, std::int32_t>> seen;
    for (DQE::IDBResultSetRow* row = query.First(); row != nullptr; row = query.Next()) {
      short kind = query.GetShort(row, 0);
      short type = query.GetShort(row, 1);
      std::int32_t ident = query.GetInt(row, 2);
      // An object with several documents has several rows, and only the first one passes. The key
      // needs the kind as well, since a name and an item can share a record number.
      if (!seen.insert({kind, ident}).second) continue;
      if (kind == kKindName || kind == kKindAccount || kind == kKindItem) {
        if (!ElementExists(kind, ident)) vanished.push_back({ident, kind, type});
      } else if (kind == kKindTransaction) {
        transactions.emplace_back(ident, type);
      }
    }
  }
  // Transactions were set aside during the row walk so that they can be asked together: 160 of
  // them take three queries instead of 160.
  if (!transactions.empty()) {
    std::vector<std::int32_t> idents;
    for (const auto& [ident, type] : transactions) idents.push_back(ident);
    std::vector<std::int32_t> found = FindExistingTransactions(idents);
    std::set<std::int32_t> existing(found.begin(), found.end());
    for (const auto& [ident, type] : transactions) {
      if (existing.count(ident) == 0) vanished.push_back({ident, kKindTransaction, type});
    }
  }
  LONG count = 0;
  // Moving starts only after all rows have been read and all objects tested, so no move can affect
  // what the query returns.
  for (const Vanished& object : vanished) {
    ++count;
    MoveOrphanLocalFilesToInbox(object.kind, object.ident);
  }
  return count;
}
