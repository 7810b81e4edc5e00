// The factory lists as COM objects: the interfaces they answer, their error-information answer and
// what late binding reaches on each kind (the list of hosts being the one without a
// multi-interface IDispatch).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "factory_list_fixture.h"
#include "kx/comerror.h"
#include "kx/dispatch/dispatch_call.h"

namespace {

using listfakes::As;
using listfakes::Factory;
using listfakes::MakeList;

// One row of the table the tests loop over. The main interface is the one that claims error
// information, and the two flags say which optional members the kind is expected to answer.
struct Kind {
  const char* name;
  std::function<CComPtr<IList>(Factory*, const CRemApiLinkXPtr&)> make;
  IID main;
  bool hierarchical;
  bool lateBoundList2;  // Clear and CopyFrom reachable by name
};

// Item 1 is in the filter and item 2 is not. Passing these flags to MakeList is what turns the
// result into a hierarchy list. They live at namespace scope because the maker is given their
// address.
const std::vector<bool> kFlags = {true, false};

std::vector<Kind> Kinds() {
  return {
      {"factory list", [](Factory* f, const CRemApiLinkXPtr& l) { return MakeList(f, l, {1, 2}); },
       KxIidOf<IFactoryList>(), false, true},
      {"list of hosts",
       [](Factory* f, const CRemApiLinkXPtr& l) { return MakeList<listfakes::TestHost>(f, l, {1, 2}); },
       KxIidOf<IFactoryList>(), false, false},
      {"hierarchy list", [](Factory* f, const CRemApiLinkXPtr& l) { return MakeList(f, l, {1, 2}, false, &kFlags); },
       KxIidOf<IHierarchySupportList>(), true, false},
  };
}

class FactoryListCompositionTest : public ::testing::Test {
 protected:
  CComPtr<Factory> factory_ = kxtest::MakeFake<Factory>();
  CRemApiLinkXPtr link_;
};

// Only the result matters; the local pointer releases the reference that a successful query adds.
HRESULT Ask(IUnknown* object, REFIID iid) {
  CComPtr<IUnknown> answer;
  return object->QueryInterface(iid, reinterpret_cast<void**>(&answer));
}

TEST_F(FactoryListCompositionTest, EachKindAnswersItsInterfacesAndErrorInformationForItsMainOneOnly) {
  for (const Kind& kind : Kinds()) {
    CComPtr<IList> list = kind.make(factory_, link_);
    for (const IID& iid : {KxIidOf<IList>(), KxIidOf<IFactoryList>(), KxIidOf<IList2>(), KxIidOf<IDispatch>(),
                           KxIidOf<ISupportErrorInfo>(), KxIidOf<_IListEx>(), KxIidOf<ISupportTotalCount>()})
      EXPECT_EQ(Ask(list, iid), S_OK) << kind.name;
    EXPECT_EQ(Ask(list, KxIidOf<IHierarchySupportList>()), kind.hierarchical ? S_OK : E_NOINTERFACE) << kind.name;

    CComPtr<ISupportErrorInfo> errors = As<ISupportErrorInfo>(list);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(kind.main), S_OK) << kind.name;
    // These interfaces were all answered above, so S_FALSE here means that they carry no error
    // information, not that they are absent.
    for (const IID& other : {KxIidOf<IList>(), KxIidOf<IList2>(), KxIidOf<_IListEx>()})
      EXPECT_EQ(errors->InterfaceSupportsErrorInfo(other), S_FALSE) << kind.name;
    // For the other two kinds IFactoryList is the main interface, so this check fits the hierarchy
    // list alone.
    if (kind.hierarchical) { EXPECT_EQ(errors->InterfaceSupportsErrorInfo(KxIidOf<IFactoryList>()), S_FALSE); }
  }
}

