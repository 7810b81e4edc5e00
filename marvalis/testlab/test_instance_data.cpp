// CKxBaseTSTest: construction, keys, new instances, the field rules, notifications, post and
// fetch, alerts, coverage, defect links and the server-side descriptions.
#include "testlab/test_instance_data.h"

#include <cwchar>
#include <string>

#include "connection/factory_getters.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "defects_alerts.h"
#include "framework_seams.h"
#include "instances/kept_bug_link_factory.h"
#include "kx/com/combstr.h"
#include "kx/text.h"
#include "kx/safearray.h"
#include "metadata/object_type_manager.h"
#include "runtime/errors/module_strings.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kTestInstanceNoRunText = 103;  // "No Run"
constexpr WCHAR kTestInstanceNotVirtualText[] = u"Test can't be virtual";
constexpr WCHAR kTestInstanceNoTestText[] =
    u"Test ID was not set, or has an invalid value, so TsTest cannot be created.";
// Not a stored field but a signal: put_Field recognises this name and writes the value to
// TS_STEPS.
constexpr WCHAR kTestInstanceStepsNotify[] = u"TS_STEPSNOTIFY";
// These numbers are compared with payload.event in OnNotify, so they have to stay equal to what
// the senders of the notifications use.
constexpr LONG kTestInstanceDesignAdded = 1;
constexpr LONG kTestInstanceDesignEmptied = 2;
constexpr LONG kTestInstanceOwnerMoved = 9;
constexpr LONG kTestInstanceLockEvent = 14;
constexpr LONG kTestInstanceUnlockEvent = 15;
constexpr LONG kTestInstanceStepParamsEvent = 20;
constexpr LONG kTestInstanceAlertEvent = 21;

// The VARIANT a by-reference VARIANT points at; the value itself otherwise.
const VARIANT& TestInstanceGiven(const VARIANT& value) {
  // Only one level is unwrapped, and a null pointer gives back the outer value. The result refers
  // into the argument and must not outlive it.
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

CBstr TestInstanceDecimal(LONG number) { return CBstr(std::to_string(number).c_str()); }

// The object of a VT_DISPATCH / VT_UNKNOWN value (direct or by reference), else null.
IUnknown* TestInstanceObject(const VARIANT& value) {
  const VARTYPE type = value.vt & VT_TYPEMASK;
  if (type != VT_DISPATCH && type != VT_UNKNOWN) return nullptr;
  // ppunkVal serves both types because the VARIANT members share their storage and IDispatch
  // derives from IUnknown. The pointer is borrowed: no reference is added, so the caller must not
  // release it.
  if ((value.vt & VT_BYREF) != 0) return value.ppunkVal ? *value.ppunkVal : nullptr;
  return value.punkVal;
}

// Up to three "~"-separated decimal numbers of the text; the count read.
int TestInstanceKeyNumbers(const WCHAR* text, LONG numbers[3]) {
  int count = 0;
  const WCHAR* part = text;
  while (count < 3) {
    WCHAR* end = nullptr;
    numbers[count] = static_cast<LONG>(wcstol(part, &end, 10));
    // When wcstol finds no digits it leaves end at part, which ends the reading without counting
    // the part. "12~34~56" gives 3, "12~34" gives 2, "12~x" gives 1 and "x~5" gives 0. Only
    // entries below the returned count are meaningful.
    if (end == part) break;
    ++count;
    // The number is already counted here, so "12~34x" still gives 2. The loop limit leaves a
    // fourth part unread.
    if (*end != u'~') break;
    part = end + 1;
  }
  return count;
}

}  // namespace

CKxBaseTSTest::CKxBaseTSTest() : CKxBaseField(Global::GetObjectTypeManager().FindByTableName(kTable)) {
  SetErrorSource(Type().clsid_, KxIidOf<IAlertable>());
}

CKxBaseTSTest::~CKxBaseTSTest() {
  // This undoes SubscribeToTest and the key mapping made in SendFetchRequest. A virtual instance
  // or one without a test id skips both, and the project data is checked because it may be null by
  // now.
  if (testId_ > 0 && !IsVirtual() && !ProjectData().IsNull()) {
    ProjectData()->Unsubscribe(EntityKey(), this);
    if (!compositeKey_.IsEmpty()) ProjectData()->RemoveKeyMapping(compositeKey_);
  }
  bugLinkFactory_.Release();
}

