// The OLE error classes of the transport. Only these leave a call's pipeline as errors for the
// client: the COM boundary turns one into its HRESULT and error information. An OLE system
// error carries an error code; an OLE exception also names its source.
#pragma once

#include <string>

#include "kx/types.h"
#include "support/transport_error.h"

class EOleSysError : public ETransportError {
 public:
  EOleSysError(std::u16string message, HRESULT errorCode);

  HRESULT ErrorCode() const noexcept { return errorCode_; }

 private:
  HRESULT errorCode_;
};

class EOleException : public EOleSysError {
 public:
  EOleException(std::u16string message, HRESULT errorCode, std::u16string source = {});

  const std::u16string& Source() const noexcept { return source_; }

 private:
  std::u16string source_;
};
