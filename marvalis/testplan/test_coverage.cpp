// CKxBaseTest: the requirements the test covers: their list through the requirement factory, and
// the removal of coverages ("RemoveReqCover") with the new counts told to both sides; the
// baselines the test was captured in, through the baseline factory; the test's defect links.
#include <vector>

#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "customization/permission_checks.h"
#include "framework/customization_access.h"
#include "framework/notify_events.h"
#include "instances_entities.h"
#include "kx/com/combstr.h"
#include "kx/safearray.h"
#include "metadata_filters.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"
#include "testplan/test_data.h"
#include "instances/kept_bug_link_factory.h"
#include "testplan.h"

namespace {

// Lists the requirements and baselines tied to a test, and removes coverages. Both lists work
// alike: TestFilterText turns the test's id into filter text, which goes as a cross filter into
// the requirement or baseline factory's filter, and that filter's text is given to NewList.
// RemoveCoverage turns its argument into ids, checks each one, sends a single server call and then
// spreads the counts of the reply. GetCoverList and RemoveCoverage both keep coverCount_ up to
// date. Exceptions are turned into error results at the end of each public method.
constexpr LONG kRequirementType = 7;
constexpr WCHAR kInvalidObjectText[] = u"Invalid object has been passed.";

// The VARIANT a by-reference VARIANT points at; the value itself otherwise.
const VARIANT& Given(const VARIANT& value) {
  // Unwraps one level only. The result refers to the caller's VARIANT or to what that points at,
  // so it is valid only as long as they are.
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

// The IBaseFactory of a factory class of the link.
HRESULT LinkFactory(KxFactoryClass factoryClass, const CRemApiLinkXPtr& link, CComPtr<IBaseFactory>& factory) {
  CComPtr<IDispatch> made;
  HRESULT hr = LinkFactories::GetFactory(factoryClass, link, &made);
  if (FAILED(hr)) return hr;
  if (!made) return E_POINTER;
  return made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory));
}

// The factory's filter as IKxFilter.
HRESULT FilterOf(IBaseFactory* factory, CComPtr<IKxFilter>& filter) {
  CComPtr<IDispatch> made;
  HRESULT hr = factory->get_Filter(&made);
  if (FAILED(hr)) return hr;
  if (!made) return E_POINTER;
  return made->QueryInterface(KxIidOf<IKxFilter>(), reinterpret_cast<void**>(&filter));
}

// The internal text of the link's test factory's filter of the test's id.
HRESULT TestFilterText(LONG id, const CRemApiLinkXPtr& link, CComBSTR& text) {
  CComPtr<IBaseFactory> tests;
  HRESULT hr = LinkFactory(KxFactoryClass::kTest, link, tests);
  if (FAILED(hr)) return hr;
  CComPtr<IKxFilter> filter;
  hr = FilterOf(tests, filter);
  if (FAILED(hr)) return hr;
  // Test 42 gives a filter with TS_TEST_ID set to "42"; an id that cannot be read arrives here as
  // -1.
  hr = filter->put_Filter(CComBSTR(u"TS_TEST_ID"), CComBSTR(CBstr(std::to_string(id).c_str()).GetString()));
  if (FAILED(hr)) return hr;
  return filter->get__Text(&text);
}

}  // namespace

