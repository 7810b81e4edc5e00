// A simple-key factory class made with the composition rules, bound to the logged-in project as
// the connection binds a factory: its late-bound Item reaches the factory part's GetItem, which
// makes entity objects of the factory's entity class through the simple-key level.
#include <gtest/gtest.h>

#include "base_factory_fixture.h"
#include "composed_factories.h"
#include "kx/dispatch/dispatch_call.h"

namespace {

_variant_t I4(LONG value) {
  _variant_t made;
  made.vt = VT_I4;
  made.lVal = value;
  return made;
}

class ComposedFactoryItemsTest : public factorytest::FactoryTest {
 protected:
  void SetUp() override {
    factorytest::FactoryTest::SetUp();
    if (HasFatalFailure()) return;
    CComObject<kxtest::CTestSimpleKeyFactory>* made = nullptr;
    ASSERT_EQ(CComObject<kxtest::CTestSimpleKeyFactory>::CreateInstance(&made), S_OK);
    composed_ = made->GetUnknown();
    CComPtr<IKxFactoryLinkBinding> binding;
    ASSERT_EQ(composed_->QueryInterface(KxIidOf<IKxFactoryLinkBinding>(), reinterpret_cast<void**>(&binding)), S_OK);
    ASSERT_EQ(binding->BindToLink(ServerLink()), S_OK);
    ASSERT_EQ(composed_->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch_)), S_OK);
  }
  void TearDown() override {
    dispatch_ = nullptr;
    if (!project_.IsNull()) {
      if (CDispCache* cache = project_->FindObjectCache(u"BUG")) cache->Empty();
    }
    composed_ = nullptr;
    factorytest::FactoryTest::TearDown();
  }
  CComPtr<IDispatch> Item(const _variant_t& id) {
    _variant_t item = KxDispatchCall(dispatch_, u"Item", DISPATCH_PROPERTYGET, {id});
    EXPECT_EQ(item.vt, VT_DISPATCH);
    return item.vt == VT_DISPATCH ? CComPtr<IDispatch>(item.pdispVal) : nullptr;
  }

  CComPtr<IUnknown> composed_;
  CComPtr<IDispatch> dispatch_;
};

TEST_F(ComposedFactoryItemsTest, ItemOfOneIdTwiceIsOneEntityOfTheFactorysEntityClass) {
  CComPtr<IDispatch> first = Item(I4(5));
  CComPtr<IDispatch> second = Item(I4(5));
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(CComPtr<IUnknown>(first).IsEqualObject(second));
  // The entity class's own composition: its marshaler entry, and late-bound members that reach
  // its data object (the id the factory gave it, the type of the factory's table).
  CComPtr<IUnknown> marshaler;
  EXPECT_EQ(first->QueryInterface(KxIidOf<IMarshal>(), reinterpret_cast<void**>(&marshaler)), S_OK);
  EXPECT_EQ(KxDispatchCall(first, u"ID", DISPATCH_PROPERTYGET), I4(5));
  EXPECT_EQ(factorytest::Text(CBstr(KxDispatchCall(first, u"TypeName", DISPATCH_PROPERTYGET).bstrVal)), u"BUG");
  // Another id is another entity.
  CComPtr<IDispatch> other = Item(I4(7));
  ASSERT_TRUE(other);
  EXPECT_FALSE(CComPtr<IUnknown>(other).IsEqualObject(first));
}

TEST_F(ComposedFactoryItemsTest, ItemOfNullIsANewVirtualEntityWithATemporaryId) {
  _variant_t none;
  none.vt = VT_NULL;
  CComPtr<IDispatch> entity = Item(none);
  ASSERT_TRUE(entity);
  EXPECT_EQ(KxDispatchCall(entity, u"Virtual", DISPATCH_PROPERTYGET), _variant_t(true));
  _variant_t id = KxDispatchCall(entity, u"ID", DISPATCH_PROPERTYGET);
  ASSERT_EQ(id.vt, VT_I4);
  EXPECT_LT(id.lVal, 0);
}

}  // namespace
