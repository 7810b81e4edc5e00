// The plain list at its COM interfaces: 1-based bounds, item arguments, search, copying, the
// enumerator, ids, the server-backed mode over the fakes, and its composition (identity, error
// information, late binding). The store's own rules are tested with the store.
#include <gtest/gtest.h>

#include <vector>

#include "framework/list.h"
#include "kx/com/comptr.h"
#include "kx/com/module_lock.h"
#include "kx/com/ocidl.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/variant.h"
#include "module/module_entry.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/marvalis/framework_fakes.h"

namespace {

// Drives the list through its COM interfaces and checks both the code a call returns and what the
// list holds afterwards. NewList makes and fills a list, CountOf and ItemOf read it back, and As
// moves between its interfaces. These helpers use EXPECT, so a failed step is recorded and the
// test goes on. The server-backed test creates CList itself, because it needs Items() and
// SetTotalCount, which it reaches through the object and not through an interface. The constant
// below is what get_Item and put_Item answer for a bad index; Insert, Remove and Swap answer
// E_INVALIDARG.
const HRESULT kInvalidIndex = KX_HR(0x80070585u);

CComPtr<IList> NewList(std::initializer_list<_variant_t> items = {}) {
  CComPtr<IList> list;
  EXPECT_EQ(CBaseListImpl::CreatePlainList(&list), S_OK);
  for (const _variant_t& item : items) EXPECT_EQ(list->Add(item), S_OK);
  return list;
}

LONG CountOf(IList* list) {
  // Starts at a value no test expects, so a get_Count that returned S_OK without writing its
  // answer would show up as -7.
  LONG count = -7;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  return count;
}

_variant_t ItemOf(IList* list, LONG index) {
  _variant_t item;
  EXPECT_EQ(list->get_Item(index, item.GetAddress()), S_OK) << index;
  return item;
}

// Asks by QueryInterface, never by a cast, so the object's own interface map decides. The returned
// pointer owns the reference that QueryInterface added; after a refusal it is empty and the
// failure is recorded.
template <class I>
CComPtr<I> As(IUnknown* object) {
  CComPtr<I> answer;
  EXPECT_EQ(object->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&answer)), S_OK);
  return answer;
}

// A source of n numbered items (1..n) that records what it was asked for.
class CountingSource : public fakes::Fake, public IEnumVARIANT {
 public:
  BEGIN_COM_MAP(CountingSource)
    COM_INTERFACE_ENTRY(IEnumVARIANT)
  END_COM_MAP()
  HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override {
    // Recorded before anything is delivered, so the vector holds the sizes requested, even where
    // fewer items follow.
    asked.push_back(count);
    ULONG done = 0;
    while (done < count && next <= total) items[done++] = _variant_t(next++).Detach();
    // Detach above gave the caller ownership of the stored values. With total 30 and a request for
    // 50, done stops at 30 and the answer is S_FALSE; with total 250, requests of 100, 100 and 50
    // are all filled and answer S_OK.
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  }
  // CopyFrom has to manage with Next alone: a copy that relied on Skip, Reset or Clone would get
  // E_NOTIMPL from this source.
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override { return E_NOTIMPL; }
  HRESULT Clone(IEnumVARIANT**) override { return E_NOTIMPL; }

  LONG total = 0;
  // Number of the next item to hand out; the source has run dry once this exceeds total. Nothing
  // sets it back, so a second reader goes on where the first stopped.
  LONG next = 1;
  std::vector<ULONG> asked;
};

}  // namespace

TEST(PlainListTest, IndexesOutsideTheListAreRefusedWithTheirOwnCodes) {
  CComPtr<IList> list = NewList({_variant_t(LONG{10}), _variant_t(LONG{20})});
  const LONG count = CountOf(list);
  // With two items the bad indexes are 0, -1 and 3: just below the range, negative, and just above
  // it.
  for (LONG bad : {LONG{0}, LONG{-1}, count + 1}) {
    SCOPED_TRACE(bad);
    _variant_t item;
    EXPECT_EQ(list->get_Item(bad, item.GetAddress()), kInvalidIndex);
    EXPECT_EQ(list->Remove(bad), E_INVALIDARG);
    EXPECT_EQ(list->Insert(bad, _variant_t(LONG{1})), E_INVALIDARG);
    // Swap is tried with the bad index on either side, since checking one argument alone would let
    // the other through.
    EXPECT_EQ(list->Swap(bad, 1), E_INVALIDARG);
    EXPECT_EQ(list->Swap(1, bad), E_INVALIDARG);
    EXPECT_EQ(As<IList2>(list)->put_Item(bad, _variant_t(LONG{1})), kInvalidIndex);
  }
  // None of the refused Insert and Remove calls may have changed the list.
  EXPECT_EQ(CountOf(list), 2);
  VARIANT* none = nullptr;
  // Index 1 is valid here, so E_POINTER can only come from the null result pointer.
  EXPECT_EQ(list->get_Item(1, none), E_POINTER);
  EXPECT_EQ(list->get_Count(nullptr), E_POINTER);
}

