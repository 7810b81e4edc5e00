// A customization types section double for the factory and entity tests: per table, the subtype
// ids it knows and which of them is the default. Its subtypes answer their id and an entity
// subtype object (the subtype double itself).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "customization_types.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/fake_object.h"

namespace fieldvalues {

class SubtypeDouble : public kxtest::FakeRoot, public IDispatchImpl<ICustomizationSubtype> {
 public:
  BEGIN_COM_MAP(SubtypeDouble)
    COM_INTERFACE_ENTRY(ICustomizationSubtype)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationSubtype)
  END_COM_MAP()
  HRESULT get_ID(BSTR* id) override {
    *id = SysAllocString(id_.c_str());
    return S_OK;
  }
  HRESULT get_Name(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_Fields(IList**) override { return E_NOTIMPL; }
  HRESULT GetField(BSTR, ICustomizationTypedField**) override { return E_NOTIMPL; }
  HRESULT GetEntitySubtype(IDispatch** subtype) override {
    *subtype = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT GetAttributeValue(BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetAttributeValueByName(BSTR, BSTR*) override { return E_NOTIMPL; }
  std::u16string id_;
};

class TypesDouble : public kxtest::FakeRoot, public IDispatchImpl<ICustomizationTypes> {
 public:
  BEGIN_COM_MAP(TypesDouble)
    COM_INTERFACE_ENTRY(ICustomizationTypes)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationTypes)
  END_COM_MAP()
  HRESULT AddCustomizationType(LONG, BSTR, LONG, ICustomizationType**) override { return E_NOTIMPL; }
  HRESULT RemoveCustomizationType(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT GetEntityCustomizationTypes(LONG, IList**) override { return E_NOTIMPL; }
  HRESULT GetEntityCustomizationType(LONG, LONG, ICustomizationType**) override { return E_NOTIMPL; }
  HRESULT GetEntityCustomizationSubtypes(BSTR entity, IList** subtypes) override {
    ++subtypeListsMade;
    HRESULT hr = Global::CreatePlainList(subtypes);
    for (const std::u16string& id : ids[entity ? entity : u""]) {
      if (FAILED(hr)) break;
      hr = (*subtypes)->Add(_variant_t(static_cast<IDispatch*>(Make(id)), false));
    }
    return hr;
  }
  HRESULT GetEntityCustomizationSubtype(BSTR, BSTR, ICustomizationSubtype**) override { return E_NOTIMPL; }
  HRESULT GetDefaultSubtype(BSTR entity, ICustomizationSubtype** subtype) override {
    *subtype = nullptr;
    auto found = defaults.find(entity ? entity : u"");
    if (found != defaults.end()) *subtype = Make(found->second);
    return S_OK;
  }

  std::map<std::u16string, std::vector<std::u16string>> ids;
  std::map<std::u16string, std::u16string> defaults;
  int subtypeListsMade = 0;

 private:
  // One reference for the caller.
  static SubtypeDouble* Make(const std::u16string& id) {
    CComPtr<SubtypeDouble> made = kxtest::MakeFake<SubtypeDouble>();
    made->id_ = id;
    return made.Detach();
  }
};

}  // namespace fieldvalues