LONG CKxBaseTSTest::NumericId() {
  _variant_t id;
  // The base version is named explicitly. The get_ID of this class calls NumericId itself, so a
  // virtual call here would recurse without end. An id that cannot be read or has no numeric form
  // gives kUnknown.
  if (FAILED(CKxBaseField::get_ID(&id))) return kUnknown;
  _variant_t number;
  if (FAILED(VariantChangeType(&number, &id, 0, VT_I4))) return kUnknown;
  return number.lVal;
}

CBstr CKxBaseTSTest::CompositeKey() {
  LockGuard guard(*this);
  return compositeKey_;
}

void CKxBaseTSTest::SetTestSetId(LONG id) {
  LockGuard guard(*this);
  testSetId_ = id;
}

// Serves the three id members: a value of 0 or more is known and returned at once, a negative one
// makes the field be read. With kept at -1 and the field at 42, the first call stores and returns
// 42 and the next call does not read the field. A failed read leaves kept as it was, so a later
// call tries again, and the caller sees a negative number, not an error.
LONG CKxBaseTSTest::KeptOrField(LONG& kept, const WCHAR* field, IDispatch* item, const CRemApiLinkXPtr& link) {
  // Guards nest on one thread: BuildLockRequest holds one while it calls TestSetId, which arrives
  // here and takes another. The lock must stay re-entrant.
  LockGuard guard(*this);
  if (kept >= 0) return kept;
  LONG value = kUnknown;
  if (SUCCEEDED(GetFieldLong(CBstr(field), &value, item, link))) kept = value;
  return kept;
}

LONG CKxBaseTSTest::TestSetId(IDispatch* item, const CRemApiLinkXPtr& link) {
  return KeptOrField(testSetId_, u"TC_CYCLE_ID", item, link);
}

LONG CKxBaseTSTest::TestId(IDispatch* item, const CRemApiLinkXPtr& link) {
  return KeptOrField(testId_, u"TC_TEST_ID", item, link);
}

LONG CKxBaseTSTest::ConfigurationId(IDispatch* item, const CRemApiLinkXPtr& link) {
  return KeptOrField(configId_, u"TC_TEST_CONFIG_ID", item, link);
}

// Splits the key forms of an instance into the id members and leaves the base class a plain key.
// The text "7~12~345" is test set 7, test 12 and id 345. "12~2", or an array of 12 and 2, is test
// 12 and instance 2 with an unknown id, which SendFetchRequest later replaces by the server's id.
// Any other key is passed on as given.
HRESULT CKxBaseTSTest::Initialize(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool virtualFather,
                                  const VARIANT& id) {
  const VARIANT& given = TestInstanceGiven(id);
  _variant_t key(given);
  {
    LockGuard guard(*this);
    if ((given.vt & VT_ARRAY) != 0 && (given.vt & VT_TYPEMASK) == VT_VARIANT) {
      SAFEARRAY* array = (given.vt & VT_BYREF) != 0 ? (given.pparray ? *given.pparray : nullptr) : given.parray;
      LONG lower = 0, upper = -1;
      // The number of elements decides, not the lower bound: bounds 0 to 1 and 1 to 2 both pass. A
      // null array stops at the first test.
      if (array && SUCCEEDED(SafeArrayGetLBound(array, 1, &lower)) &&
          SUCCEEDED(SafeArrayGetUBound(array, 1, &upper)) && upper - lower + 1 == 2) {
        LONG values[2] = {0, 0};
        for (LONG i = 0; i < 2; ++i) {
          LONG index = lower + i;
          _variant_t element, number;
          // An element that cannot be fetched or has no numeric form leaves its 0 in place. The
          // elements may themselves be references, hence the unwrapping.
          if (SUCCEEDED(SafeArrayGetElement(array, &index, &element)) &&
              SUCCEEDED(VariantChangeType(&number, &TestInstanceGiven(element), 0, VT_I4)))
            values[i] = number.lVal;
        }
        testId_ = values[0];
        instance_ = values[1];
        // Builds the same text a two-part string key has, so 12 and 2 give "12~2" and both forms
        // lead to the same key mapping.
        compositeKey_ = TestInstanceDecimal(values[0]);
        compositeKey_ += u"~";
        compositeKey_ += TestInstanceDecimal(values[1]);
      }
      // This applies to a VARIANT array of any length, so the base class does not receive an array
      // as its key.
      key = _variant_t(kUnknown);
    } else if (given.vt == VT_BSTR && given.bstrVal && wcschr(given.bstrVal, u'~') &&
               !CExtensibleID::IsExtensibleIdText(KxBstrText(given.bstrVal))) {
      // Extensible id texts that contain "~" were excluded by the condition and reach the base
      // class unchanged. The whole text is kept, also for three parts.
      compositeKey_ = KxBstrText(given.bstrVal);
      LONG numbers[3] = {0, 0, 0};
      const int count = TestInstanceKeyNumbers(given.bstrVal, numbers);
      // With fewer than two numbers neither branch applies: the id members stay as they were and
      // the key goes on in its original form.
      if (count == 3) {
        testSetId_ = numbers[0];
        testId_ = numbers[1];
        key = _variant_t(numbers[2]);
      } else if (count == 2) {
        // The test set of a two-part key stays unknown: the factory or TC_CYCLE_ID gives it.
        testId_ = numbers[0];
        instance_ = numbers[1];
        key = _variant_t(kUnknown);
      }
    }
  }
  // The lock is given up before the base class is called; only the splitting of the key needs it.
  return CKxBaseField::Initialize(link, isVirtual, isNew, virtualFather, key);
}

