#include "online/docmanqueryresultsparser.h"

#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "online/docmanconstants.h"
#include "online/docmanutil.h"

namespace {

using Util::Ops::kEventDocMan;
using Util::Ops::kLevelError;
using Util::Ops::kLevelWarning;

// atol of the host: a 32-bit number, held at its limits when the text
// names a larger one.
std::int32_t AtoL32(const char* text) {
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// Copies `units` units of `text` into `out` as bytes when all of them are
// ASCII, which the ANSI code page keeps as they are; false otherwise.
bool NarrowAscii(const OLECHAR* text, int units, char* out) {
  OLECHAR seen = 0;
  for (int i = 0; i < units; ++i) {
    seen |= text[i];
    out[i] = static_cast<char>(text[i]);
  }
  return seen < 0x80;
}

// The text of a BSTR in the ANSI code page.  Short texts go through a
// buffer on the stack, so that a column's value costs at most one
// allocation, and none when `out` owns a buffer that is large enough.
void AssignText(Util::TString& out, BSTR text) {
  int units = static_cast<int>(SysStringLen(text));
  char buffer[768];
  if (units == 0) {
    out.Empty();
  } else if (units <= static_cast<int>(sizeof buffer) && NarrowAscii(text, units, buffer)) {
    out.Assign(buffer, units);
  } else if (units * 3 <= static_cast<int>(sizeof buffer)) {
    int size = WideCharToMultiByte(CP_ACP, 0, text, units, buffer, sizeof buffer, nullptr, nullptr);
    out.Assign(buffer, size);
  } else {
    out.AssignBSTR(text);
  }
}

// atoi of the text of a BSTR in the ANSI code page.
int TextToInt(BSTR text) {
  char buffer[64];
  int units = static_cast<int>(SysStringLen(text));
  if (units > 0 && units < 10 && NarrowAscii(text, units, buffer)) {
    // Up to nine digits, the shape of every field id, read at once.
    int value = 0;
    int i = 0;
    while (i < units && buffer[i] >= '0' && buffer[i] <= '9') value = value * 10 + (buffer[i++] - '0');
    if (i == units) return value;
    buffer[units] = 0;
    return std::atoi(buffer);
  }
  if (units * 3 >= static_cast<int>(sizeof buffer)) {
    Util::TString t;
    t.AssignBSTR(text);
    return std::atoi(t.c_str());
  }
  int size = WideCharToMultiByte(CP_ACP, 0, text, units, buffer, sizeof buffer - 1, nullptr, nullptr);
  buffer[size] = 0;
  return std::atoi(buffer);
}

bool IsNamed(BSTR name, BSTR expected) {
  return VarBstrCmp(name, expected, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

// Documents-table fields that reach a client's map.
bool IsMapField(int id) {
  return id == 3 || id == 39 || (id >= 14 && id <= 28) || id == 33 || id == 34 || id == 40 || id == 43;
}

// Documents-table fields that reach a record.
bool IsRecordField(int id) {
  return (id >= 1 && id <= 3) || id == 6 || (id >= 8 && id <= 13) || id == 38 || id == 39;
}

// Invitations-table fields, which reach only a client's map.
bool IsInvitationField(int id) {
  return id == 1 || id == 2 || id == 12 || id == 13;
}

}  // namespace

// The client's field map, with the nodes of emptied rows kept for the next
// rows: emptying the map hands no memory back, and a value read into a kept
// node's text reuses that text's buffer unless the client still shares it.
class DocManQueryResultsParser::FieldSlots {
 public:
  explicit FieldSlots(DocManFieldMap& map) : m_map(map) {
    try {
      m_spare.reserve(kSpareNodes);
    } catch (const std::bad_alloc&) {
    }
  }

  DocManFieldMap& Map() { return m_map; }

  // The map's text for `id`: the entry it has, or a new one.
  Util::TString& Slot(int id) {
    auto found = m_map.find(id);
    if (found != m_map.end()) return found->second;
    if (m_spare.empty()) return m_map[id];
    DocManFieldMap::node_type node = std::move(m_spare.back());
    m_spare.pop_back();
    node.key() = id;
    return m_map.insert(std::move(node)).position->second;
  }

  // Empties the map and gives it its first shape again (ResetDocManFieldMap),
  // keeping as many of its nodes as there is room for.
  void Reset() {
    while (!m_map.empty()) {
      DocManFieldMap::node_type node = m_map.extract(m_map.begin());
      if (m_spare.size() < m_spare.capacity()) m_spare.push_back(std::move(node));
    }
    ResetDocManFieldMap(m_map);
  }

 private:
  static constexpr std::size_t kSpareNodes = 64;
  DocManFieldMap& m_map;
  std::vector<DocManFieldMap::node_type> m_spare;
};

DocManQueryResultsParser::DocManQueryResultsParser(const Util::TString& replyFile,
                                                   std::vector<AttachmentRecord*>* records)
    : DocManParser(replyFile), m_records(records) {}

DocManQueryResultsParser::DocManQueryResultsParser(const Util::TString& replyFile,
                                                   IDocManQueryResultsParserClient* client)
    : DocManParser(replyFile), m_client(client) {}

DocManQueryResultsParser::DocManQueryResultsParser(const Util::TString& replyFile,
                                                   std::vector<AttachmentRecord*>* records,
                                                   IDocManQueryResultsParserClient* client)
    : DocManParser(replyFile), m_records(records), m_client(client) {}

HRESULT DocManQueryResultsParser::ExtractData(IXMLDOMDocument2* doc) {
  if (!KX_ASSERT(doc != nullptr, "No XML document passed into ExtractData.")) return E_INVALIDARG;
  CComPtr<IXMLDOMNodeList> blocks;
  HRESULT hr = doc->getElementsByTagName(CComBSTR("records"), &blocks);
  if (!KX_ASSERT(SUCCEEDED(hr) && blocks, "Failed to find the records block.")) return hr;
  CComPtr<IXMLDOMNode> block;
  hr = blocks->get_item(0, &block);
  if (!KX_ASSERT(SUCCEEDED(hr) && block, "Failed to get the records block node.")) return hr;
  CComPtr<IXMLDOMNodeList> rows;
  hr = block->get_childNodes(&rows);
  if (!KX_ASSERT(SUCCEEDED(hr) && rows, "Failed to get the list of record nodes.")) return hr;
  LONG rowCount = 0;
  hr = rows->get_length(&rowCount);
  if (!KX_ASSERT(SUCCEEDED(hr), "Failed to get number of elements in node list")) return hr;

  DocManFieldMap map;
  ResetDocManFieldMap(map);
  FieldSlots fields(map);
  Util::TString value;  // a value that reaches only the record
  CComBSTR fieldTag("f");
  CComBSTR updateIdTag("update_id");
  CComBSTR idTag("id");
  // The assertions of the walk are raised only when their call failed: the
  // walk touches every node of a reply that may hold many thousand rows.
  for (LONG i = 0; i < rowCount; ++i) {
    CComPtr<IXMLDOMNode> row;
    hr = rows->get_item(i, &row);
    if (FAILED(hr) || !row) {
      KX_ASSERT(false, "Failed to get record node %d from records list.", static_cast<int>(i));
      continue;
    }
    CComPtr<IXMLDOMNodeList> columns;
    hr = row->get_childNodes(&columns);
    if (FAILED(hr) || !columns) {
      KX_ASSERT(false, "Failed to get columns list from record node.");
      continue;
    }
    LONG columnCount = 0;
    hr = columns->get_length(&columnCount);
    if (FAILED(hr) || columnCount == 0) continue;

    AttachmentRecord* record = nullptr;
    if (m_records != nullptr) {
      record = new (std::nothrow) AttachmentRecord();
      if (record == nullptr) KX_MESSAGE(kLevelError, kEventDocMan)("Could not allocate a new AttachmentRecord!");
    }
    for (LONG j = 0; j < columnCount; ++j) {
      CComPtr<IXMLDOMNode> column;
      hr = columns->get_item(j, &column);
      if (FAILED(hr) || !column) {
        KX_ASSERT(false, "Failed to get column node %d from columns list.", static_cast<int>(j));
        continue;
      }
      CComBSTR name;
      hr = column->get_nodeName(&name);
      if (FAILED(hr)) {
        KX_ASSERT(false, "Failed to get node name from column node.");
        continue;
      }
      if (IsNamed(name, fieldTag)) {
        hr = ReadField(column, idTag, record, fields, value);
      } else if (IsNamed(name, updateIdTag)) {
        if (record != nullptr) {
          CComBSTR text;
          hr = column->get_text(&text);
          if (SUCCEEDED(hr)) {
            Util::TString updateId;
            AssignText(updateId, text);
            record->SetUpdateID(updateId);
          } else {
            KX_ASSERT(false, "Failed to get update ID from update_id node.");
          }
        }
      } else {
        Util::TString tag;
        AssignText(tag, name);
        KX_MESSAGE(kLevelWarning, kEventDocMan)("Column node with unexpected tag: %s.", tag.c_str());
      }
    }

    if (record != nullptr) {
      if (!record->GetRecordID().IsEmpty()) {
        m_records->push_back(record);
      } else {
        delete record;
      }
    }
    if (m_client != nullptr) {
      hr = m_client->RowCallback(fields.Map());
      fields.Reset();
      if (hr < 0) return hr;
    }
  }
  return hr;
}

HRESULT DocManQueryResultsParser::ReadField(IXMLDOMNode* column, BSTR idTag, AttachmentRecord* record,
                                            FieldSlots& fields, Util::TString& value) {
  CComPtr<IXMLDOMNamedNodeMap> attributes;
  HRESULT hr = column->get_attributes(&attributes);
  if (FAILED(hr) || !attributes) {
    KX_ASSERT(false, "Failed to get attributes map from column node.");
    return hr;
  }
  CComPtr<IXMLDOMNode> idAttribute;
  hr = attributes->getNamedItem(idTag, &idAttribute);
  if (FAILED(hr) || !idAttribute) {
    KX_ASSERT(false, "Failed to get id attribute from attributes map.");
    return hr;
  }
  CComBSTR idText;
  hr = idAttribute->get_text(&idText);
  if (FAILED(hr)) {
    KX_ASSERT(false, "Failed to get column ID from id attribute.");
    return hr;
  }
  const int id = TextToInt(idText);
  // A known field that neither the record nor the map takes is not read:
  // its value would be dropped unseen.  (An unknown one is, to log it.)
  if (!KeepsField(id, record)) return hr;
  CComBSTR valueText;
  hr = column->get_text(&valueText);
  if (FAILED(hr)) {
    KX_ASSERT(false, "Failed to get the value from a column.");
    return hr;
  }
  if (valueText.Length() == 0) return hr;  // empty values are never stored
  HRESULT stored = StoreField(id, valueText, column, record, fields, value);
  return stored != S_OK ? stored : hr;
}

bool DocManQueryResultsParser::KeepsField(int id, const AttachmentRecord* record) const {
  if (m_invitations) return !IsInvitationField(id) || m_client != nullptr;
  bool map = IsMapField(id);
  bool kept = record != nullptr && IsRecordField(id);
  return (!map && !IsRecordField(id)) || kept || (map && m_client != nullptr);
}

HRESULT DocManQueryResultsParser::StoreField(int id, BSTR text, IXMLDOMNode* column, AttachmentRecord* record,
                                             FieldSlots& fields, Util::TString& scratch) {
  if (m_invitations) {
    if (IsInvitationField(id)) {
      if (m_client != nullptr) AssignText(fields.Slot(id), text);
    } else {
      KX_MESSAGE(kLevelWarning, kEventDocMan)("Unknown column id found in invitation table.");
    }
    return S_OK;
  }

  bool toMap = m_client != nullptr && IsMapField(id);
  bool toRecord = record != nullptr && IsRecordField(id);
  if (!IsMapField(id) && !IsRecordField(id)) {
    KX_MESSAGE(kLevelWarning, kEventDocMan)("Unknown column id found in documents table.");
  }
  // The text is converted once, into the map when it goes there, and only
  // when something keeps it (the document column reads its parts itself).
  const Util::TString* value = &scratch;
  if (toMap) {
    Util::TString& slot = fields.Slot(id);
    AssignText(slot, text);
    value = &slot;
  } else if (toRecord && id != 6) {
    AssignText(scratch, text);
  }
  if (!toRecord) return S_OK;

  HRESULT hr = S_OK;
  switch (id) {
    case 1:
    case 2: {
      std::uint32_t seconds = 0;
      DateType32 date = DocManUtil::DateFromEpochMilliseconds(value->c_str(), &seconds);
      if (id == 1) {
        record->SetDateAdded(date);
        record->SetDateTimeAdded(seconds);
      } else {
        record->SetDateTimeModified(seconds);
      }
      break;
    }
    case 3:
      record->SetRecordID(*value);
      break;
    case 6:
      hr = ExtractFileAttachmentInfo(column, record);
      break;
    case 8:
      record->SetTitle(*value);
      break;
    case 9:
      record->SetDescription1(*value);
      break;
    case 10:
      record->SetDescription2(*value);
      break;
    case 11:
      record->SetDescription3(*value);
      break;
    case 12:
      record->SetKXUserName(*value);
      break;
    case 13:
      record->SetKXUserID(static_cast<unsigned short>(std::atoi(value->c_str())));
      break;
    case 38:
      record->SetAttachedTo(*value);
      break;
    case 39:
      record->SetUserName(*value);
      break;
    default:
      break;
  }
  return hr;
}

HRESULT DocManQueryResultsParser::ExtractFileAttachmentInfo(IXMLDOMNode* column, AttachmentRecord* record) {
  if (!KX_ASSERT(column != nullptr && record != nullptr, "(pColumnNode != NULL) && (pRowData != NULL)")) return 0;
  CComPtr<IXMLDOMNodeList> children;
  HRESULT hr = column->get_childNodes(&children);
  if (!KX_ASSERT(SUCCEEDED(hr) && children, "Failed to get node list from file attachment column node.")) return hr;
  LONG count = 0;
  hr = children->get_length(&count);
  if (FAILED(hr)) return hr;

  // The tags are made once for all the rows of a reply.
  if (m_urlTag.m_str == nullptr) m_urlTag.m_str = CComBSTR("url").Detach();
  if (m_sizeTag.m_str == nullptr) m_sizeTag.m_str = CComBSTR("size").Detach();
  BSTR urlTag = m_urlTag;
  BSTR sizeTag = m_sizeTag;
  LinkMsgTag& link = record->GetLink();
  Util::TString value;
  // As in ExtractData, each assertion is raised only when its call failed.
  for (LONG i = 0; i < count; ++i) {
    const int index = static_cast<int>(i);
    CComPtr<IXMLDOMNode> child;
    hr = children->get_item(i, &child);
    if (FAILED(hr) || !child) {
      KX_ASSERT(false, "Failed to get node %d from file attachment column node.", index);
      continue;
    }
    DOMNodeType type = NODE_INVALID;
    hr = child->get_nodeType(&type);
    if (FAILED(hr)) {
      KX_ASSERT(false, "Failed to get node type of node %d from file attachment column node.", index);
      continue;
    }
    CComBSTR text;
    hr = child->get_text(&text);
    if (FAILED(hr)) {
      KX_ASSERT(false, "Failed to get node text of node %d from file attachment column node.", index);
      continue;
    }
    AssignText(value, text);
    if (type == NODE_TEXT) {
      link.fileName = value;
    } else if (type == NODE_ELEMENT) {
      CComBSTR name;
      hr = child->get_nodeName(&name);
      if (FAILED(hr)) {
        KX_ASSERT(false, "Failed to get node name of node %d from file attachment column node.", index);
        continue;
      }
      if (IsNamed(name, urlTag)) {
        if (value.IsEmpty()) {
          KX_ASSERT(false, "Server returned an empty file attachment URL.");
        } else {
          link.path = value;
          link.linkKind = DocManConstants::Get().LinkWebFile;
        }
      } else if (IsNamed(name, sizeTag)) {
        if (value.IsEmpty()) {
          KX_ASSERT(false, "Server returned an empty file attachment size.");
        } else {
          std::int32_t size = AtoL32(value.c_str());
          record->SetFileSizeNumeric(size);
          char formatted[64];
          if (StrFormatByteSizeA(static_cast<DWORD>(size), formatted, sizeof formatted) != nullptr) {
            record->SetFileSize(Util::TString(formatted));
          }
        }
      }
    }
  }
  return hr;
}
