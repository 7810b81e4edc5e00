/*
 * Sets up the module's shared texts while it loads and frees the raw BSTRs among them when it
 * unloads. The CString and CBstr constants manage their own memory, while the plain BSTRs depend
 * on a guard object defined after them. TextConstantsLoaded reports afterwards whether the raw
 * allocations succeeded, and IsHttpAddress tests a text against the two scheme prefixes.
 */
#include "runtime/constants/text_constants.h"

#include "kx/bstr.h"
#include "runtime/errors/module_strings.h"

const CString g_DataRowsItem(u"DataRows");
const CString g_ValuesItem(u"Values");
const CString g_ResourceIdItem(u"ResourceID");
const CString g_HeadersItem(u"Headers");
const CString g_ColumnNamesItem(u"ColumnNames");

// The module's string table is registered before these are made (module_strings.cpp).
const CBstr g_RelativeDateKeywords[kRelativeDateKeywordCount] = {
    CBstrFromResourceId(609), CBstrFromResourceId(610), CBstrFromResourceId(611), CBstrFromResourceId(601),
    CBstrFromResourceId(602), CBstrFromResourceId(603), CBstrFromResourceId(604), CBstrFromResourceId(605),
    CBstrFromResourceId(606), CBstrFromResourceId(607), CBstrFromResourceId(600), CBstrFromResourceId(608),
};

const CBstr g_HttpPrefix(u"http://");
const CBstr g_HttpsPrefix(u"https://");

namespace {

bool StartsWithNoCase(const WCHAR* text, const CBstr& prefix) {
  int length = prefix.GetLength();
  for (int i = 0; i < length; ++i) {
    // A text shorter than the prefix stops here, before anything past its terminator is read:
    // "http" fails at i = 4.
    if (!text[i]) return false;
    WCHAR a = text[i], b = prefix[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<WCHAR>(a - u'A' + u'a');
    if (b >= u'A' && b <= u'Z') b = static_cast<WCHAR>(b - u'A' + u'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

// SysAllocString answers null instead of raising when memory runs out, which is why
// TextConstantsLoaded has to test these pointers.
const BSTR g_DefaultRunMailFields =
    SysAllocString(u"RN_RUN_NAME,RN_TEST_ID,RN_STATUS,RN_TESTER_NAME,RN_EXECUTION_DATE,RN_EXECUTION_TIME");
const BSTR g_DeletedAssetRelationLink = SysAllocString(u"DELETED_ASSETS_INFO-ASSET_RELATION");
const BSTR g_AssetRelationDeletedLink = SysAllocString(u"ASSET_RELATION-DELETED_ASSETS_INFO");

namespace {
// Frees the BSTR constants when the module unloads (made after them, so destroyed before).
struct FreeLoadedBstrs {
  // SysFreeString accepts null, so this also works after a failed allocation.
  ~FreeLoadedBstrs() {
    SysFreeString(g_DefaultRunMailFields);
    SysFreeString(g_DeletedAssetRelationLink);
    SysFreeString(g_AssetRelationDeletedLink);
  }
} const kFreeLoadedBstrs;
}  // namespace

namespace Global {

bool IsHttpAddress(const WCHAR* text) {
  if (!text) return false;
  return StartsWithNoCase(text, g_HttpPrefix) || StartsWithNoCase(text, g_HttpsPrefix);
}

bool TextConstantsLoaded() {
  return g_DefaultRunMailFields && g_DeletedAssetRelationLink && g_AssetRelationDeletedLink;
}

}  // namespace Global
