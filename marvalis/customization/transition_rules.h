// CCustomizationTransitionRules (coclass CustomizationTransitionRules): the transition rules of one
// field of one table for one user group, in insertion order, 1-based. The permissions section
// makes one per field and group and fills it from its rules text (LoadRulesText). Every member
// takes the object's lock; a rule's own members take the rule's lock, never the other way round.
#pragma once

#include <deque>

#include "customization/customization_base.h"
#include "customization_workflow.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CCustomizationTransitionRules : public IDispatchImpl<ICustomizationTransitionRules>,
                                      public KxSupportErrorInfoOf<CCustomizationTransitionRules>,
                                      public CComObjectRootEx<CComMultiThreadModel>,
                                      public CComCoClass<CCustomizationTransitionRules>,
                                      public CCustomizationBase {
  KX_COCLASS(CCustomizationTransitionRules, CustomizationTransitionRules)

  // Binds the collection to its project (link and key), table, field and user group; the rules
  // stay as they are.
  void Initialize(const CRemApiLinkXPtr& link, const CBstr& projectKey, const CBstr& tableName,
                  const CBstr& fieldName, LONG groupId);

  // Reads "source,destination" lines (LF or CR LF) into new rules, appended in line order, neither
  // allowed nor updated; clearFirst empties the collection first. A line without a comma ends the
  // reading there with success; an empty rest after the last LF makes no rule.
  [[nodiscard]] HRESULT LoadRulesText(const WCHAR* text, bool clearFirst);

  HRESULT get_Count(LONG* pVal) override;
  // E_INVALIDARG for a position outside 1..Count.
  HRESULT get_TransitionRule(LONG Position, ICustomizationTransitionRule** pVal) override;
  // A new "$ANY" to "$ANY" rule, not allowed, updated, appended; the collection is updated too.
  HRESULT AddTransitionRule(ICustomizationTransitionRule** pVal) override;
  // Rule: a VT_I2/VT_I4 1-based position (E_INVALIDARG outside 1..Count), or an object answering
  // ICustomizationTransitionRule whose source, destination (case-sensitive) and allowed flag name
  // the first equal rule. Any other type, or an object that matches nothing, removes nothing.
  // Whenever the arguments could be read the collection is marked updated and the call succeeds.
  HRESULT RemoveTransitionRule(VARIANT Rule) override;
  // TRUE when a rule is updated, else the collection's own flag.
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT put_Updated(VARIANT_BOOL newVal) override;
  // The field of the table and field name, from the fields section of the project's customization;
  // that section's error when it cannot be asked.
  HRESULT get_Field(IDispatch** pVal) override;
  // The user group of the group id, from the groups section of the project's customization; that
  // section's error when it cannot be asked, 1480 "The specified user group does not exist." when
  // it has no such group.
  HRESULT get_Group(ICustomizationUsersGroup** pVal) override;
  HRESULT get_EntityName(BSTR* pVal) override;

 private:
  HRESULT AppendLoadedRule(const CBstr& source, const CBstr& destination);

  std::deque<CComPtr<ICustomizationTransitionRule>> rules_;
  CBstr tableName_;
  CBstr fieldName_;
  LONG groupId_ = -1;
  VARIANT_BOOL updated_ = VARIANT_FALSE;
};
