// The shell's commands on the objects documents are attached to: what the
// module makes of an object (its context), storing and listing its local
// documents, and the host deleting or merging objects, with the module's
// reaction.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include "host/attacheddoclib.h"
#include "host/elementcorelib.h"
#include "host/hosttxnlib.h"
#include "host/prefslib.h"
#include "host/sim.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/companyattachmentcontext.h"
#include "paperdeck/contextaccountinfo.h"
#include "paperdeck/contextcompanyinfo.h"
#include "paperdeck/contextiteminfo.h"
#include "paperdeck/contextnameinfo.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"
#include "paperdeck/edlistattachmentcontext.h"
#include "paperdeck/txnattachmentcontext.h"
#include "shell/shell.h"

namespace kxshell {
namespace {

constexpr FeatureType kFromRecNum = 1;
// Shared by the messages of MakeContext and ContextArguments, so a new kind has to be added here
// as well as to the branches of MakeContext.
constexpr const char* kKinds = "txn, name, item, account or company";

// The list of a kind of list entry: 1 accounts, 2 names, 3 items; 0 else.
std::int32_t ListOfKind(const std::string& kind) {
  if (kind == "account") return 1;
  if (kind == "name") return 2;
  if (kind == "item") return 3;
  // Transactions and the company are not in a list, so they end here too. CmdMerge relies on the 0
  // to refuse them.
  return 0;
}

// Takes a whole decimal number from 1 to 0x7FFFFFFF: "12" gives 12, while "12a", "0" and "-3" are
// refused. On failure `number` keeps its old value.
bool ParseNumber(const std::string& text, std::int32_t& number) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  // `end` points at the first character strtol did not use, so anything but the terminator there
  // means trailing text. With a 64-bit long, a number too large for strtol comes back as the
  // largest long and fails the upper limit.
  if (text.empty() || *end != 0 || value <= 0 || value > 0x7FFFFFFF) return false;
  number = static_cast<std::int32_t>(value);
  return true;
}

// The context of object `number` of `kind` ("company" takes no number), or
// null with `error` set.
std::unique_ptr<AttachmentContext> MakeContext(const std::string& kind, std::int32_t number, std::string& error) {
  if (kind == "company") {
    return std::make_unique<CompanyAttachmentContext>(new ContextCompanyInfo(PrefGetPrefHandle()));
  }
  if (kind == "txn") {
    CTransaction transaction(number);
    // A transaction without an edit handle is taken as one that does not exist.
    if (transaction.GetTEditHandle() == nullptr) {
      error = "there is no transaction " + std::to_string(number) + " (see \"txns\")";
      return nullptr;
    }
    return std::make_unique<TxnAttachmentContext>(transaction);
  }
  // Each branch below makes `info` only after the record number proved legal, so `legal` being
  // true also means that `info` is set when the list context is made at the end.
  ContextEdListInfo* info = nullptr;
  bool legal = false;
  if (kind == "name") {
    CName name(number, kFromRecNum);
    legal = name.IsLegalRecNum();
    if (legal) info = new ContextNameInfo(name);
  } else if (kind == "item") {
    CItem item(number, kFromRecNum);
    legal = item.IsLegalRecNum();
    if (legal) info = new ContextItemInfo(item);
  } else if (kind == "account") {
    CAccnt account(number, kFromRecNum);
    legal = account.IsLegalRecNum();
    if (legal) info = new ContextAccountInfo(account);
  } else {
    // An unknown kind is noticed here and not in ContextArguments, which asks for a number first.
    // "context foo" is therefore told to give a number, and "context foo 1" gets this message.
    error = "the kind is one of " + std::string(kKinds);
    return nullptr;
  }
  if (!legal) {
    // Adding an "s" to the kind gives the command that lists it: "item" points the user to
    // "items".
    error = "there is no " + kind + " " + std::to_string(number) + ", or it is deleted (see \"" + kind + "s\")";
    return nullptr;
  }
  return std::make_unique<EdListAttachmentContext>(info);
}

std::string FolderOf(const AttachmentContext& context) {
  Util::TString folder;
  context.GetLocalStoragePath(folder);
  return folder.c_str();
}

// The text of the query clause the context sends, or why it sends none.
std::string LookupOf(const AttachmentContext& context) {
  // The clause is built by the same call that fills a real request, but into memory, so the text
  // can be shown without sending anything from here.
  DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  builder.OpenMemory();
  builder.OpenQuery();
  HRESULT result = context.BuildXMLForLookup(builder, false);
  // The query and the body are closed before the result is looked at, so the open and close calls
  // stay paired when the context fails to build a lookup.
  builder.CloseQuery();
  builder.CloseMemory();
  if (FAILED(result)) {
    char text[64];
    // The code is shown as eight hexadecimal digits; a result of 0x80004005 reads "(none: failure
    // 80004005)".
    std::snprintf(text, sizeof text, "(none: failure %08X)", static_cast<unsigned>(result));
    return text;
  }
  std::string body = builder.GetRequestText().c_str();
  std::size_t begin = body.find("<query>");
  std::size_t end = body.find("</query>");
  if (begin == std::string::npos || end == std::string::npos) return "(none)";
  // 7 is the length of "<query>". For "<query>a</query>" the tags are found at 0 and 8, so the
  // clause starts at 7 and has 8 - 0 - 7 = 1 character.
  std::string clause = body.substr(begin + 7, end - begin - 7);
  // As the service reads it, without the body's escapes.
  const std::pair<const char*, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
  // "&amp;" has to be replaced last. Done first, it would turn "&amp;lt;" into "&lt;", which the
  // next replacement would make "<"; done last, the result is the "&lt;" that was meant.
  for (const auto& [entity, c] : kEntities) {
    // The search goes on one past the character just written, so a replaced "&" is not read again
    // as the start of an entity: "&amp;amp;" becomes "&amp;" and stays so.
    for (std::size_t at = clause.find(entity); at != std::string::npos; at = clause.find(entity, at + 1))
      clause.replace(at, std::strlen(entity), 1, c);
  }
  return clause;
}

}  // namespace

