/*
 * Answers the COM members of a defect by forwarding them to its data object. Run finds and checks
 * that object inside the method boundary; GetText, PutText and GetFlag add the field name, the
 * item and the link, and the simple properties are single calls of them. The other members call an
 * operation of the data object directly. No state is kept here: the field values and the cached
 * link factories belong to the data object.
 */
#include "defects/bug.h"

#include "runtime/com/method_boundary.h"

template <class F>
HRESULT CBug::Run(const char* log, F&& body) {
  return KxMethod(this, log, [&]() -> HRESULT {
    // The cast gives null both for a missing data object and for one of another type, so body runs
    // only with a bound CKxBaseBug.
    auto* data = dynamic_cast<CKxBaseBug*>(Data());
    if (!data) return KxImpl().NotBound();
    return body(*data);
  });
}

HRESULT CBug::GetText(const char* log, const WCHAR* field, BSTR* value) {
  return Run(log, [&](CKxBaseBug& data) {
    // Checked inside the body, so that E_POINTER also passes the method boundary; an unbound
    // object is answered before a null out pointer is.
    if (!value) return E_POINTER;
    return data.GetFieldString(field, value, KxImpl().Item(), Link());
  });
}

HRESULT CBug::PutText(const char* log, const WCHAR* field, BSTR value) {
  return Run(log, [&](CKxBaseBug& data) {
    // A null BSTR is COM's other form of the empty string, so putting null sets the field to the
    // empty text.
    return data.PutFieldString(CBstr(field), CBstr(value ? value : u""), KxImpl().Item(), Link());
  });
}

HRESULT CBug::GetFlag(const char* log, const WCHAR* field, VARIANT_BOOL* value) {
  return Run(log, [&](CKxBaseBug& data) {
    if (!value) return E_POINTER;
    return data.GetFieldBool(CBstr(field), value, KxImpl().Item(), Link());
  });
}

HRESULT CBug::get_Status(BSTR* value) { return GetText("get_Status", u"BG_STATUS", value); }
HRESULT CBug::put_Status(BSTR value) { return PutText("put_Status", u"BG_STATUS", value); }
HRESULT CBug::get_Project(BSTR* value) { return GetText("get_Project", u"BG_PROJECT", value); }
HRESULT CBug::put_Project(BSTR value) { return PutText("put_Project", u"BG_PROJECT", value); }
HRESULT CBug::get_Summary(BSTR* value) { return GetText("get_Summary", u"BG_SUMMARY", value); }
HRESULT CBug::put_Summary(BSTR value) { return PutText("put_Summary", u"BG_SUMMARY", value); }
HRESULT CBug::get_Priority(BSTR* value) { return GetText("get_Priority", u"BG_PRIORITY", value); }
HRESULT CBug::put_Priority(BSTR value) { return PutText("put_Priority", u"BG_PRIORITY", value); }
HRESULT CBug::get_DetectedBy(BSTR* value) { return GetText("get_DetectedBy", u"BG_DETECTED_BY", value); }
HRESULT CBug::put_DetectedBy(BSTR value) { return PutText("put_DetectedBy", u"BG_DETECTED_BY", value); }
HRESULT CBug::get_AssignedTo(BSTR* value) { return GetText("get_AssignedTo", u"BG_RESPONSIBLE", value); }
HRESULT CBug::put_AssignedTo(BSTR value) { return PutText("put_AssignedTo", u"BG_RESPONSIBLE", value); }

HRESULT CBug::FindSimilarBugs(VARIANT ratio, IList** similarBugs) {
  return Run("FindSimilarBugs", [&](CKxBaseBug& data) { return data.FindSimilarBugs(ratio, similarBugs, Link()); });
}

HRESULT CBug::get_HasChange(VARIANT_BOOL* value) { return GetFlag("get_HasChange", u"BG_HAS_CHANGE", value); }

HRESULT CBug::get_ChangeLinks(IList** value) {
  return Run("get_ChangeLinks", [&](CKxBaseBug& data) { return data.GetChangeLinks(value, Link()); });
}

HRESULT CBug::get_SubjectId(LONG* value) {
  return Run("get_SubjectId", [&](CKxBaseBug& data) { return data.GetSubjectId(value, KxImpl().Item(), Link()); });
}

HRESULT CBug::get_BugLinkFactory(IDispatch** value) {
  return Run("get_BugLinkFactory", [&](CKxBaseBug& data) { return data.GetBugLinkFactory(value, Link()); });
}

HRESULT CBug::get_LinkFactory(IDispatch** value) {
  // The data object's own get_LinkFactory would only hand out a factory already made;
  // GetOthersLinkFactory makes it on first use.
  return Run("get_LinkFactory", [&](CKxBaseBug& data) { return data.GetOthersLinkFactory(value, Link()); });
}

HRESULT CBug::get_HasLinkage(VARIANT_BOOL* value) { return GetFlag("get_HasLinkage", u"BG_HAS_LINKAGE", value); }

HRESULT CBug::get_HasOthersLinkage(VARIANT_BOOL* value) {
  // Reads through GetFieldBool, not the data object's get_HasOthersLinkage, which looks at loaded
  // fields only and answers S_FALSE without one.
  return GetFlag("get_HasOthersLinkage", u"BG_HAS_OTHERS_LINKAGE", value);
}
