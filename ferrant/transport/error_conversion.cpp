#include "transport/error_conversion.h"

#include <new>

#include "kx/codepage.h"
#include "support/logger.h"
#include "support/transport_error.h"
#include "support/ole_error.h"
#include "support/transport_errors.h"

HRESULT QuillonBoundaryCode(HRESULT oleCode) { return oleCode < 0 ? oleCode : E_UNEXPECTED; }

std::u16string QuillonFailureMessage(const std::exception& error) {
  if (const auto* own = dynamic_cast<const ETransportError*>(&error)) return own->Message();
  return KxFromUtf8(error.what());
}

HRESULT QuillonHResultFromCurrentException(REFIID iid, LPCOLESTR source) noexcept {
  try {
    throw;
  } catch (const EOleSysError& error) {
    return KxErrorAtBoundary(QuillonBoundaryCode(error.ErrorCode()), error.Message().c_str(), source, iid);
  } catch (const std::bad_alloc&) {
    return KxErrorAtBoundary(E_OUTOFMEMORY, u"Out of memory.", source, iid);
  } catch (const std::exception& error) {
    std::u16string message;
    try {
      message = QuillonFailureMessage(error);
    } catch (...) {
    }
    return KxErrorAtBoundary(E_UNEXPECTED, message.c_str(), source, iid);
  } catch (...) {
    return KxErrorAtBoundary(E_UNEXPECTED, u"Unexpected exception.", source, iid);
  }
}

namespace {

void LogFailure(const std::u16string& line, const std::exception& error) noexcept {
  try {
    LogException(line, error);
  } catch (...) {
  }
}

}  // namespace

void RaiseCallFailure(std::u16string_view functionName, std::exception_ptr failure, std::u16string_view suffix) {
  const std::u16string function(functionName);
  try {
    std::rethrow_exception(failure);
  } catch (const ECancelRequestError& cancel) {
    LogFailure(function + u" Canceled Request:", cancel);
    throw EOleException(cancel.Message(), cancel.Code());
  } catch (const EPlainCallFailure& error) {
    LogFailure(function + std::u16string(suffix), error);
    throw;
  } catch (const EOleSysError& error) {
    LogFailure(function + std::u16string(suffix), error);
    throw EOleException(error.Message(), error.ErrorCode());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    LogFailure(function + std::u16string(suffix), error);
    throw EPlainCallFailure(QuillonFailureMessage(error));
  } catch (...) {
    const ETransportError unknown(u"Unexpected exception.");
    LogFailure(function + std::u16string(suffix), unknown);
    throw EPlainCallFailure(unknown.Message());
  }
}
