// A permissions section whose CanModifyField fails without writing its answer, as a section that
// knows no field or has no metadata may, and a customization root that hands it out in place of
// the real root's own section (everything else is the real root's).
#pragma once

#include <atomic>

#include "connection/customization_maker.h"
#include "customization_sections.h"
#include "customization_sections_doubles.h"
#include "kx/com/comptr.h"
#include "kx/dispatch/dispatch_impl.h"
#include "support/fake_object.h"

namespace kxtest {

class FailingPermissions
    : public FakeRoot,
      public KxNotImplemented<ICustomizationPermissions, IDispatchImpl<ICustomizationPermissions>> {
 public:
  BEGIN_COM_MAP(FailingPermissions)
    COM_INTERFACE_ENTRY(ICustomizationPermissions)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationPermissions)
  END_COM_MAP()

  // 1308, the answer left as the caller set it.
  HRESULT get_CanModifyField(BSTR, VARIANT, VARIANT, KxAPI_GRANT_MODIFY*) override {
    ++canModifyCalls;
    return static_cast<HRESULT>(0x8004051C);
  }

  std::atomic<int> canModifyCalls{0};
};

// The real root (Global::MakeCustomization) with the failing section as its permissions.
class PermissionsSwappingRoot : public IProjectCustomization {
 public:
  // The section every root made by Make hands out.
  static inline FailingPermissions* section = nullptr;

  static HRESULT Make(IProjectCustomization** root);

  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT Initialize(const CRemApiLinkXPtr& link) override { return real_->Initialize(link); }
  HRESULT LoadFirst() override { return real_->LoadFirst(); }
  void SetServerLink(const CRemApiLinkXPtr& link) override { real_->SetServerLink(link); }
  HRESULT GetDispatch(IDispatch** customization) override { return real_->GetDispatch(customization); }
  HRESULT GetDispatchForLink(const CRemApiLinkXPtr& link, IDispatch** customization) override {
    return real_->GetDispatchForLink(link, customization);
  }
  HRESULT GetPermissions(IDispatch** permissions) override {
    *permissions = static_cast<ICustomizationPermissions*>(section);
    section->AddRef();
    return S_OK;
  }
  void CloseProject() override { real_->CloseProject(); }

 private:
  explicit PermissionsSwappingRoot(IProjectCustomization* real) : real_(real) {}
  ~PermissionsSwappingRoot() = default;

  CComPtr<IProjectCustomization> real_;
  std::atomic<ULONG> references_{1};
};

}  // namespace kxtest
