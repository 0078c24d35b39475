/*
 * Holds what a list element needs as the target of attachments: id, qualified name, list type and
 * view. PopulateFromElement takes them from a live element, while ListFolder and ListKey turn the
 * id into a storage folder and a database key for derived classes such as ContextAccountInfo. When
 * elements are merged, the survivor's folder and key tell where the files and their rows go.
 */
#include "paperdeck/contextedlistinfo.h"

#include "attachments/localstoragenames.h"
#include "host/attacheddoclib.h"
#include "host/elementcorelib.h"

ContextEdListInfo::ContextEdListInfo() = default;

ContextEdListInfo::~ContextEdListInfo() = default;

void ContextEdListInfo::PopulateFromElement(const CAbstractEdListElement& element) {
  char name[CAbstractEdListElement::kQualifiedNameSize] = {};
  m_qualifiedName = element.GetQualifiedName(name);
  char ident[CAbstractEdListElement::kListIdentSize] = {};
  Util::Status status;
  m_id = element.GenerateListIdent(status, ident);
  const CEdList* list = element.GetEdListPtr();
  m_listType = list ? list->GetListType() : KxEnumerations::kEdListNone;
  short view = element.GetView();
  // An element without a list, or a view at or beyond the list's limit, gets 0. With a limit of 5,
  // view 4 is kept and view 5 is not.
  m_listView = (list != nullptr && view < list->GetViewLimit()) ? view : 0;
}

bool ContextEdListInfo::ContextDataChanged(const ContextEdListInfo& old) const {
  return Util::CompareStrings(m_qualifiedName, old.m_qualifiedName, Util::kCaseSensitive) != 0 ||
         Util::CompareStrings(m_id, old.m_id, Util::kCaseSensitive) != 0;
}

// Looks at the name alone: a changed id counts in ContextDataChanged but not here.
bool ContextEdListInfo::ContextInheritedDataChanged(const ContextEdListInfo& old) const {
  return Util::CompareStrings(m_qualifiedName, old.m_qualifiedName, Util::kCaseSensitive) != 0;
}

const Util::TString& ContextEdListInfo::GetID() const {
  return m_id;
}
void ContextEdListInfo::SetID(const Util::TString& id) {
  m_id = id;
}
const Util::TString& ContextEdListInfo::GetQualifiedName() const {
  return m_qualifiedName;
}
void ContextEdListInfo::SetQualifiedName(const Util::TString& name) {
  m_qualifiedName = name;
}

bool ContextEdListInfo::MoveLocalAttachmentsForMergedObject(const ContextEdListInfo& survivor) const {
  Util::TString destination;
  survivor.GetLocalStoragePath(kLocalStoragePathLive, destination);
  // Caught here because MoveLocalAttachments, given an empty destination, would move nothing and
  // still return true.
  if (destination.IsEmpty()) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocMan- The local documents of \"%s\" stay where they are: the element it was merged into has no folder.",
     m_qualifiedName.c_str());
    return false;
  }
  DocManUtil::ContextInfoForDBTag key;
  survivor.GetContextInfoForDB(key);
  // The survivor's ident goes into the row of each moved file. Failures are logged without a
  // message to the user, and true means only that the move was attempted.
  return MoveLocalAttachments(key.ident, destination, false);
}

void ContextEdListInfo::ListFolder(LocalStoragePathType type, const char* listFolder, Util::TString& path) const {
  Util::TString sub("List/");
  sub += listFolder;
  sub += LocalStorageNames::kSeparator;
  // For an account, sub is "List/Account" followed by the separator; the id then picks the
  // element's own folder.
  LocalStorageNames::ObjectFolder(type == kLocalStoragePathDeleted, sub.c_str(), m_id, path);
}

void ContextEdListInfo::ListKey(short kind, std::int32_t type, DocManUtil::ContextInfoForDBTag& key) const {
  key.kind = kind;
  key.type = static_cast<short>(type);
  // Starts at 0, which stays the ident if the conversion stores nothing.
  std::uint32_t recnum = 0;
  DBAttachedDoc::ConvertListIdToRecnum(m_id, recnum);
  key.ident = static_cast<std::int32_t>(recnum);
}
