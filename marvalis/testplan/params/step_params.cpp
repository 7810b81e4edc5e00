/*
 * Puts a COM face on a parameter set. The value members go through Forward, which opens the method
 * boundary, takes the collection's lock and runs one collection operation. Load, Save and Refresh
 * go to the set instead, and the set calls back into Call for its server requests, so the link
 * stays in this object. Refresh and Save work on the owner that an earlier load stored; before
 * that, the owner's type and keys are all -1.
 */
#include "testplan/params/step_params.h"

#include "connection/server_link_calls.h"
#include "framework/notify_events.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "metadata/object_type_manager.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/make_error.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"
#include "testplan/owner_notification.h"
#include "testplan/params/param_check.h"

void CStepParams::Init(const CRemApiLinkXPtr& link) { link_ = link; }

// The table lookup can throw, so callers build the owner inside their own try block.
StepParamOwner CStepParams::OwnerOf(LONG ownerType, LONG key1, LONG key2, LONG key3) const {
  StepParamOwner owner;
  owner.type = ownerType;
  owner.key1 = key1;
  owner.key2 = key2;
  owner.key3 = key3;
  owner.table = Global::GetObjectTypeManager().GetTableName(ownerType);
  return owner;
}

// This is no interface member and has no method boundary around it, so the exception is turned
// into a result here. Server failures do not arrive as exceptions: Call has already made them
// results.
HRESULT CStepParams::Load(LONG ownerType, LONG key1, LONG key2, LONG key3, LONG version, bool history) {
  try {
    return set_.Load(OwnerOf(ownerType, key1, key2, key3), version, history, *this);
  } catch (const CGenException& error) {  // no object types: the module is not attached
    return Global::MakeKxError(error.Code(), error.Message().GetString(), GUID_NULL, GUID_NULL);
  }
}

// The set's text load returns nothing, so a failure can show itself only as an exception.
HRESULT CStepParams::LoadFromText(LONG ownerType, LONG key1, LONG key2, const CBstr& text) {
  try {
    set_.LoadFromText(OwnerOf(ownerType, key1, key2, -1), text);
    return S_OK;
  } catch (const CGenException& error) {
    return Global::MakeKxError(error.Code(), error.Message().GetString(), GUID_NULL, GUID_NULL);
  }
}

// The set calls this in the middle of its own work, so no exception may pass back through it. A
// _com_error keeps its details in the published error; anything else becomes KxOLE_UNEXPECTED. The
// reply is assigned only after the call returned, so a failed call leaves it untouched.
HRESULT CStepParams::Call(const WCHAR* function, const CBstr& request, CBstr& reply) {
  try {
    CComBSTR answer;
    // Compares the characters, not the pointers. "PostSimpleKeyEntity", for example, takes the
    // other branch, where the function name travels as an argument.
    if (std::u16string(function) == u"GetStepParams") {
      Global::ServerCalls(link_).GetStepParams(CComBSTR(request.GetString()), &answer);
    } else {
      Global::ServerCalls(link_).GenericFRecCall(CComBSTR(function), CComBSTR(request.GetString()), &answer);
    }
    reply = KxBstrText(answer);
    return S_OK;
  } catch (const _com_error& error) {
    return Global::MakeKxError(error, GUID_NULL, GUID_NULL);
  } catch (...) {
    return Global::MakeKxError(KxOLE_UNEXPECTED, GUID_NULL, GUID_NULL);
  }
}

HRESULT CStepParams::NotifyOwner(const StepParamOwner& owner) {
  CBstr text;
  // With key 1 = 12 and key 2 = 7 entity 7 is told; with key 2 = -1 it is entity 12.
  return Global::NotifyTestPlanOwner(link_, owner.type, owner.key2 != -1 ? owner.key2 : owner.key1,
                                     NotifyEvent::kParametersChanged, text);
}

template <class Operation>
HRESULT CStepParams::Forward(const char* method, Operation&& operation) {
  return KxMethod(this, method, [&]() -> HRESULT {
    // The guard lives in the inner lambda, so the lock is released before KxMethod gets the
    // result.
    CParamCollection::Guard guard(set_.Collection().Lock());
    return operation(set_.Collection());
  });
}

