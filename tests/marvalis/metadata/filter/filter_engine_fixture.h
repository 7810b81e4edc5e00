// The fixture of the filter engine and filter object tests: the filter fixture's BUG table as the
// project's system fields (built by the project data, as the module installs it), a factory double
// that records every NewList text and hands out real filters, and a history double.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "connection/project_data.h"
#include "defects_seams.h"
#include "defects_seams_doubles.h"
#include "filter_fixture.h"
#include "framework_seams.h"
#include "framework_seams_doubles.h"
#include "kx/com/combstr.h"
#include "metadata/filter/filter_objects.h"
#include "metadata/project_system_fields.h"
#include "metadata/system_fields.h"
#include "metadata_filters_doubles.h"
#include "support/fake_object.h"

namespace filter_test {

// A list of no items, as the doubles answer NewList.
inline CComPtr<IList> EmptyList() {
  CComPtr<IList> list;
  EXPECT_EQ(Global::CreatePlainList(&list), S_OK);
  return list;
}

// A factory of the BUG table: NewList records its text and answers a new empty list; Filter makes a
// new real filter of this factory; Fields the field objects of the project's BUG columns. With
// `entityTypes` it answers ISupportEntityTypes too, recording each call.
class FactoryDouble : public kxtest::FakeRoot,
                      public KxNotImplemented<IBaseFactory, KxNotImplemented<IDispatch, IBaseFactory>>,
                      public KxNotImplemented<ISupportEntityTypes, KxNotImplemented<IDispatch, ISupportEntityTypes>> {
 public:
  BEGIN_COM_MAP(FactoryDouble)
    COM_INTERFACE_ENTRY(IBaseFactory)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseFactory)
    COM_INTERFACE_ENTRY_FUNC(KxIidOf<ISupportEntityTypes>(), 0, EntityTypesWhenAsked)
  END_COM_MAP()

  static HRESULT EntityTypesWhenAsked(void* self, REFIID, void** out, DWORD_PTR) {
    FactoryDouble* factory = static_cast<FactoryDouble*>(self);
    if (!factory->entityTypes) return E_NOINTERFACE;
    *out = static_cast<ISupportEntityTypes*>(factory);
    factory->AddRef();
    return S_OK;
  }

  HRESULT NewList(BSTR filter, IList** list) override {
    texts.emplace_back(filter ? filter : u"");
    if (!list) return E_POINTER;
    *list = EmptyList().Detach();
    return S_OK;
  }
  HRESULT get_Filter(IDispatch** filter) override {
    return Global::CreateFactoryFilter(hierarchy, this, project, CBstr(u"BUG"), CBstr(u"context"), link, filter);
  }
  HRESULT get_Fields(IList** fields) override {
    if (!fields) return E_POINTER;
    *fields = nullptr;
    CComPtr<CSystemFields> system;
    const HRESULT hr = Global::GetProjectSystemFields(link, system);
    if (FAILED(hr)) return hr;
    return system->GetFieldsList(CBstr(u"BUG"), link, fields);
  }

  HRESULT GetTypedFields(BSTR type, IList** fields) override {
    typeCalls.push_back(u"typed " + std::u16string(type ? type : u""));
    *fields = EmptyList().Detach();
    return S_OK;
  }
  HRESULT IsFieldRelevantToType(BSTR field, BSTR type, VARIANT_BOOL* relevant) override {
    typeCalls.push_back(u"relevant " + std::u16string(field ? field : u"") + u" " + std::u16string(type ? type : u""));
    *relevant = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT IsFieldRequiredInType(BSTR field, BSTR type, VARIANT_BOOL* required) override {
    typeCalls.push_back(u"required " + std::u16string(field ? field : u"") + u" " + std::u16string(type ? type : u""));
    *required = VARIANT_TRUE;
    return S_OK;
  }

  CRemApiLinkXPtr link;
  ProjectDataRef project;
  bool hierarchy = false;  // its Filter makes hierarchy filters
  bool entityTypes = false;
  std::vector<std::u16string> texts;      // every NewList text, in order
  std::vector<std::u16string> typeCalls;  // the ISupportEntityTypes calls
};

// A history object: NewList records its text and answers a new empty list.
class HistoryDouble : public kxtest::FakeRoot,
                      public KxNotImplemented<IHistory, KxNotImplemented<IDispatch, IHistory>> {
 public:
  BEGIN_COM_MAP(HistoryDouble)
    COM_INTERFACE_ENTRY(IHistory)
    COM_INTERFACE_ENTRY2(IDispatch, IHistory)
  END_COM_MAP()
  HRESULT NewList(BSTR filter, IList** list) override {
    texts.emplace_back(filter ? filter : u"");
    *list = EmptyList().Detach();
    return S_OK;
  }
  std::vector<std::u16string> texts;
};

class FilterEngineTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    if (HasFatalFailure()) return;
    seams_.Install(&Global::SetSystemFieldsMaker, &Global::MakeSystemFields);
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project_), S_OK);
    factory_ = kxtest::MakeFake<FactoryDouble>([&](FactoryDouble& f) {
      f.link = ServerLink();
      f.project = project_;
    });
  }
  void TearDown() override {
    factory_ = nullptr;
    project_ = ProjectDataRef();
    FilterTest::TearDown();
  }

  // A new filter of the factory double (a hierarchy filter when asked), as IKxFilter2.
  CComPtr<IKxFilter2> NewFilter(bool hierarchy = false) {
    factory_->hierarchy = hierarchy;
    CComPtr<IDispatch> made;
    EXPECT_EQ(factory_->get_Filter(&made), S_OK);
    CComPtr<IKxFilter2> filter;
    if (made) { EXPECT_EQ(made->QueryInterface(KxIidOf<IKxFilter2>(), reinterpret_cast<void**>(&filter)), S_OK); }
    return filter;
  }
  // The filter's Text.
  static std::u16string TextOf(IKxFilter* filter) {
    CComBSTR text;
    EXPECT_EQ(filter->get_Text(&text), S_OK);
    return kxtest::Text(text);
  }
  // The filter's NewList (S_OK expected).
  static CComPtr<IList> ListOf(IKxFilter* filter) {
    CComPtr<IList> list;
    EXPECT_EQ(filter->NewList(&list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    return list;
  }

  ProjectDataRef project_;
  CComPtr<FactoryDouble> factory_;
};

}  // namespace filter_test
