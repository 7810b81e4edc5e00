// A customization types section double for the factory and entity tests: per table, the subtype
// ids it knows and which of them is the default. Its subtypes answer their id and an entity
// subtype object (the subtype double itself).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "customization_types.h"
#include "customization_types_doubles.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/fake_object.h"

namespace fieldvalues {

class SubtypeDouble : public kxtest::FakeRoot,
                      public KxNotImplemented<ICustomizationSubtype, IDispatchImpl<ICustomizationSubtype>> {
 public:
  BEGIN_COM_MAP(SubtypeDouble)
    COM_INTERFACE_ENTRY(ICustomizationSubtype)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationSubtype)
  END_COM_MAP()
  HRESULT get_ID(BSTR* id) override {
    *id = SysAllocString(id_.c_str());
    return S_OK;
  }
  HRESULT GetEntitySubtype(IDispatch** subtype) override {
    *subtype = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  std::u16string id_;
};

class TypesDouble : public kxtest::FakeRoot,
                    public KxNotImplemented<ICustomizationTypes, IDispatchImpl<ICustomizationTypes>> {
 public:
  BEGIN_COM_MAP(TypesDouble)
    COM_INTERFACE_ENTRY(ICustomizationTypes)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationTypes)
  END_COM_MAP()
  HRESULT GetEntityCustomizationSubtypes(BSTR entity, IList** subtypes) override {
    ++subtypeListsMade;
    HRESULT hr = Global::CreatePlainList(subtypes);
    for (const std::u16string& id : ids[entity ? entity : u""]) {
      if (FAILED(hr)) break;
      hr = (*subtypes)->Add(_variant_t(static_cast<IDispatch*>(Make(id)), false));
    }
    return hr;
  }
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
