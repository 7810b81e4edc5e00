/*
 * Supplies the computed fields of a call's metadata: its id, mode text and counter.
 */
#include "transport/request_metadata.h"

#include "kx/guid.h"
#include "support/transport_error.h"

std::u16string NewRequestId() {
  GUID guid{};
  if (FAILED(CoCreateGuid(&guid))) throw ETransportError(u"Cannot create a request id.");
  char16_t braced[40] = {};
  // The count of 39 is 38 characters with braces plus the terminating null.
  if (StringFromGUID2(guid, braced, 40) != 39) throw ETransportError(u"Cannot create a request id.");
  return std::u16string(braced + 1, 36);
}

std::u16string_view ExecutionModeText(int mode) {
  switch (mode) {
    case 0:
      return u"NOT_SPECIFIED";
    case 1:
      return u"INTERACTIVE";
    case 2:
      return u"NON_INTERACTIVE";
    default:
      throw ETransportError(u"Unknown execution mode.");
  }
}

int32_t NextRequestCounter(int32_t current) {
  // A negative counter restarts at 1; 999999999 becomes 1000000000 and then stays there.
  if (current < 0) return 1;
  return current >= kMaxRequestCounter ? kMaxRequestCounter : current + 1;
}
