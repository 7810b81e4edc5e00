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

  const CBstr& Message() const { return m_message; }
  LONG Code() const { return m_code; }

  CBstr m_message;
  LONG m_code;
  CBstr m_text1;
  CBstr m_text2;
  CBstr m_text3;
  LONG m_number = 0;
};