TEST(PlainListTest, InsertGoesBeforeAnExistingItemOnly) {
  CComPtr<IList> list = NewList({_variant_t(LONG{1}), _variant_t(LONG{2})});
  // The list goes from 1, 2 to 1, 9, 2: the new item takes position 2 and the old one moves up to
  // 3.
  EXPECT_EQ(list->Insert(2, _variant_t(LONG{9})), S_OK);  // Insert(Count, x): before the last
  EXPECT_EQ(ItemOf(list, 2).lVal, 9);
  EXPECT_EQ(ItemOf(list, 3).lVal, 2);
  EXPECT_EQ(list->Insert(4, _variant_t(LONG{8})), E_INVALIDARG);  // Count + 1
  CComPtr<IList> empty = NewList();
  // An empty list has no item to insert before, so index 1 is already Count + 1 and is refused.
  // Add is the call that appends.
  EXPECT_EQ(empty->Insert(1, _variant_t(LONG{1})), E_INVALIDARG);
  EXPECT_EQ(CountOf(empty), 0);
}

TEST(PlainListTest, RemoveSwapAndItemPutChangeTheRightItems) {
  CComPtr<IList> list = NewList({_variant_t(LONG{1}), _variant_t(LONG{2}), _variant_t(LONG{3})});
  // The contents run 1, 2, 3, then 3, 2, 1 after the swap, then 3, "two", 1 after put_Item, and
  // "two", 1 after Remove(1). That is why item 2 is the number 1 near the end.
  EXPECT_EQ(list->Swap(1, 3), S_OK);
  EXPECT_EQ(ItemOf(list, 1).lVal, 3);
  EXPECT_EQ(ItemOf(list, 3).lVal, 1);
  EXPECT_EQ(As<IList2>(list)->put_Item(2, _variant_t(u"two")), S_OK);
  EXPECT_EQ(ItemOf(list, 2).vt, VT_BSTR);
  EXPECT_EQ(CountOf(list), 3);
  EXPECT_EQ(list->Remove(1), S_OK);
  EXPECT_EQ(CountOf(list), 2);
  EXPECT_EQ(ItemOf(list, 2).lVal, 1);
  EXPECT_EQ(As<IList2>(list)->Clear(), S_OK);
  EXPECT_EQ(CountOf(list), 0);
}

TEST(PlainListTest, ReferencesAreStoredAsWhatTheyReferTo) {
  CComPtr<IList> list = NewList();
  _variant_t inner(LONG{42});
  // Plain VARIANTs serve here because a by-reference value owns nothing that would need clearing.
  // The chain is two deep: twice points to byRef, which points to inner, and the list must follow
  // it to the LONG 42.
  VARIANT byRef;
  byRef.vt = VT_BYREF | VT_VARIANT;
  byRef.pvarVal = &inner;
  VARIANT twice;
  twice.vt = VT_BYREF | VT_VARIANT;
  twice.pvarVal = &byRef;
  EXPECT_EQ(list->Add(twice), S_OK);
  inner = LONG{7};  // the list holds its own copy
  EXPECT_EQ(ItemOf(list, 1).vt, VT_I4);
  EXPECT_EQ(ItemOf(list, 1).lVal, 42);

  CComPtr<fakes::Entity> entity = fakes::MakeEntity(_variant_t(LONG{5}));
  IDispatch* object = static_cast<IBaseField*>(entity.get());
  VARIANT objectRef;
  objectRef.vt = VT_BYREF | VT_DISPATCH;
  // The reference is to the local pointer variable, not to the object. The list must read the
  // pointer through it and store a plain VT_DISPATCH, or the item would depend on a variable that
  // ends with this test.
  objectRef.ppdispVal = &object;
  EXPECT_EQ(list->Add(objectRef), S_OK);
  const _variant_t stored = ItemOf(list, 2);
  EXPECT_EQ(stored.vt, VT_DISPATCH);
  EXPECT_EQ(stored.pdispVal, object);
}

