// CStepParams (coclass StepParams, IStepParams): the parameter values of one owner as a COM
// object over a CStepParamSet (step_param_set.h), with a copy of its maker's server link. Its
// owners load it (Load: from the server; LoadFromText: from a text they hold); a client reads and
// changes the values and saves them. After a save that sent or kept something, the owner entity is
// told (event 20, empty text) through the project's subscriptions: its type is the owner type, its
// key the extensible id of the owner type's table with key 2 (key 1 when key 2 is -1).
//
// Locks: the set's lock for every member, server calls included; the owner is told after it was
// left, so an owner that holds its own lock while it loads never waits on a saving thread.
#pragma once

#include <string>

// The folder's skeletons name the test's extensible data class: its template comes first.
#include "framework/extensible_entity_base.h"
#include "connection/server_link.h"
#include "testplan/params/step_param_set.h"
#include "testplan_rows_classes.h"

class CStepParams : public KxImplements_StepParams<CStepParams>, private IStepParamServer {
 public:
  // The KxCreate step: the link the object calls the server with.
  void Init(const CRemApiLinkXPtr& link);

  // The owner's values from the server ("GetHistStepParams" with the version when `history`).
  HRESULT Load(LONG ownerType, LONG key1, LONG key2, LONG key3, LONG version, bool history);
  // The owner's values from a text it holds ("Empty": none), without a server call.
  HRESULT LoadFromText(LONG ownerType, LONG key1, LONG key2, const CBstr& text);
  // The requests a run or run step keeps until its own post (empty when none).
  CBstr GetPendingRecord() { return set_.PendingRecord(); }
  CBstr GetPendingRemovalRecord() { return set_.PendingRemovalRecord(); }
  // The test a prefixed parameter name comes from; -1 for a name without a prefix.
  static LONG TestOfPrefixedName(const std::u16string& name) { return CStepParamSet::TestOfPrefixedName(name); }

  // ---- IStepParams ----
  HRESULT get_Count(LONG* pVal) override;
  HRESULT get_ParamValue(VARIANT vParam, BSTR* pVal) override;
  HRESULT put_ParamValue(VARIANT vParam, BSTR newVal) override;
  HRESULT ClearParam(VARIANT vParam) override;
  HRESULT get_ParamType(VARIANT vParam, BSTR* pVal) override;
  HRESULT put_ParamType(VARIANT vParam, BSTR newVal) override;
  HRESULT get_ParamExist(BSTR ParamName, VARIANT_BOOL* pVal) override;
  HRESULT BaseValue(VARIANT vParam, VARIANT_BOOL* HasBaseValue, BSTR* pVal) override;
  HRESULT get_ParamName(LONG Position, BSTR* pVal) override;
  HRESULT get_Type(VARIANT vParam, LONG* pVal) override;
  // The changed values sent (or kept, for a run or run step); then the owner told.
  HRESULT Save() override;
  // Loads again for the stored owner and keys (not at a version).
  HRESULT Refresh() override;
  // Checks the name (Global::CheckParamText) and answers its result; nothing is added: the
  // parameters come from the server.
  HRESULT AddParam(BSTR ParamName, BSTR ParamValue) override;
  // Does nothing.
  HRESULT DeleteParam(VARIANT vParam) override;

 private:
  // Inside the method boundary (log record named method), the operation on the collection with
  // its lock held.
  template <class Operation>
  HRESULT Forward(const char* method, Operation&& operation);
  // IStepParamServer: "GetStepParams" is the server's own function, the others generic calls. A
  // server error is published as this object's error and answered.
  HRESULT Call(const WCHAR* function, const CBstr& request, CBstr& reply) override;
  // The owner of the set, of the type's table.
  StepParamOwner OwnerOf(LONG ownerType, LONG key1, LONG key2, LONG key3) const;
  // Event 20 with an empty text to the owner entity; 5010 (string 219) without the project data.
  HRESULT NotifyOwner(const StepParamOwner& owner);

  CRemApiLinkXPtr link_;
  CStepParamSet set_;
};

namespace Global {

// A new StepParams object on a copy of the link, one reference for the caller.
HRESULT MakeStepParams(const CRemApiLinkXPtr& link, CStepParams** made);

}  // namespace Global
