// CKxBaseTestParameter and CTestParameter.
#include "testplan/test_parameter.h"

#include <string>

#include "connection/factory_getters.h"
#include "connection/server_link_calls.h"
#include "framework/notify_events.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "metadata/object_type_manager.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"
#include "testplan/owner_notification.h"
#include "testplan/parameter_members.h"

namespace {

constexpr LONG kParameterOwnerTestType = 10;
// The text sent with both the lock and the unlock event. CKxBaseTest::OnUnlockOwner finds in it
// neither "Empty" nor an opening brace, so the test's step parameter data stays as it is.
constexpr WCHAR kTestParameterLockText[] = u"ADD_TESTPARAM1";
constexpr WCHAR kDuplicateTestParameterText[] = u"A Parameter with this name already exists.";

bool IsParameterBlank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Moves both ends inward, with begin < end as the guard, so a text of blanks alone ends as an
// empty name and does not run past the buffer. "\t user id \n" becomes "user id"; the inner blank
// stays.
CBstr TrimmedParameterName(const CBstr& text) {
  const WCHAR* begin = text.GetString();
  const WCHAR* end = begin + text.GetLength();
  while (begin < end && IsParameterBlank(*begin)) ++begin;
  while (end > begin && IsParameterBlank(end[-1])) --end;
  return CBstr(std::u16string(begin, end).c_str());
}

// The number a VARIANT holds (a number, or a text of one); -1 otherwise.
LONG OwnerNumberOf(const VARIANT& owner) {
  _variant_t number;
  if (FAILED(VariantChangeType(&number, &owner, 0, VT_I4))) return -1;
  return number.lVal;
}

}  // namespace

CKxBaseTestParameter::CKxBaseTestParameter()
    : CKxBaseField(Global::GetObjectTypeManager().FindByTableName(CKxBaseTestParameter::kTable)) {}

// For callers that do not hold the object's lock, such as AfterCreate and _get_IsLocked. Methods
// that already hold it read the member directly.
LONG CKxBaseTestParameter::OwnerTestId() {
  LockGuard guard(*this);
  return ownerTestId_;
}

// The generic initialisation comes first, and a failure there leaves the owner id untouched. The
// owner id is then kept for new and stored parameters alike, because later posts, fetches and
// notifications send it.
HRESULT CKxBaseTestParameter::InitNewItem(const VARIANT& owner, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  HRESULT hr = CKxBaseField::InitNewItem(owner, link);
  if (FAILED(hr)) return hr;
  ownerTestId_ = OwnerNumberOf(owner);
  // Only a new parameter gets starting values, so a stored one is not marked as changed by being
  // loaded. An owner of "42" gives TP_TEST_ID "42" and TP_REF_COUNT "0".
  if (!IsVirtual()) return hr;
  hr = PutFieldString(CBstr(u"TP_TEST_ID"), CBstr(std::to_string(ownerTestId_).c_str()), nullptr, link);
  if (FAILED(hr)) return hr;
  return PutFieldString(CBstr(u"TP_REF_COUNT"), CBstr(u"0"), nullptr, link);
}

