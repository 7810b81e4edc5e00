/*
 * Composes error messages and publishes them as the thread's error information. The makers differ
 * in where the text comes from: the caller, a string resource, the code's own text, a Windows
 * system message or a filled format. Almost all end in Publish with a source class and an HRESULT
 * derived from their code; the one for noncreatable classes names class and method instead.
 */
#include "runtime/errors/make_error.h"

#include <string>

#include "runtime/errors/set_error_info.h"
#include "kx/comerror.h"
#include "kx/format.h"
#include "kx/lasterror.h"
#include "KxAPIOLELib_fwd.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/module_strings.h"

namespace Global {

namespace {

constexpr WCHAR kOperationSystemError[] = u"Operation System Error";

// The makers return this result, so a method can publish and fail in one return statement.
HRESULT Publish(const CBstr& message, REFCLSID source, HRESULT hr) {
  return SetErrorInfoFromCLSID(message, source, hr);
}

// The code whose system message describes a Windows code: 0 stands for the thread's last
// Windows error, read before anything else can change it.
DWORD MessageCode(LONG win_code) { return win_code == 0 ? GetLastError() : static_cast<DWORD>(win_code); }

// The system's message for a code, with the line break the system ends it with; empty when the
// system has no text.
CBstr SystemMessage(DWORD code) {
  LPWSTR buffer = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer to its own buffer, hence the cast of the
  // pointer's address. IGNORE_INSERTS leaves marks such as %1 in the text, as no arguments are
  // passed for them.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  CBstr text;
  if (length && buffer) text = CBstr(static_cast<const WCHAR*>(buffer), static_cast<int>(length));
  // The system allocated the buffer with LocalAlloc, so it is freed here once the text is copied.
  if (buffer) LocalFree(buffer);
  return text;
}

// Joins heading, separator, context, system message and the optional second text; the caller
// fetches the code beforehand because building strings may change the last error.
CBstr OperationSystemErrorMessage(const CBstr& context, DWORD message_code, const WCHAR* second) {
  CBstr message(kOperationSystemError);
  message += kErrorSeparator;
  message += context;
  message += SystemMessage(message_code);
  if (second && *second) message += second;
  return message;
}

// True when every conversion of format is a string ("%s", "%ls", "%ws" with flags, width and
// precision in digits) and there are at most two: the only formats two string arguments can
// fill without reading what was never passed.
bool FillsWithTwoStrings(const WCHAR* format) {
  int conversions = 0;
  for (const WCHAR* p = format; *p; ++p) {
    if (*p != u'%') continue;
    ++p;
    // "%%" prints a percent sign and takes no argument, so it does not count.
    if (*p == u'%') continue;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') ++p;
    while (*p >= u'0' && *p <= u'9') ++p;
    if (*p == u'.') {
      ++p;
      while (*p >= u'0' && *p <= u'9') ++p;
    }
    if (*p == u'l' || *p == u'w') ++p;
    // Also refuses "%d", a "*" width, which would take an argument of its own, and a lone "%" at
    // the end, where the loop would otherwise step past the terminating zero.
    if (*p != u's') return false;
    if (++conversions > 2) return false;
  }
  return true;
}

CBstr FillFormat(const CBstr& format, const WCHAR* argument1, const WCHAR* argument2) {
  // An unsuitable format becomes the message as it stands, with its conversions visible.
  if (!FillsWithTwoStrings(format)) return format;
  return CBstr(KxFormat(format, argument1, argument2).c_str());
}

}  // namespace

// The unnamed interface id is accepted by these makers but has no effect on the published error.
HRESULT MakeKxError(LONG code, REFCLSID source, REFIID) {
  return Publish(KxErrorText(code), source, KxCodeToHResult(code));
}

HRESULT MakeKxError(LONG code, const WCHAR* text, REFCLSID source, REFIID) {
  return Publish(CBstr(text ? text : u""), source, KxCodeToHResult(code));
}

HRESULT MakeKxError(LONG code, UINT string_id, REFCLSID source, REFIID) {
  return Publish(CBstrFromResourceId(string_id), source, KxCodeToHResult(code));
}

// Puts the caller's text behind the code's own text; a null or empty one adds no separator either.
HRESULT MakeKxError2(LONG code, const WCHAR* text, REFCLSID source, REFIID) {
  CBstr message = KxErrorText(code);
  if (text && *text) {
    message += kErrorSeparator;
    message += text;
  }
  return Publish(message, source, KxCodeToHResult(code));
}

HRESULT MakeKxError4NoncreatableCoclass(LONG code, const WCHAR* class_name, const WCHAR* method_name,
                                        const WCHAR* text) {
  // Only a null text selects the code's own text; an empty one is published as empty.
  CBstr message = text ? CBstr(text) : KxErrorText(code);
  return SetErrorInfoFromMethod(message, class_name, method_name, KxCodeToHResult(code));
}

HRESULT MakeKxError(const _com_error& error, REFCLSID source, REFIID) {
  CBstr message;
  // Description may throw while it builds its string, and the error must still be published.
  try {
    message = error.Description();
  } catch (...) {
    message = u"";  // an unreadable description counts as none
  }
  // The HRESULT is passed on unchanged, as it is in the MakeError functions, which take one
  // directly.
  return Publish(message, source, error.Error());
}

HRESULT MakeError(HRESULT hr, const WCHAR* text, REFCLSID source, REFIID) {
  return Publish(CBstr(text ? text : u""), source, hr);
}

HRESULT MakeError(HRESULT hr, UINT string_id, REFCLSID source, REFIID) {
  return Publish(CBstrFromResourceId(string_id), source, hr);
}

// The text is the caller's alone; no system message is added, unlike in the MakeFormatError
// functions.
HRESULT MakeWinError(LONG code, const WCHAR* text, REFCLSID source, REFIID) {
  return Publish(CBstr(text ? text : u""), source, WinCodeToHResult(code));
}

HRESULT MakeFormatError(const WCHAR* context, LONG win_code) {
  return MakeFormatError2(context, nullptr, win_code);
}

HRESULT MakeFormatError(UINT context_string_id, LONG win_code) {
  // Must come before the string is loaded, which could replace the thread's last error.
  DWORD message_code = MessageCode(win_code);
  CBstrFromResourceId context(context_string_id);
  return Publish(OperationSystemErrorMessage(context, message_code, nullptr), GUID_NULL,
                 WinCodeToHResult(win_code));
}

HRESULT MakeFormatError2(const WCHAR* context, const WCHAR* second, LONG win_code) {
  DWORD message_code = MessageCode(win_code);
  CBstr message = OperationSystemErrorMessage(CBstr(context ? context : u""), message_code, second);
  return Publish(message, GUID_NULL, WinCodeToHResult(win_code));
}

// The format may hold at most two string conversions; GUID_NULL means that no class is named as
// the source.
HRESULT MakeFormatKxError(LONG code, const WCHAR* format, const WCHAR* argument1, const WCHAR* argument2) {
  CBstr message = FillFormat(CBstr(format ? format : u""), argument1, argument2);
  return Publish(message, GUID_NULL, KxCodeToHResult(code));
}

HRESULT MakeFormatKxError(LONG code, UINT format_string_id, const WCHAR* argument1, const WCHAR* argument2) {
  CBstr message = FillFormat(CBstrFromResourceId(format_string_id), argument1, argument2);
  return Publish(message, GUID_NULL, KxCodeToHResult(code));
}

HRESULT MakeFormatKxError(LONG code, UINT format_string_id, int value) {
  // The number is turned into text first because FillFormat fills only string conversions; the
  // resource must therefore use "%s", and a "%d" in it would stay unfilled.
  std::u16string number = KxFormat(u"%d", value);
  return MakeFormatKxError(code, format_string_id, number.c_str(), nullptr);
}

// Publishes string 367 and not the text 142 that KxErrorText would give for this code.
HRESULT FieldNotChangeableError() { return MakeKxError(FIELD_E_NO_EDIT, 367u, GUID_NULL, GUID_NULL); }

}  // namespace Global
