// The test server's handling of one request, in process and without
// sockets: the first byte of the input picks the action, the second the
// address, the rest is the body.  The body may sign in with the ticket
// "FUZZTICKET" and address the store "s1".  Every request must end in a
// reply that is well-formed XML (a download's file excepted), whatever it
// holds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/standin/xmlwellformed.h"
#include "testserver/serviceapi.h"
#include "testserver/servicestate.h"

namespace {

using vaultrix::internal::ApiCall;
using vaultrix::internal::ApiReply;
using vaultrix::internal::ServiceConfig;
using vaultrix::internal::ServiceState;

const char* const kActions[] = {
    "API_Authenticate",
    "API_SignOut",
    "API_GrantedDBs",
    "API_GetUserRole",
    "API_GetFileAttachmentUsage",
    "API_RenameApp",
    "API_GetDBvar",
    "API_SetDBvar",
    "API_DoQuery",
    "API_AddRecord",
    "API_EditRecord",
    "API_DeleteRecord",
    "API_ImportFromCSV",
    "API_PurgeRecords",
    "API_GetNumRecords",
    "",
};

const char* const kPaths[] = {
    "/db/main",
    "/db/s1",
    "/db/s1/(_dbid_documents)",
    "/db/s1/(_dbid_invitations)",
    "/file/s1/(_dbid_documents)",
    "/file/s1/(_dbid_documents)/1/6/token/a.txt",
    "/db/other",
    "/",
};

// A service with one user, signed in, and one store of two records.
const ServiceState& BaseState() {
  static const ServiceState state = [] {
    ServiceState s;
    s.AddOrUpdateUser("fuzz@example.com", "fuzz-password", {"Administrator"});
    s.tickets["FUZZTICKET"] = vaultrix::internal::Ticket{"fuzz@example.com", INT64_MAX / 2, false};
    s.AddStore("Korvex Attached Documents", "s1");
    vaultrix::internal::Store& store = *s.FindStore("s1");
    store.grants["fuzz@example.com"] = true;
    store.variables["DocManAssociatedGuid"] = "{GUID}";
    using vaultrix::internal::FieldWrite;
    using vaultrix::internal::ResolveField;
    s.AddRecord(store, vaultrix::Table::kDocuments,
                {FieldWrite{ResolveField(vaultrix::Table::kDocuments, "8"), "Scan", {}},
                 FieldWrite{ResolveField(vaultrix::Table::kDocuments, "6"), "bytes", "a.txt"}},
                "fuzz@example.com");
    s.AddRecord(store, vaultrix::Table::kDocuments,
                {FieldWrite{ResolveField(vaultrix::Table::kDocuments, "20"), "O'Brien & Co", {}}}, "fuzz@example.com");
    return s;
  }();
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  ServiceState state = BaseState();
  ServiceConfig config;
  ApiCall call;
  call.method = "POST";
  call.action = kActions[data[0] % (sizeof kActions / sizeof kActions[0])];
  call.path = kPaths[data[1] % (sizeof kPaths / sizeof kPaths[0])];
  call.base_url = "https://127.0.0.1:1";
  call.body.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (call.path.rfind("/file/", 0) == 0) {
    call.content_type = "multipart/form-data; boundary=B";
    call.params = {{"fid", "6"}, {"ticket", "FUZZTICKET"}};
    if (data[1] & 0x80) call.method = "GET";
  } else {
    call.content_type = "application/xml";
  }
  ApiReply reply = vaultrix::internal::CarryOut(state, config, call);
  if (!reply.body) std::abort();
  if (reply.content_type == "text/xml" &&
      !korvex::standin::CheckXmlDocument(reply.body->data(), reply.body->size()).ok()) {
    std::abort();
  }
  return 0;
}