HRESULT CKxBaseTestParameter::PutFieldValue(const WCHAR* name, const VARIANT& value, IDispatch* item,
                                            const CRemApiLinkXPtr& link) {
  // Only the name is trimmed; other fields, and a null name, go to the base class untouched.
  if (!name || lstrcmpiW(name, u"TP_NAME") != 0) return CKxBaseField::PutFieldValue(name, value, item, link);
  try {
    CBstr text;
    // The value may be of another type than text, so it is turned into the field's text before
    // trimming.
    const HRESULT hr = VariantToFieldText(text, CBstr(name), value, link);
    if (FAILED(hr)) return hr;
    const _variant_t trimmed(TrimmedParameterName(text).GetString());
    return CKxBaseField::PutFieldValue(name, trimmed, item, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// A parameter is locked and unlocked through its owning test. Two results matter: hr says whether
// the event could be delivered, answer is what the test replied, and the second is returned only
// if the first succeeded. The parameter's lock is held meanwhile, so the order is parameter first,
// then test.
HRESULT CKxBaseTestParameter::TellOwnerLock(LONG event, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  CBstr text(kTestParameterLockText);
  LONG answer = 0;
  const HRESULT hr = Global::NotifyTestPlanOwner(link, kParameterOwnerTestType, ownerTestId_, event, text, &answer);
  if (FAILED(hr)) return hr;
  return answer;
}

// The changed flag stays false, since the lock belongs to the test and no field of the parameter
// is read anew here.
HRESULT CKxBaseTestParameter::_LockObject(const CRemApiLinkXPtr& link, bool* changed) {
  if (!changed) return E_POINTER;
  *changed = false;
  return TellOwnerLock(NotifyEvent::kLockOwner, link);
}

HRESULT CKxBaseTestParameter::_UnLockObject(const CRemApiLinkXPtr& link) {
  return TellOwnerLock(NotifyEvent::kUnlockOwner, link);
}

HRESULT CKxBaseTestParameter::_get_IsLocked(const CRemApiLinkXPtr& link, VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  CComPtr<IDispatch> test;
  // The state comes from the test's COM object, reached by type code and owner id. If the test or
  // its locking interface cannot be had, the error is returned and locked stays VARIANT_FALSE.
  HRESULT hr = LinkFactories::GetEntityByTypeCode(&test, link, kParameterOwnerTestType, OwnerTestId());
  if (FAILED(hr)) return hr;
  CComPtr<IObjectLockingSupport> locking;
  hr = test->QueryInterface(KxIidOf<IObjectLockingSupport>(), reinterpret_cast<void**>(&locking));
  if (FAILED(hr)) return hr;
  return locking->get_IsLocked(locked);
}

// Builds the opening of the post record and lets the base class continue from it. What the caller
// had in record is replaced.
HRESULT CKxBaseTestParameter::_BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    CFRec start;
    start.AddItem(u"TABLE_NAME", kTable);
    start.AddLong(u"OWNER_ID", ownerTestId_);
    if (IsVirtual()) {
      BSTR value = nullptr;
      HRESULT hr = GetFieldString(CBstr(u"TP_NAME"), &value, item, link);
      const CBstr name(value, false);
      if (FAILED(hr)) return hr;
      // These values travel in the opening record (the test as OWNER_ID), so their modified marks
      // are taken off. The name has to be read before this. A new parameter "user" of test 42
      // starts as TABLE_NAME, OWNER_ID 42, TP_NAME "user", TP_REF_COUNT 0.
      for (const WCHAR* field : {u"TP_NAME", u"TP_TEST_ID"}) {
        hr = ClearFieldModified(CBstr(field));
        if (FAILED(hr)) return hr;
      }
      start.AddItem(u"TP_NAME", name);
      LONG count = 0;
      hr = GetFieldLong(CBstr(u"TP_REF_COUNT"), &count, item, link);
      if (FAILED(hr)) return hr;
      hr = ClearFieldModified(CBstr(u"TP_REF_COUNT"));
      if (FAILED(hr)) return hr;
      start.AddLong(u"TP_REF_COUNT", count);
    }
    record = start.GetRecordString();
    return CKxBaseField::_BeforePost_(record, item, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTestParameter::_DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG) {
  LockGuard guard(*this);
  try {
    CComBSTR answer;
    Global::ServerCalls(link).GenericFRecCall(CComBSTR(u"PostSimpleKeyEntity"), CComBSTR(record.GetString()),
                                              &answer);
    reply = KxBstrText(answer);
    return S_OK;
  } catch (const _com_error& error) {
    // The low 16 bits of an HRESULT hold the code and the upper bits the severity and facility.
    // Masking them lets the server's code be compared whatever facility it came with, so the user
    // gets the readable duplicate-name message.
    if ((error.Error() & 0xFFFF) == KxAPI_TEST_PARAM_DUPLICATE_NAME)
      return MakeKxErrorText(KxAPI_TEST_PARAM_DUPLICATE_NAME, CBstr(kDuplicateTestParameterText));
    return MakeKxErrorFromComError(error);
  } catch (...) {
    return MakeKxErrorCode(KxOLE_UNEXPECTED);
  }
}

// Tells the test that it now has parameters. On this event CKxBaseTest stores the "Y" in
// HAS_TEST_PARAMS and replaces its cached step parameter data. OwnerTestId takes and leaves the
// lock, so the parameter is not locked by this method while the test works.
HRESULT CKxBaseTestParameter::AfterCreate(const CBstr&, const CRemApiLinkXPtr& link) {
  CBstr text(u"Y");
  return Global::NotifyTestPlanOwner(link, kParameterOwnerTestType, OwnerTestId(), NotifyEvent::kParametersChanged,
                                     text);
}

HRESULT CKxBaseTestParameter::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    CFRec record(request);
    // The request is parsed before anything is added to it; one that cannot be read is refused
    // without a call to the server.
    if (record.ReadRecord() < 0) return MakeKxErrorCode(KxOLE_UNEXPECTED);
    record.AddItem(u"TABLE_NAME", kTable);
    record.AddLong(u"OWNER_ID", ownerTestId_);
    // A versioned id means a parameter of a stored test version, which is read with the history
    // function. The record sent is the same in both cases.
    const bool stored = dynamic_cast<const CVersionedID*>(Ids().ExtensibleId()) != nullptr;
    CComBSTR answer;
    Global::ServerCalls(link).GenericFRecCall(CComBSTR(stored ? u"GetHistStepParams" : u"GetSimpleKeyEntity"),
                                              CComBSTR(record.GetRecordString().GetString()), &answer);
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// ---- CTestParameter ----

HRESULT CTestParameter::get_Name(BSTR* pVal) {
  return KxGetTextMember<CKxBaseTestParameter>(this, "get_Name", u"TP_NAME", pVal);
}
HRESULT CTestParameter::put_Name(BSTR newVal) {
  return KxPutTextMember<CKxBaseTestParameter>(this, "put_Name", u"TP_NAME", newVal);
}
HRESULT CTestParameter::get_Description(BSTR* pVal) {
  return KxGetTextMember<CKxBaseTestParameter>(this, "get_Description", u"TP_DESCRIPTION", pVal);
}
HRESULT CTestParameter::put_Description(BSTR newVal) {
  return KxPutTextMember<CKxBaseTestParameter>(this, "put_Description", u"TP_DESCRIPTION", newVal);
}

HRESULT CTestParameter::get_DefaultValue(VARIANT* pVal) {
  return KxParameterFieldMember<CKxBaseTestParameter>(this, "get_Field", u"TP_DEFAULT_VALUE", pVal);
}

HRESULT CTestParameter::put_DefaultValue(VARIANT newVal) {
  return KxEntityMember<CKxBaseTestParameter>(this, "put_Field", [&](CKxBaseTestParameter& data) {
    return data.put_Field(u"TP_DEFAULT_VALUE", newVal, KxImpl().Item(), Link());
  });
}

HRESULT CTestParameter::get_OwnerTest(IDispatch** pVal) {
  // Cleared before the shared wrapper runs, so the out value is null even if the wrapper fails
  // before reaching the body. A null pointer is refused inside it, so that error takes the same
  // way as the others.
  if (pVal) *pVal = nullptr;
  return KxEntityMember<CKxBaseTestParameter>(this, "get_OwnerTest", [&](CKxBaseTestParameter& data) -> HRESULT {
    if (!pVal) return E_POINTER;
    LONG id = -1;
    // The test id is read from the field TP_TEST_ID and not from the owner id kept in the data
    // object, so a failed read is reported before any test is looked up.
    const HRESULT hr = data.GetFieldLong(CBstr(u"TP_TEST_ID"), &id, KxImpl().Item(), Link());
    if (FAILED(hr)) return hr;
    return LinkFactories::GetEntityByTypeCode(pVal, Link(), kParameterOwnerTestType, id);
  });
}

HRESULT CTestParameter::get_IsUsed(VARIANT_BOOL* pVal) {
  return KxParameterIsUsedMember<CKxBaseTestParameter>(this, pVal);
}

HRESULT CTestParameter::LockObject(VARIANT_BOOL* locked) {
  if (locked) *locked = VARIANT_FALSE;
  return KxEntityMember<CKxBaseTestParameter>(this, "LockObject", [&](CKxBaseTestParameter& data) -> HRESULT {
    if (!locked) return E_POINTER;
    bool changed = false;
    // The lock asked for is that of the owning test, so its reply becomes the result of this
    // member.
    return data._LockObject(Link(), &changed);
  });
}
