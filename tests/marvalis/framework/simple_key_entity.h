// A test entity class on CKxBaseField: its data class posts with "PostSimpleKeyEntity" and fetches
// with "GetSimpleKeyEntity" through the link's GenericFRecCall, which the tests script on the
// loopback server. SimpleKeyEntity is its COM object: the item of the connection's events, the
// owner the object caches count, and the one that starts the data object's last release.
#pragma once

#include <memory>

#include "framework/kx_base_field.h"
#include "idlgen/not_implemented.h"
#include "kx/com/comptr.h"
#include "kx/oaidl.h"
#include "support/fake_object.h"

namespace kxtest {

class SimpleKeyEntityData : public CKxBaseField {
 public:
  explicit SimpleKeyEntityData(const CObjectTypeInfo* type) : CKxBaseField(type) {}

  HRESULT _DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG flags) override;
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;
};

// The entity's COM object: IDispatch only (every dispatch member E_NOTIMPL); it owns the data
// object and begins its last release before anything of it is destroyed.
class SimpleKeyEntity : public FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(SimpleKeyEntity)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  // Makes the data object of the type; call once, right after creation.
  void Bind(const CObjectTypeInfo* type);
  SimpleKeyEntityData& Data() { return *data_; }
  void FinalRelease() {
    if (data_) data_->BeginLastRelease();
  }

  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 private:
  std::unique_ptr<SimpleKeyEntityData> data_;
};

// A new entity of the type, bound to its data object.
CComPtr<SimpleKeyEntity> MakeSimpleKeyEntity(const CObjectTypeInfo* type);

}  // namespace kxtest
