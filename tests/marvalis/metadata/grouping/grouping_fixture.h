// The grouping manager over a factory double that records its calls: NewListForGrouping answers
// a plain list of `items` ids (or `listResult`), GetCachedList the scripted group list for its key
// (S_FALSE and null for another key), RemoveCachedList records its key. Plain lists are the
// framework's.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/list.h"
#include "framework_factories.h"
#include "framework_factories_doubles.h"
#include "framework_seams.h"
#include "framework_seams_doubles.h"
#include "kx/com/combstr.h"
#include "connection/project_data.h"  // complete where the fixture makes an empty ProjectDataRef
#include "metadata/grouping/grouping_manager.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/com_text.h"
#include "support/fake_object.h"
#include "support/seam_guard.h"

namespace groupingtest {

// Gives the tests a grouping manager wired to a factory whose answers are set beforehand and whose
// calls are read back afterwards. The three overridden calls go into one vector, so a test can
// check their order across methods. The fixture makes a new factory and manager for each test and
// holds guards over the list makers meanwhile.
class FactoryDouble : public kxtest::FakeRoot,
                      public KxNotImplemented<IBaseFactoryInternal2>,
                      public KxNotImplemented<_IBaseFactory> {
 public:
  BEGIN_COM_MAP(FactoryDouble)
    COM_INTERFACE_ENTRY(IBaseFactoryInternal2)
    COM_INTERFACE_ENTRY(_IBaseFactory)
  END_COM_MAP()

  struct Call {
    std::u16string what;  // "list", "cached", "remove"
    std::u16string text;
    // Held without a reference, so it serves for comparing addresses and must not be called
    // through.
    IUnknown* grouping = nullptr;  // the identity handed to NewListForGrouping
  };

  HRESULT NewListForGrouping(BSTR filter, IUnknown* grouping, IDispatch** list) override {
    if (!list) return E_POINTER;
    *list = nullptr;
    CComPtr<IUnknown> identity;
    // COM promises one address per object just for IUnknown; pointers to other interfaces of the
    // same object may differ, so this one is recorded.
    if (grouping) grouping->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    // Recorded before the scripted failure is returned, so a failed fetch still shows among the
    // calls.
    calls.push_back({u"list", kxtest::Text(filter), identity.p});
    if (FAILED(listResult)) return listResult;
    CComPtr<IList> made;
    HRESULT hr = Global::CreatePlainList(&made);
    for (LONG id : items) {
      // Checked before each Add, so a list that could not be made is not used; the check after the
      // loop covers the last Add and an empty items.
      if (FAILED(hr)) return hr;
      hr = made->Add(_variant_t(id));
    }
    if (FAILED(hr)) return hr;
    *list = made.Detach();
    return S_OK;
  }
  HRESULT GetCachedList(BSTR filter, IList** list) override {
    if (!list) return E_POINTER;
    *list = nullptr;
    calls.push_back({u"cached", kxtest::Text(filter)});
    const auto found = cached.find(kxtest::Text(filter));
    // S_FALSE counts as success, so the caller has to look at the pointer to learn that nothing
    // was cached.
    if (found == cached.end()) return S_FALSE;
    *list = CComPtr<IList>(found->second).Detach();
    return S_OK;
  }
  HRESULT RemoveCachedList(BSTR key) override {
    calls.push_back({u"remove", kxtest::Text(key)});
    return removeResult;
  }

  std::vector<Call> calls;
  std::vector<LONG> items;
  // Takes effect when it is a failure code; with any success code the list is made and S_OK
  // returned.
  HRESULT listResult = S_OK;
  HRESULT removeResult = S_OK;
  std::map<std::u16string, CComPtr<IList>> cached;
};

class GroupingTest : public testing::Test {
 protected:
  void SetUp() override {
    factory_ = kxtest::MakeFake<FactoryDouble>();
    manager_ = NewManager();
  }
  CComPtr<IGroupingManager> NewManager() {
    CComObject<CGroupingManager>* made = nullptr;
    EXPECT_EQ(CComObject<CGroupingManager>::CreateInstance(&made), S_OK);
    // CreateInstance hands out an object with no references. Taking one before Initialize keeps a
    // passing reference inside that call from destroying it.
    CComPtr<IGroupingManager> manager(made);
    made->Initialize(static_cast<IBaseFactoryInternal2*>(factory_.p), ProjectDataRef(), CRemApiLinkXPtr(), CBstr(u"BUG"),
                     CBstr(u"ctx"));
    return manager;
  }
  std::u16string Text() {
    BSTR text = nullptr;
    EXPECT_EQ(manager_->get_Text(&text), S_OK);
    return kxtest::TakeText(text, kxtest::kNull);
  }
  LONG Group(const char16_t* column) {
    // A value no test expects, so an order that was not filled in stands out.
    LONG order = -7;
    EXPECT_TRUE(SUCCEEDED(manager_->get_Group(CComBSTR(column), &order)));
    return order;
  }

  // The guards are declared before the factory and the manager and so are destroyed after them.
  // The manager calls the factory when it is released, which makes the order of the members below
  // matter too: manager first, factory second.
  kxtest::SeamGuard<Global::PlainListMaker> lists_{&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList};
  kxtest::SeamGuard<Global::CountedPlainListMaker> countedLists_{&Global::SetCountedPlainListMaker,
                                                                   &Global::MakeFrameworkCountedPlainList};
  CComPtr<FactoryDouble> factory_;
  CComPtr<IGroupingManager> manager_;
};

}  // namespace groupingtest