void Shell::RegisterContextCommands() {
  // Turns a member function into a callable that takes just the words. It holds the bare `this`
  // pointer, so the Shell must outlive the commands registered with it.
  auto bind = [this](bool (Shell::*fn)(const std::vector<std::string>&)) {
    return [this, fn](const std::vector<std::string>& a) { return (this->*fn)(a); };
  };
  Register("context", "context txn|name|item|account N | context company",
           "shows what documents attach to: title, summary, row key, local folder and online lookup "
           "(N as \"txns\", \"names\", \"items\", \"accounts\" list it)",
           bind(&Shell::CmdContext));
  Register("local", "local add KIND N FILE [--move] | local list KIND N",
           "stores a copy of FILE (or moves it) in the object's local storage folder with its row, or lists "
           "the folder (KIND: txn, name, item, account, company without N)",
           bind(&Shell::CmdLocal));
  Register("delete", "delete txn|name|item|account N",
           "the host deletes the object; the module asks whether to delete its documents or keep them in the "
           "Inbox",
           bind(&Shell::CmdDelete));
  Register("merge", "merge name|item|account FROM TO",
           "the host merges list entry FROM into TO; FROM's local documents and rows move to TO; then the module "
           "offers to reconcile, so that FROM's online documents follow (question 289)",
           bind(&Shell::CmdMerge));
}

// Reads "KIND [N]" from args[first...]: the context, and the number of
// words taken.
bool Shell::ContextArguments(const std::vector<std::string>& args, std::size_t first,
                             std::unique_ptr<AttachmentContext>& context, std::size_t& taken) {
  // `first` differs between commands: "context" has its kind at word 1, "local" at word 2 after
  // "add" or "list".
  if (args.size() <= first) return Fail("give the kind of object: " + std::string(kKinds));
  const std::string& kind = args[first];
  std::int32_t number = 0;
  // Callers add `taken` to `first` to find the word after the object. "company" takes one word,
  // "txn 12" takes two.
  taken = 1;
  if (kind != "company") {
    // The size is tested before the word is read, so a missing number ends in the message and not
    // in a read past the end.
    if (args.size() <= first + 1 || !ParseNumber(args[first + 1], number))
      return Fail("give the number of the " + kind + " (the first column of \"" + kind + "s\")");
    taken = 2;
  }
  std::string error;
  context = MakeContext(kind, number, error);
  if (context == nullptr) return Fail(error);
  return true;
}

