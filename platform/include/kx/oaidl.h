// The automation interfaces: IDispatch with its call structures, and the error-information
// interfaces. Members are in their documented order.
#pragma once

#include "kx/bstr.h"
#include "kx/unknwn.h"
#include "kx/variant.h"

// Lets a caller run an object's members by number and learn why a call failed. Names become
// DISPIDs through GetIDsOfNames, and Invoke then takes one DISPID with its arguments in DISPPARAMS
// and can report failure details in EXCEPINFO. Separately, ICreateErrorInfo is the writing side of
// an error object and IErrorInfo the reading side.
struct ITypeInfo;  // only named: this layer provides no type information

typedef DISPID MEMBERID;

#define DISPID_VALUE 0
#define DISPID_UNKNOWN (-1)
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
#define DISPID_EVALUATE (-5)

// Separate bits, so a caller whose syntax cannot tell a call from a read may pass 0x1 | 0x2 = 0x3.
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

// For f(a, b, c) without named arguments, cArgs is 3, rgvarg[0] holds c and rgvarg[2] holds a.
// Named arguments come first: rgdispidNamedArgs[i] names rgvarg[i], and cNamedArgs is included in
// cArgs.
struct DISPPARAMS {
  VARIANTARG* rgvarg;  // arguments in reverse order
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  // When not null, the receiver calls this before reading the texts, which may be filled in only
  // then.
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

// The order of the virtual methods fixes the vtable slots, so inserting or moving one breaks
// separately built modules.
struct IDispatch : public IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID reserved, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* argument_error) = 0;
};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
KX_DECLARE_IID(IDispatch, IID_IDispatch);
typedef IDispatch* LPDISPATCH;

struct IErrorInfo : public IUnknown {
  virtual HRESULT GetGUID(GUID* guid) = 0;
  virtual HRESULT GetSource(BSTR* source) = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetHelpFile(BSTR* help_file) = 0;
  virtual HRESULT GetHelpContext(DWORD* help_context) = 0;
};
inline constexpr IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
KX_DECLARE_IID(IErrorInfo, IID_IErrorInfo);

struct ICreateErrorInfo : public IUnknown {
  virtual HRESULT SetGUID(REFGUID guid) = 0;
  virtual HRESULT SetSource(LPOLESTR source) = 0;
  virtual HRESULT SetDescription(LPOLESTR description) = 0;
  virtual HRESULT SetHelpFile(LPOLESTR help_file) = 0;
  virtual HRESULT SetHelpContext(DWORD help_context) = 0;
};
inline constexpr IID IID_ICreateErrorInfo = {0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
KX_DECLARE_IID(ICreateErrorInfo, IID_ICreateErrorInfo);

struct ISupportErrorInfo : public IUnknown {
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;
};
inline constexpr IID IID_ISupportErrorInfo = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
KX_DECLARE_IID(ISupportErrorInfo, IID_ISupportErrorInfo);
