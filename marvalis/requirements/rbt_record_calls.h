// What the requirement's field-backed records share: the call frame that turns the settings'
// exceptions into errors, and the project's risk-based testing section.
#pragma once

#include <new>

#include "customization_rbt.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/make_error.h"
#include "runtime/strings/cbstr.h"
#include "runtime_errors.h"

class CRemApiLinkXPtr;

namespace Global {

// Runs a record operation: a CGenException becomes its code and message, a COM exception its
// HRESULT and description (MakeKxError), anything else 5000; each with error information.
template <class Body>
HRESULT RBTRecordCall(Body&& body) {
  try {
    return body();
  } catch (const CGenException& error) {
    return MakeKxError(error.Code(), error.Message().GetString(), GUID_NULL, GUID_NULL);
  } catch (const _com_error& error) {
    return MakeKxError(error, GUID_NULL, GUID_NULL);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return MakeKxError(KxOLE_UNEXPECTED, GUID_NULL, GUID_NULL);
  }
}

// The risk-based testing section of the project's shared customization (made, initialised and
// loaded with the project when it has none), the customization bound to the caller's link.
[[nodiscard]] HRESULT GetProjectRBT(const CRemApiLinkXPtr& link, CComPtr<ICustomizationRBT2>& rbt);
// The section's default testing policy as a record text.
[[nodiscard]] HRESULT GetDefaultPolicyText(const CRemApiLinkXPtr& link, CBstr& text);

}  // namespace Global
