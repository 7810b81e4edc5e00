/*
 * Serves notification rules by id or as a list from a map that one server call fills and later
 * requests use again. GetRule and get_Rules take the lock, run LoadRules when nothing is loaded or
 * a refresh is asked, then answer from the map. SetLink marks the map as not loaded, so the next
 * request reads through the new link.
 */
#include "defects/alerts/rule_manager.h"

#include "connection/server_link_calls.h"
#include "defects/alerts/rule.h"
#include "framework/list.h"
#include "kx/com/combstr.h"
#include "kx/com/object.h"
#include "kx/comutil.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

CKxRuleManager::CKxRuleManager() { InitializeCriticalSection(&section_); }

CKxRuleManager::~CKxRuleManager() { DeleteCriticalSection(&section_); }

void CKxRuleManager::SetLink(const CRemApiLinkXPtr& link) {
  KxSectionLock guard(section_);
  link_ = link;
  loaded_ = false;
}

HRESULT CKxRuleManager::LoadRules() {
  try {
    CFRec request;
    request.AddItem(u"IDS", u"");
    CComBSTR reply;
    Global::ServerCalls(link_).GetRuleValue(CComBSTR(request.GetRecordString().GetString()), &reply);
    // Cleared after the server call has returned, so a call that throws leaves the former rules in
    // place.
    rules_.clear();
    CFRec reader(KxBstrText(reply));
    while (reader.ReadRecord() == 1) {
      CComPtr<IDispatch> rule;
      HRESULT hr = KxCreate<CRule>(&rule, reader, link_);
      if (FAILED(hr)) return hr;
      // A repeated RL_ID replaces the earlier entry: two records with id 7 leave one rule, the
      // later.
      rules_[reader.GetLongValue(u"RL_ID")] = rule;
    }
    loaded_ = true;
    return S_OK;
  } catch (const _com_error& error) {
    return Global::MakeKxError(error, CLSID_RuleManager, KxIidOf<IRuleManager>());
  } catch (...) {
    return Global::MakeKxError(KxOLE_UNEXPECTED, CLSID_RuleManager, KxIidOf<IRuleManager>());
  }
}

HRESULT CKxRuleManager::GetRule(LONG ID, IDispatch** Rule) {
  return KxMethod(this, "GetRule", [&]() -> HRESULT {
    if (!Rule) return E_POINTER;
    *Rule = nullptr;
    KxSectionLock guard(section_);
    if (!loaded_) {
      HRESULT hr = LoadRules();
      if (FAILED(hr)) return hr;
    }
    const auto found = rules_.find(ID);
    // S_FALSE passes a SUCCEEDED test, so a caller has to check the pointer as well.
    if (found == rules_.end()) return S_FALSE;
    return found->second.CopyTo(Rule);
  });
}

HRESULT CKxRuleManager::get_Rules(VARIANT_BOOL NeedRefresh, IList** pVal) {
  return KxMethod(this, "get_Rules", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    KxSectionLock guard(section_);
    if (NeedRefresh || !loaded_) {
      HRESULT hr = LoadRules();
      if (FAILED(hr)) return hr;
    }
    CComPtr<IList> list;
    HRESULT hr = Global::MakeFrameworkPlainList(&list);
    if (FAILED(hr)) return hr;
    for (const auto& [id, rule] : rules_) {
      // A plain VARIANT that borrows the map's reference; it is not cleared, since clearing would
      // release a reference it does not own.
      VARIANT item;
      item.vt = VT_DISPATCH;
      item.pdispVal = rule;
      hr = list->Add(item);
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  });
}

namespace Global {

HRESULT MakeRuleManager(const CRemApiLinkXPtr& link, IDispatch** manager) {
  return KxCreate<CKxRuleManager>(manager, link);
}

}  // namespace Global