bool Shell::CmdContext(const std::vector<std::string>& args) {
  if (!RequireCompany()) return false;
  std::unique_ptr<AttachmentContext> context;
  std::size_t taken = 0;
  if (!ContextArguments(args, 1, context, taken)) return false;
  // Checked after the object is read, because the right length depends on it: "context company"
  // has 1 + 1 words and "context txn 12" has 1 + 2.
  if (args.size() != 1 + taken) return Fail("usage: context txn|name|item|account N | context company");
  DocManUtil::ContextInfoForDBTag key = context->GetContextInfoForDB();
  m_out << "Title:        " << context->GetTitle().c_str() << "\n"
        << "Summary:      " << context->GetSummaryText().c_str() << "\n"
        << "Row key:      kind " << key.kind << ", type " << key.type << ", ident " << key.ident << "\n"
        << "Local folder: " << FolderOf(*context) << "\n"
        << "Lookup:       " << LookupOf(*context) << "\n";
  return true;
}

bool Shell::CmdLocal(const std::vector<std::string>& args) {
  const char* usage = "usage: local add KIND N FILE [--move] | local list KIND N";
  if (!RequireCompany()) return false;
  if (args.size() < 2 || (args[1] != "add" && args[1] != "list")) return Fail(usage);
  std::unique_ptr<AttachmentContext> context;
  std::size_t taken = 0;
  if (!ContextArguments(args, 2, context, taken)) return false;
  // The index of the first word after the object: 4 in "local add txn 12 FILE", 3 in "local add
  // company FILE".
  std::size_t rest = 2 + taken;

  if (args[1] == "list") {
    if (args.size() != rest) return Fail(usage);
    // GetListFromLocalStorage hands over records that this command has to free. Each is deleted
    // once printed, and after the loop just the number of entries is used.
    std::vector<AttachmentRecord*> records;
    context->GetListFromLocalStorage(records);
    for (AttachmentRecord* r : records) {
      m_out << "  " << r->GetLink().fileName.c_str() << "  " << r->GetFileSize().c_str() << "\n";
      delete r;
    }
    m_out << records.size() << (records.size() == 1 ? " file in " : " files in ") << FolderOf(*context) << "\n";
    return true;
  }

  bool move = false;
  // "--move" is accepted in one place, directly after the file; any other extra word gives the
  // usage text.
  if (args.size() == rest + 2 && args[rest + 1] == "--move") {
    move = true;
  } else if (args.size() != rest + 1) {
    return Fail(usage);
  }
  std::error_code ec;
  std::filesystem::path source = std::filesystem::absolute(args[rest], ec);
  if (ec) source = args[rest];
  // The call that stores the document gives this command no result to test, so the rows are
  // counted here and again afterwards.
  const std::size_t rowsBefore = korvex::sim::ListAttachedDocs().size();
  AttachmentRecord record;
  record.SetFileName(source.c_str());
  record.SetIsLocallyAttached(1);
  // The size, as the attach dialog gives it for a file it adds.
  std::uintmax_t size = std::filesystem::file_size(source, ec);
  // A file whose size cannot be read still goes to the provider, just without a size, and the
  // outcome is judged by the checks after the call.
  if (!ec) {
    record.SetFileSizeNumeric(static_cast<std::int32_t>(size));
    char text[64] = {};
    if (StrFormatByteSizeA(static_cast<DWORD>(size), text, sizeof text) != nullptr) record.SetFileSize(text);
  }
  // The provider is given no object as an argument; it is set as the current context for the call.
  // It is cleared right after, because `context` is destroyed when this command returns and the
  // pointer must not stay behind.
  DocManController::SetCurrentContext(context.get());
  DocCenterDataProvider::AddDocumentWithAttachment(&record, move ? 1 : 0);
  DocManController::SetCurrentContext(nullptr);
  std::vector<DBAttachedDocStruct> rows = korvex::sim::ListAttachedDocs();
  // Success needs two signs: one more or fewer rows than before, and a file name in the record
  // that is no longer the full source path. The provider writes the stored name back into the
  // record, and the message below prints it.
  if (rows.size() == rowsBefore || record.GetFileName() == Util::TString(source.c_str()))
    return Fail("nothing was stored (the message above says why)");
  // The new document is taken to be the last row of the list.
  m_out << (move ? "Moved" : "Copied") << " " << source.filename().string() << " to " << FolderOf(*context)
        << record.GetFileName().c_str() << " (row " << rows.back().attachedDocID << ").\n";
  return true;
}

