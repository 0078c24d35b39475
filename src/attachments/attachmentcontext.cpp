#include "paperdeck/attachmentcontext.h"

const Util::TString& AttachmentContext::ValueForField(int id, const DocManFieldMap& map) {
  static const Util::TString empty;
  auto it = map.find(id);
  return it == map.end() ? empty : it->second;
}
