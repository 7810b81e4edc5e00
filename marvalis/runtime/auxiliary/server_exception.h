// The support library's exceptions. `exception_t` carries a message only and is what catch
// clauses use for any failure of the support library; `CServerException` adds what a COM method
// needs to fail with rich error information: the failing "Class::Method", the class whose ProgID
// becomes the error's source, the method's interface id, the Windows error that was pending when
// the failure was found, and a result code (an HRESULT, a positive Windows error, or 0).
//
// A COM method reports these failures through its method boundary (runtime/com/method_boundary.h).
#pragma once

#include "kx/windows.h"

class _com_error;

namespace NAuxiliary {

class exception_t {
 public:
  exception_t() = default;
  // An owned copy of text; a null text gives a null message.
  explicit exception_t(const WCHAR* text);
  exception_t(const exception_t& other);
  exception_t& operator=(const exception_t& other);
  virtual ~exception_t();

  // The message, or "Unknown exception" when there is none.
  virtual const WCHAR* GetText() const;

 protected:
  // Replaces the message with an owned copy of text (null allowed).
  void SetMessage(const WCHAR* text);

 private:
  void Free() noexcept;

  WCHAR* message_ = nullptr;
  int32_t owns_ = 0;  // non-zero when message_ is a private copy freed by this object
};

// The class id every support-library failure names as its source.
extern const CLSID CLSID_ProjectRepositorySource;  // {49444E30-82A0-4786-9566-E7DA73044631}
// The interface id a thread reports before any method has named its own: IID_IExtendedStorage.
extern const IID IID_ExtendedStorageDefault;

class CServerException : public exception_t {
 public:
  static constexpr int kSourceSize = 64;    // bytes, terminator included
  static constexpr int kMessageSize = 512;  // characters, terminator included
  static constexpr int kSystemMessageSize = 256;

  // The message is format filled with the arguments (wide printf conventions), cut to 511
  // characters; a null format gives an empty message. The source is cut to 63 bytes. The
  // thread's last Windows error is captured here.
  CServerException(const char* source, REFCLSID error_source, REFIID iid, HRESULT code, const WCHAR* format, ...);
  CServerException(const CServerException& other) = default;
  CServerException& operator=(const CServerException& other) = default;

  // Takes the message of any support-library exception: last Windows error 0, code E_FAIL.
  // Source and ids stay.
  CServerException& operator=(const exception_t& other);
  // Takes the description of a COM error (empty when it has none): last Windows error 0, code
  // the COM error's HRESULT. Source and ids stay.
  CServerException& operator=(const _com_error& other);

  // Publishes the exception as the thread's error information and returns the code to give
  // back to the COM caller; a code that is not a failure sets nothing and is returned as is.
  HRESULT SetErrorInfo();
  // Settles the code as SetErrorInfo does (from the code and the pending Windows errors), keeps
  // it and returns it.
  HRESULT SettleCode();

  // The system's text for the (normalised) code without trailing blanks and periods, into a
  // buffer of kSystemMessageSize characters; false when the system has no text.
  bool GetSystemMessage(WCHAR* buffer) const;
  // "Class::Method:text" with text the message, else the system's text, else "Unknown exception".
  void FormatDescription(WCHAR* buffer, int size) const;

  const char* Source() const { return source_; }
  REFCLSID ErrorSource() const { return error_source_; }
  REFIID InterfaceId() const { return iid_; }
  DWORD LastWindowsError() const { return last_error_; }
  HRESULT Code() const { return code_; }
  void SetCode(HRESULT code) { code_ = code; }

 private:
  // The code that SetErrorInfo reports, from code and the pending Windows errors.
  static HRESULT Normalise(HRESULT code, DWORD* last_error);

  CLSID error_source_;
  IID iid_;
  char source_[kSourceSize];
  DWORD last_error_;
  HRESULT code_;
};

// The interface id of the method running on the calling thread: methods store theirs on entry
// and restore the previous one on exit. Per thread, so that methods running at the same time on
// several threads each report their own; every thread starts with IID_ExtendedStorageDefault.
extern thread_local IID g_currentInterfaceId;

}  // namespace NAuxiliary
