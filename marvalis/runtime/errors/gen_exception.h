// CGenException: the module's general exception, thrown by value and caught by reference or by
// catch-all handlers.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CGenException {
 public:
  // The further texts stay empty and the further number 0.
  CGenException(LONG code, const WCHAR* message);
  CGenException(const CGenException& other) = default;
  CGenException& operator=(const CGenException& other) = default;
  virtual ~CGenException();

  const CBstr& Message() const { return message_; }
  LONG Code() const { return code_; }

  CBstr message_;
  LONG code_;
  CBstr text1_;
  CBstr text2_;
  CBstr text3_;
  LONG number_ = 0;
};
