// TQuillonComObject: the site login of the site-administration API. It logs in like Login, with
// the differences an administration tool relies on: no handshake check, no secure port, the
// disconnected state and the computer name left out, and the session id as the text answer.
#include <exception>

#include "kx/bstr.h"
#include "kx/format.h"
#include "support/logger.h"
#include "support/registry_settings.h"
#include "transport/com_values.h"
#include "transport/error_conversion.h"
#include "transport/quillon_com_object.h"
#include "transport/session_settings.h"

namespace {

constexpr char16_t kSiteLoginFunction[] = u"DSApi_Connect";

}  // namespace

HRESULT TQuillonComObject::SiteLogin(BSTR Request, BSTR* Response) {
  if (!Response) return E_POINTER;
  *Response = nullptr;
  return Boundary([&] {
    const std::u16string function = kSiteLoginFunction;
    KxSectionLock hold(callLock_);
    struct ExitLine {
      ~ExitLine() { LogEnded(kSiteLoginFunction); }
    } exitLine;
    LogStarted(function);
    const TRequestMetadata metadata = BuildRequestMetadata(function, kCallAcceptCompressed, kDefaultTimeoutName);
    DoOnProgress(function, 1, nullptr, 100);

    const TKxArg arguments[] = {TKxArg::Wide(BstrText(Request))};
    const TKxValueKind outs[] = {TKxValueKind::Integer, TKxValueKind::AnsiString, TKxValueKind::Int64,
                                 TKxValueKind::Int64};
    try {
      Exchange(metadata, arguments, outs, false, nullptr, [&](TKxServerAnswer& result) {
        const int32_t sessionId = static_cast<int32_t>(OutNumber(result.OutValues[0]));
        // The idle check of later calls uses the interval the server gave, as after Login; the
        // new keep-alive thread keeps the object's keep-connection switch.
        AdoptLoginSession(metadata, sessionId, OutText(result.OutValues[1]), OutNumber(result.OutValues[2]),
                          OutNumber(result.OutValues[3]), true);
        *Response = NewBstr(KxFormat(u"%d", sessionId));
      });
    } catch (...) {
      if (*Response) {
        SysFreeString(*Response);
        *Response = nullptr;
      }
      RaiseCallFailure(function, std::current_exception());
    }
    return S_OK;
  });
}
