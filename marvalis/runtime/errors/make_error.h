// The error builders: each settles an HRESULT and a message, publishes them as the calling
// thread's error information (SetErrorInfoFromCLSID / SetErrorInfoFromMethod) and returns the
// HRESULT for the COM method to return; an HRESULT of 0 comes back as DISP_E_EXCEPTION.
//
//   return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL);
//
// The source class id names the error's source (its registered ProgID); the interface id is
// accepted and not used. A message may join a headline and its details with "[ERR_SEP]".
#pragma once

#include "kx/windows.h"

class _com_error;

namespace Global {

// The own-code form: (code AND 0xFFFF) OR 0x80040000.
inline HRESULT KxCodeToHResult(LONG code) {
  return KX_HR((static_cast<uint32_t>(code) & 0xFFFFu) | 0x80040000u);
}
// The Windows-code form: (code AND 0xFFFF) OR 0x80070000 for codes of 1 or more; a code of 0 or
// below is already an HRESULT and passes unchanged.
inline HRESULT WinCodeToHResult(LONG code) {
  return code <= 0 ? static_cast<HRESULT>(code) : KX_HR((static_cast<uint32_t>(code) & 0xFFFFu) | 0x80070000u);
}

// Message: the code's text (KxErrorText).
HRESULT MakeKxError(LONG code, REFCLSID source, REFIID iid);
// Message: text.
HRESULT MakeKxError(LONG code, const WCHAR* text, REFCLSID source, REFIID iid);
// Message: the module's string of string_id (empty when it has none).
HRESULT MakeKxError(LONG code, UINT string_id, REFCLSID source, REFIID iid);
// Message: the code's text, with text (when not empty) as its details.
HRESULT MakeKxError2(LONG code, const WCHAR* text, REFCLSID source, REFIID iid);
// Message: text, or the code's text when text is null. Source: class_name + "::" + method_name.
HRESULT MakeKxError4NoncreatableCoclass(LONG code, const WCHAR* class_name, const WCHAR* method_name,
                                        const WCHAR* text);
// The exception's HRESULT unchanged; message its description (empty when it has none).
HRESULT MakeKxError(const _com_error& error, REFCLSID source, REFIID iid);

// The HRESULT unchanged.
HRESULT MakeError(HRESULT hr, const WCHAR* text, REFCLSID source, REFIID iid);
HRESULT MakeError(HRESULT hr, UINT string_id, REFCLSID source, REFIID iid);
// The Windows-code form of code.
HRESULT MakeWinError(LONG code, const WCHAR* text, REFCLSID source, REFIID iid);

// The Windows-code form of win_code; message "Operation System Error" + "[ERR_SEP]" + context +
// the system's message for the code (for 0: for the thread's last Windows error).
HRESULT MakeFormatError(const WCHAR* context, LONG win_code);
HRESULT MakeFormatError(UINT context_string_id, LONG win_code);
// As MakeFormatError, with second (when not empty) appended to the details.
HRESULT MakeFormatError2(const WCHAR* context, const WCHAR* second, LONG win_code);

// The own-code form; message format filled with argument1 and argument2 ("%s" conversions). A
// format that asks for anything but at most two strings is taken as the message unfilled.
HRESULT MakeFormatKxError(LONG code, const WCHAR* format, const WCHAR* argument1, const WCHAR* argument2);
HRESULT MakeFormatKxError(LONG code, UINT format_string_id, const WCHAR* argument1, const WCHAR* argument2);
// The integer, written in decimal, is argument 1.
HRESULT MakeFormatKxError(LONG code, UINT format_string_id, int value);

// FIELD_E_NO_EDIT with "Can't modify read-only property.": a setter's answer for a field that
// cannot be changed.
HRESULT FieldNotChangeableError();

}  // namespace Global
