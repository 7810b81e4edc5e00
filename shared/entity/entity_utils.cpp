/*
 * Answers whether an automation entity has a version control object, and builds the default name
 * of a run. The entity is reached through IDispatch alone, so its concrete type need not be known.
 */
#include "entity/entity_utils.h"

#include "kx/clock.h"
#include "kx/com/comptr.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/format.h"
#include "translate/translate.h"

namespace {

// The entity's IDispatch, or null when it is no automation object.
CComPtr<IDispatch> DispatchOf(const VARIANT& entity) {
  CComPtr<IDispatch> dispatch;
  if (entity.vt == VT_DISPATCH) {
    dispatch = entity.pdispVal;
  } else if (entity.vt == VT_UNKNOWN && entity.punkVal) {
    // QueryInterface already added a reference. Attach takes that one over, where an assignment
    // would add a second and leak the object.
    IDispatch* asked = nullptr;
    if (SUCCEEDED(entity.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&asked)))) dispatch.Attach(asked);
  }
  return dispatch;
}

}  // namespace

bool HasVersionControl(const VARIANT& entity) {
  // Turns whatever the property call throws into false.
  try {
    CComPtr<IDispatch> dispatch = DispatchOf(entity);
    if (!dispatch) return false;
    const _variant_t vcs = KxDispatchCall(dispatch, u"VCS", DISPATCH_PROPERTYGET);
    if (vcs.vt == VT_DISPATCH) return vcs.pdispVal != nullptr;
    if (vcs.vt == VT_UNKNOWN) return vcs.punkVal != nullptr;
    return false;
  } catch (...) {
    return false;
  }
}

std::u16string MakeDefaultRunName() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // On 5 March at 09:07:02 the formatted part is "3-5 9-7-2".
  return TranslateStr(u"Run ") + KxFormat(u"%d-%d %d-%d-%d", now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}
