/*
 * Builds one refusal in two forms, thrown as a CGenException or returned as an HRESULT, both from
 * the same error code and text resource.
 */
#include "connection/event_refusal.h"

#include "KxAPIOLELib_fwd.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/module_strings.h"

namespace Global {

namespace {
constexpr UINT kRefusalText = 429;  // "This method is disabled by event handler."
}

void RaiseEventRefusal() { throw CGenException(EVENT_ERR_DISABLE, CBstrFromResourceId(kRefusalText).GetString()); }

HRESULT EventRefusalError(REFCLSID source, REFIID iid) {
  return MakeKxError(EVENT_ERR_DISABLE, kRefusalText, source, iid);
}

}  // namespace Global
