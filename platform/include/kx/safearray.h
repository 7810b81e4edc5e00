// SAFEARRAY: self-describing arrays of one or more dimensions of VARIANT, BSTR, UNKNOWN, DISPATCH
// and the fixed-size scalars (UI1, I1, I2, UI2, I4, UI4, INT, UINT, I8, UI8, R4, R8, BOOL, ERROR,
// CY, DATE). Bounds given to SafeArrayCreate and index vectors are in dimension order (index 0 is
// dimension 1); the descriptor stores its bounds in reverse (rgsabound[0] is the last dimension)
// and the data varies fastest in dimension 1. An index vector holds one index per dimension.
#pragma once

#include "kx/variant.h"

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
};
typedef SAFEARRAY* LPSAFEARRAY;

#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG count);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);  // dim counts from 1
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
// Element copies: a BSTR element comes out as a new BSTR, an interface AddRef'ed, a VARIANT
// deep-copied into *element (which is initialised first, not cleared).
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* element);
// As documented: for BSTR arrays `element` is the BSTR itself, for UNKNOWN/DISPATCH arrays the
// interface pointer itself, otherwise a pointer to the value (a VARIANT* for VARIANT arrays).
// The value is copied; the replaced element is released.
HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* element);
HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);
// Changes the element count (and lower bound) of the last dimension; removed elements are
// released, new ones zeroed.
HRESULT SafeArrayRedim(SAFEARRAY* array, SAFEARRAYBOUND* bound);
