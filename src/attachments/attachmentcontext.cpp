#include "paperdeck/attachmentcontext.h"

const Util::TString& AttachmentContext::ValueForField(int id, const DocManFieldMap& map) {
  static const Util::TString empty;
  auto it = map.find(id);
  return it == map.end() ? empty : it->second;
}

bool AttachmentContext::s_isCloudUpdateEnabled = true;
bool AttachmentContext::s_isCloudUpdateEnabledByDefault = true;

bool AttachmentContext::IsCloudUpdateEnabled() {
  return s_isCloudUpdateEnabled;
}

void AttachmentContext::SetIsCloudUpdateEnabledByDefault(bool enabled) {
  s_isCloudUpdateEnabled = enabled;
  s_isCloudUpdateEnabledByDefault = enabled;
}
