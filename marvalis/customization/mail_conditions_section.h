// CCustomizationMailConditions (coclass CustomizationMailConditions): the customization's mail
// conditions section, the conditions of the automatic mail notifications by name and type, filled
// from the section text "MailConditions" and committed as the item "MailConditions".
// CCustomizationMailCondition (coclass CustomizationMailCondition) is one condition: a user's
// (type 0) or a field's (type 1, sent and read with "@" before the field name).
//
// Keys are the text "<name>:<type>" compared without regard to case, so a user and a field may
// share a name. A removed condition stays (Deleted) until the next load; adding its key again
// revives it with its old text.
//
// Threads: the conditions are one snapshot (snapshot_section.h); a failed load leaves the section
// and its digest as they were. AddCondition makes the next map under the section's lock; a
// condition guards its own data with its own lock.
#pragma once

#include <map>
#include <memory>

#include "customization/items_section.h"
#include "customization_mail_conditions.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CChangesTextWriter;

class CCustomizationMailCondition : public IDispatchImpl<ICustomizationMailCondition>,
                                    public KxSupportErrorInfoOf<CCustomizationMailCondition>,
                                    public CComObjectRootEx<CComMultiThreadModel>,
                                    public CComCoClass<CCustomizationMailCondition> {
  KX_COCLASS(CCustomizationMailCondition, CustomizationMailCondition)

  // A new condition with one reference for the caller.
  [[nodiscard]] static HRESULT Create(const WCHAR* name, LONG type, const WCHAR* text, bool updated,
                                      CComPtr<CCustomizationMailCondition>& condition);

  // Its record of the changes text when it is updated or deleted: MC_USER, MC_CONDITION and, when
  // deleted, "Deleted" = "Y".
  void AddChangesRecord(CChangesTextWriter& changes);
  bool IsChanged();
  // Clears Deleted (marking it updated) when it is set; false when it was not.
  bool Revive();

  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_ConditionText(BSTR* pVal) override;
  HRESULT put_ConditionText(BSTR newVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT put_Updated(VARIANT_BOOL newVal) override;
  HRESULT get_Deleted(VARIANT_BOOL* pVal) override;
  // Stores the flag and marks the condition updated.
  HRESULT put_Deleted(VARIANT_BOOL newVal) override;
  HRESULT get_ConditionType(MAIL_CONDITIONS_TYPE* pVal) override;

 private:
  CBstr name_;
  LONG type_ = USER_MAIL_CONDITION;
  CBstr text_;
  bool updated_ = false;
  bool deleted_ = false;
};

typedef std::map<CBstr, CComPtr<CCustomizationMailCondition>, CBstrLessNoCase> MailConditionMap;

class CCustomizationMailConditions : public IDispatchImpl<ICustomizationMailConditions>,
                                     public KxSupportErrorInfoOf<CCustomizationMailConditions>,
                                     public CComObjectRootEx<CComMultiThreadModel>,
                                     public CComCoClass<CCustomizationMailConditions>,
                                     public CItemsSection<MailConditionMap> {
  KX_COCLASS(CCustomizationMailConditions, CustomizationMailConditions)

  CCustomizationMailConditions();

  // DIGEST becomes the digest; every row of DATA (MC_USER, MC_CONDITION) one condition, not
  // updated. 5000 "Unexpected empty parameter." for a text without a record; the reader's error
  // for a malformed one.
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text) override;

  // Removed conditions included; 1850 "The mail condition for <name> does not exist" when none.
  HRESULT get_Condition(BSTR Name, MAIL_CONDITIONS_TYPE ConditionType, ICustomizationMailCondition** pVal) override;
  // All conditions in key order, removed ones included.
  HRESULT get_Conditions(IList** pVal) override;
  // 5100 for a blank name or a type other than user (0) and field (1); 1002 for the key of a live
  // condition; a removed one is revived (text unchanged) and returned.
  HRESULT AddCondition(BSTR Name, MAIL_CONDITIONS_TYPE ConditionType, BSTR ConditionText,
                       ICustomizationMailCondition** pVal) override;
  // Marks the condition deleted; 1850 when none.
  HRESULT RemoveCondition(BSTR Name, MAIL_CONDITIONS_TYPE ConditionType) override;
  // TRUE when the key is held, removed conditions included.
  HRESULT get_ConditionExist(BSTR Name, MAIL_CONDITIONS_TYPE ConditionType, VARIANT_BOOL* pVal) override;

 private:
  CComPtr<CCustomizationMailCondition> Find(BSTR name, LONG type);
  HRESULT NotFound(BSTR name);
};
