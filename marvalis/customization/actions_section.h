// CCustomizationActions (coclass CustomizationActions): the customization's actions section, the
// project's user actions by name (any letter case), filled from the section text "Actions" and
// committed as the item "Actions".
//
// Threads: the actions live in an immutable map that a parse builds aside and swaps in under the
// section's lock, with the digest, only when the whole text was read; a failed parse leaves the
// section (actions and digest) as it was. Readers take the lock just long enough to take the
// current map, so a reload never pulls actions away from a reader on another thread.
#pragma once

#include <map>
#include <memory>

#include "customization/action_item.h"
#include "customization/customization_base.h"
#include "customization/customization_section.h"
#include "customization_sections.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CCustomizationActions : public IDispatchImpl<ICustomizationActions>,
                              public KxSupportErrorInfoOf<CCustomizationActions>,
                              public CComObjectRootEx<CComMultiThreadModel>,
                              public CComCoClass<CCustomizationActions>,
                              public CCustomizationBase,
                              public CCustomizationSection,
                              public CCustomizationPartDigest {
  KX_COCLASS(CCustomizationActions, CustomizationActions)

  // Ordered and looked up by name without regard to case.
  struct NameLess {
    bool operator()(const CBstr& a, const CBstr& b) const { return a.CompareNoCase(b.GetString()) < 0; }
  };
  typedef std::map<CBstr, CComPtr<CCustomizationAction>, NameLess> ActionMap;

  // The section contract. InitializeSection drops the actions and the digest.
  HRESULT InitializeSection(const CRemApiLinkXPtr& link, const CBstr& projectKey) override;
  // An empty text changes nothing; any other is parsed (ParseSectionText).
  HRESULT LoadSection(const CBstr& sectionText) override;
  HRESULT GetChangesText(CBstr& changes) override;
  HRESULT IsSectionChanged(bool& changed) override;
  void SetSectionLink(const CRemApiLinkXPtr& link, const CBstr& projectKey) override;
  // This section's holder for "Actions".
  CCustomizationPartDigest* DigestHolder(const WCHAR* sectionName) override;

  // Reads a section text: DIGEST becomes the digest; a DATA without records leaves the section
  // without actions; otherwise every row after the column record is one action (a later row of
  // one name replaces the earlier). 5000 "Unexpected empty parameter." for a text without a
  // record; the reader's error for a malformed one. A failure leaves actions and digest as they
  // were.
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text);
  // One record per updated action in name order; empty when none. E_NOTIMPL for a null
  // out-parameter. The first failure of an action is returned.
  [[nodiscard]] HRESULT GetChangesText(BSTR* text);
  bool IsAnyActionUpdated();

  HRESULT get_Actions(IList** pVal) override;
  // 1002 "The specified action does not exist." for a name no action has.
  HRESULT get_Action(BSTR Name, ICustomizationAction** pVal) override;

 private:
  std::shared_ptr<const ActionMap> Current();
  HRESULT ParseInto(const WCHAR* text);

  CComAutoCriticalSection actionsLock_;  // guards actions_, the link and the project key
  std::shared_ptr<const ActionMap> actions_ = std::make_shared<const ActionMap>();
};

namespace Global {

// The section table's maker of the actions section.
HRESULT MakeActionsSection(IUnknown** object, CCustomizationSection** section);

}  // namespace Global
