// Publishing an error: the one place where an error text becomes the calling thread's COM error
// information (a CKxErrorInfo) and an error record of the log.
//
// The text may hold the separator "[ERR_SEP]": what comes before its first occurrence is the
// message a user sees (Description), what follows it the technical detail (Details and
// HelpFile). Each function returns the HRESULT it was given, or DISP_E_EXCEPTION for 0, so a
// caller can `return SetKxErrorInfo(...)` and never report success by accident.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

// The separator between the message and its technical detail.
inline constexpr WCHAR kErrorSeparator[] = u"[ERR_SEP]";
inline constexpr int kErrorSeparatorLength = 9;

// iid: the interface the error object names (its GUID); GUID_NULL when the caller names none.
HRESULT SetKxErrorInfo(const CBstr& text, const CBstr& source, HRESULT hr, REFIID iid = GUID_NULL);
// Source: the ProgID registered for the class id (empty when there is none, as for GUID_NULL).
HRESULT SetErrorInfoFromCLSID(const WCHAR* text, REFCLSID clsid, HRESULT hr);
// Source: class name + "::" + method name.
HRESULT SetErrorInfoFromMethod(const WCHAR* text, const WCHAR* class_name, const WCHAR* method_name, HRESULT hr);
// The description of the calling thread's error information, taken out of it (empty without one).
CBstr TakeErrorDescription();
