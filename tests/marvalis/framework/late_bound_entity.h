// An entity COM object as the entity classes build it, over a test entity data object: its
// late-bound Field answers the data object's current text, as the permission checks read an
// entity object's owner.
#pragma once

#include <memory>

#include "idlgen/not_implemented.h"
#include "kx/comutil.h"
#include "kx/text.h"
#include "simple_key_entity.h"
#include "support/fake_object.h"

namespace kxtest {

class LateBoundEntity : public FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(LateBoundEntity)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  void Bind(const CObjectTypeInfo* type) {
    data_ = std::make_unique<SimpleKeyEntityData>(type);
    data_->SetControllingUnknown(GetUnknown());
  }
  void FinalRelease() {
    if (data_) data_->BeginLastRelease();
  }
  SimpleKeyEntityData& Data() { return *data_; }

  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1 || lstrcmpiW(names[0], u"Field") != 0) return DISP_E_UNKNOWNNAME;
    ids[0] = 1;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id != 1) return DISP_E_MEMBERNOTFOUND;
    if (!params || params->cArgs != 1 || params->rgvarg[0].vt != VT_BSTR) return DISP_E_BADPARAMCOUNT;
    CBstr text;
    HRESULT hr = data_->GetFieldText(params->rgvarg[0].bstrVal, text);
    if (FAILED(hr)) return hr;
    if (result) *result = static_cast<_variant_t>(text).Detach();
    return S_OK;
  }

 protected:
  std::unique_ptr<SimpleKeyEntityData> data_;
};

}  // namespace kxtest
