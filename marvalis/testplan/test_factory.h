// CTestFactory (coclass TestFactory): the test factory, on the Ex level (its row in
// idl/marvalis/testplan_rows.idl, its table and type code from its row of the factory classes).
// The connection hands out one per link; a test folder one bound to itself (BindToFolder). It
// makes CTest objects over the test data objects of type 10's creator, lists a subject folder's
// tests with "GetTestValue", deletes with "DeleteTest", adds a test either as a new object or at
// once on the server ("PostTest"), counts the checked-out tests, views versions, builds the test
// graphs through the connection's graph builder and hands out the test repository's storage.
//
// Locks: the subject id and the data-hiding flag are read and written under the factory's lock;
// a new test is initialised after the factory's lock was left (an entity's lock is never taken
// under its factory's).
#pragma once

#include <vector>

#include "instances/factory_facts.h"
#include "kx/comutil.h"
#include "testplan/test.h"

class CTestFactory : public KxImplements_TestFactory<CTestFactory> {
 public:
  // ---- IBaseFactory ----
  // Refused at once for the legacy test tool (1281); Null: a new test offered to OnAddingItem
  // (posted later); a name or an array {name, type, designer, subject}: a test created at once.
  HRESULT AddItem(VARIANT itemData, IDispatch** item) override;

  // ---- ITestFactory ----
  HRESULT BuildSummaryGraph(BSTR xAxisField, BSTR groupByField, BSTR sumOfField, LONG maxCols, VARIANT filter,
                            VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath, IDispatch** graph) override;
  HRESULT BuildProgressGraph(BSTR groupByField, BSTR sumOfField, LONG majorSkip, LONG minorSkip, LONG maxCols,
                             VARIANT filter, VARIANT frDate, VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath,
                             IDispatch** graph) override;
  HRESULT BuildProgressGraphEx(BSTR groupByField, BSTR sumOfField, LONG byHistory, LONG majorSkip, LONG minorSkip,
                               LONG maxCols, VARIANT filter, VARIANT frDate, VARIANT_BOOL forceRefresh,
                               VARIANT_BOOL showFullPath, IDispatch** graph) override;
  HRESULT BuildTrendGraph(BSTR groupByField, BSTR sumOfField, LONG maxCols, VARIANT filter, VARIANT frDate,
                          VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath, IDispatch** graph) override;
  // Tests have no performance graph: E_NOTIMPL with a null out (E_POINTER for a null one).
  HRESULT BuildPerfGraph(BSTR groupByField, BSTR sumOfField, LONG maxCols, VARIANT filter, VARIANT frDate,
                         VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath, IDispatch** graph) override;
  // An extended storage of the test repository and the client's "Test" folder of the project.
  HRESULT get_RepositoryStorage(IDispatch** storage) override;
  // The data-hiding switch of the list fetches; 1300 unless the session's user is an administrator.
  HRESULT get_IgnoreDataHiding(VARIANT_BOOL* ignore) override;
  HRESULT put_IgnoreDataHiding(VARIANT_BOOL ignore) override;
  // ---- ITestFactory2 ----
  HRESULT BuildMultiProjectSummaryGraph(BSTR xAxisField, BSTR groupByField, BSTR sumOfField, BSTR selectedProjects,
                                        LONG maxCols, VARIANT filter, VARIANT_BOOL forceRefresh,
                                        VARIANT_BOOL showFullPath, IDispatch** graph) override;
  HRESULT BuildMultiProjectProgressGraph(BSTR groupByField, BSTR sumOfField, BSTR selectedProjects, LONG byHistory,
                                         LONG majorSkip, LONG minorSkip, LONG maxCols, VARIANT filter,
                                         VARIANT frDate, VARIANT_BOOL forceRefresh, VARIANT_BOOL showFullPath,
                                         IDispatch** graph) override;
  HRESULT BuildMultiProjectTrendGraph(BSTR groupByField, BSTR sumOfField, BSTR selectedProjects, LONG maxCols,
                                      VARIANT filter, VARIANT frDate, VARIANT_BOOL forceRefresh,
                                      VARIANT_BOOL showFullPath, IDispatch** graph) override;

  // ---- IVersionedEntitiesFactory ----
  // Item of the versioned id of the key and version; Item's answer.
  HRESULT ViewVersion(VARIANT itemKey, LONG versionNumber, IDispatch** item) override;
  // "GetCheckedOutCount" {OBJTYPE, TABLE_NAME}: the reply's VC_CHECKED_OUT_COUNT.
  HRESULT get_CheckedOutEntitiesCount(LONG* count) override;
  // ---- ISearchableFactory ----
  // True when the session lists TEST, or failing that DESSTEPS, as searchable; always S_OK.
  HRESULT IsSearchable(VARIANT_BOOL* searchable) override;

  // ---- the factory services the test factory answers ----
  // Under the factory's lock the subject id of the owner key (its VT_I4, else the number of its
  // extensible id text), then the generic initialisation.
  HRESULT InitializeFactory(LONG ownerType, const VARIANT& ownerId, bool ownerVirtual,
                            const CRemApiLinkXPtr& link) override;
  // The new test gets the subject id (VT_I4), read under the factory's lock, after leaving it.
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT& id, const CRemApiLinkXPtr& link) override;
  HRESULT get_Item(const VARIANT& id, IDispatch** item) override;
  // A data object of type 10's creator ("CKxBaseTest is not available." while none), made a CTest
  // unless it came with its COM object ("CTest is not available." for a data object of another
  // class).
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override;
  // The generic field sets, then the names the server sends with a test beside its fields.
  HRESULT FillKxFields() override;
  // The filter request with SUBJECT_ID (when bound), HIDING "Y" (when asked) and HAS_LINKAGE, sent
  // with "GetTestValue".
  HRESULT FetchList(CFactoryFetchContext& context) override;
  // {IDS} sent with "DeleteTest"; the reply's IDS the deleted ids.
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) override;

  // ---- ITestFactoryInternal ----
  // Logs "InitializeFactory" and runs the service above; its answer.
  HRESULT InitializeFactory(LONG ownerKind, const VARIANT& ownerKey, VARIANT_BOOL newOwner,
                            const CRemApiLinkXPtr& link) override;
  // The generic list-reply reader under the factory's lock (the cached tests take the values).
  HRESULT ReadListReply(const CBstr& reply) override;
  // The reply read as a list reply under the factory's lock, then a server-backed list of its ids
  // with the filter text; the records of other tables are handed on after the lock was left.
  HRESULT ListFromReply(const CBstr& reply, const CBstr& filter, VARIANT* list) override;

  // Binds the factory to a subject folder (owner type 1, the folder's key).
  HRESULT BindToFolder(const VARIANT& folderKey, const CRemApiLinkXPtr& link);
  LONG SubjectId();

 private:
  // AddItem's step for item data other than null: the test created on the server.
  HRESULT CreateOnServer(const VARIANT& itemData, IDispatch** item);
  // The subject id of an owner key: its VT_I4, else the number of its extensible id text (-1).
  static LONG SubjectOfKey(const VARIANT& key);

  LONG subjectId_ = -1;
  bool ignoreDataHiding_ = false;
};