HRESULT CKxBaseTest::GetCoverList(IList** list, const CRemApiLinkXPtr& link) {
  if (!list) return E_POINTER;
  *list = nullptr;
  try {
    CComBSTR testText;
    HRESULT hr = TestFilterText(NumericId(), link, testText);
    if (FAILED(hr)) return hr;

    CComPtr<IBaseFactory> requirements;
    hr = LinkFactory(KxFactoryClass::kReq, link, requirements);
    if (FAILED(hr)) return hr;
    hr = requirements->put_FetchLevel(CComBSTR(u"RQ_REQ_COMMENT"), 0);
    if (FAILED(hr)) return hr;
    CComPtr<IKxFilter> requirementFilter;
    hr = FilterOf(requirements, requirementFilter);
    if (FAILED(hr)) return hr;
    // The test's filter text becomes a condition on the linked tests, so the requirement list is
    // narrowed by the test and not by a requirement field.
    hr = requirementFilter->put_XFilter(CComBSTR(u"REQ-TEST"), testText);
    if (FAILED(hr)) return hr;
    CComBSTR requirementText;
    hr = requirementFilter->get__Text(&requirementText);
    if (FAILED(hr)) return hr;
    // The marker has to stand in front of the filter text in the string that NewList gets;
    // GetBaselines passes its filter text without one.
    CBstr request(u"[force_refresh]");
    request += KxBstrText(requirementText);
    CComPtr<IList> made;
    hr = requirements->NewList(CComBSTR(request.GetString()), &made);
    if (FAILED(hr)) return hr;
    if (!made) return E_POINTER;
    LONG count = 0;
    // A failed count does not fail the call: the list is still returned and coverCount_ keeps its
    // earlier value.
    if (SUCCEEDED(made->get_Count(&count))) coverCount_.store(count);
    *list = made.Detach();
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

namespace {

// The id text of one element of the argument: an object's ID (it must answer IReq), else the
// value as text. 1283 for an object that is no requirement.
HRESULT RequirementIdText(CKxBaseTest& test, const VARIANT& element, CBstr& id) {
  const VARIANT& value = Given(element);
  if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
    IUnknown* object = value.vt == VT_DISPATCH ? value.pdispVal : value.punkVal;
    CComPtr<IReq> requirement;
    // A null object pointer gets the same error as an object that does not answer IReq.
    if (!object || FAILED(object->QueryInterface(KxIidOf<IReq>(), reinterpret_cast<void**>(&requirement))) ||
        !requirement)
      return test.MakeKxErrorText(TEST_E_COV_DELETE, CBstr(kInvalidObjectText));
    _variant_t number;
    const HRESULT hr = requirement->get_ID(&number);
    if (FAILED(hr)) return hr;
    id = CBstr(number);
    return S_OK;
  }
  // Any value that is no object is taken as its text without a check that it is a number: a VT_I4
  // of 17 becomes "17".
  id = CBstr(value);
  return S_OK;
}

}  // namespace

HRESULT CKxBaseTest::RemoveCoverage(const VARIANT& requirements, const CRemApiLinkXPtr& link) {
  try {
    // Unwrapped first, so that an argument passed by reference takes the same branches as a direct
    // one.
    const VARIANT& given = Given(requirements);
    if (given.vt == VT_EMPTY) return E_INVALIDARG;
    std::vector<CBstr> ids;
    if ((given.vt & VT_ARRAY) != 0) {
      // An array may come by value or by reference, but its elements must be VARIANTs: an array of
      // VT_I4 is refused with E_INVALIDARG.
      SAFEARRAY* array = (given.vt & VT_BYREF) != 0 ? (given.pparray ? *given.pparray : nullptr) : given.parray;
      if (!array || (given.vt & VT_TYPEMASK) != VT_VARIANT) return E_INVALIDARG;
      LONG lower = 0, upper = -1;
      HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
      if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &upper);
      if (FAILED(hr)) return hr;
      // Runs over the array's own bounds, which need not start at 0. An empty array, with bounds
      // such as 0 and -1, adds no id and ends at the empty check below.
      for (LONG i = lower; i <= upper; ++i) {
        // Declared inside the loop, so each element's copy is cleared before the next is read. The
        // element may itself be a reference; RequirementIdText unwraps it.
        _variant_t element;
        hr = SafeArrayGetElement(array, &i, &element);
        if (FAILED(hr)) return hr;
        CBstr id;
        hr = RequirementIdText(*this, element, id);
        if (FAILED(hr)) return hr;
        ids.push_back(id);
      }
    } else {
      CBstr id;
      const HRESULT hr = RequirementIdText(*this, given, id);
      if (FAILED(hr)) return hr;
      ids.push_back(id);
    }
    // Only an empty array gets here without an id, since a single value has added one.
    if (ids.empty()) return E_INVALIDARG;

    // Every requirement must allow the removal of its coverage.
    const ProjectDataRef& project = ProjectData();
    CKxUserSession* session = link.UserSession();
    if (project.IsNull() || !session) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    CComPtr<ICustomizationPermissionChecks> checks;
    HRESULT hr = Global::GetPermissionChecks(*project, link, checks);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFactory> requirementFactory;
    hr = LinkFactory(KxFactoryClass::kReq, link, requirementFactory);
    if (FAILED(hr)) return hr;
    CBstr joined;
    // The permission checks for the whole set come before the server call, so one refusal ends the
    // method with nothing sent. The same pass builds the id list: 12 and 15 become "12,15".
    for (const CBstr& id : ids) {
      _variant_t key(id.GetString());
      CComPtr<IDispatch> requirement;
      hr = requirementFactory->get_Item(key, &requirement);
      if (FAILED(hr)) return hr;
      hr = checks->VerifyRemoveItem(requirement, u"REQ_COVER", session);
      if (FAILED(hr)) return hr;
      if (!joined.IsEmpty()) joined += u",";
      joined += id;
    }

    const LONG self = NumericId();
    CFRec request;
    request.AddItem(u"REQ", u"N");
    request.AddItem(u"ID", joined);
    request.AddItem(u"TESTID", CBstr(std::to_string(self).c_str()));
    CComBSTR answer;
    Global::ServerCalls(link).RemoveReqCover(CComBSTR(request.GetRecordString().GetString()), &answer);

    // The new counts, to the requirements and the tests the reply names.
    CFRec reply(KxBstrText(answer));
    CRemApiLinkXPtr context = link;
    // Each record of the reply may name a requirement, a test or both. The inner loop handles the
    // two sides in turn and skips a side whose id is missing or empty.
    while (reply.ReadRecord() == 1) {
      struct Side {
        const WCHAR* idItem;
        const WCHAR* countItem;
        LONG typeCode;
        const WCHAR* table;
      };
      static constexpr Side kSides[] = {{u"REQID", u"COVER_COUNT", kRequirementType, u"REQ"},
                                        {u"TESTID", u"TEST_COVER_COUNT", kTypeCode, kTable}};
      for (const Side& side : kSides) {
        const WCHAR* id = reply.GetValue(side.idItem);
        if (!id || !*id) continue;
        const WCHAR* count = reply.GetValue(side.countItem);
        // A missing count is sent on as empty text, which the conversion below reads as 0.
        CBstr text(count ? count : u"");
        const LONG number = static_cast<LONG>(wcstol(id, nullptr, 10));
        // Subscribers are addressed by domain, project, number and table name, so the key needs
        // the session checked above.
        const CExtensibleID key(session->DomainName(), session->ProjectName(), number, CBstr(side.table));
        const LONG result =
            project->NotifySubscribers(side.typeCode, key.ToString(), NotifyEvent::kCoverageChanged, text, &context);
        // A negative result stops the remaining notifications and becomes the answer, although the
        // server call has already been made.
        if (result < 0) return result;
        // Only this test's own count is kept here: on test 42, a record with TESTID 42 and
        // TEST_COVER_COUNT 3 stores 3. Counts of other tests go to subscribers alone.
        if (side.typeCode == kTypeCode && number == self) coverCount_.store(static_cast<LONG>(wcstol(text.GetString(), nullptr, 10)));
      }
    }
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTest::GetBaselines(IList** list, const CRemApiLinkXPtr& link) {
  if (!list) return E_POINTER;
  *list = nullptr;
  try {
    CComBSTR testText;
    HRESULT hr = TestFilterText(NumericId(), link, testText);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFactory> baselines;
    hr = LinkFactory(KxFactoryClass::kBaseline, link, baselines);
    if (FAILED(hr)) return hr;
    CComPtr<IKxFilter> filter;
    hr = FilterOf(baselines, filter);
    if (FAILED(hr)) return hr;
    hr = filter->put_XFilter(CComBSTR(u"BASELINE-TEST"), testText);
    if (FAILED(hr)) return hr;
    // Set on the same filter as the cross filter, so a baseline must meet both conditions: tied to
    // the test, and a capture state of 3.
    hr = filter->put_Filter(CComBSTR(u"BL_CAPTURE_STATE"), CComBSTR(u"3"));
    if (FAILED(hr)) return hr;
    CComBSTR text;
    hr = filter->get__Text(&text);
    if (FAILED(hr)) return hr;
    return baselines->NewList(text, list);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTest::GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  // Held for the whole call, because bugLinkFactory_ is kept in the entity and shared by all
  // callers.
  LockGuard guard(*this);
  try {
    return KxKeptBugLinkFactory(*this, kTypeCode, link, bugLinkFactory_, factory);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
