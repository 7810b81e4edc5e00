/*
 * Makes the new-defect form on first use, ties it to the current connection and passes it field
 * values or the command to show itself. Both exports run through WithNewBugForm, which first calls
 * EnsureNewBugForm and then wraps the form's call in a change of the connection's
 * IgnoreHtmlFormat. The form stays in the flat state between calls, so values set by one call
 * reach the same form that a later call shows. ForgetNewBugForm empties that slot.
 */
#include "context/new_bug_form.h"

#include <string>

#include "connection/connection_activation.h"
#include "frame/exception_message.h"
#include "frame/export_boundary.h"
#include "frame/late_bound.h"
#include "kx/comerror.h"
#include "kx/dispatch/dispatch_call.h"
#include "kxapi.h"
#include "text/string_list.h"

namespace {

const ExportCourse kNewBugFormCourse{.clearsLastError = false, .needsConnection = false};

constexpr CLSID kNewBugFormClsid800 = {0x61C669C7, 0xEDDD, 0x4277, {0xBF, 0x5E, 0x64, 0x80, 0x7C, 0xB8, 0xDC, 0xEF}};
constexpr CLSID kNewBugFormClsid720 = {0xA21ACFA6, 0x86F4, 0x11D3, {0x92, 0x7B, 0x00, 0x10, 0x5A, 0x73, 0xD9, 0x54}};

// The form takes the connection by reference where it declares that, else by value.
void PutFormConnection(IDispatch* form, IDispatch* connection) {
  const _variant_t value(connection);
  try {
    KxDispatchCall(form, u"Connection", DISPATCH_PROPERTYPUTREF, {value});
  } catch (const _com_error& error) {
    // Just the answer that the member does not exist in this form leads to the second way; another
    // error is a real failure and goes up to the caller.
    if (error.Error() != DISP_E_MEMBERNOTFOUND) throw;
    LatePut(form, u"Connection", value);
  }
}

// The course both form exports share: the form made, IgnoreHtmlFormat of the current connection
// off for the form's call and put back afterwards on every path, so that later memo fields of
// the connection keep coming without HTML.
template <class FormCall>
int32_t WithNewBugForm(FormCall&& call) {
  return RunExport(kNewBugFormCourse, [&](IDispatch*) -> int32_t {
    // A form that cannot be made ends the call here, before the connection's setting is touched.
    const int32_t made = EnsureNewBugForm();
    if (made != 0) return made;
    IDispatch* connection = CurrentConnection();
    const bool ignoreHtml = LateTruth(LateGet(connection, u"IgnoreHtmlFormat"));
    LatePut(connection, u"IgnoreHtmlFormat", LateTruthArg(false));
    int32_t result = 0;
    try {
      call(LateObjectOf(FlatApi().newBugForm));
    } catch (...) {
      // The error is turned into a result instead of being passed on, so that the line restoring
      // IgnoreHtmlFormat is reached.
      FlatApi().lastError = GetExceptionMessage();
      result = 2;
    }
    LatePut(connection, u"IgnoreHtmlFormat", LateTruthArg(ignoreHtml));
    return result;
  });
}

}  // namespace

const CLSID* NewBugFormClass(int32_t version) {
  if (version >= 800) return &kNewBugFormClsid800;
  // Exact matches, not a range: 750 gets the older class, while 721 or 760 gets null and
  // EnsureNewBugForm answers 71.
  if (version == 720 || version == 750) return &kNewBugFormClsid720;
  return nullptr;
}

int32_t EnsureNewBugForm() {
  FlatApiState& state = FlatApi();
  state.lastError.clear();
  try {
    IDispatch* connection = CurrentConnection();
    // A form already held is kept without asking the connection. The null test must come before
    // the two late-bound reads, which need an object.
    if (state.newBugForm.vt != VT_EMPTY || !connection || !LateTruth(LateGet(connection, u"Connected")) ||
        !LateTruth(LateGet(connection, u"ProjectConnected"))) {
      return 0;
    }
    const CLSID* formClass = NewBugFormClass(state.version);
    if (!formClass) return 71;
    CComPtr<IDispatch> form;
    try {
      // Activated as an in-process server, so the form's library is loaded into the host program
      // and must match its bitness.
      form = PlatformActivation({formClass, CLSCTX_INPROC_SERVER, {}});
    } catch (...) {
      ForgetNewBugForm();
      state.lastError = GetExceptionMessage();
      return 71;
    }
    state.newBugForm = _variant_t(static_cast<IDispatch*>(form));
    PutFormConnection(form, connection);
    return 0;
  } catch (...) {
    state.lastError = GetExceptionMessage();
    return 71;
  }
}

// Leaves VT_EMPTY, which is what EnsureNewBugForm tests before it makes a form.
void ForgetNewBugForm() noexcept { VariantClear(&FlatApi().newBugForm); }

KXAPI int32_t KxAPI_NewBugFieldValue(const char* fieldName, const char* value) {
  return WithNewBugForm([&](IDispatch* form) {
    // An indexed property: the field name is the index and the value is what is assigned, so the
    // two stand in the reverse order of the export's parameters.
    LatePut(form, u"NewBugFieldValue", LateArg(PCharToStr(value)), {LateArg(PCharToStr(fieldName))});
  });
}

KXAPI int32_t KxAPI_ShowNewBugForm() {
  return WithNewBugForm([](IDispatch* form) { LateMethod(form, u"ShowNewBugForm"); });
}
