/*
 * Helpers that write and read test files byte for byte and attach a file to a context through the
 * same provider call as the module, without a dialog.
 */
#include "tests/support/localfiles.h"

#include <fstream>
#include <iterator>

#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"

namespace kxtest {

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path AttachLocally(AttachmentContext& context, const std::filesystem::path& source, bool move) {
  AttachmentRecord record;
  record.SetFileName(source.c_str());
  record.SetIsLocallyAttached(1);
  // The provider call takes no context, so the given one is made current around it and the
  // previous one put back.
  AttachmentContext* previous = DocManController::GetCurrentContext();
  DocManController::SetCurrentContext(&context);
  DocCenterDataProvider::AddDocumentWithAttachment(&record, move ? 1 : 0);
  DocManController::SetCurrentContext(previous);
  // A name still equal to the source path means nothing was stored, and the result is empty. A
  // record changed from /tmp/x/note.txt to note.txt gives note.txt inside the context's folder.
  if (record.GetFileName() == Util::TString(source.c_str())) return {};
  return FolderOf(context) / record.GetFileName().c_str();
}

std::filesystem::path FolderOf(const AttachmentContext& context) {
  Util::TString folder;
  context.GetLocalStoragePath(folder);
  return std::filesystem::path(folder.c_str());
}

}  // namespace kxtest
