// The fixture of the extensible factories' tests: the factory fixture's logged-in project with one
// extension provider that names the scripted factory extension component (stubext) for the type
// codes a test serves, and the extension service provider maker installed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base_factory_fixture.h"
#include "composed_extensible_factory.h"
#include "connection/extension_provider_maker.h"
#include "connection/project_extensions.h"
#include "connection/remapi_context.h"
#include "factory_stub_classes.h"
#include "factory_stub_extension_component.h"
#include "metadata/extension_service_provider.h"
#include "support/fake_object.h"
#include "support/server/field_record.h"

namespace stubtest {

inline _variant_t I4(LONG value) {
  _variant_t made;
  made.vt = VT_I4;
  made.lVal = value;
  return made;
}

inline _variant_t NullValue() {
  _variant_t made;
  made.vt = VT_NULL;
  return made;
}

class FactoryStubTest : public factorytest::FactoryTest {
 protected:
  void SetUp() override {
    factorytest::FactoryTest::SetUp();
    if (HasFatalFailure()) return;
    stubext::Reset();
    seams_.Install(&Global::SetExtensionServiceProviderMaker, &Global::MakeMetadataExtensionServiceProvider);
    provider_ = kxtest::MakeFake<stubext::StubProvider>();
    Registry().AddProvider(u"stubs", nullptr, static_cast<IExtensionDataProvider*>(provider_.p));
    Registry().SetLoaded(true);
  }
  void TearDown() override {
    made_.clear();
    if (!project_.IsNull()) {
      project_->RemoveCachedLists(CBstr(), 0, CBstr(u"BUG"), 1);
      if (CDispCache* cache = project_->FindObjectCache(u"BUG")) cache->Empty();
    }
    Registry().Clear();
    provider_ = nullptr;
    stubext::Reset();
    factorytest::FactoryTest::TearDown();
  }

  CProjectExtensions& Registry() { return ServerLink().Context()->EnsureExtensions(); }
  // The scripted component serves the type code's factories (made from now on).
  void Serve(LONG typeCode) { provider_->served.insert(typeCode); }
  // The factories made from now on have no extension.
  void ServeNone() { provider_->served.clear(); }
  // Empties the project's list cache of the table.
  void DropLists(const char16_t* table) {
    project_->RemoveCachedLists(CBstr(), ServerLink().Context()->Serial(), CBstr(table), 1);
  }

  // A new factory of class T with the type code and table, bound to the link as the connection
  // binds the root factories it makes (the binding's answer in `bound`); kept until TearDown.
  template <class T>
  T* Make(LONG typeCode, const WCHAR* table, HRESULT* bound = nullptr) {
    CComObject<T>* made = nullptr;
    if (FAILED(CComObject<T>::CreateInstance(&made))) return nullptr;
    made_.push_back(CComPtr<IUnknown>(made->GetUnknown()));
    if (table) static_cast<void>(made->Init(typeCode, table));
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(made->GetUnknown()->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
    const HRESULT hr = ServerLink().SetProjectData(dispatch);
    if (bound) {
      *bound = hr;
    } else {
      EXPECT_EQ(hr, S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    }
    return made;
  }
  template <class T>
  static CComPtr<IBaseFactory> FactoryOf(T* made) {
    CComPtr<IBaseFactory> factory;
    EXPECT_EQ(made->GetUnknown()->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
  }
  // The request record of the n-th call of the server function.
  kxtest::FieldItems Request(const char* function, size_t n = 0) {
    const std::vector<kxtest::ServerCall> calls = Server().CallsOf(function);
    if (calls.size() <= n) return {};
    for (const auto& argument : calls[n].arguments)
      if (!argument.value.empty() && argument.value[0] == '{') return kxtest::ReadFieldRecord(argument.value);
    return {};
  }

  CComPtr<stubext::StubProvider> provider_;
  std::vector<CComPtr<IUnknown>> made_;
  stubext::RegisteredStubExtension registered_;
};

}  // namespace stubtest
