#include "ui/docmanupdateallattachmentstechsupportkxcommand.h"

#include "host/hostformslib.h"
#include "host/winlibrary.h"
#include "online/docmanutil.h"

namespace {

constexpr short kMsgUpdated = 187;

// The helper's export: no arguments; its result is not used here.
typedef HRESULT (*PerformUpdateProc)();

}  // namespace

DocManUpdateAllAttachmentsTechSupportKXCommand::DocManUpdateAllAttachmentsTechSupportKXCommand()
    : KXCommand("kxw:docman_update_all_attachments_tech_support", "docman_update_all_attachments_tech_support", "") {}

DocManUpdateAllAttachmentsTechSupportKXCommand::~DocManUpdateAllAttachmentsTechSupportKXCommand() = default;

std::int32_t DocManUpdateAllAttachmentsTechSupportKXCommand::Execute(const CArguments& /*args*/,
                                                                     const KXCommandMap* /*map*/) {
  HMODULE library = DocManUtil::LoadHostLibrary(DocManUtil::kUpdateHelperLibrary);
  if (library == nullptr) return 0;
  // An export is found as a generic FARPROC; it is called as what it is.
  FARPROC proc = GetProcAddress(library, "PerformUpdateForAttachedDocs");
  if (proc != nullptr) {
    reinterpret_cast<PerformUpdateProc>(reinterpret_cast<void (*)()>(proc))();
    KXInfoMsgO(0, KX_SOURCE_CONTEXT(), kMsgUpdated, false);
  } else {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventDocMan)
    ("DocMan- %s has no PerformUpdateForAttachedDocs (error %u).", DocManUtil::kUpdateHelperLibrary,
     static_cast<unsigned>(GetLastError()));
  }
  FreeLibrary(library);
  return 0;
}
