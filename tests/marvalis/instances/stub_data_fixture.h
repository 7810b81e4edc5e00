// The fixture of the stub data-object tests: the field-value fixture's logged-in project with the
// level extension class registered in process and offered for the data objects of type code
// 9001 (table "BUG", whose fields the project defines). Each test scripts the extension
// (stubtest::Script) before it initialises its data objects.
#pragma once

#include <gtest/gtest.h>

#include "connection/extension_provider_maker.h"
#include "connection/project_extensions.h"
#include "connection/remapi_context.h"
#include "entity_fields_fixture.h"
#include "instances/stubs/stub_data_classes.h"
#include "metadata/extension_service_provider.h"
#include "stub_extension_double.h"
#include "support/marvalis/class_conformance.h"
#include "support/seam_guard.h"

namespace stubtest {

class StubDataTest : public fieldvalues::EntityFieldsTest {
 protected:
  static constexpr LONG kCode = 9001;

  void SetUp() override {
    fieldvalues::EntityFieldsTest::SetUp();
    if (HasFatalFailure()) return;
    ResetScript();
    seams_.Install(&Global::SetExtensionServiceProviderMaker, &Global::MakeMetadataExtensionServiceProvider);
    provider_ = kxtest::MakeFake<LevelDataProvider>();
    provider_->dataCodes.push_back(kCode);
    Registry().AddProvider(u"levels", nullptr, static_cast<IExtensionDataProvider*>(provider_.p));
    Registry().SetLoaded(true);
  }
  void TearDown() override {
    made_.clear();
    Registry().Clear();
    ResetScript();
    fieldvalues::EntityFieldsTest::TearDown();
  }

  CProjectExtensions& Registry() { return ServerLink().Context()->EnsureExtensions(); }
  static const CObjectTypeInfo* StubType() {
    static const CObjectTypeInfo type(kCode, u"BUG", u"", 30, 3, GUID_NULL, u"BG_BUG_ID", u"", 0, u"", false);
    return &type;
  }
  // A new data object of class TData of the stub type, or of `type` (one holder reference, kept by
  // the fixture).
  template <class TData>
  TData& Make(const CObjectTypeInfo* type = StubType()) {
    RefPtr<CKxBaseField> data;
    EXPECT_EQ(TData::CreateEmpty(type, data), S_OK);
    made_.push_back(data);
    return *dynamic_cast<TData*>(data.Get());
  }
  // The same, initialised as a factory initialises a stored (id 7) or a new entity.
  template <class TData>
  TData& Made(bool isNew = false, HRESULT expected = S_OK) {
    TData& data = Make<TData>();
    EXPECT_EQ(data.Initialize(ServerLink(), isNew, isNew, false, _variant_t(7L)), expected);
    return data;
  }

  // A new entity of COM class TCom bound to `data` (one of those Make gave) over the link, as its
  // factory's item wrapper binds one; null when the binding fails.
  template <class TCom>
  CComPtr<IUnknown> Bound(CKxBaseField& data) {
    CComPtr<IUnknown> entity = kxtest::MakeClassObject<TCom>();
    CComPtr<_IBaseFieldInternal> internal;
    if (!entity || FAILED(entity->QueryInterface(KxIidOf<_IBaseFieldInternal>(), reinterpret_cast<void**>(&internal))))
      return nullptr;
    RefPtr<CKxBaseField>* holder = nullptr;
    for (RefPtr<CKxBaseField>& made : made_)
      if (made.Get() == &data) holder = &made;
    if (!holder) return nullptr;
    CRemApiLinkXPtr link(ServerLink());
    VARIANT linkRef;
    linkRef.vt = VT_BYREF | VT_VOID;
    linkRef.byref = &link;
    VARIANT dataRef;
    dataRef.vt = VT_BYREF | VT_VOID;
    dataRef.byref = holder;
    EXPECT_EQ(internal->BindData(&linkRef, &dataRef), S_OK);
    return entity;
  }

  kxtest::SeamGuards seams_;
  RegisteredLevelExtension extension_;
  CComPtr<LevelDataProvider> provider_;
  std::vector<RefPtr<CKxBaseField>> made_;
};

}  // namespace stubtest
