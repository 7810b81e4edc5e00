// CTSTestFactory (coclass TSTestFactory): the test-instance factory, on the root factory level (its
// row in idl/marvalis/testlab_rows.idl, its table and type code from its row of the factory
// classes). A test set binds one to itself (BindToTestSet, owner type 11), a test-lab folder one as
// its flat view of every instance below it (BindAsFlatView, owner type 18, test set -1). It makes
// CTSTest objects over the test-instance data objects of type 12's creator, keys them by id or by
// "<test set>~<test>~<instance>" through the project's key map, lists with "GetTSTestValue",
// adds tests with "PostTSTest" and deletes with "DeleteTSTest".
//
// Locks: the test set id and the folder path are read and written under the factory's lock;
// requests are sent without it, and a new instance is initialised after it was left.
#pragma once

#include "kx/comutil.h"
#include "testlab/test_instance.h"

class CTSTestFactory : public KxImplements_TSTestFactory<CTSTestFactory> {
 public:
  // The owner types of a test set's factory and of a test-lab folder's flat view.
  static constexpr LONG kTestSetOwnerType = 11;
  static constexpr LONG kFolderOwnerType = 18;

  // ---- IBaseFactory ----
  // Empty: E_INVALIDARG. Null: a new virtual instance offered to OnAddingItem. Else OnAddingItem,
  // then one {TESTSET, TESTID, TESTER ""} record per test (a number, a test object, a list of
  // tests or an array of them, each looked up in the test factory) sent with "PostTSTest": an
  // array gives the list of the new instances, anything else the first new instance with
  // OnAddItem. An array element below 1 is E_INVALIDARG before any request.
  HRESULT AddItem(VARIANT itemData, IDispatch** item) override;
  // The key step's mapped key first (a composite key the project maps to an id), then the
  // framework's Item.
  HRESULT get_Item(const VARIANT& id, IDispatch** item) override;

  // ---- the factory services the test-instance factory answers ----
  // Under the factory's lock the test set id of the owner key (its VT_I4, else the number of its
  // extensible id text, -1 without one; -1 for a flat view), then the generic initialisation.
  HRESULT InitializeFactory(LONG ownerType, const VARIANT& ownerId, bool ownerVirtual,
                            const CRemApiLinkXPtr& link) override;
  // The new instance gets the test set id (VT_I4), read under the factory's lock, after leaving it.
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT& id, const CRemApiLinkXPtr& link) override;
  // The cache key: null empty; numbers the framework's; a text as given; an array {e} "s~e",
  // {a, b} "s~a~b" ("a~b" without a test set), {a, b, c} "c~a~b", more 5103. A text with one "~"
  // gets the test set in front; a "~" key the project maps is replaced by its mapped key.
  HRESULT IdToKey(const VARIANT& id, CBstr& key) override;
  // A CTSTest over a data object of type 12's creator ("CKxBaseTSTest is not available." while
  // none), its extension objects loaded and started.
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override;
  // The generic field sets, then TS_STEP_PARAMS_DATA, ALERT_DATA, HAS_LINKAGE and
  // TEST_INSTANCE_COVER_COUNT among the virtual fields.
  HRESULT FillKxFields() override;
  // The filter request ("[include_step_params]<ids>" sends include_step_params and LIMIT -1), the
  // test set or the flat view's folder, the four related flags and INCLUDE_RELATED_DATA, sent
  // with "GetTSTestValue"; each listed instance's "<test set>~<test>~<instance>" is mapped to its
  // key.
  HRESULT FetchList(CFactoryFetchContext& context) override;
  // {TESTSET, IDS} sent with "DeleteTSTest"; the reply's IDS the deleted ids, whose composite keys
  // leave the project's key map.
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) override;
  // Event 9 (the test set got its id): the test set id from the text; then the generic handling.
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) override;

  // Binds the factory to a test set (owner type 11, the test set's key and new flag).
  HRESULT BindToTestSet(const VARIANT& testSetKey, bool isNew, const CRemApiLinkXPtr& link);
  // Binds the factory to a test-lab folder as its flat view (owner type 18, the folder path).
  HRESULT BindAsFlatView(const VARIANT& folderKey, const CBstr& folderPath, const CRemApiLinkXPtr& link);
  LONG TestSetId();

 private:
  // The cache key of an id (see IdToKey) and whether the project mapped it.
  HRESULT KeyOf(const VARIANT& id, CBstr& key, bool& mapped);
  // The test ids AddItem's item data names, in order.
  HRESULT TestIdsOf(const VARIANT& data, std::vector<LONG>& tests);
  // The composite keys of a list reply mapped to their items' keys.
  void MapReplyKeys(const CBstr& reply);

  LONG testSetId_ = -1;
  CBstr folderPath_;
};
