// CCustomizationActions (coclass CustomizationActions): the customization's actions section, the
// project's user actions by name (any letter case), filled from the section text "Actions" and
// committed as the item "Actions".
//
// Threads: the actions are one snapshot (snapshot_section.h); a failed parse leaves the actions
// and the digest as they were.
#pragma once

#include <map>
#include <memory>

#include "customization/action_item.h"
#include "customization/snapshot_section.h"
#include "customization_sections.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

// Ordered and looked up by name without regard to case.
struct CActionNameLess {
  bool operator()(const CBstr& a, const CBstr& b) const { return a.CompareNoCase(b.GetString()) < 0; }
};

class CCustomizationActions
    : public IDispatchImpl<ICustomizationActions>,
      public KxSupportErrorInfoOf<CCustomizationActions>,
      public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCustomizationActions>,
      public CSnapshotSection<std::map<CBstr, CComPtr<CCustomizationAction>, CActionNameLess>> {
  KX_COCLASS(CCustomizationActions, CustomizationActions)

  typedef std::map<CBstr, CComPtr<CCustomizationAction>, CActionNameLess> ActionMap;

  CCustomizationActions();

  // The rest of the section contract (the record item is "Actions").
  HRESULT GetChangesText(CBstr& changes) override;
  HRESULT IsSectionChanged(bool& changed) override;

  // Reads a section text: DIGEST becomes the digest; a DATA without records leaves the section
  // without actions; otherwise every row after the column record is one action (a later row of
  // one name replaces the earlier). 5000 "Unexpected empty parameter." for a text without a
  // record; the reader's error for a malformed one. A failure leaves actions and digest as they
  // were.
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text) override;
  // One record per updated action in name order; empty when none. E_NOTIMPL for a null
  // out-parameter. The first failure of an action is returned.
  [[nodiscard]] HRESULT GetChangesText(BSTR* text);
  bool IsAnyActionUpdated();

  HRESULT get_Actions(IList** pVal) override;
  // 1002 "The specified action does not exist." for a name no action has.
  HRESULT get_Action(BSTR Name, ICustomizationAction** pVal) override;

 private:
  HRESULT ParseInto(const WCHAR* text);
};