TEST(PlainListTest, IndexOfItemAnswersTheFirstEqualItem) {
  // Four items that all read as 5 but differ in type: a string, a SHORT and two LONGs. Searching
  // for LONG 5 must pass over the first two and stop at position 3, not 4, so type counts as well
  // as value.
  CComPtr<IList> list = NewList({_variant_t(u"5"), _variant_t(static_cast<SHORT>(5)), _variant_t(LONG{5}), _variant_t(LONG{5})});
  CComPtr<IList2> list2 = As<IList2>(list);
  LONG index = 0;
  EXPECT_EQ(list2->IndexOfItem(_variant_t(LONG{5}), &index), S_OK);
  EXPECT_EQ(index, 3);
  // A value that is not found is no error: the call returns S_OK and the index is -1, which cannot
  // be a position in a 1-based list.
  EXPECT_EQ(list2->IndexOfItem(_variant_t(LONG{6}), &index), S_OK);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(list2->IndexOfItem(_variant_t(LONG{5}), nullptr), E_POINTER);
}

TEST(PlainListTest, CopyFromReadsItsSourceInChunksOfAHundred) {
  CComPtr<IList> list = NewList({_variant_t(u"old")});
  CComPtr<CountingSource> source = kxtest::MakeFake<CountingSource>([](CountingSource& s) { s.total = 250; });
  // The copy replaces the contents: "old" is gone, so the count is 250 and not 251, and item 1 is
  // the source's first number. The last request is for the 50 still wanted, not for a full
  // hundred.
  EXPECT_EQ(As<IList2>(list)->CopyFrom(static_cast<IEnumVARIANT*>(source.get()), 250), S_OK);
  EXPECT_EQ(source->asked, (std::vector<ULONG>{100, 100, 50}));
  EXPECT_EQ(CountOf(list), 250);
  EXPECT_EQ(ItemOf(list, 1).lVal, 1);
  EXPECT_EQ(ItemOf(list, 250).lVal, 250);
}

TEST(PlainListTest, CopyFromASourceThatRunsOutKeepsWhatCame) {
  CComPtr<IList> list = NewList();
  CComPtr<CountingSource> source = kxtest::MakeFake<CountingSource>([](CountingSource& s) { s.total = 30; });
  // The source has 30 of the 50 items wanted. CopyFrom passes the shortage on as S_FALSE, which
  // still counts as success under SUCCEEDED, and keeps the 30.
  EXPECT_EQ(As<IList2>(list)->CopyFrom(static_cast<IEnumVARIANT*>(source.get()), 50), S_FALSE);
  EXPECT_EQ(CountOf(list), 30);
  EXPECT_EQ(As<IList2>(list)->CopyFrom(nullptr, 5), E_POINTER);
  EXPECT_EQ(As<IList2>(list)->CopyFrom(static_cast<IEnumVARIANT*>(source.get()), -1), E_INVALIDARG);
  EXPECT_EQ(CountOf(list), 30);  // refused calls change nothing
}

