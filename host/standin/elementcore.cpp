// ElementCoreLib's list elements over HostListsLib's lookups.
#include <cstring>

#include "host/elementcorelib.h"

namespace {

// Copies `text` into `buffer` of `size` characters, cut to fit.
char* CopyInto(char* buffer, std::size_t size, const Util::TString& text) {
  if (buffer == nullptr) return buffer;
  std::size_t length = static_cast<std::size_t>(text.GetLength());
  // One character is kept for the closing zero, so size must be at least 1. With size 8, a text of
  // 10 characters is cut to 7.
  if (length >= size) length = size - 1;
  std::memcpy(buffer, text.c_str(), length);
  buffer[length] = 0;
  return buffer;
}

}  // namespace

const CEdList* CEdList::ForList(KxEnumerations::EdListTypeType listType) {
  // The descriptors are function statics, so callers share one object for each list and must not
  // delete it. Other list types give null.
  static const CEdList kAccounts(KxEnumerations::kEdListAccount, 1);
  static const CEdList kNames(KxEnumerations::kEdListName, 5);
  static const CEdList kItems(KxEnumerations::kEdListItem, 1);
  switch (listType) {
    case KxEnumerations::kEdListAccount:
      return &kAccounts;
    case KxEnumerations::kEdListName:
      return &kNames;
    case KxEnumerations::kEdListItem:
      return &kItems;
    default:
      return nullptr;
  }
}

CAbstractEdListElement::CAbstractEdListElement(KxEnumerations::EdListTypeType list, ListElementIDType recnum,
                                               FeatureType /*feature*/)
    : m_list(list) {
  SetRecNum(recnum);
}

CAbstractEdListElement::~CAbstractEdListElement() = default;

// Old data is dropped before the lookup, so nothing of the previous element survives a failed one.
// Zero and negative numbers are not looked up and count as not found.
void CAbstractEdListElement::SetRecNum(ListElementIDType recnum) {
  m_recnum = recnum;
  m_data = HostLists::ElementData();
  m_found = recnum > 0 && HostLists::GetElement(m_list, recnum, m_data).Succeeded();
}

// A deleted element is still found, so its name and ident can be read, but it is not legal.
bool CAbstractEdListElement::IsLegalRecNum() const {
  return m_found && !m_data.deleted;
}

char* CAbstractEdListElement::GetQualifiedName(char* buffer) const {
  return CopyInto(buffer, kQualifiedNameSize, m_found ? m_data.qualifiedName : Util::TString());
}

// The buffer is written in both cases: an element that was not found gives kNotFound and an empty
// text. The buffer must hold kListIdentSize characters.
char* CAbstractEdListElement::GenerateListIdent(Util::Status& status, char* buffer) const {
  status = m_found ? Util::Status::OK() : Util::Status(Util::Status::kNotFound);
  return CopyInto(buffer, kListIdentSize, m_found ? m_data.listIdent : Util::TString());
}

short CAbstractEdListElement::GetView() const {
  return 0;
}

bool CAbstractEdListElement::GetHasAttachments() const {
  return m_found && m_data.hasAttachments;
}

Util::Status CAbstractEdListElement::LockAndChangeAttachmentStatus(bool hasAttachments) {
  if (!m_found) return Util::Status(Util::Status::kNotFound);
  Util::Status status = HostLists::SetElementHasAttachments(m_list, m_recnum, hasAttachments);
  // The cached flag follows only a successful store, so a failed change leaves GetHasAttachments
  // at the old value.
  if (status.Succeeded()) m_data.hasAttachments = hasAttachments;
  return status;
}

short CName::GetView() const {
  KxEnumerations::NameTypeType type = GetType();
  // Adding one keeps view 0 for names without a type; a type of value 2 gives view 3.
  return type == KxEnumerations::kNameNoType ? 0 : static_cast<short>(type + 1);
}

Util::Status CAbstractEdListElement::ExportableIDToRecNum(const EdListTag* list, std::uint32_t exportableId,
                                                          ListElementIDType& recnum, bool inUseOnly) {
  // Cleared first, so the caller gets 0 on each failing path.
  recnum = 0;
  // The top bit marks an exportable id and the lower 31 bits are the record number: 0x80000005
  // gives 5, while a plain 5 is a bad argument.
  if (list == nullptr || (exportableId & 0x80000000u) == 0) return Util::Status(Util::Status::kBadArgument);
  const auto number = static_cast<std::int32_t>(exportableId & 0x7FFFFFFFu);
  HostLists::ElementData data;
  Util::Status status = HostLists::GetElement(list->GetListType(), number, data);
  if (status.Failed()) return status;
  // Deleted elements are refused only when the caller asks for those in use.
  if (inUseOnly && data.deleted) return Util::Status(Util::Status::kNotFound);
  recnum = number;
  return Util::Status::OK();
}