HRESULT CKxBaseTSTest::InitNewItem(const VARIANT& parent, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  HRESULT hr = CKxBaseField::InitNewItem(parent, link);
  if (FAILED(hr)) return hr;
  try {
    // The factory's test set fills a test set the key left unknown.
    _variant_t number;
    // A test set that came with the key wins: for "7~12~345" the parent is ignored, for "12~2" it
    // supplies the test set. A parent without a numeric form leaves it unknown.
    if (testSetId_ < 0 && SUCCEEDED(VariantChangeType(&number, &TestInstanceGiven(parent), 0, VT_I4)))
      testSetId_ = number.lVal;
    // A stored instance keeps what the server holds.
    if (!IsVirtual()) return hr;
    // From here on only a virtual instance is filled. The first failing step ends the method, and
    // the fields set before it stay set.
    HRESULT step = PutLoadedFieldValue(CBstr(u"TC_CYCLE_ID"), _variant_t(testSetId_), link);
    if (FAILED(step)) return step;
    step = PutLoadedFieldValue(CBstr(u"TC_STATUS"),
                               _variant_t(CBstrFromResourceId(kTestInstanceNoRunText).GetString()), link);
    if (FAILED(step)) return step;
    // The tester default needs the name of the logged-on user, so a link without a session fails
    // here instead of being followed through a null pointer.
    CKxUserSession* session = link.UserSession();
    if (!session) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    step = SetDefaultFieldValue(CBstr(u"TC_TESTER_NAME"), session->UserName(), link);
    if (FAILED(step)) return step;
    step = SetDefaultFieldValue(CBstr(u"TC_IS_DYNAMIC"), CBstr(u"N"), link);
    if (FAILED(step)) return step;
    // A new instance may have no test yet. In that case the subscription is left to _AfterPost_,
    // which learns the test id from the reply.
    if (testId_ > 0) {
      step = SubscribeToTest();
      if (FAILED(step)) return step;
    }
    return hr;
  } catch (...) {
    // The field, record and string helpers can throw. Exceptions are turned into a result here, as
    // in the other methods with this handler, so that they do not cross the COM boundary.
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTSTest::SubscribeToTest() {
  LONG test = kUnknown;
  CBstr key;
  {
    // Test id and object key are copied under one lock so that they belong together, and
    // SubscribeTo works on the copies. InitNewItem and _AfterPost_ still hold their own guards
    // during the call.
    LockGuard guard(*this);
    test = testId_;
    key = GetObjectKey();
  }
  return SubscribeTo(kTypeCode, key, kTestTypeCode, TestInstanceDecimal(test));
}

HRESULT CKxBaseTSTest::get_ID(VARIANT* id) {
  if (!id) return E_POINTER;
  LockGuard guard(*this);
  VariantInit(id);
  id->vt = VT_BSTR;
  // The id goes out as decimal text, 345 as "345". An instance without an id yields the text of
  // kUnknown, not an error, so callers have to check for it.
  id->bstrVal = SysAllocString(TestInstanceDecimal(NumericId()).GetString());
  return id->bstrVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKxBaseTSTest::get_Field(const WCHAR* name, VARIANT* value, IDispatch* item, const CRemApiLinkXPtr& link,
                                 bool typed) {
  // TSC_NAME is composed below; other names, and a null name, are left to the base class. The
  // comparison ignores case.
  if (!name || lstrcmpiW(name, u"TSC_NAME") != 0) return CKxBaseField::get_Field(name, value, item, link, typed);
  if (!value) return E_POINTER;
  // The stored name is read into a local variable, so a failure of this read leaves the caller's
  // VARIANT untouched.
  _variant_t stored;
  HRESULT hr = CKxBaseField::get_Field(name, &stored, item, link, typed);
  if (FAILED(hr)) return hr;
  LONG instance = 0;
  hr = GetFieldLong(CBstr(u"TC_TEST_INSTANCE"), &instance, item, link);
  CBstr text(u"[");
  text += TestInstanceDecimal(instance);
  text += u"]";
  _variant_t storedText;
  // Instance 3 with the stored name "Login" gives "[3]Login". An empty or null name, or one
  // without a text form, gives just "[3]".
  if (stored.vt != VT_EMPTY && stored.vt != VT_NULL && SUCCEEDED(VariantChangeType(&storedText, &stored, 0, VT_BSTR)))
    text += KxBstrText(storedText.bstrVal);
  VariantInit(value);
  value->vt = VT_BSTR;
  value->bstrVal = SysAllocString(text.GetString());
  return hr;
}

// Accepts a number, a text with a number, or an object, whose id is then used: "12" gives 12,
// while 0 and "-5" are refused. On an error number is not changed.
HRESULT CKxBaseTSTest::PositiveVirtualValue(const VARIANT& value, LONG& number) {
  _variant_t converted;
  if (IUnknown* object = TestInstanceObject(value)) {
    CComPtr<IBaseField> field;
    _variant_t id;
    if (SUCCEEDED(object->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&field))) &&
        SUCCEEDED(field->get_ID(&id)))
      VariantChangeType(&converted, &id, 0, VT_I4);
  } else {
    VariantChangeType(&converted, &value, 0, VT_I4);
  }
  // The conversion results above are not looked at, because a failed conversion leaves converted
  // without the type VT_I4. This one test therefore covers missing interfaces, unreadable ids and
  // values that are not numbers.
  if (converted.vt != VT_I4 || converted.lVal < 1)
    return MakeKxErrorText(KxOLE_INVALID_OBJECT_KEY, CBstr(kTestInstanceNotVirtualText));
  number = converted.lVal;
  return S_OK;
}

HRESULT CKxBaseTSTest::put_Field(const WCHAR* name, const VARIANT& value, IDispatch* item,
                                 const CRemApiLinkXPtr& link) {
  if (!name) return CKxBaseField::put_Field(name, value, item, link);
  try {
    // This must come before the prefix test below: the name starts with "TS" and would otherwise
    // be answered with S_FALSE and have no effect.
    if (lstrcmpiW(name, kTestInstanceStepsNotify) == 0) {
      // The test's step count as it now is, not a change of the instance.
      LockGuard guard(*this);
      return PutLoadedFieldValue(CBstr(u"TS_STEPS"), TestInstanceGiven(value), link);
    }
    // Fields with these prefixes cannot be set through the instance. The call counts as a success
    // without effect, so a caller has to look for S_FALSE to notice it. The comparison ignores
    // case.
    if (_wcsnicmp(name, u"TS", 2) == 0 || _wcsnicmp(name, u"CY", 2) == 0) return S_FALSE;
    const VARIANT& given = TestInstanceGiven(value);
    if (lstrcmpiW(name, u"TC_HOST_NAME") == 0) {
      // A host may be given as an object or as a name. From an object the HO_NAME field is taken
      // and stored as text; anything else goes to the base class as it came.
      if (IUnknown* object = TestInstanceObject(given)) {
        CComPtr<IBaseField> host;
        if (FAILED(object->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&host))))
          return MakeKxErrorCode(KxOLE_INVALID_OBJECT);
        _variant_t hostName;
        HRESULT hr = host->get_Field(CComBSTR(u"HO_NAME"), &hostName);
        if (FAILED(hr)) return hr;
        return CKxBaseField::put_Field(name, hostName, item, link);
      }
      return CKxBaseField::put_Field(name, value, item, link);
    }
    // The positive-number rule and the test lookup below apply only before the first post. A
    // stored instance takes the ordinary path for every field that gets this far.
    if (!IsVirtual()) return CKxBaseField::put_Field(name, value, item, link);
    // Points at the member that mirrors the field, and also serves as the mark for the three
    // checked fields. The names differ, so at most one comparison matches; null means an ordinary
    // field.
    LONG* kept = nullptr;
    if (lstrcmpiW(name, u"TC_TEST_ID") == 0) kept = &testId_;
    if (lstrcmpiW(name, u"TC_TEST_CONFIG_ID") == 0) kept = &configId_;
    if (lstrcmpiW(name, u"TC_TEST_INSTANCE") == 0) kept = &instance_;
    if (!kept) return CKxBaseField::put_Field(name, value, item, link);
    LONG number = 0;
    HRESULT hr = PositiveVirtualValue(given, number);
    if (FAILED(hr)) return hr;
    // A test id is accepted only if the link's test factory can deliver that test. The object
    // itself is dropped again; just the result counts. The lookup runs before this method takes
    // its lock.
    if (kept == &testId_) {
      CComPtr<IDispatch> factory;
      hr = LinkFactories::GetFactory(KxFactoryClass::kTest, link, &factory);
      if (FAILED(hr)) return hr;
      CComPtr<IBaseFactory> tests;
      if (!factory || FAILED(factory->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&tests))))
        return MakeKxErrorCode(KxOLE_UNEXPECTED);
      CComPtr<IDispatch> test;
      hr = tests->get_Item(_variant_t(number), &test);
      if (FAILED(hr)) return hr;
    }
    LockGuard guard(*this);
    // The field is written first and the member only after success, so a refused write leaves both
    // at their old values.
    hr = PutLoadedFieldValue(CBstr(name), _variant_t(number), link);
    if (FAILED(hr)) return hr;
    *kept = number;
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Applies a change reported from elsewhere to the loaded fields. Unknown events fall through to
// the base class, and so do those that need a link but come without one; the two design events
// answer S_OK themselves in that case.
LONG CKxBaseTSTest::OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) {
  // Once the last release has begun the object is being torn down, so a late notification must not
  // touch its fields or locks.
  if (LastReleaseBegun()) return S_FALSE;
  try {
    switch (payload.event) {
      case kTestInstanceDesignAdded:
      case kTestInstanceDesignEmptied: {
        const bool added = payload.event == kTestInstanceDesignAdded;
        // Event number and text must agree: 1 goes with "ADD_DES" and 2 with "EMP_DES". Other
        // combinations are accepted and ignored.
        if (payload.text.Compare(added ? u"ADD_DES" : u"EMP_DES") != 0 || !link) return S_OK;
        LockGuard guard(*this);
        // The value is a flag, not the real number of steps: 1 for some and 0 for none. That is
        // enough for get_HasSteps, which only asks whether it is zero.
        return PutLoadedFieldValue(CBstr(u"TS_STEPS"), _variant_t(added ? 1L : 0L), *link);
      }
      case kTestInstanceOwnerMoved: {
        if (!link) break;
        LockGuard guard(*this);
        SetVirtualFather(false);
        // The text is the decimal id of the new test set. Member and field are both updated,
        // because TestSetId returns a known member without looking at the field.
        testSetId_ = static_cast<LONG>(wcstol(payload.text.GetString(), nullptr, 10));
        return PutLoadedFieldValue(CBstr(u"TC_CYCLE_ID"), _variant_t(payload.text.GetString()), *link);
      }
      case kTestInstanceLockEvent: {
        if (!link) break;
        // _LockObject refuses a null pointer, so a variable is supplied although its value is not
        // needed here.
        bool changed = false;
        return _LockObject(*link, &changed);
      }
      case kTestInstanceUnlockEvent:
        if (!link) break;
        return _UnLockObject(*link);
      case kTestInstanceStepParamsEvent: {
        if (!link) break;
        LockGuard guard(*this);
        return PutLoadedFieldValue(CBstr(u"TS_STEP_PARAMS_DATA"), _variant_t(payload.text.GetString()), *link);
      }
      case kTestInstanceAlertEvent:
        if (!link) break;
        return UpdateAlertFromReply(payload.text, *link);
      default:
        break;
    }
  } catch (...) {
    return ErrorFromCurrentException();
  }
  return CKxBaseField::OnNotify(payload, link);
}

