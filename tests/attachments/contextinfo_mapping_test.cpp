// The online fields of every kind of object, infos and context wrappers:
// what persistence, unattach, lookup, batch update and batch unattach write
// into a request body, byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "online/docmanxmlbuilder.h"
#include "paperdeck/companyattachmentcontext.h"
#include "paperdeck/contextaccountinfo.h"
#include "paperdeck/contextcompanyinfo.h"
#include "paperdeck/contextiteminfo.h"
#include "paperdeck/contextnameinfo.h"
#include "paperdeck/contexttxninfo.h"
#include "paperdeck/edlistattachmentcontext.h"
#include "paperdeck/txnattachmentcontext.h"
#include "tests/support/hostfixture.h"

namespace {

// The part before the dash is a record number in hex with bit 31 set, so 8000002A stands for
// record 42. The part after the dash is a decimal time stamp.
const char* const kTxnId = "8000002A-1000";
const char* const kNameId = "80000007-1672";

// The value goes in as it stands, without XML escaping; the field values used in this file hold no
// characters that XML treats specially. The indent and the CRLF count in the comparison.
std::string Field(const std::string& name, const std::string& value) {
  return "  <field name=\"" + name + "\">" + value + "</field>\r\n";
}
// Empty clauses give an empty query element. That is what a failed lookup leaves behind, because
// Run opens and closes the query itself.
std::string Query(const std::string& clauses) {
  return "  <query>" + clauses + "</query>\r\n";
}
// A batch of one record, id 77.
std::string Batch(const std::string& columns, const std::string& values) {
  // Column 3 ends the list because Run passes "3" when it closes it. With no other columns the
  // separating dot has to go too. The values must bring their own trailing comma, as the record id
  // follows directly: Batch("15", "\"\",") gives the list 15.3 and the row "","77".
  return "  <clist>" + (columns.empty() ? std::string() : columns + ".") + "3</clist>\r\n  <records_csv><![CDATA[\r\n" +
         values + "\"77\"\r\n]]></records_csv>\r\n";
}

std::unique_ptr<ContextTxnInfo> TxnInfo() {
  auto info = std::make_unique<ContextTxnInfo>();
  info->PopulateFromValues(kTxnId, kTViewInvoice, "1001", DateType32::FromYMD(2024, 7, 4));
  return info;
}
std::unique_ptr<ContextNameInfo> NameInfo() {
  auto info = std::make_unique<ContextNameInfo>();
  info->PopulateFromValues(kNameId, KxEnumerations::kNameCustomer, "Abercrombie Builders:Deck");
  return info;
}
std::unique_ptr<ContextItemInfo> ItemInfo() {
  // The keys are the field ids that come back as batch columns in the table: 26 the id, 27 the
  // full name, 24 the type. The kind, field 23, is not supplied here, yet "2" is expected in the
  // output, so the info class itself has to provide it.
  DocManFieldMap map{{26, "80000003-99"}, {27, "Cabinets:Light Pine"}, {24, "1"}};
  return std::make_unique<ContextItemInfo>(map);
}
std::unique_ptr<ContextAccountInfo> AccountInfo() {
  // Same scheme as for the item, with the account's own field ids: 21 the id, 22 the full name, 28
  // the type.
  DocManFieldMap map{{21, "80000017-5"}, {22, "Automobile:Fuel"}, {28, "12"}};
  return std::make_unique<ContextAccountInfo>(map);
}
std::unique_ptr<ContextCompanyInfo> CompanyInfo() {
  auto info = std::make_unique<ContextCompanyInfo>();
  // This name must not show up in the online fields: the expected full name is the fixed text
  // "Company File", whatever company is open.
  info->SetCompanyName("Demo Company");
  return info;
}

// The excluding lookup differs from the plain one for contexts only; for an info, Run drops the
// flag and both do the same. A failed case shows the operation as its number in this order,
// starting at 0.
enum class Op { kPersistence, kUnattach, kLookup, kLookupExcluding, kBatchUpdate, kBatchUnattach };

// Runs one builder operation of an info or a context into a fresh body and
// returns what it wrote (the body without its root and encoding lines).
template <class T>
std::string Run(const T& object, Op op, HRESULT* result) {
  // A new builder for each run keeps columns and values of an earlier operation out of the bytes
  // compared.
  DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  builder.OpenMemory();
  auto lookup = [&](bool excluding) {
    // The lookup of an info takes no flag, so the two-argument call would not compile for it. With
    // if constexpr the branch that does not fit T is discarded and not instantiated.
    if constexpr (std::is_base_of_v<AttachmentContext, T>) {
      return object.BuildXMLForLookup(builder, excluding);
    } else {
      return object.BuildXMLForLookup(builder);
    }
  };
  switch (op) {
    case Op::kPersistence:
      *result = object.BuildXMLForPersistence(builder);
      break;
    case Op::kUnattach:
      *result = object.BuildXMLForUnattach(builder);
      break;
    case Op::kLookup:
    case Op::kLookupExcluding:
      // The object writes only the clauses, so the query element has to be open before the call.
      // It is closed whatever the result, which is why a failed lookup still expects an empty
      // query.
      builder.OpenQuery();
      *result = lookup(op == Op::kLookupExcluding);
      builder.CloseQuery();
      break;
    case Op::kBatchUpdate:
    case Op::kBatchUnattach:
      // The build call adds its columns between Begin and End, and its values stay with the
      // builder: WriteBatchRow is given nothing but the record id. The list must therefore be
      // finished before the rows, and the object's columns come before column 3.
      builder.BeginBatchColumnList();
      *result =
          op == Op::kBatchUpdate ? object.BuildXMLForBatchUpdate(builder) : object.BuildXMLForBatchUnattach(builder);
      // This runs after a failed build as well, so the company's refused batch update still yields
      // a list of 3 and a row with just "77".
      builder.EndBatchColumnList("3");
      builder.OpenRecordsCsv();
      builder.WriteBatchRow("77");
      builder.CloseRecordsCsv();
      break;
  }
  builder.CloseMemory();
  std::string body = builder.GetRequestText().c_str();
  const std::string head = "<vrxapi>\r\n  <encoding>UTF-8</encoding>\r\n";
  const std::string tail = "</vrxapi>\r\n";
  // The lines around the body are the same for all operations. They are cut off below so that the
  // table can list just what the object wrote.
  EXPECT_EQ(body.compare(0, head.size(), head), 0) << body;
  EXPECT_GE(body.size(), head.size() + tail.size());
  return body.substr(head.size(), body.size() - head.size() - tail.size());
}

// One expectation: both the result code and the bytes are compared, also for operations that fail.
struct Case {
  const char* object;
  Op op;
  std::function<std::string(Op, HRESULT*)> run;
  HRESULT result;
  std::string bytes;
};

// Hides the type T behind a plain function so that one table can hold infos and contexts alike.
// The object is made anew at each call, so no operation sees state left by another. T has to be
// named by the caller, since it cannot be deduced from a function pointer or a lambda.
template <class T>
std::function<std::string(Op, HRESULT*)> Of(std::function<std::unique_ptr<T>()> make) {
  // The maker is captured by value because the returned function outlives the parameter.
  return [make](Op op, HRESULT* result) {
    std::unique_ptr<T> object = make();
    return Run(*object, op, result);
  };
}

class ContextMappingTest : public kxtest::HostTest {};

TEST_F(ContextMappingTest, EveryObjectWritesItsOnlineFields) {
  auto txn = Of<ContextTxnInfo>(TxnInfo);
  auto name = Of<ContextNameInfo>(NameInfo);
  auto item = Of<ContextItemInfo>(ItemInfo);
  auto account = Of<ContextAccountInfo>(AccountInfo);
  auto company = Of<ContextCompanyInfo>(CompanyInfo);
  auto txnContext = Of<TxnAttachmentContext>([] {
    return std::make_unique<TxnAttachmentContext>(kTxnId, kTViewInvoice, "1001", DateType32::FromYMD(2024, 7, 4),
                                                  kNameId, KxEnumerations::kNameCustomer, "Abercrombie Builders:Deck");
  });
  // The context takes ownership of the info, hence the release; keeping the unique_ptr as well
  // would delete it twice.
  auto nameContext =
      Of<EdListAttachmentContext>([] { return std::make_unique<EdListAttachmentContext>(NameInfo().release()); });
  // Roles passed in are used as given: "SAR CCC" is expected below, not the set that goes with an
  // item.
  auto itemContext = Of<EdListAttachmentContext>(
      [] { return std::make_unique<EdListAttachmentContext>(ItemInfo().release(), "SAR CCC"); });
  auto emptyListContext =
      Of<EdListAttachmentContext>([] { return std::make_unique<EdListAttachmentContext>(nullptr); });
  auto companyContext =
      Of<CompanyAttachmentContext>([] { return std::make_unique<CompanyAttachmentContext>(CompanyInfo().release()); });

  // The viewtype is the number of the invoice view, and the date is written as month/day/year,
  // unlike the milliseconds found in records that are read back.
  const std::string txnFields = Field("transaction_viewtype", "1") + Field("transaction_id", kTxnId) +
                                Field("transaction_doc_", "1001") + Field("transaction_date", "07/04/2024");
  const std::string nameFields =
      Field("name_viewtype", "0") + Field("name_id", kNameId) + Field("name_fullname", "Abercrombie Builders:Deck");
  const std::string txnBatch = "\"1\",\"" + std::string(kTxnId) + "\",\"1001\",\"07/04/2024\",";
  // The batch puts the name's columns in the order 20, 19, 18: full name, id, type. Persistence
  // starts with the type, so neither string can be reused for the other.
  const std::string nameBatch = "\"Abercrombie Builders:Deck\",\"" + std::string(kNameId) + "\",\"0\",";

  // Unattaching empties just the id fields; number, date and full name are left out of the
  // request. To leave out transaction documents, a list context puts {'15'.EX.''} first, while
  // transaction and company contexts write the same clauses they use without that flag. The roles,
  // field 34, lead every batch update that has them, but in persistence they come last for a
  // transaction and first for list and company contexts.
  const Case kCases[] = {
      {"transaction", Op::kPersistence, txn, S_OK, txnFields},
      {"transaction", Op::kUnattach, txn, S_OK, Field("transaction_id", "")},
      {"transaction", Op::kLookup, txn, S_OK, Query("{'15'.EX.'8000002A-1000'}")},
      {"transaction", Op::kBatchUpdate, txn, S_OK, Batch("14.15.16.17", txnBatch)},
      {"transaction", Op::kBatchUnattach, txn, S_OK, Batch("15", "\"\",")},
      {"name", Op::kPersistence, name, S_OK, nameFields},
      {"name", Op::kUnattach, name, S_OK, Field("name_id", "")},
      {"name", Op::kLookup, name, S_OK, Query("{'19'.EX.'80000007-1672'}")},
      {"name", Op::kBatchUpdate, name, S_OK, Batch("20.19.18", nameBatch)},
      {"name", Op::kBatchUnattach, name, S_OK, Batch("19", "\"\",")},
      {"item", Op::kPersistence, item, S_OK,
       Field("x_kind", "2") + Field("x_type", "1") + Field("x_id", "80000003-99") +
           Field("x_fullname", "Cabinets:Light Pine")},
      {"item", Op::kUnattach, item, S_OK, Field("x_id", "")},
      {"item", Op::kLookup, item, S_OK, Query("{'23'.EX.'2'} AND {'26'.EX.'80000003-99'}")},
      {"item", Op::kBatchUpdate, item, S_OK,
       Batch("27.26.24.23", "\"Cabinets:Light Pine\",\"80000003-99\",\"1\",\"2\",")},
      {"item", Op::kBatchUnattach, item, S_OK, Batch("26", "\"\",")},
      {"account", Op::kPersistence, account, S_OK,
       Field("account_type", "12") + Field("account_id", "80000017-5") + Field("account_fullname", "Automobile:Fuel")},
      {"account", Op::kUnattach, account, S_OK, Field("account_id", "")},
      {"account", Op::kLookup, account, S_OK, Query("{'21'.EX.'80000017-5'}")},
      {"account", Op::kBatchUpdate, account, S_OK, Batch("22.21.28", "\"Automobile:Fuel\",\"80000017-5\",\"12\",")},
      {"account", Op::kBatchUnattach, account, S_OK, Batch("21", "\"\",")},
      {"company", Op::kPersistence, company, S_OK,
       Field("x_kind", "1") + Field("x_id", "1") + Field("x_fullname", "Company File")},
      {"company", Op::kUnattach, company, S_OK, Field("x_id", "")},
      {"company", Op::kLookup, company, S_OK, Query("{'23'.EX.'1'} AND {'26'.XEX.''}")},
      {"company", Op::kBatchUpdate, company, E_FAIL, Batch("", "")},
      {"company", Op::kBatchUnattach, company, S_OK, Batch("26", "\"\",")},
      // The contexts around their infos, with the access roles of the
      // transaction's kind (an invoice: SAR) and of a customer (SAR PAP).
      {"transaction context", Op::kPersistence, txnContext, S_OK,
       txnFields + nameFields + Field("access_roles", "SAR")},
      {"transaction context", Op::kUnattach, txnContext, S_OK, Field("transaction_id", "") + Field("name_id", "")},
      {"transaction context", Op::kLookup, txnContext, S_OK, Query("{'15'.EX.'8000002A-1000'}")},
      {"transaction context", Op::kLookupExcluding, txnContext, S_OK, Query("{'15'.EX.'8000002A-1000'}")},
      {"transaction context", Op::kBatchUpdate, txnContext, S_OK,
       Batch("34.14.15.16.17.20.19.18", "\"SAR\"," + txnBatch + nameBatch)},
      {"transaction context", Op::kBatchUnattach, txnContext, S_OK, Batch("15.19", "\"\",\"\",")},
      {"name context", Op::kPersistence, nameContext, S_OK, Field("access_roles", "SAR PAP") + nameFields},
      {"name context", Op::kUnattach, nameContext, S_OK, Field("name_id", "")},
      {"name context", Op::kLookup, nameContext, S_OK, Query("{'19'.EX.'80000007-1672'}")},
      {"name context", Op::kLookupExcluding, nameContext, S_OK, Query("{'15'.EX.''} AND {'19'.EX.'80000007-1672'}")},
      {"name context", Op::kBatchUpdate, nameContext, S_OK, Batch("34.20.19.18", "\"SAR PAP\"," + nameBatch)},
      {"name context", Op::kBatchUnattach, nameContext, S_OK, Batch("19", "\"\",")},
      {"item context", Op::kPersistence, itemContext, S_OK,
       Field("access_roles", "SAR CCC") + Field("x_kind", "2") + Field("x_type", "1") + Field("x_id", "80000003-99") +
           Field("x_fullname", "Cabinets:Light Pine")},
      {"item context", Op::kLookupExcluding, itemContext, S_OK,
       Query("{'15'.EX.''} AND {'23'.EX.'2'} AND {'26'.EX.'80000003-99'}")},
      {"list context without info", Op::kPersistence, emptyListContext, E_FAIL, ""},
      {"list context without info", Op::kUnattach, emptyListContext, E_FAIL, ""},
      {"list context without info", Op::kLookup, emptyListContext, E_FAIL, Query("")},
      {"list context without info", Op::kBatchUpdate, emptyListContext, E_FAIL, Batch("34", "\"\",")},
      {"list context without info", Op::kBatchUnattach, emptyListContext, E_FAIL, Batch("", "")},
      {"company context", Op::kPersistence, companyContext, S_OK,
       Field("access_roles", "CD") + Field("x_kind", "1") + Field("x_id", "1") + Field("x_fullname", "Company File")},
      {"company context", Op::kUnattach, companyContext, S_OK, Field("x_id", "")},
      {"company context", Op::kLookupExcluding, companyContext, S_OK, Query("{'23'.EX.'1'} AND {'26'.XEX.''}")},
      {"company context", Op::kBatchUpdate, companyContext, E_FAIL, Batch("", "")},
      {"company context", Op::kBatchUnattach, companyContext, S_OK, Batch("26", "\"\",")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.object << ", operation " << static_cast<int>(c.op));
    // A value that is neither S_OK nor E_FAIL, so a result left unset cannot pass for an expected
    // one.
    HRESULT result = 12345;
    // Must come before the check of the result, because this call fills it in.
    EXPECT_EQ(c.run(c.op, &result), c.bytes);
    EXPECT_EQ(result, c.result);
  }
}

}  // namespace