TEST(PlainListTest, EnumeratorWalksTheItemsAndReportsItsEnds) {
  CComPtr<IList> list = NewList({_variant_t(LONG{1}), _variant_t(LONG{2}), _variant_t(LONG{3})});
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(list->get__NewEnum(&unknown), S_OK);
  CComPtr<IEnumVARIANT> items = As<IEnumVARIANT>(unknown);
  VARIANT buffer[2];
  // A null fetched pointer is accepted for a single item only, as the clone's Next(1) below shows;
  // for two items the caller could not learn how many came. Neither refused call moves the
  // position, since the next read starts at item 1.
  EXPECT_EQ(items->Next(2, buffer, nullptr), E_POINTER);
  EXPECT_EQ(items->Next(1, nullptr, nullptr), E_POINTER);
  ULONG fetched = 0;
  ASSERT_EQ(items->Next(2, buffer, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(buffer[0].lVal, 1);
  EXPECT_EQ(buffer[1].lVal, 2);
  // The buffer is made of plain VARIANTs, which free nothing by themselves, so what Next wrote is
  // cleared by hand before the slots are used again.
  VariantClear(&buffer[0]);
  VariantClear(&buffer[1]);
  CComPtr<IEnumVARIANT> copy;
  // Cloned after two of three items were read. The original then reads on to the end, so the
  // clone's next answer of 3 shows that the two positions are independent.
  ASSERT_EQ(items->Clone(&copy), S_OK);
  // Two are asked for and one is left: the call delivers it, sets fetched to 1 and answers
  // S_FALSE, so a caller must read fetched and not drop the item.
  ASSERT_EQ(items->Next(2, buffer, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(buffer[0].lVal, 3);
  VariantClear(&buffer[0]);
  ASSERT_EQ(copy->Next(1, buffer, nullptr), S_OK);  // the clone kept the position
  EXPECT_EQ(buffer[0].lVal, 3);
  VariantClear(&buffer[0]);
  EXPECT_EQ(items->Reset(), S_OK);
  // From the start, skipping 2 of 3 items succeeds; the second Skip(2) has one item left to pass
  // and answers S_FALSE.
  EXPECT_EQ(items->Skip(2), S_OK);
  EXPECT_EQ(items->Skip(2), S_FALSE);
  EXPECT_EQ(list->get__NewEnum(nullptr), E_POINTER);
}

TEST(PlainListTest, EnumeratorKeepsItsListAlive) {
  CComPtr<IUnknown> unknown;
  {
    CComPtr<IList> list = NewList({_variant_t(u"kept")});
    ASSERT_EQ(list->get__NewEnum(&unknown), S_OK);
  }
  _variant_t item;
  // The block above released the list's last outside reference, so the item can still be read only
  // because the enumerator holds the list.
  EXPECT_EQ(As<IEnumVARIANT>(unknown)->Next(1, item.GetAddress(), nullptr), S_OK);
  EXPECT_EQ(item.vt, VT_BSTR);
}

TEST(PlainListTest, IdListsTakeEntitiesAndSkipOtherItems) {
  CComPtr<IList> empty = NewList();
  // Starts as TRUE, so the FALSE expected for an empty list has to be written by the call.
  VARIANT_BOOL supported = VARIANT_TRUE;
  EXPECT_EQ(As<_IListEx>(empty)->IsIdListSupported(&supported), S_OK);
  EXPECT_EQ(supported, VARIANT_FALSE);
  EXPECT_EQ(As<_IListEx>(empty)->IsIdListSupported(nullptr), E_POINTER);

  CComPtr<IList> numbers = NewList({_variant_t(LONG{1})});
  EXPECT_EQ(As<_IListEx>(numbers)->IsIdListSupported(&supported), S_OK);
  EXPECT_EQ(supported, VARIANT_FALSE);

  CComPtr<fakes::Entity> first = fakes::MakeEntity(_variant_t(LONG{11}));
  CComPtr<fakes::Entity> second = fakes::MakeEntity(_variant_t(u"12"));
  // The second argument makes the variant add its own reference; without it the variant and the
  // smart pointer would both release the same one.
  CComPtr<IList> mixed = NewList({_variant_t(static_cast<IBaseField*>(first.get()), true), _variant_t(LONG{3}),
                                  _variant_t(static_cast<IBaseField*>(second.get()), true)});
  EXPECT_EQ(As<_IListEx>(mixed)->IsIdListSupported(&supported), S_OK);
  EXPECT_EQ(supported, VARIANT_TRUE);
  CComPtr<IList> ids;
  ASSERT_EQ(As<_IListEx>(mixed)->GetIdList(&ids), S_OK);
  // The LONG 3 between the entities has no id and is left out, so three items give two ids. An id
  // keeps its type: 11 stays a number and "12" stays a string.
  ASSERT_EQ(CountOf(ids), 2);
  EXPECT_EQ(ItemOf(ids, 1).lVal, 11);
  EXPECT_EQ(ItemOf(ids, 2).vt, VT_BSTR);
  EXPECT_EQ(As<_IListEx>(mixed)->GetIdList(nullptr), E_POINTER);
}

TEST(PlainListTest, TotalCountIsCountUntilSetAndPassesToTheIdList) {
  CComPtr<IList> list = NewList({_variant_t(LONG{1}), _variant_t(LONG{2})});
  LONG total = 0;
  EXPECT_EQ(As<ISupportTotalCount>(list)->get_TotalCount(&total), S_OK);
  EXPECT_EQ(total, 2);
  EXPECT_EQ(As<ISupportTotalCount>(list)->get_TotalCount(nullptr), E_POINTER);
  CComPtr<IList> ids;
  // Plain numbers give no ids, yet the call succeeds with an empty list.
  ASSERT_EQ(As<_IListEx>(list)->GetIdList(&ids), S_OK);
  EXPECT_EQ(CountOf(ids), 0);
  EXPECT_EQ(As<ISupportTotalCount>(ids)->get_TotalCount(&total), S_OK);
  EXPECT_EQ(total, 2);  // the source's TotalCount, though the id list is empty
}

TEST(PlainListTest, ServerBackedListHandsOutTheFactorysEntities) {
  CComObject<CList<tagVARIANT>>* made = nullptr;
  ASSERT_EQ(CComObject<CList<tagVARIANT>>::CreateInstance(&made), S_OK);
  // CreateInstance hands back an object without a reference; this pointer takes the first one and
  // decides its lifetime. The raw pointer made stays usable as long as list holds the object.
  CComPtr<IList> list(static_cast<IList*>(made));
  CComPtr<fakes::Factory> factory = kxtest::MakeFake<fakes::Factory>();
  made->Items().SetServerList(factory, true);
  const _variant_t ids[] = {_variant_t(LONG{4}), _variant_t(LONG{5}), _variant_t(LONG{6})};
  made->Items().SetIds(ids, 3);
  // Set to 40 while the list holds 3 ids, so the two counts cannot be mistaken for each other in
  // the checks below.
  made->SetTotalCount(40);

  // The store was given ids alone, but item 2 comes out as an object: the entity for id 5.
  const _variant_t item = ItemOf(list, 2);
  ASSERT_EQ(item.vt, VT_DISPATCH);
  _variant_t id;
  ASSERT_EQ(As<IBaseField>(item.pdispVal)->get_ID(id.GetAddress()), S_OK);
  EXPECT_EQ(id.lVal, 5);

  // Objects that are no entities have no id to keep: refused, and the list stays as it was.
  CComPtr<IProjectProperties> plain;
  plain = fakes::MakeFake<fakes::Plain>();
  const _variant_t notEntity(static_cast<IDispatch*>(plain.get()), true);
  LONG found = 0;
  EXPECT_EQ(list->Add(notEntity), E_INVALIDARG);
  EXPECT_EQ(list->Insert(1, notEntity), E_INVALIDARG);
  EXPECT_EQ(As<IList2>(list)->put_Item(1, notEntity), E_INVALIDARG);
  EXPECT_EQ(As<IList2>(list)->IndexOfItem(notEntity, &found), E_INVALIDARG);
  ASSERT_EQ(CountOf(list), 3);
  // IdAt counts from 0 while the COM interface counts from 1, so this is item 1. It is still 4, so
  // neither the refused Insert nor put_Item at position 1 left a trace.
  EXPECT_EQ(made->Items().IdAt(0).lVal, 4);
  EXPECT_EQ(As<IList2>(list)->IndexOfItem(item, &found), S_OK);  // an entity is sought by its id
  EXPECT_EQ(found, 2);

  CComPtr<IList> idList;
  ASSERT_EQ(As<_IListEx>(list)->GetIdList(&idList), S_OK);
  ASSERT_EQ(CountOf(idList), 3);
  for (LONG i = 1; i <= 3; ++i) EXPECT_EQ(ItemOf(idList, i).lVal, 3 + i);
  LONG total = 0;
  EXPECT_EQ(As<ISupportTotalCount>(idList)->get_TotalCount(&total), S_OK);
  EXPECT_EQ(total, 40);
}

TEST(PlainListCompositionTest, EveryInterfaceGivesOneIdentity) {
  CComPtr<IList> list = NewList();
  CComPtr<IUnknown> identity = As<IUnknown>(list);
  // The temporary pointers are released at the end of this statement; the raw ones stay usable
  // because list keeps the object alive.
  std::vector<IUnknown*> faces = {list.get(), As<IList2>(list).get(), As<IDispatch>(list).get(),
                                  As<ISupportErrorInfo>(list).get(), As<_IListEx>(list).get(),
                                  As<ISupportTotalCount>(list).get()};
  for (IUnknown* face : faces) EXPECT_EQ(As<IUnknown>(face).get(), identity.get());
  EXPECT_EQ(As<IDispatch>(list).get(), static_cast<IDispatch*>(list.get()));  // IDispatch is IList
  // Filled with a non-null pointer first, so the check shows that a refused QueryInterface sets
  // its result to null.
  void* none = identity.get();
  EXPECT_EQ(list->QueryInterface(KxIidOf<IEnumVARIANT>(), &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

TEST(PlainListCompositionTest, ErrorInformationIsForIListOnly) {
  CComPtr<ISupportErrorInfo> info = As<ISupportErrorInfo>(NewList());
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(KxIidOf<IList>()), S_OK);
  // S_FALSE is the answer for no. IDispatch gets it too, although the list's IDispatch is its
  // IList.
  for (REFIID other : {KxIidOf<IList2>(), KxIidOf<_IListEx>(), KxIidOf<IDispatch>()})
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(other), S_FALSE);
}

TEST(PlainListCompositionTest, LateBoundCallsReachTheListMembers) {
  CComPtr<IList> list = NewList({_variant_t(LONG{1}), _variant_t(LONG{2})});
  CComPtr<IDispatch> dispatch = As<IDispatch>(list);
  // The two ids start out different, so they can only compare equal if both lookups wrote the same
  // id; names are matched without regard to case.
  DISPID lower = 0;
  DISPID upper = 1;
  LPOLESTR lowerName = const_cast<LPOLESTR>(u"count");
  LPOLESTR upperName = const_cast<LPOLESTR>(u"Count");
  ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, &lowerName, 1, 0, &lower), S_OK);
  ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, &upperName, 1, 0, &upper), S_OK);
  EXPECT_EQ(lower, upper);
  EXPECT_EQ(KxDispatchCall(dispatch, u"count", DISPATCH_PROPERTYGET).lVal, 2);

  DISPPARAMS params = {};
  _variant_t zero(LONG{0});
  params.rgvarg = &zero;
  params.cArgs = 1;
  _variant_t result;
  EXCEPINFO error = {};
  UINT bad = 0;
  // DISPID_VALUE reaches the default member, which takes the argument 0 as an index. Invoke
  // reports the failure as DISP_E_EXCEPTION, and the list's own code travels in scode.
  EXPECT_EQ(dispatch->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_PROPERTYGET, &params, result.GetAddress(), &error,
                             &bad),
            DISP_E_EXCEPTION);
  EXPECT_EQ(error.scode, kInvalidIndex);
  // Invoke's caller owns the strings in EXCEPINFO; SysFreeString accepts null for those that were
  // not filled.
  SysFreeString(error.bstrSource);
  SysFreeString(error.bstrDescription);
  SysFreeString(error.bstrHelpFile);
}

