// The thread's error information: one slot per thread for the whole process (it lives in the
// platform library, so every module sees the same slot).
#pragma once

#include "kx/oaidl.h"

// A new error object implementing IErrorInfo and ICreateErrorInfo (empty texts, GUID_NULL).
HRESULT CreateErrorInfo(ICreateErrorInfo** out);
// Puts `info` (AddRef'ed; may be null) in the calling thread's slot, releasing what was there.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Hands the slot's object to the caller (who releases it) and empties the slot; S_FALSE and
// *info = null when the slot is empty.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
