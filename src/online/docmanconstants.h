// DocManConstants: the named texts through which every part of the module
// speaks to the online store: action header lines, the User-Agent format,
// the field names and ids of the documents and invitations tables, query
// names, operators and joiners, the sort order, link kinds, application
// names, the store variable, access-role codes and role names, and the
// usage-tracking category.
//
// Field ids are texts of decimal digits, because requests name fields by id
// inside texts.  The one set of constants is made on first use, so a global
// object of the module may use it from its constructor.
#pragma once

#include "host/utilitieslib.h"

struct DocManConstants {
  // The set of constants; made on first use, destroyed when the module
  // unloads.
  static const DocManConstants& Get();

  // Action header lines, each ended by a line feed.
  Util::TString ActionAuthenticate{"VAULTRIX-ACTION: API_Authenticate\n"};
  Util::TString ActionAddRecord{"VAULTRIX-ACTION: API_AddRecord\n"};
  Util::TString ActionEditRecord{"VAULTRIX-ACTION: API_EditRecord\n"};
  Util::TString ActionDeleteRecord{"VAULTRIX-ACTION: API_DeleteRecord\n"};
  Util::TString ActionGetNumRecords{"VAULTRIX-ACTION: API_GetNumRecords\n"};
  Util::TString ActionDoQuery{"VAULTRIX-ACTION: API_DoQuery\n"};
  Util::TString ActionImportFromCSV{"VAULTRIX-ACTION: API_ImportFromCSV\n"};
  Util::TString ActionGrantedDBs{"VAULTRIX-ACTION: API_GrantedDBs\n"};
  Util::TString ActionRenameApp{"VAULTRIX-ACTION: API_RenameApp\n"};
  Util::TString ActionPurgeRecords{"VAULTRIX-ACTION: API_PurgeRecords\n"};
  Util::TString ActionSignOut{"VAULTRIX-ACTION: API_SignOut\n"};
  Util::TString ActionGetUserRole{"VAULTRIX-ACTION: API_GetUserRole\n"};
  Util::TString ActionGetFileAttachmentUsage{"VAULTRIX-ACTION: API_GetFileAttachmentUsage\n"};
  Util::TString ActionGetDBvar{"VAULTRIX-ACTION: API_GetDBvar\n"};
  Util::TString ActionSetDBvar{"VAULTRIX-ACTION: API_SetDBvar\n"};

  // printf format of the User-Agent line: the version number, the flavor.
  Util::TString UserAgentFormat{"User-Agent: Korvex Attached Documents (Version=%d; Flavor=%s)\n"};

  // Documents table: field names.
  Util::TString FieldRecordId{"record_id_"};
  Util::TString FieldDocument{"document"};
  Util::TString FieldDocName{"doc_name"};
  Util::TString FieldDocDescription1{"doc_description1"};
  Util::TString FieldDocDescription2{"doc_description2"};
  Util::TString FieldDocDescription3{"doc_description3"};
  Util::TString FieldDocKXUserName{"doc_kxusername"};
  Util::TString FieldDocKXUserId{"doc_kxuserid"};
  Util::TString FieldTransactionViewType{"transaction_viewtype"};
  Util::TString FieldTransactionId{"transaction_id"};
  Util::TString FieldTransactionDoc{"transaction_doc_"};
  Util::TString FieldTransactionDate{"transaction_date"};
  Util::TString FieldNameViewType{"name_viewtype"};
  Util::TString FieldNameId{"name_id"};
  Util::TString FieldNameFullName{"name_fullname"};
  Util::TString FieldAccountId{"account_id"};
  Util::TString FieldAccountFullName{"account_fullname"};
  Util::TString FieldXKind{"x_kind"};
  Util::TString FieldXType{"x_type"};
  Util::TString FieldXViewType{"x_viewtype"};
  Util::TString FieldXId{"x_id"};
  Util::TString FieldXFullName{"x_fullname"};
  Util::TString FieldAccountType{"account_type"};
  Util::TString FieldTransactionAmount{"transaction_amount"};
  Util::TString FieldAccessRoles{"access_roles"};
  Util::TString FieldReconcileOrphan{"reconcile_orphan"};