// Puts the identifying numbers into the record before the base class continues with it. A virtual
// instance sends only what it holds in its members; a stored one may read missing ids from its
// fields.
HRESULT CKxBaseTSTest::_BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) {
  try {
    CFRec out;
    if (IsVirtual()) {
      LockGuard guard(*this);
      // A test set is required, and in addition a test or a configuration. Test -1 with
      // configuration 5 in test set 7 passes; with configuration -1 it fails, and so does any
      // combination without a test set.
      if ((testId_ < 1 && configId_ < 0) || testSetId_ < 0)
        return MakeKxErrorText(FIELD_E_REQUIRED, CBstr(kTestInstanceNoTestText));
      out.AddLong(u"TESTSET", testSetId_);
      out.AddLong(u"TESTID", testId_);
    } else {
      out.AddLong(u"TESTSET", TestSetId(item, link));
      out.AddLong(u"TEST_INSTANCE", NumericId());
      out.AddLong(u"TESTID", TestId(item, link));
      // Called for its effect, not its result: it fills configId_ from the field if it is still
      // unknown, and the block below then writes that member.
      ConfigurationId(item, link);
    }
    {
      LockGuard guard(*this);
      out.AddLong(u"TESTCONFIGID", configId_);
    }
    record = out.GetRecordString();
    return CKxBaseField::_BeforePost_(record, item, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTSTest::_DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG) {
  try {
    CComBSTR answer;
    Global::ServerCalls(link).PostTSTest(CComBSTR(record.GetString()), &answer);
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTSTest::_AfterPost_(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  // The state has to be noted before the base class handles the reply, since that is where a
  // virtual instance can become a stored one.
  const bool wasVirtual = IsVirtual();
  HRESULT hr = CKxBaseField::_AfterPost_(reply, item, link);
  // Only the step from virtual to stored needs the work below. An update of a stored instance, or
  // a post that left it virtual, ends here.
  if (FAILED(hr) || !wasVirtual || IsVirtual()) return hr;
  try {
    CFRec answer(reply);
    if (answer.ReadRecord() == 1) {
      // The reply is a record whose FIELDS value is itself a record, hence the second reader. A
      // reply without it leaves the ids as they were.
      if (const WCHAR* fields = answer.GetValue(u"FIELDS")) {
        CFRec replied(fields);
        if (replied.ReadRecord() == 1) {
          // Only ids the reply contains are taken over, so a missing attribute does not overwrite
          // a known id. The configuration below follows the same rule.
          if (replied.IsAttribute(u"TC_TEST_ID")) testId_ = replied.GetLongValue(u"TC_TEST_ID");
          if (replied.IsAttribute(u"TC_TEST_CONFIG_ID")) configId_ = replied.GetLongValue(u"TC_TEST_CONFIG_ID");
        }
      }
    }
    if (testId_ > 0) {
      // SubscribeToTest reads the object key anew, so the subscription is tied to the key the
      // instance has after the post.
      const HRESULT subscribed = SubscribeToTest();
      if (FAILED(subscribed)) return subscribed;
    }
    return hr;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Completes the loader's request and sends it. For an instance known only by test and instance
// number it also learns the real id from the reply and moves the object, the cached fields and the
// key mapping over to it.
HRESULT CKxBaseTSTest::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  try {
    LockGuard guard(*this);
    CFRec record(request);
    if (record.ReadRecord() < 0) return MakeKxErrorCode(KxOLE_UNEXPECTED);
    const LONG id = NumericId();
    const bool withoutId = id == kUnknown;
    // An instance without id is named by its test and instance number.
    if (withoutId) {
      // IDS is removed because there is no id to ask for. For the key "12~2" the record carries
      // TESTID 12 and TEST_INSTANCE 2 instead.
      record.RemoveItem(u"IDS");
      record.AddLong(u"TESTID", testId_);
      record.AddLong(u"TEST_INSTANCE", instance_);
    } else if (!record.IsAttribute(u"IDS")) {
      record.AddLong(u"IDS", id);
    }
    // The member is used directly. TestSetId would try to read a field for an unknown test set, in
    // the middle of the request that is to bring the fields.
    record.AddLong(u"TESTSET", testSetId_);
    // This item and the three after it carry no value; they ask for extra data by being present.
    record.AddItem(u"HAS_LINKAGE", u"");
    record.AddItem(u"INCLUDE_COVERAGE_INFO", u"");
    record.AddItem(u"INCLUDE_ALERTS_INFO", u"");
    record.AddItem(u"INCLUDE_OLD_TO_NEW_KEY_MAPPING", u"");
    CComBSTR answer;
    Global::ServerCalls(link).GetTSTestValue(CComBSTR(record.GetRecordString().GetString()), &answer);
    reply = KxBstrText(answer);
    if (!withoutId) return S_OK;
    CFRec first(reply);
    // Without a record or an ID the instance keeps its unknown id and the reply is still handed
    // back as a success.
    if (first.ReadRecord() != 1 || !first.IsAttribute(u"ID")) return S_OK;
    const LONG newId = first.GetLongValue(u"ID");
    // The loader looks for the record under the key it asked with, the key of no id.
    const CBstr askedKey = GetObjectKey();
    // The caching has to come before the id is replaced below, because GetObjectKey follows the id
    // and the loader would not find the fields under the new key.
    if (const WCHAR* fields = first.GetValue(u"FIELDS"); fields && !ProjectData().IsNull())
      ProjectData()->PutCachedData(TableName(), askedKey, CBstr(fields));
    // The id is held in two places when there is an extensible id. Both are set, so that numeric
    // id and object key agree.
    if (CExtensibleID* extensible = Ids().ExtensibleId()) extensible->SetID(newId);
    Ids().SetId(_variant_t(newId));
    // Lets a later lookup by "12~2" find the instance under its real key. GetObjectKey is called
    // after the id was set and gives the new key; the destructor removes the mapping.
    if (!compositeKey_.IsEmpty() && !ProjectData().IsNull())
      ProjectData()->SetKeyMapping(compositeKey_, GetObjectKey());
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTSTest::_LockObject(const CRemApiLinkXPtr& link, bool* changed) {
  if (!changed) return E_POINTER;
  *changed = false;
  if (IsVirtual()) return S_FALSE;
  LockGuard guard(*this);
  try {
    const CBstr& stampField = Type().versionStampFieldName_;
    BSTR before = nullptr;
    // The version stamp is read before locking, so that the number raised below is the one from
    // before the lock.
    HRESULT hr = GetFieldString(stampField, &before, nullptr, link, true);
    const CBstr stamp(before, false);
    if (FAILED(hr)) return hr;
    hr = CKxBaseField::_LockObject(link, changed);
    if (FAILED(hr)) return hr;
    // The loaded stamp is moved on by one to follow the lock: "7" becomes 8, and an empty stamp
    // counts as 0 and becomes 1. This happens only after the base class has locked successfully.
    const HRESULT raised =
        PutLoadedFieldValue(stampField, _variant_t(static_cast<LONG>(wcstol(stamp.GetString(), nullptr, 10) + 1)), link);
    return FAILED(raised) ? raised : hr;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTSTest::BuildLockRequest(CBstr& request, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  HRESULT hr = CKxBaseField::BuildLockRequest(request, link);
  // Success codes other than S_OK also end the method here, and the request then stays as the base
  // class left it.
  if (hr != S_OK) return hr;
  try {
    CFRec record(request);
    if (record.ReadRecord() != 1) return MakeKxErrorCode(KxOLE_UNEXPECTED);
    // The kept numbers are preferred; an unknown one is read from its field, with no item passed
    // along.
    record.AddLong(u"TESTSET", testSetId_ >= 0 ? testSetId_ : TestSetId(nullptr, link));
    record.AddLong(u"TESTID", testId_ >= 0 ? testId_ : TestId(nullptr, link));
    record.AddLong(u"TEST_INSTANCE", NumericId());
    record.AddItem(u"INCLUDE_RELATED_DATA", u"");
    request = record.GetRecordString();
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTSTest::_UnLockObject(const CRemApiLinkXPtr& link) {
  if (IsVirtual()) return S_FALSE;
  LockGuard guard(*this);
  // Pending changes are dropped before the lock is released. If that fails the method stops and
  // the base class does not unlock.
  const HRESULT undone = Undo();
  if (FAILED(undone)) return undone;
  return CKxBaseField::_UnLockObject(link);
}

HRESULT CKxBaseTSTest::Refresh(const CRemApiLinkXPtr& link, bool dropCache) {
  const HRESULT hr = CKxBaseField::Refresh(link, dropCache);
  // The alerts are reset even when the refresh failed, so they are not served from before the
  // attempt. The result is that of the refresh.
  ResetAlerts();
  return hr;
}

HRESULT CKxBaseTSTest::GetHistory(IDispatch** history, const CBstr& table, const CRemApiLinkXPtr& link) {
  if (IsVirtual()) return E_FAIL;
  return CKxBaseField::GetHistory(history, table, link);
}

HRESULT CKxBaseTSTest::LoadAlerts(const CRemApiLinkXPtr& link) {
  try {
    const LONG id = NumericId();
    BSTR records = nullptr;
    const HRESULT hr = GetFieldString(CBstr(u"ALERT_DATA"), &records, nullptr, link, false);
    // The wrapper takes the text before the result is checked, so it is in charge of it on the
    // failing path as well. FillAlerts is reached only after a successful read.
    const CBstr text(records, false);
    if (FAILED(hr)) return hr;
    FillAlerts(CBstr(kTable), id, -1, -1, text);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTSTest::GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  // The guard spans the whole call, because bugLinkFactory_ is handed over to be used and filled
  // there; two threads must not do that at the same time.
  LockGuard guard(*this);
  try {
    return KxKeptBugLinkFactory(*this, kTypeCode, link, bugLinkFactory_, factory);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTSTest::GetInstanceCoverageFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  _variant_t key;
  bool isVirtual = false;
  {
    // Key and virtual state are copied under one lock so that they describe the same moment. The
    // factory is then asked for without this lock.
    LockGuard guard(*this);
    key = _variant_t(GetObjectKey().GetString());
    isVirtual = IsVirtual();
  }
  return GetCoverageFactory(factory, kTypeCode, &key, isVirtual, link);
}

HRESULT CKxBaseTSTest::GenerateXml(VARIANT_BOOL showSteps, BSTR* xml, const CRemApiLinkXPtr& link) {
  if (!xml) return E_POINTER;
  *xml = nullptr;
  try {
    CFRec request;
    request.AddLong(u"ID", NumericId());
    // Only the exact VARIANT_TRUE, which is -1, asks for the steps; a caller passing 1 gets the
    // description without them.
    if (showSteps == VARIANT_TRUE) request.AddItem(u"SHOW_DESIGN_STEPS", u"Y");
    // The answer is detached into *xml further down, so the caller owns the text and frees it. If
    // the call throws, *xml stays null.
    CComBSTR answer;
    Global::ServerCalls(link).GenericFRecCall(CComBSTR(u"GenerateTestInstanceXML"),
                                          CComBSTR(request.GetRecordString().GetString()), &answer);
    *xml = answer.Detach();
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTSTest::GenerateConfiguration(const CBstr& name, LONG* configId, const CRemApiLinkXPtr& link) {
  if (!configId) return E_POINTER;
  try {
    CFRec request;
    request.AddLong(u"ID", NumericId());
    request.AddItem(u"NEW_CONFIG_NAME", name.GetString());
    CComBSTR answer;
    Global::ServerCalls(link).GenericFRecCall(CComBSTR(u"GenerateTestConfigFromInstance"),
                                          CComBSTR(request.GetRecordString().GetString()), &answer);
    CFRec reply(KxBstrText(answer));
    reply.ReadRecord();
    *configId = reply.GetLongValue(u"NEW_CONFIG_ID");
    // The lock is taken only after the server has answered. Updating the member makes
    // ConfigurationId return the new configuration without reading the field.
    LockGuard guard(*this);
    configId_ = *configId;
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
