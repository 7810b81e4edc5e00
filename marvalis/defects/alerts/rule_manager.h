// CKxRuleManager (coclass RuleManager): the project's notification rules, read once with
// GetRuleValue and kept by id (ascending) until Rules is asked with NeedRefresh; the connection's
// Rules property makes a new one bound to its link on every read (Global::MakeRuleManager,
// installed by the module entry).
//
// Locks: the manager's critical section covers each GetRule and Rules call whole, the server call
// included; a rule's own lock is never taken under it.
#pragma once

#include <map>

#include "connection/server_link.h"
#include "defects_rows_classes.h"
#include "kx/com/comptr.h"
#include "kx/sync.h"

class CKxRuleManager : public KxImplements_RuleManager<CKxRuleManager> {
 public:
  CKxRuleManager();
  ~CKxRuleManager();

  // A copy of the link; the rules are read again on the next request.
  void SetLink(const CRemApiLinkXPtr& link);
  // The KxCreate step: SetLink.
  void Init(const CRemApiLinkXPtr& link) { SetLink(link); }

  // S_FALSE and null for an id the server did not list.
  HRESULT GetRule(LONG ID, IDispatch** Rule) override;
  // A new plain list of the rules in ascending id order; the same rule objects until a reload.
  HRESULT get_Rules(VARIANT_BOOL NeedRefresh, IList** pVal) override;

 private:
  // Called with the section held. A failed call is its COM error; any other failure 5000.
  HRESULT LoadRules();

  CRITICAL_SECTION section_;
  CRemApiLinkXPtr link_;
  std::map<LONG, CComPtr<IDispatch>> rules_;
  bool loaded_ = false;
};

namespace Global {
// The connection's maker of its Rules property: a new manager bound to a copy of the link.
HRESULT MakeRuleManager(const CRemApiLinkXPtr& link, IDispatch** manager);
}  // namespace Global