  // Documents table: field ids.
  Util::TString IdDateCreated{"1"};
  Util::TString IdDateModified{"2"};
  Util::TString IdRecordId{"3"};
  Util::TString IdDocument{"6"};
  Util::TString IdDocName{"8"};
  Util::TString IdDocDescription1{"9"};
  Util::TString IdDocDescription2{"10"};
  Util::TString IdDocDescription3{"11"};
  Util::TString IdDocKXUserName{"12"};
  Util::TString IdDocKXUserId{"13"};
  Util::TString IdTransactionViewType{"14"};
  Util::TString IdTransactionId{"15"};
  Util::TString IdTransactionDoc{"16"};
  Util::TString IdTransactionDate{"17"};
  Util::TString IdNameViewType{"18"};
  Util::TString IdNameId{"19"};
  Util::TString IdNameFullName{"20"};
  Util::TString IdAccountId{"21"};
  Util::TString IdAccountFullName{"22"};
  Util::TString IdXKind{"23"};
  Util::TString IdXType{"24"};
  Util::TString IdXViewType{"25"};
  Util::TString IdXId{"26"};
  Util::TString IdXFullName{"27"};
  Util::TString IdAccountType{"28"};
  Util::TString IdTransactionAmount{"33"};
  Util::TString IdAccessRoles{"34"};
  Util::TString IdAttachedTo{"38"};
  Util::TString IdDocUserNameForDisplay{"39"};
  Util::TString IdReconcileOrphan{"40"};

  // Values of x_kind, and the value the reconciliation writes into
  // reconcile_orphan.
  Util::TString XKindCompany{"1"};
  Util::TString XKindItem{"2"};
  Util::TString ReconcileOrphanValue{"1"};

  // Invitations table: field ids.
  Util::TString InvIdDateCreated{"1"};
  Util::TString InvIdDateModified{"2"};
  Util::TString InvIdRelatedDocument{"12"};
  Util::TString InvIdDocumentAccessRoles{"13"};

  // Queries.
  Util::TString QueryInbox{"Inbox"};
  Util::TString OperatorEquals{"EX"};
  Util::TString OperatorNotEquals{"XEX"};
  Util::TString OperatorGreaterThan{"GT"};
  Util::TString JoinAnd{"AND"};
  Util::TString JoinOr{"OR"};
  Util::TString SortOrderDescending{"sortorder-D"};

  // Link kinds of a LinkMsgTag.
  Util::TString LinkWebFile{"WEBFILE"};
  Util::TString LinkLocalFile{"LOCALFILE"};

  // Online application names, and the store variable that holds the GUID of
  // the company file a store belongs to.
  Util::TString AppNameDocumentManagement{"Korvex Document Management"};
  Util::TString AppNameAttachedDocuments{"Korvex Attached Documents"};
  Util::TString VarAssociatedGuid{"DocManAssociatedGuid"};

  // Access-role codes, in the order of the permission areas, and the
  // separator that joins them in an access_roles text.
  Util::TString RoleCodeSAR{"SAR"};
  Util::TString RoleCodePAP{"PAP"};
  Util::TString RoleCodeCCC{"CCC"};
  Util::TString RoleCodeTT{"TT"};
  Util::TString RoleCodePE{"PE"};
  Util::TString RoleCodeINV{"INV"};
  Util::TString RoleCodeSAA{"SAA"};
  Util::TString RoleCodeCD{"CD"};
  Util::TString RoleCodeSeparator{" "};

  // Role names: every right, the right to add, and per area the view right
  // and the view-and-modify right.
  Util::TString RoleAdministrator{"Administrator"};
  Util::TString RoleAdd{".Add"};
  Util::TString RoleSARView{"Sales and Accounts Receivable - View"};
  Util::TString RoleSARModify{"Sales and Accounts Receivable - View and Modify"};
  Util::TString RolePAPView{"Purchases and Accounts Payable - View"};
  Util::TString RolePAPModify{"Purchases and Accounts Payable - View and Modify"};
  Util::TString RoleCCCView{"Checking and Credit Cards - View"};
  Util::TString RoleCCCModify{"Checking and Credit Cards - View and Modify"};
  Util::TString RoleTTView{"Time Tracking - View"};
  Util::TString RoleTTModify{"Time Tracking - View and Modify"};
  Util::TString RolePEView{"Payroll and Employees - View"};
  Util::TString RolePEModify{"Payroll and Employees - View and Modify"};
  Util::TString RoleINVView{"Inventory - View"};
  Util::TString RoleINVModify{"Inventory - View and Modify"};
  Util::TString RoleSAAView{"Sensitive Accounting Activities - View"};
  Util::TString RoleSAAModify{"Sensitive Accounting Activities - View and Modify"};
  Util::TString RoleCDView{"Company Documents - View"};
  Util::TString RoleCDModify{"Company Documents - View and Modify"};

  // First text of the module's usage events.
  Util::TString TrackingCategory{"docman"};
};
