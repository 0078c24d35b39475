// Every reply parser of the module, fed the input as the reply file the
// transport leaves.  A crash, a leak, undefined behaviour or a hang is a
// fault; so is a parser that reports success for a reply whose errcode is
// not zero.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "online/docmanauthenticationparser.h"
#include "online/docmanfileattachmentusageparser.h"
#include "online/docmangetdbvarparser.h"
#include "online/docmangranteddbparser.h"
#include "online/docmannumberofrecordsparser.h"
#include "online/docmanqueryresultsparser.h"
#include "online/docmanrecordresultparser.h"
#include "online/docmanuserrolesparser.h"
#include "online/docmanutil.h"
#include "online/idocmanqueryresultsparserclient.h"
#include "paperdeck/attachmentrecord.h"

namespace {

// Reads every row and stops the parse at a row whose record id is "stop".
class Client : public IDocManQueryResultsParserClient {
 public:
  HRESULT RowCallback(DocManFieldMap& row) override {
    auto id = row.find(3);
    return id != row.end() && id->second == "stop" ? -1 : 0;
  }
};

// A parse of a reply with a nonzero errcode never succeeds.
void Check(DocManParser& parser, HRESULT result) {
  if (parser.GetErrorCode() != 0 && result >= 0) std::abort();
  parser.HandleParserDetailedError(result, static_cast<HRESULT>(0x80043816), 2214, false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kxfuzz::UseRunFolderForTheHost();
  std::string error;
  if (korvex::sim::LoadModule("libpaperdeck.so", &error) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kxfuzz::TrimLog();
  Util::TString reply = kxfuzz::WriteRunFile("reply.xml", data, size).c_str();

  DocManParser base(reply);
  Check(base, base.Parse());

  std::vector<AttachmentRecord*> records;
  Client client;
  DocManQueryResultsParser query(reply, &records, &client);
  Check(query, query.Parse());
  for (AttachmentRecord* record : records) delete record;
  records.clear();
  DocManQueryResultsParser invitations(reply, &client);
  invitations.SetInvitationTable(true);
  Check(invitations, invitations.Parse());

  DocManAuthenticationParser authentication(reply);
  Check(authentication, authentication.Parse());
  DocManUserRolesParser roles(reply);
  Check(roles, roles.Parse());
  DocManFileAttachmentUsageParser usage(reply);
  Check(usage, usage.Parse());
  DocManGrantedDBParser::DatabaseList databases;
  DocManGrantedDBParser granted(reply, &databases);
  Check(granted, granted.Parse());
  for (const auto& entry : databases) {
    if (!entry.second.IsEmpty() && !DocManUtil::IsStoreId(entry.second)) std::abort();
  }
  DocManGetDBvarParser variable(reply);
  Check(variable, variable.Parse());
  DocManNumberOfRecordsParser count(reply);
  Check(count, count.Parse());
  DocManRecordResultParser written(reply);
  Check(written, written.Parse());
  return 0;
}
