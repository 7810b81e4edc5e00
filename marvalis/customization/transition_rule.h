// CCustomizationTransitionRule (coclass CustomizationTransitionRule): one allowed or refused change
// of a field's value, from a source value to a destination value. A new rule reads "$ANY" to
// "$ANY", not allowed, not updated. Safe to use from several threads: every member takes the
// object's lock.
#pragma once

#include "customization_workflow.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CCustomizationTransitionRule : public IDispatchImpl<ICustomizationTransitionRule>,
                                     public KxSupportErrorInfoOf<CCustomizationTransitionRule>,
                                     public CComObjectRootEx<CComMultiThreadModel>,
                                     public CComCoClass<CCustomizationTransitionRule> {
  KX_COCLASS(CCustomizationTransitionRule, CustomizationTransitionRule)

  // A new rule with one reference for the caller.
  [[nodiscard]] static HRESULT Create(CComPtr<CComObject<CCustomizationTransitionRule>>& rule);

  // The puts of the three values store the value and mark the rule updated; Updated stores the
  // value as given. E_POINTER for a null out-parameter.
  HRESULT get_SourceValue(BSTR* pVal) override;
  HRESULT put_SourceValue(BSTR newVal) override;
  HRESULT get_DestinationValue(BSTR* pVal) override;
  HRESULT put_DestinationValue(BSTR newVal) override;
  HRESULT get_IsAllowed(VARIANT_BOOL* pVal) override;
  HRESULT put_IsAllowed(VARIANT_BOOL newVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT put_Updated(VARIANT_BOOL newVal) override;

 private:
  CBstr source_ = u"$ANY";
  CBstr destination_ = u"$ANY";
  VARIANT_BOOL allowed_ = VARIANT_FALSE;
  VARIANT_BOOL updated_ = VARIANT_FALSE;
};
