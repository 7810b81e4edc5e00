// The fixture of the key-field stubs' COM tests: the stub data fixture's project (under version
// control) with the entity-form extension class registered in process and offered for the entities
// of its type code; each stub is made as its factory makes it and bound through _IBaseFieldInternal
// to the link and a data object of the stub type, initialised with the level extension.
#pragma once

#include <gtest/gtest.h>

#include "instances/stub_entities.h"
#include "stub_data_fixture.h"
#include "support/marvalis/class_conformance.h"

namespace stubtest {

class StubEntityComTest : public StubDataTest {
 protected:
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options = StubDataTest::Options();
    options.sessionItems[u"VCS"] = u"Y";
    return options;
  }
  void SetUp() override {
    StubDataTest::SetUp();
    if (HasFatalFailure()) return;
    ResetEntityScript();
    provider_->entityCodes.push_back(kCode);
  }
  void TearDown() override {
    stubs_.clear();
    StubDataTest::TearDown();
    ResetEntityScript();
  }

  static VARIANT ByRef(void* pointer) {
    VARIANT v;
    v.vt = VT_BYREF | VT_VOID;
    v.byref = pointer;
    return v;
  }
  // A new stub of class TStub bound to the link and a new data object of class TData (stored, id 7,
  // or new); its identity, kept by the fixture.
  template <class TStub, class TData>
  TStub& Bound(bool isNew = false) {
    Made<TData>(isNew);
    RefPtr<CKxBaseField>& data = made_.back();
    CComPtr<IUnknown> made = kxtest::MakeClassObject<TStub>();
    EXPECT_NE(made, nullptr);
    CComPtr<_IBaseFieldInternal> internal;
    EXPECT_EQ(made->QueryInterface(KxIidOf<_IBaseFieldInternal>(), reinterpret_cast<void**>(&internal)), S_OK);
    VARIANT link = ByRef(&ServerLink());
    VARIANT bound = ByRef(&data);
    EXPECT_EQ(internal->BindData(&link, &bound), S_OK);
    stubs_.push_back(made);
    return *dynamic_cast<TStub*>(made.p);
  }

  RegisteredEntityFormExtension entityForm_;
  std::vector<CComPtr<IUnknown>> stubs_;
};

}  // namespace stubtest