HRESULT CStepParams::get_Count(LONG* pVal) {
  return Forward("get_Count", [&](CParamCollection& values) -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = values.Count();
    return S_OK;
  });
}

HRESULT CStepParams::get_ParamValue(VARIANT vParam, BSTR* pVal) {
  return Forward("get_ParamValue", [&](CParamCollection& values) { return values.GetParamValue(vParam, pVal); });
}

// Changes the collection only; the server hears of it at the next Save.
HRESULT CStepParams::put_ParamValue(VARIANT vParam, BSTR newVal) {
  return Forward("put_ParamValue", [&](CParamCollection& values) { return values.PutParamValue(vParam, newVal); });
}

HRESULT CStepParams::ClearParam(VARIANT vParam) {
  return Forward("ClearParam", [&](CParamCollection& values) { return values.ClearParam(vParam); });
}

HRESULT CStepParams::get_ParamType(VARIANT vParam, BSTR* pVal) {
  return Forward("get_ParamType", [&](CParamCollection& values) { return values.GetParamType(vParam, pVal); });
}

HRESULT CStepParams::put_ParamType(VARIANT vParam, BSTR newVal) {
  return Forward("put_ParamType", [&](CParamCollection& values) { return values.PutParamType(vParam, newVal); });
}

HRESULT CStepParams::get_ParamExist(BSTR ParamName, VARIANT_BOOL* pVal) {
  return Forward("get_ParamExist", [&](CParamCollection& values) { return values.ParamExist(ParamName, pVal); });
}

HRESULT CStepParams::BaseValue(VARIANT vParam, VARIANT_BOOL* HasBaseValue, BSTR* pVal) {
  return Forward("BaseValue", [&](CParamCollection& values) { return values.BaseValue(vParam, HasBaseValue, pVal); });
}

HRESULT CStepParams::get_ParamName(LONG Position, BSTR* pVal) {
  return Forward("get_ParamName", [&](CParamCollection& values) { return values.ParamName(Position, pVal); });
}

HRESULT CStepParams::get_Type(VARIANT vParam, LONG* pVal) {
  return Forward("get_Type", [&](CParamCollection& values) { return values.Type(vParam, pVal); });
}

// Takes no guard of its own: the set locks for its part, and the owner must be told after that
// lock was left.
HRESULT CStepParams::Save() {
  return KxMethod(this, "Save", [&]() -> HRESULT {
    bool stored = false;
    const HRESULT hr = set_.Save(*this, &stored);
    if (!stored) return hr;
    // A failed removal after a stored post is answered after the owner heard of the post.
    const HRESULT told = NotifyOwner(set_.Owner());
    // After a good save a failed notification is the answer, although the values are already
    // stored or kept.
    return FAILED(hr) ? hr : told;
  });
}

HRESULT CStepParams::Refresh() {
  return KxMethod(this, "Refresh", [&]() -> HRESULT {
    // Held over both steps, so that no other load can change the owner between the copy and the
    // new load. The set's Load takes the same lock again, which needs a lock the thread can
    // re-enter. A successful reload replaces values that were changed but not saved.
    CParamCollection::Guard guard(set_.Collection().Lock());
    const StepParamOwner owner = set_.Owner();
    return set_.Load(owner, -1, false, *this);
  });
}

HRESULT CStepParams::AddParam(BSTR ParamName, BSTR) {
  return KxMethod(this, "AddParam", [&]() -> HRESULT { return Global::CheckParamText(ParamName); });
}

HRESULT CStepParams::DeleteParam(VARIANT) {
  return KxMethod(this, "DeleteParam", [&]() -> HRESULT { return S_OK; });
}

namespace Global {

// KxCreate passes the link on to Init; the caller still has to load the object.
HRESULT MakeStepParams(const CRemApiLinkXPtr& link, CStepParams** made) { return KxCreate<CStepParams>(made, link); }

}  // namespace Global
