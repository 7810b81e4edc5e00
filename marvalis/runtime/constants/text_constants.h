// Module-wide text constants. They exist from the moment the module is loaded until it is
// unloaded and never change.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

// Item names of the export and import parameter sets.
extern const CString g_DataRowsItem;      // "DataRows"
extern const CString g_ValuesItem;        // "Values"
extern const CString g_ResourceIdItem;    // "ResourceID"
extern const CString g_HeadersItem;       // "Headers"
extern const CString g_ColumnNamesItem;   // "ColumnNames"

// The relative-date keywords of date filters, from the module's string table, in the order in
// which the filter engine tries them (ignoring case): "Today", "Yesterday", "Tomorrow",
// "ThisWeek", "PreviousWeek", "NextWeek", "ThisMonth", "PreviousMonth", "NextMonth",
// "PreviousYear", "ThisYear", "NextYear".
inline constexpr int kRelativeDateKeywordCount = 12;
extern const CBstr g_RelativeDateKeywords[kRelativeDateKeywordCount];

// Scheme prefixes of server addresses.
extern const CBstr g_HttpPrefix;   // "http://"
extern const CBstr g_HttpsPrefix;  // "https://"

namespace Global {
// True when text begins with "http://" or "https://", in any letter case.
bool IsHttpAddress(const WCHAR* text);
}  // namespace Global

// Fixed lists, allocated as BSTRs when the module loads.
// The field list of a test set's mail settings when its stored settings are empty.
extern const BSTR g_DefaultRunMailFields;  // "RN_RUN_NAME,RN_TEST_ID,RN_STATUS,RN_TESTER_NAME,..."
// The deleted-asset table and the asset-relation table paired in either direction.
extern const BSTR g_DeletedAssetRelationLink;  // "DELETED_ASSETS_INFO-ASSET_RELATION"
extern const BSTR g_AssetRelationDeletedLink;  // "ASSET_RELATION-DELETED_ASSETS_INFO"

namespace Global {
// False when a BSTR constant could not be allocated while the module loaded: the module entry
// then refuses the load (E_OUTOFMEMORY).
bool TextConstantsLoaded();
}  // namespace Global