TEST(PlainListModuleTest, CreatePlainListMakesRealListsOnceTheModuleIsAttached) {
  Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
  CComPtr<IList> list;
  ASSERT_EQ(Global::CreatePlainList(&list), S_OK);
  EXPECT_EQ(list->Add(_variant_t(u"a")), S_OK);
  EXPECT_EQ(CountOf(list), 1);
  // After the detach the same call answers E_NOTIMPL. The first list is still held at this point
  // and is released later, when the test ends.
  Global::ModuleDetach();
  CComPtr<IList> none;
  EXPECT_EQ(Global::CreatePlainList(&none), E_NOTIMPL);
}

TEST(PlainListCompositionTest, EachListHoldsTheModuleOnceAndADoubleWrapperTwice) {
  // Counts are compared with this starting value, since other objects in the process may hold the
  // module too.
  const LONG before = KxModuleLockCount();
  {
    CComPtr<IList> first = NewList();
    CComPtr<IList> second = NewList();
    EXPECT_EQ(KxModuleLockCount(), before + 2);
    CComPtr<IUnknown> enumerator;
    // The enumerator is an object of its own and adds one more hold, so two lists and one
    // enumerator make three.
    ASSERT_EQ(first->get__NewEnum(&enumerator), S_OK);
    EXPECT_EQ(KxModuleLockCount(), before + 3);
  }
  EXPECT_EQ(KxModuleLockCount(), before);
  {
    // Both wrapper layers take a hold on the module, so this single object counts for 2, and both
    // holds must go when it is destroyed.
    CComObject<CComObject<CList<tagVARIANT>>>* twice = nullptr;
    ASSERT_EQ(CComObject<CComObject<CList<tagVARIANT>>>::CreateInstance(&twice), S_OK);
    CComPtr<IList> held(static_cast<IList*>(twice));
    EXPECT_EQ(KxModuleLockCount(), before + 2);
  }
  EXPECT_EQ(KxModuleLockCount(), before);
}
