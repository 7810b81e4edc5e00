// The record factory's custom audit events: AddAuditRecord and UpdateAuditRecord. Only actions
// whose name begins with "CA_" (any letter case) are custom; neither member changes local objects.
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "defects/audit/audit_factories.h"
#include "defects_audit.h"
#include "idlgen/raising_call.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "runtime/errors/string_ids.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

// Reported when UpdateAuditRecord refuses an action; AddAuditRecord refuses with a bare E_FAIL
// instead and uses neither constant.
constexpr LONG kNotCustomCode = 0x4005;
constexpr WCHAR kNotCustomText[] = u"Update of not custom audit records is not allowed";

// The characters are tested one by one before three of them are copied, so a shorter text ends the
// test at its terminator and is not read past it. "ca_Deploy" passes, while "CA" fails at text[2].
bool IsCustomAction(const CBstr& action) {
  const WCHAR* text = action.GetString();
  if (!text || !text[0] || !text[1] || !text[2]) return false;
  return CBstr(text, 3).CompareNoCase(u"CA_") == 0;
}

// A text getter's value; its failure raised with the object's error information.
template <class I>
CBstr Read(I* object, HRESULT (I::*getter)(BSTR*)) {
  BSTR value = nullptr;
  const HRESULT hr = (object->*getter)(&value);
  // The value is wrapped before the failure is raised, so a text the getter returned already has
  // an owner when the raise leaves this function.
  CBstr text(value, false);
  KxRaiseOnFailure(hr, object, KxIidOf<I>());
  return text;
}

// Flattens the request record into its text form for the generic server call; function names the
// operation the server runs. Both callers ignore the returned answer.
CBstr Send(const CRemApiLinkXPtr& link, const WCHAR* function, const CFRec& request) {
  CComBSTR answer;
  Global::ServerCalls(link).GenericFRecCall(CComBSTR(function), CComBSTR(request.GetRecordString().GetString()),
                                            &answer);
  return KxBstrText(answer);
}

}  // namespace

HRESULT CAuditRecordFactory::AddAuditRecord(IDispatch* data) {
  return KxMethod(this, "AddAuditRecord", KxIidOf<IAuditRecordAdder>(), [&]() -> HRESULT {
    if (!data) return E_POINTER;
    CComPtr<IAuditRecordData> event;
    HRESULT hr = data->QueryInterface(KxIidOf<IAuditRecordData>(), reinterpret_cast<void**>(&event));
    if (FAILED(hr)) return hr;
    // Covers a QueryInterface that reports success but hands out no pointer, since Read calls
    // through the pointer unchecked.
    if (!event) return E_NOINTERFACE;
    const CBstr action = Read(event.p, &IAuditRecordData::get_Action);
    // Not a custom event: refused without error information (none left from before), nothing sent.
    if (!IsCustomAction(action)) {
      SetErrorInfo(0, nullptr);
      return E_FAIL;
    }
    CFRec values;
    // Each Read can raise, and all of them run before Send, so a getter that fails leaves the
    // server untouched.
    values.AddItem(u"AU_ENTITY_ID", Read(event.p, &IAuditRecordData::get_EntityID).GetString());
    values.AddItem(u"AU_ENTITY_TYPE", Read(event.p, &IAuditRecordData::get_EntityType).GetString());
    values.AddItem(u"AU_ACTION", action.GetString());
    values.AddItem(u"AU_DESCRIPTION", Read(event.p, &IAuditRecordData::get_Description).GetString());
    // The event interface is read for four texts and no father id, so each added event goes out
    // with -1 in the column that a record's get_ContextID reads.
    values.AddLong(u"AU_FATHER_ID", -1);
    CFRec request;
    // The values travel as one text item nested inside the request, not as items of the request
    // itself.
    request.AddItem(u"NEW_VALUES", values.GetRecordString().GetString());
    Send(Link(), u"AddAuditEvent", request);
    return S_OK;
  });
}

HRESULT CAuditRecordFactory::UpdateAuditRecord(IDispatch* data, IDispatch* record) {
  return KxMethod(this, "UpdateAuditRecord", KxIidOf<IAuditRecordUpdater>(), [&]() -> HRESULT {
    // Connection and permission are checked before the arguments, so a caller without permission
    // gets that answer even when it passes null pointers.
    CKxUserSession* session = Link().UserSession();
    if (!session) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    if (!Global::HexMaskFirstBitSet(session->Group().GetString()))
      return MakeKxErrorId(FIELD_E_NO_PERMISSION, kNoPermissionString);
    if (!data || !record) return E_POINTER;
    CComPtr<IAuditRecordData> event;
    HRESULT hr = data->QueryInterface(KxIidOf<IAuditRecordData>(), reinterpret_cast<void**>(&event));
    if (FAILED(hr)) return hr;
    CComPtr<IAuditRecord> stored;
    hr = record->QueryInterface(KxIidOf<IAuditRecord>(), reinterpret_cast<void**>(&stored));
    if (FAILED(hr)) return hr;
    if (!event || !stored) return E_NOINTERFACE;
    const CBstr newAction = Read(event.p, &IAuditRecordData::get_Action);
    const CBstr oldAction = Read(stored.p, &IAuditRecord::get_Action);
    // The stored action must be custom, while an empty new action means that it stays as it is.
    // Stored "CA_Build" with new "" passes; stored "CA_Build" with new "Login" is refused, and so
    // is stored "Login" with any new action.
    if (!IsCustomAction(oldAction) || (!newAction.IsEmpty() && !IsCustomAction(newAction)))
      return MakeKxErrorText(kNotCustomCode, CBstr(kNotCustomText));

    // Ties one column to the getter of the client's event and the getter of the stored record, so
    // that a single loop can build both value records.
    struct Pair {
      const WCHAR* item;
      HRESULT (IAuditRecordData::*given)(BSTR*);
      HRESULT (IAuditRecord::*current)(BSTR*);
    };
    const Pair pairs[] = {
        {u"AU_ACTION", &IAuditRecordData::get_Action, &IAuditRecord::get_Action},
        {u"AU_ENTITY_ID", &IAuditRecordData::get_EntityID, &IAuditRecord::get_EntityID},
        {u"AU_ENTITY_TYPE", &IAuditRecordData::get_EntityType, &IAuditRecord::get_EntityType},
        {u"AU_DESCRIPTION", &IAuditRecordData::get_Description, &IAuditRecord::get_Description},
    };
    CFRec newValues;
    CFRec oldValues;
    for (const Pair& pair : pairs) {
      const CBstr value = Read(event.p, pair.given);
      // An empty text means "not given", so a field cannot be blanked through this call. With just
      // a description given, both records hold AU_DESCRIPTION alone; with nothing given both stay
      // empty and the request is still sent.
      if (value.IsEmpty()) continue;
      newValues.AddItem(pair.item, value.GetString());
      // Written under the same item name as the new value, so OLD_VALUES and NEW_VALUES always
      // list the same columns.
      oldValues.AddItem(pair.item, Read(stored.p, pair.current).GetString());
    }
    LONG id = -1;
    // Read handles text getters only, so this number is fetched directly and its failure is
    // returned instead of raised.
    hr = stored->get_ActionID(&id);
    if (FAILED(hr)) return hr;
    CFRec request;
    request.AddLong(u"ID", id);
    request.AddItem(u"NEW_VALUES", newValues.GetRecordString().GetString());
    request.AddItem(u"OLD_VALUES", oldValues.GetRecordString().GetString());
    Send(Link(), u"UpdateAuditEvent", request);
    return S_OK;
  });
}
