// CRule (coclass Rule): one notification rule of the project as the rule manager read it: on or
// off, its alerts by mail or not, its description and mail recipient. The two flags may be changed
// by a user whose groups hold TB_GRANT_MODIFY on RULES and posted with PostRule; a rule once
// changed stays marked modified, so every later Post sends it again.
//
// Locks: the rule's critical section guards every member that changes (the two flags and the
// modified mark, the strings); Post sends a copy taken under it, without holding it.
#pragma once

#include "connection/server_link.h"
#include "defects_rows_classes.h"
#include "kx/sync.h"
#include "runtime/strings/cbstr.h"

class CFRec;

class CRule : public KxImplements_Rule<CRule> {
 public:
  CRule();
  ~CRule();

  // The KxCreate step: the values of one GetRuleValue record (RL_ID, RL_DESCRIPTION, RL_RECIPIENT,
  // RL_IS_ACTIVE, RL_TO_MAIL; a flag is set when its text begins with "Y" or "y"), not modified.
  void Init(const CFRec& record, const CRemApiLinkXPtr& link);

  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_IsActive(VARIANT_BOOL* pVal) override;
  // Refused with 1300 (string 362) without the modify grant on RULES, the rule unchanged; any other
  // failure is 5000 "Unknown error".
  HRESULT put_IsActive(VARIANT_BOOL newVal) override;
  HRESULT get_ToMail(VARIANT_BOOL* pVal) override;
  HRESULT put_ToMail(VARIANT_BOOL newVal) override;
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT get_Recipient(BSTR* pVal) override;
  // The same permission; nothing sent unless modified; else {RL_ID, RL_IS_ACTIVE, RL_TO_MAIL} to
  // PostRule, any failure 5000 "Unknown error".
  HRESULT Post() override;

 private:
  // S_OK when the user may modify rules; else the refusal or the failure, published.
  HRESULT CheckModify();
  HRESULT PutFlag(VARIANT_BOOL CRule::*flag, VARIANT_BOOL value);

  CRemApiLinkXPtr link_;
  CRITICAL_SECTION section_;
  VARIANT_BOOL active_ = VARIANT_FALSE;
  VARIANT_BOOL toMail_ = VARIANT_FALSE;
  CBstr description_;
  CBstr recipient_;
  LONG id_ = 0;
  VARIANT_BOOL modified_ = VARIANT_FALSE;
};