// The result goes out through a pointer so that a test can check a refused name as well as read
// the id. The cast is needed because GetIDsOfNames takes non-const strings.
DISPID IdOfName(IDispatch* object, const char16_t* name, HRESULT* result) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  *result = object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
  return id;
}

TEST_F(FactoryListCompositionTest, LateBindingReachesTheMainInterfaceAndOnTheFactoryListIList2) {
  for (const Kind& kind : Kinds()) {
    CComPtr<IList> list = kind.make(factory_, link_);
    CComPtr<IDispatch> dispatch = As<IDispatch>(list);
    HRESULT hr = S_OK;
    // _IListEx is answered by QueryInterface, never by name.
    for (const char16_t* name : {u"GetIdList", u"IsIdListSupported"}) {
      IdOfName(dispatch, name, &hr);
      EXPECT_EQ(hr, DISP_E_UNKNOWNNAME) << kind.name;
    }
    // IndexOfItem is the main interface's (the first one registered).
    const DISPID index = IdOfName(dispatch, u"IndexOfItem", &hr);
    EXPECT_EQ(hr, S_OK) << kind.name;
    // A zero high word marks the id as belonging to the first registered interface.
    EXPECT_EQ(index >> 16, 0) << kind.name;
    const _variant_t second = KxDispatchCall(dispatch, u"Item", DISPATCH_PROPERTYGET, {_variant_t(LONG{2})});
    // The lower-case spelling is deliberate: names are matched without regard to case. The item
    // read from position 2 must be found at position 2 again.
    EXPECT_EQ(KxDispatchCall(dispatch, u"indexofitem", DISPATCH_METHOD, {second}).lVal, 2) << kind.name;
    EXPECT_EQ(KxDispatchCall(dispatch, u"Count", DISPATCH_PROPERTYGET).lVal, 2) << kind.name;
    EXPECT_EQ(KxDispatchCall(dispatch, u"Ratio", DISPATCH_PROPERTYGET, {_variant_t(LONG{1})}).lVal, 0) << kind.name;

    IdOfName(dispatch, u"IsInFilter", &hr);
    EXPECT_EQ(hr, kind.hierarchical ? S_OK : DISP_E_UNKNOWNNAME) << kind.name;
    for (const char16_t* name : {u"Clear", u"CopyFrom"}) {
      IdOfName(dispatch, name, &hr);
      EXPECT_EQ(hr, kind.lateBoundList2 ? S_OK : DISP_E_UNKNOWNNAME) << kind.name;
    }
    // Calls Clear for real instead of trusting the name lookup. Where the name is unknown the call
    // throws, and the list must keep its 2 items; where it is known, the count drops to 0. This
    // stays last in the loop because it empties the list that the earlier checks read.
    bool cleared = true;
    try {
      KxDispatchCall(dispatch, u"Clear", DISPATCH_METHOD);
    } catch (const _com_error&) {
      cleared = false;
    }
    EXPECT_EQ(cleared, kind.lateBoundList2) << kind.name;
    EXPECT_EQ(KxDispatchCall(dispatch, u"Count", DISPATCH_PROPERTYGET).lVal, cleared ? 0 : 2) << kind.name;
  }
}

// The index counts from 1, so items 1 and 2 give back the flags true and false in the order they
// were passed.
TEST_F(FactoryListCompositionTest, TheHierarchyListAnswersItsFlagsByName) {
  CComPtr<IList> list = MakeList(factory_, link_, {1, 2}, false, &kFlags);
  CComPtr<IDispatch> dispatch = As<IDispatch>(list);
  EXPECT_EQ(KxDispatchCall(dispatch, u"IsInFilter", DISPATCH_PROPERTYGET, {_variant_t(LONG{1})}).boolVal, VARIANT_TRUE);
  EXPECT_EQ(KxDispatchCall(dispatch, u"IsInFilter", DISPATCH_PROPERTYGET, {_variant_t(LONG{2})}).boolVal, VARIANT_FALSE);
}

}  // namespace