bool Shell::CmdDelete(const std::vector<std::string>& args) {
  const char* usage = "usage: delete txn|name|item|account N";
  if (!RequireCompany()) return false;
  // The company can be an object for documents but cannot be deleted, so it is refused before a
  // context is made.
  if (args.size() != 3 || args[1] == "company") return Fail(usage);
  std::unique_ptr<AttachmentContext> context;
  std::size_t taken = 0;
  if (!ContextArguments(args, 1, context, taken)) return false;
  // The host holds the object's context while it deletes the object, and
  // tells the module afterwards.
  std::string summary = context->GetSummaryText().c_str();
  // The same word was already accepted by ContextArguments, so this second reading cannot fail and
  // needs no test.
  std::int32_t number = 0;
  ParseNumber(args[2], number);
  std::string error;
  bool deleted = args[1] == "txn" ? korvex::sim::DeleteTransaction(number, &error)
                                  : korvex::sim::DeleteListElement(ListOfKind(args[1]), number, &error);
  // When the host refuses, the command ends here and the module is not told of a deletion, so the
  // documents are left alone.
  if (!deleted) return Fail(error);
  m_out << "Deleted " << summary << ".\n";
  // This uses the context made before the deletion. It could not be made now, since MakeContext
  // refuses a list entry that is deleted.
  HRESULT result = context->ReflectKXDelete(true);
  // The object stays deleted when this fails; the failure speaks of its documents alone.
  if (FAILED(result)) {
    char text[96];
    std::snprintf(text, sizeof text, "its documents were not all handled (failure %08X)",
                  static_cast<unsigned>(result));
    return Fail(text);
  }
  return true;
}

bool Shell::CmdMerge(const std::vector<std::string>& args) {
  const char* usage = "usage: merge name|item|account FROM TO";
  if (!RequireCompany()) return false;
  // The number of words is tested first, so a wrong count gives list 0, and the test of `list`
  // below then stops before args[2] and args[3] are read.
  std::int32_t list = args.size() == 4 ? ListOfKind(args[1]) : 0;
  std::int32_t from = 0, to = 0;
  if (list == 0 || !ParseNumber(args[2], from) || !ParseNumber(args[3], to)) return Fail(usage);
  std::string error;
  std::unique_ptr<AttachmentContext> away = MakeContext(args[1], from, error);
  // If FROM has no context, TO is not tried and `kept` stays null. One test then covers both, and
  // `error` tells of the first that failed.
  std::unique_ptr<AttachmentContext> kept = away ? MakeContext(args[1], to, error) : nullptr;
  if (kept == nullptr) return Fail(error);
  // Both contexts are made before the merge, while both entries still exist. The files moved are
  // found as a difference in TO's folder: 2 before and 5 after means 3 moved.
  const std::int32_t filesBefore = kept->GetLocalStorageCount();
  if (!korvex::sim::MergeListElements(list, from, to, &error)) return Fail(error);
  const std::int32_t moved = kept->GetLocalStorageCount() - filesBefore;
  m_out << "Merged " << away->GetSummaryText().c_str() << " into " << kept->GetSummaryText().c_str() << "; " << moved
        << " local file" << (moved == 1 ? "" : "s") << " moved to " << FolderOf(*kept) << "\n";
  // As the host does after a merge, the module is asked to bring the
  // attached documents in line: it offers the reconciliation (question 289).
  RunIfRegistered("kxw:docman_reconcile_after_merge");
  // The merge is done by now, so the command succeeds whatever comes of the reconciliation.
  return true;
}

}  // namespace kxshell
