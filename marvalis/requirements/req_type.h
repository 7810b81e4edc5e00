// CReqType (coclass ReqType): the read-only view of one requirement type of the project's
// customization, as the requirement factory hands it out. The factory binds it once, right after
// making it (IReqTypeInt), to the customization type it shows; every property then asks that type,
// so the view follows later changes of the type. An object never bound answers E_FAIL.
//
// Free-threaded: the held type is read under a small lock of its own; the type's own calls run
// without it.
#pragma once

#include <mutex>

#include "customization_types.h"
#include "framework/extensible_entity_base.h"
#include "kx/com/comptr.h"
#include "requirements_rows_classes.h"

class CReqType : public KxImplements_ReqType<CReqType> {
 public:
  // ---- IReqType ----
  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_Icon(IUnknown** pVal) override;
  HRESULT get_EditingControl(BSTR* pVal) override;
  HRESULT get_HasDirectCoverage(VARIANT_BOOL* pVal) override;
  // The type's ICustomizationReqType2 answer; E_FAIL when it has no such face.
  HRESULT get_RiskAnalysisType(LONG* pVal) override;
  HRESULT get_Prefix(BSTR* pVal) override;
  // ---- IReqType2 ----
  // The type's ICustomizationReqType3 answer; E_FAIL when it has no such face.
  HRESULT get_RichTextTemplate(BSTR* pVal) override;
  // ---- IReqTypeInt ----
  HRESULT SetCustomizationType(IDispatch* type) override;

 private:
  // The held type, or null while unbound.
  CComPtr<ICustomizationReqType> Held();
  // The held type asked for another of its faces; null when unbound or without it.
  template <class I>
  CComPtr<I> HeldAs();

  std::mutex mutex_;
  CComPtr<ICustomizationReqType> type_;
};

namespace Global {
// A new ReqType bound to the customization type (an object answering ICustomizationReqType),
// handed out as IDispatch; the binding's failure with a null out.
[[nodiscard]] HRESULT MakeReqType(IDispatch* customizationType, IDispatch** type);
}  // namespace Global
