// CTestSetFactory (coclass TestSetFactory): the test-set factory, on the root factory level (its
// row in idl/marvalis/testlab_rows.idl, its table and type code from its row of the factory
// classes). The connection hands out one per link, which belongs to no folder; a test-lab folder
// binds one to itself (BindToFolder), which lists and creates the test sets of that folder. It
// makes CTestSet objects over the test-set data objects of type 11's creator, lists with
// "GetTestSetValue", creates a test set by name at once ("PostTestSet"), deletes with
// "DeleteTestSet" (never the default test set, id 0) and builds the test-set graphs through the
// connection's graph builder.
//
// Locks: the folder id is read and written under the factory's lock; AddItem sends without it, and
// a new test set is initialised after the factory's lock was left (an entity's lock is never
// taken under its factory's).
#pragma once

#include <vector>

#include "framework/factory_graph.h"
#include "kx/comutil.h"
#include "testlab/test_set.h"

class CTestSetFactory : public KxImplements_TestSetFactory<CTestSetFactory> {
 public:
  // The owner type of a test-lab folder's test-set factory.
  static constexpr LONG kFolderOwnerType = 18;

  // ---- IBaseFactory ----
  // Null: a new test set offered to OnAddingItem (posted later). A name, or an array {name} or
  // {name, folder}: OnAddingItem first, then the test set created at once in the folder (the
  // factory's for a name; -2, the unattached folder, for a folder below 1) and handed out.
  HRESULT AddItem(VARIANT itemData, IDispatch** item) override;

  // ---- ITestSetFactory: the graphs of the project's test sets, by test set id ----
  HRESULT BuildSummaryGraph(LONG testSetId, BSTR xAxisField, BSTR groupByField, BSTR sumOfField, LONG maxCols,
                            VARIANT filter, VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath,
                            IDispatch** graph) override;
  HRESULT BuildProgressGraph(LONG testSetId, BSTR groupByField, BSTR sumOfField, LONG majorSkip, LONG minorSkip,
                             LONG maxCols, VARIANT filter, VARIANT frDate, VARIANT_BOOL forceRefresh,
                             VARIANT_BOOL showFullPath, IDispatch** graph) override;
  HRESULT BuildProgressGraphEx(LONG testSetId, BSTR groupByField, BSTR sumOfField, LONG byHistory, LONG majorSkip,
                               LONG minorSkip, LONG maxCols, VARIANT filter, VARIANT frDate,
                               VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath, IDispatch** graph) override;
  HRESULT BuildTrendGraph(LONG testSetId, BSTR groupByField, BSTR sumOfField, LONG maxCols, VARIANT filter,
                          VARIANT frDate, VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath,
                          IDispatch** graph) override;
  // Test sets have no performance graph: E_NOTIMPL with a null out (E_POINTER for a null one).
  HRESULT BuildPerfGraph(LONG testSetId, BSTR groupByField, BSTR sumOfField, LONG maxCols, VARIANT filter,
                         VARIANT frDate, VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath,
                         IDispatch** graph) override;
  // ---- ITestSetFactory2 ----
  HRESULT BuildMultiProjectSummaryGraph(LONG testSetId, BSTR xAxisField, BSTR groupByField, BSTR sumOfField,
                                        BSTR selectedProjects, LONG maxCols, VARIANT filter,
                                        VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath,
                                        IDispatch** graph) override;
  HRESULT BuildMultiProjectTrendGraph(LONG testSetId, BSTR groupByField, BSTR sumOfField, BSTR selectedProjects,
                                      LONG maxCols, VARIANT filter, VARIANT frDate, VARIANT_BOOL forceRefresh,
                                      VARIANT_BOOL showFullPath, IDispatch** graph) override;
  HRESULT BuildMultiProjectProgressGraph(LONG testSetId, BSTR groupByField, BSTR sumOfField, BSTR selectedProjects,
                                         LONG byHistory, LONG majorSkip, LONG minorSkip, LONG maxCols,
                                         VARIANT filter, VARIANT frDate, VARIANT_BOOL forceRefresh,
                                         VARIANT_BOOL showFullPath, IDispatch** graph) override;

  // ---- the factory services the test-set factory answers ----
  // Under the factory's lock the folder id of the owner key (its VT_I4, else the number of its
  // extensible id text, -1 without one), then the generic initialisation.
  HRESULT InitializeFactory(LONG ownerType, const VARIANT& ownerId, bool ownerVirtual,
                            const CRemApiLinkXPtr& link) override;
  // The new test set gets the folder id (VT_I4), read under the factory's lock, after leaving it.
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT& id, const CRemApiLinkXPtr& link) override;
  HRESULT get_Item(const VARIANT& id, IDispatch** item) override;
  // A CTestSet over a data object of type 11's creator ("CKxBaseTestSet is not available." while
  // none), its extension objects loaded and started.
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override;
  // The generic field sets, then HAS_LINKAGE among the virtual fields.
  HRESULT FillKxFields() override;
  // The filter request with FOLDER (when bound), HAS_LINKAGE and INCLUDE_RELATED_DATA, sent with
  // "GetTestSetValue".
  HRESULT FetchList(CFactoryFetchContext& context) override;
  // Refused with 1382 when the ids name the default test set (0), nothing sent; else {IDS} sent
  // with "DeleteTestSet", the reply's IDS the deleted ids.
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) override;

  // Binds the factory to a test-lab folder (owner type 18, the folder's key).
  HRESULT BindToFolder(const VARIANT& folderKey, const CRemApiLinkXPtr& link);
  LONG FolderId();

 private:
  // AddItem's step for item data other than null: the test set created on the server.
  HRESULT CreateOnServer(const VARIANT& itemData, IDispatch** item);
  // The folder id of an owner key: its VT_I4, else the number of its extensible id text (-1).
  static LONG FolderOfKey(const VARIANT& key);
  // A multi-project graph of the test-execution module: the properties in order, the full-path
  // properties before the project list (the last one), the filter when one is given.
  HRESULT BuildTestSetsGraph(LONG graphType, std::vector<KxGraphProperty> properties, BSTR xAxisField,
                             BSTR groupByField, VARIANT_BOOL showFullPath, const VARIANT& filter, IDispatch** graph);

  LONG folderId_ = CKxBaseTestSet::kNoFolder;
};
