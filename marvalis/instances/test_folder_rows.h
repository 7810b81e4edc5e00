// CTestFolder (coclass TestFolder): a test folder over its data class, which the test plan
// registers for type 1. CTestFolderFactory (coclass TestFolderFactory): the project's factory of
// test folders (table ALL_LISTS, children by AL_FATHER_ID, lists ordered by AL_DESCRIPTION), or
// one bound to a folder for its direct sub-folders. Beside the tree factory's members it removes folders with their
// tests (RemoveItem) or moving their tests to the unattached folder
// (RemoveItemAndMoveTestsToUnattached), hands out the top folder (Root, id 2) and imports tests
// and test sets ("ImportTestAndTestSet").
//
// The remove-tests flag that shapes the removal request (TESTS "Y"/"N") starts false ("N"). Each
// removal member sets it and runs the whole removal under the factory's removal lock, and the
// request builder reads it under the same lock, so two removals on different threads never send
// each other's value. The removal lock is not the factory's lock: a removal calls client sinks
// and entities, whose locks are never taken under the factory's lock.
#pragma once

#include <mutex>

#include "instances/factory_facts.h"
#include "instances_rows_tree_classes.h"

class CKxBaseField;

// A test folder: its factories, its name, its refresh that reaches its loaded tests and
// sub-folders, and the node members a folder does not answer. Each member writes its log record.
class CTestFolder : public KxImplements_TestFolder<CTestFolder> {
 public:
  // ---- ITestFolder ----
  // A new test-folder factory bound to the folder (owner kind 1).
  HRESULT get_TestFolderFactory(IDispatch** factory) override;
  // A new test factory bound to the folder (owner kind 10).
  HRESULT get_TestFactory(IDispatch** factory) override;
  // ---- ISysTreeNode ----
  HRESULT AddNode(BSTR name, ISysTreeNode** node) override;
  HRESULT get_Attribute(LONG* attribute) override;
  HRESULT FindChildNode(BSTR name, ISysTreeNode** node) override;
  HRESULT RemoveNode(VARIANT node) override;
  HRESULT FindChildren(BSTR pattern, VARIANT_BOOL matchCase, BSTR filter, IList** children) override;
  HRESULT get_DepthType(SHORT* depth) override;
  // ISysTreeNode and IBaseField: Global::RefreshAndNotifyChildren.
  HRESULT Refresh() override;
};

namespace Global {

// The factories a test folder hands out, new on every call and bound to the folder's data object:
// its sub-folders' (owner kind 1) and its tests' (owner kind 10). The creation's or the binding's
// failure, with a null out value.
[[nodiscard]] HRESULT CreateSubFolderFactory(CKxBaseField& folder, const CRemApiLinkXPtr& link, IDispatch** factory);
[[nodiscard]] HRESULT CreateFolderTestFactory(CKxBaseField& folder, const CRemApiLinkXPtr& link, IDispatch** factory);

}  // namespace Global

class CTestFolderFactory : public KxImplements_TestFolderFactory<CTestFolderFactory> {
 public:
  const WCHAR* ListNameField() override { return u"AL_DESCRIPTION"; }

  // ---- IBaseFactory ----
  // Removes the folders with their tests (TESTS "Y").
  HRESULT RemoveItem(VARIANT itemKey) override;
  // ---- ITestFolderFactory ----
  // Item 2, the top folder of the test plan.
  HRESULT get_Root(IDispatch** root) override;
  // Removes the folders; the server moves their tests to the unattached folder (TESTS "N").
  HRESULT RemoveItemAndMoveTestsToUnattached(VARIANT itemKey) override;
  // "ImportTestAndTestSet" {IMPORT_TESTSET "Y"/"N", IMPORT_EXTERNAL_FILE_PATH,
  // IMPORT_TEST_FOLDER_ID, IMPORT_TESTSET_FOLDER_ID, IMPORT_TESTING_FRAMEWORK, IMPORT_TESTING_TOOL,
  // IMPORT_SUBVERSION}; the reply is not read. A failing call is the factory's error.
  HRESULT ImportTestAndTestSet(VARIANT_BOOL importTestSet, BSTR filePath, LONG testFolderId, LONG testSetFolderId,
                               BSTR testFramework, BSTR testTool, BSTR subversion) override;

  // ---- the factory services ----
  // TESTS "Y" when the remove-tests flag is set, else "N", read under the removal lock.
  void AddDeleteParams(CFRec& request) override;

  // The flag the next removal request carries (for the removal members and their tests).
  bool RemovesTests();

 private:
  // Sets the flag and runs the shared removal, both under the removal lock.
  HRESULT RemoveWithTests(const VARIANT& itemKey, bool removeTests);

  std::recursive_mutex removalLock_;
  bool removeTests_ = false;
};
