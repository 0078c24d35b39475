// DocManQueryResultsParser: reads the records of an API_DoQuery reply, as
// new AttachmentRecords appended to the caller's list and/or as one field
// map per record handed to a client.
//
// Each child of the first "records" element is a record; each child of a
// record is a column: "f" with the field id in its "id" attribute, or
// "update_id".  Which fields reach the record and which the map is fixed
// per table (documents or invitations).  Records without a record id are
// not kept; the caller owns and deletes the records it receives.
#pragma once

#include <vector>

#include "online/docmanfieldmap.h"
#include "online/docmanparser.h"
#include "online/idocmanqueryresultsparserclient.h"
#include "paperdeck/attachmentrecord.h"

class DocManQueryResultsParser : public DocManParser {
 public:
  DocManQueryResultsParser(const Util::TString& replyFile, std::vector<AttachmentRecord*>* records);
  DocManQueryResultsParser(const Util::TString& replyFile, IDocManQueryResultsParserClient* client);
  DocManQueryResultsParser(const Util::TString& replyFile, std::vector<AttachmentRecord*>* records,
                           IDocManQueryResultsParserClient* client);

  // With true, rows are read as rows of the invitations table.
  void SetInvitationTable(bool invitations) { m_invitations = invitations; }

  // Reads every record.  Returns the client's negative result when it
  // stopped the parse, 0x80070057 for a null document, the failure of
  // finding the records, or otherwise the last result met (the client's,
  // or the last DOM call's).
  HRESULT ExtractData(IXMLDOMDocument2* doc) override;
  // Fills the record's link and size from a document column: its text is
  // the file name, its "url" element the download address (the link
  // becomes "WEBFILE"), its "size" element the size in bytes.  Returns the
  // last result met; 0 when either argument is null.
  HRESULT ExtractFileAttachmentInfo(IXMLDOMNode* column, AttachmentRecord* record);

 private:
  class FieldSlots;

  // Reads one "f" column into the record and the map; `value` is room for
  // a value that only the record keeps.
  HRESULT ReadField(IXMLDOMNode* column, BSTR idTag, AttachmentRecord* record, FieldSlots& fields,
                    Util::TString& value);
  // False for a field of the table that neither `record` nor the client's
  // map takes (an unknown field is kept, to be logged).
  bool KeepsField(int id, const AttachmentRecord* record) const;
  // Stores the non-empty text of field `id` by the table's rules.
  HRESULT StoreField(int id, BSTR text, IXMLDOMNode* column, AttachmentRecord* record, FieldSlots& fields,
                     Util::TString& scratch);

  std::vector<AttachmentRecord*>* m_records = nullptr;
  IDocManQueryResultsParserClient* m_client = nullptr;
  bool m_invitations = false;
  // The names ExtractFileAttachmentInfo looks for, made on its first call.
  CComBSTR m_urlTag;
  CComBSTR m_sizeTag;
};
