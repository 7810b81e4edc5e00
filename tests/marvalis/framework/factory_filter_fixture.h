// The fixture of the tests of a factory's filter objects: the composed simple-key factory of the
// BUG table whose columns may be filtered, a tree-level factory of the same table, and the IDS of
// the list fetches the loopback server saw.
#pragma once

#include <string>

#include "composed_factory_fixture.h"
#include "kind_factories.h"
#include "metadata_filters.h"

namespace factorytest {

class FactoryFilterTest : public ComposedFactoryTest {
 protected:
  // The BUG columns may be filtered.
  fieldtest::Definitions Fields() const override {
    fieldtest::Definitions all = ComposedFactoryTest::Fields();
    for (auto& definition : all) definition[u"SF_IS_CANFILTER"] = u"Y";
    return all;
  }
  // A factory of the tree-level test class of the BUG table, bound to the project as a root
  // factory is.
  CComPtr<IBaseFactory> TreeFactory() {
    CComObject<kxtest::CTestTreeKindFactory>* made = nullptr;
    EXPECT_EQ(CComObject<kxtest::CTestTreeKindFactory>::CreateInstance(&made), S_OK);
    if (!made) return nullptr;
    CComPtr<IUnknown> hold(made->GetUnknown());
    CComPtr<IKxFactoryLinkBinding> binding;
    EXPECT_EQ(hold->QueryInterface(KxIidOf<IKxFactoryLinkBinding>(), reinterpret_cast<void**>(&binding)), S_OK);
    if (binding) { EXPECT_EQ(binding->BindToLink(ServerLink()), S_OK); }
    CComPtr<IBaseFactory> tree;
    EXPECT_EQ(hold->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&tree)), S_OK);
    return tree;
  }
  CComPtr<IKxFilter2> Filter(IBaseFactory* factory) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(factory->get_Filter(&made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IKxFilter2> filter;
    if (made) { EXPECT_EQ(made->QueryInterface(KxIidOf<IKxFilter2>(), reinterpret_cast<void**>(&filter)), S_OK); }
    return filter;
  }
  // The IDS of the n-th list fetch.
  std::string SentIds(size_t n) {
    const FieldItems sent = ListRequest(n);
    for (const auto& item : sent)
      if (item.first == "IDS") return item.second;
    return "<none>";
  }
};

}  // namespace factorytest
