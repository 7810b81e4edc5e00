// The transport's own error classes with their fixed messages and codes (one table, here).
// Each is an OLE error, so the transport object hands it to the client unchanged.
#pragma once

#include <string>

#include "support/ole_error.h"

// Codes of the transport's error classes.
inline constexpr HRESULT kCancelRequestCode = static_cast<HRESULT>(0x80000481u);
inline constexpr HRESULT kInvalidResponseCode = static_cast<HRESULT>(0x80000482u);
inline constexpr HRESULT kClientCertificateCode = static_cast<HRESULT>(0x80000483u);
inline constexpr HRESULT kRequestTooLargeCode = static_cast<HRESULT>(0x80000484u);
inline constexpr HRESULT kDisconnectedByAdminCode = static_cast<HRESULT>(0x80040435u);
inline constexpr HRESULT kProxyTimeoutCode = static_cast<HRESULT>(0x80040436u);

// The separator at which the object model splits an error text into headline and details.
inline constexpr char16_t kErrorSeparator[] = u"[ERR_SEP]";

class ECancelRequestError : public EOleSysError {
 public:
  ECancelRequestError();
  // Kept apart from the error code: the cancel handling of a call reads it.
  HRESULT Code() const noexcept { return code_; }

 private:
  HRESULT code_ = kCancelRequestCode;
};

class EInvalidResponseError : public EOleSysError {
 public:
  explicit EInvalidResponseError(std::u16string_view received);
  HRESULT Code() const noexcept { return code_; }

 private:
  HRESULT code_ = kInvalidResponseCode;
};

// Base of the failures the exchange worker does not retry.
class EUncatchableError : public EOleSysError {
 public:
  EUncatchableError(std::u16string message, HRESULT errorCode);
};

class EClientCertificateError : public EUncatchableError {
 public:
  EClientCertificateError();
  EClientCertificateError(std::u16string message, HRESULT errorCode);
};

// The server refused the request with HTTP 413: the same request would be refused again.
class ERequestTooLargeError : public EUncatchableError {
 public:
  ERequestTooLargeError();
};

class EDisconnectedError : public EOleException {
 public:
  EDisconnectedError(HRESULT code, std::u16string message);
  HRESULT Code() const noexcept { return code_; }

 private:
  HRESULT code_;
};

class EDisconnectedByAdminError : public EDisconnectedError {
 public:
  EDisconnectedByAdminError();
};

class EProxyTimeoutError : public EDisconnectedError {
 public:
  EProxyTimeoutError();
};
