// CTestFolderFactory: the removals with and without the folders' tests, the top folder and the
// import of tests and test sets.
#include "instances/test_folder_rows.h"

#include <string>

#include "connection/server_link.h"
#include "instances/folder_child_factory.h"
#include "instances/folder_refresh.h"
#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr LONG kTopTestFolderItemId = 2;
// The owner kinds the factories of a test folder are bound under.
constexpr LONG kTestSubFolderOwnerKind = 1;
constexpr LONG kFolderTestOwnerKind = 10;
// A test folder's place among the depth kinds of tree nodes.
constexpr SHORT kTestFolderDepthType = 2;

const WCHAR* RemovalOrImportFlag(bool yes) { return yes ? u"Y" : u"N"; }

}  // namespace

HRESULT CTestFolderFactory::RemoveItem(VARIANT itemKey) { return RemoveWithTests(itemKey, true); }

HRESULT CTestFolderFactory::RemoveItemAndMoveTestsToUnattached(VARIANT itemKey) {
  return RemoveWithTests(itemKey, false);
}

// The choice travels in a member because AddDeleteParams receives only the request. For RemoveItem
// the flag becomes true, the shared removal runs, AddDeleteParams asks RemovesTests and writes
// TESTS "Y"; the other removal member leads to "N" the same way. Calling this class's own
// RemoveItem here instead of KxImpl()'s would recurse without end.
HRESULT CTestFolderFactory::RemoveWithTests(const VARIANT& itemKey, bool removeTests) {
  // Held until return, so a removal on another thread waits for this one. The mutex has to be
  // recursive because RemovesTests locks it again on the same thread while the removal is running.
  std::lock_guard<std::recursive_mutex> guard(removalLock_);
  removeTests_ = removeTests;
  HRESULT hr = KxImpl().RemoveItem(itemKey);
  // A removal that reaches the request builder by another road keeps the tests.
  removeTests_ = false;
  return hr;
}

// Called from another thread during a removal, this blocks until the lock is released rather than
// seeing that removal's flag.
bool CTestFolderFactory::RemovesTests() {
  std::lock_guard<std::recursive_mutex> guard(removalLock_);
  return removeTests_;
}

void CTestFolderFactory::AddDeleteParams(CFRec& request) { request.AddItem(u"TESTS", RemovalOrImportFlag(RemovesTests())); }

HRESULT CTestFolderFactory::get_Root(IDispatch** root) {
  ITestFolderFactory* self = this;
  // The id is wrapped as a VT_I4 key, and get_Item's result is returned unchanged.
  return self->get_Item(_variant_t(kTopTestFolderItemId), root);
}

HRESULT CTestFolderFactory::ImportTestAndTestSet(VARIANT_BOOL importTestSet, BSTR filePath, LONG testFolderId,
                                                 LONG testSetFolderId, BSTR testFramework, BSTR testTool,
                                                 BSTR subversion) {
  return KxPartMethod(KxImpl().Site(), "ImportTestAndTestSet", [&]() -> HRESULT {
    try {
      CFRec request;
      // Any nonzero VARIANT_BOOL counts as yes: VARIANT_TRUE is -1 and gives "Y".
      request.AddItem(u"IMPORT_TESTSET", RemovalOrImportFlag(importTestSet != 0));
      request.AddString(u"IMPORT_EXTERNAL_FILE_PATH", filePath);
      // Ids travel as decimal text, so folder 2 is sent as "2".
      request.AddItem(u"IMPORT_TEST_FOLDER_ID", CBstr(std::to_string(testFolderId).c_str()));
      request.AddItem(u"IMPORT_TESTSET_FOLDER_ID", CBstr(std::to_string(testSetFolderId).c_str()));
      request.AddString(u"IMPORT_TESTING_FRAMEWORK", testFramework);
      request.AddString(u"IMPORT_TESTING_TOOL", testTool);
      request.AddString(u"IMPORT_SUBVERSION", subversion);
      CComBSTR answer;
      // The whole record goes out as one text argument. CComBSTR frees the unused answer on
      // leaving the scope.
      Global::ServerCalls(Link()).GenericFRecCall(CComBSTR(u"ImportTestAndTestSet"),
                                                  CComBSTR(request.GetRecordString().GetString()), &answer);
      return S_OK;
    } catch (const _com_error& error) {
      // Translating inside the lambda gives KxPartMethod an HRESULT to handle instead of a
      // _com_error.
      return MakeKxErrorFromComError(error);
    }
  });
}

// ---- CTestFolder ----

namespace Global {

HRESULT CreateSubFolderFactory(CKxBaseField& folder, const CRemApiLinkXPtr& link, IDispatch** factory) {
  return CreateFolderChildFactoryOfClass(KxFactoryClass::kTestFolder, kTestSubFolderOwnerKind, folder, link, factory);
}

HRESULT CreateFolderTestFactory(CKxBaseField& folder, const CRemApiLinkXPtr& link, IDispatch** factory) {
  return CreateFolderChildFactoryOfClass(KxFactoryClass::kTest, kFolderTestOwnerKind, folder, link, factory);
}

}  // namespace Global

HRESULT CTestFolder::get_TestFolderFactory(IDispatch** factory) {
  return KxMethod(this, "get_TestFolderFactory", [&]() -> HRESULT {
    // The pointer is checked before it is cleared, and cleared before the binding check, so a
    // folder without data reports NotBound with a null result.
    if (!factory) return E_POINTER;
    *factory = nullptr;
    CKxBaseField* data = Data();
    if (!data) return KxImpl().NotBound();
    return Global::CreateSubFolderFactory(*data, Link(), factory);
  });
}

HRESULT CTestFolder::get_TestFactory(IDispatch** factory) {
  return KxMethod(this, "get_TestFactory", [&]() -> HRESULT {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    CKxBaseField* data = Data();
    if (!data) return KxImpl().NotBound();
    return Global::CreateFolderTestFactory(*data, Link(), factory);
  });
}

HRESULT CTestFolder::AddNode(BSTR, ISysTreeNode** node) {
  // The out value is nulled even though the call fails, so a caller that releases it afterwards
  // holds no stale pointer; a null argument is tolerated.
  if (node) *node = nullptr;
  return E_NOTIMPL;
}

HRESULT CTestFolder::get_Attribute(LONG*) { return E_NOTIMPL; }

HRESULT CTestFolder::FindChildNode(BSTR, ISysTreeNode** node) {
  if (node) *node = nullptr;
  return E_NOTIMPL;
}

HRESULT CTestFolder::RemoveNode(VARIANT) { return E_NOTIMPL; }

HRESULT CTestFolder::FindChildren(BSTR, VARIANT_BOOL, BSTR, IList** children) {
  if (children) *children = nullptr;
  return E_NOTIMPL;
}

// The answer is a constant that needs no data object, so an unbound folder gives it too.
HRESULT CTestFolder::get_DepthType(SHORT* depth) {
  if (!depth) return E_POINTER;
  *depth = kTestFolderDepthType;
  return S_OK;
}

HRESULT CTestFolder::Refresh() {
  return KxMethod(this, "Refresh", [&]() -> HRESULT {
    CKxBaseField* data = Data();
    if (!data) return KxImpl().NotBound();
    return Global::RefreshAndNotifyChildren(*data, Link());
  });
}
