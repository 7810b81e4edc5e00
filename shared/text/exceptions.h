// The exceptions of the shared units. `Exception` is the general class: a UTF-16 message (what()
// gives it in UTF-8). `EAbort` is a silent abort that no handler shows; `EInOutError` a failed
// file operation (the debug log's); `EOleException` an automation error with its code, source and
// help file.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "kx/codepage.h"
#include "kx/types.h"

class Exception : public std::exception {
 public:
  explicit Exception(std::u16string message) : message_(std::move(message)), utf8_(KxToUtf8(message_)) {}
  const std::u16string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  std::u16string message_;
  std::string utf8_;
};

class EAbort : public Exception {
 public:
  using Exception::Exception;
};

class EInOutError : public Exception {
 public:
  EInOutError(std::u16string message, DWORD errorCode) : Exception(std::move(message)), errorCode_(errorCode) {}
  DWORD ErrorCode() const noexcept { return errorCode_; }

 private:
  DWORD errorCode_;
};

class EOleException : public Exception {
 public:
  EOleException(std::u16string message, HRESULT errorCode, std::u16string source, std::u16string helpFile)
      : Exception(std::move(message)),
        errorCode_(errorCode),
        source_(std::move(source)),
        helpFile_(std::move(helpFile)) {}
  HRESULT ErrorCode() const noexcept { return errorCode_; }
  const std::u16string& Source() const noexcept { return source_; }
  const std::u16string& HelpFile() const noexcept { return helpFile_; }

 private:
  HRESULT errorCode_;
  std::u16string source_;
  std::u16string helpFile_;
};
