// The composed factories of the hierarchy tests bound to the logged-in project beside the
// fixture's simple-key factory (no child factories): an owner-bound factory and an extensible
// factory of the BUG table. Parent(id) is an entity of the owner-bound factory.
#pragma once

#include "composed_extensible_factory.h"
#include "composed_factory_fixture.h"

namespace factorytest {

class ChildFactoryFixture : public ComposedFactoryTest {
 protected:
  void SetUp() override {
    ComposedFactoryTest::SetUp();
    if (HasFatalFailure()) return;
    ownerBoundHold_ = kxtest::MakeComposed<kxtest::CTestOwnerBoundFactory>();
    ownerBound_ = dynamic_cast<kxtest::CTestOwnerBoundFactory*>(ownerBoundHold_.p);
    ASSERT_NE(ownerBound_, nullptr);
    ASSERT_EQ(ownerBound_->BindToLink(ServerLink()), S_OK);
    extensibleHold_ = kxtest::MakeComposed<kxtest::CTestExtensibleFactory>();
    extensible_ = dynamic_cast<kxtest::CTestExtensibleFactory*>(extensibleHold_.p);
    ASSERT_NE(extensible_, nullptr);
    ASSERT_EQ(extensible_->BindToLink(ServerLink()), S_OK);
  }
  void TearDown() override {
    if (!project_.IsNull()) {
      if (CDispCache* cache = project_->FindObjectCache(u"BUG")) cache->Empty();
    }
    ownerBound_ = nullptr;
    extensible_ = nullptr;
    ownerBoundHold_ = nullptr;
    extensibleHold_ = nullptr;
    ComposedFactoryTest::TearDown();
  }
  // The owner-bound factory's entity `id`.
  CComPtr<IDispatch> Parent(LONG id) {
    CComPtr<IBaseFactory> factory;
    EXPECT_EQ(ownerBoundHold_->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IDispatch> entity;
    if (factory) { EXPECT_EQ(factory->get_Item(_variant_t(id), &entity), S_OK) << KxToUtf8(kxtest::TakeErrorDescription()); }
    return entity;
  }

  CComPtr<IUnknown> ownerBoundHold_;
  kxtest::CTestOwnerBoundFactory* ownerBound_ = nullptr;
  CComPtr<IUnknown> extensibleHold_;
  kxtest::CTestExtensibleFactory* extensible_ = nullptr;
};

}  // namespace factorytest
