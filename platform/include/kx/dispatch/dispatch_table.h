// Dispatch tables: what the interface generator emits for every IDispatch-based interface, and
// what late binding walks. One table per interface; a table chains to its base interface's
// table, so a dual interface serves the members of its whole chain.
#pragma once

#include "kx/types.h"

// Parameter flags.
enum : uint16_t {
  KX_PARAM_IN = 0x01,
  KX_PARAM_OUT = 0x02,
  KX_PARAM_RETVAL = 0x04,
  KX_PARAM_OPTIONAL = 0x08,
  KX_PARAM_HASDEFAULT = 0x10,
  KX_PARAM_LCID = 0x20,   // filled from Invoke's locale, not an argument
  KX_PARAM_BYREF = 0x40,  // the C++ parameter is a pointer to its value
};

// A parameter's default value: vt is VT_EMPTY (none), VT_I4, VT_R8, VT_BOOL or VT_BSTR.
struct KxDispDefault {
  VARTYPE vt;
  LONG lVal;
  DOUBLE dblVal;
  const OLECHAR* text;
};

struct KxDispParam {
  const OLECHAR* name;
  VARTYPE vt;         // automation type of the value; enums are VT_I4, VT_ARRAY|x for SAFEARRAY(x)
  const IID* iid;     // interface parameters other than IUnknown/IDispatch: the interface asked for
  uint16_t flags;
  KxDispDefault def;
};

// Calls one C++ member. args[i] points to the storage of parameter i: the value itself for
// by-value parameters, the pointed-to value for pointer parameters; an [in] interface parameter
// slot holds the interface pointer as void*, an [out] interface slot is IUnknown*/IDispatch*
// storage, and enum slots are LONG storage.
typedef HRESULT (*KxDispThunk)(void* object, void* const* args);

struct KxDispMember {
  const OLECHAR* name;
  DISPID dispid;
  WORD invokeKind;  // DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT or DISPATCH_PROPERTYPUTREF
  const KxDispParam* params;
  UINT paramCount;
  KxDispThunk thunk;  // null for dispinterface members (they describe calls to a sink)
};

struct KxDispTable {
  const OLECHAR* name;
  const IID* iid;
  const KxDispTable* base;       // the base interface's table, null at IDispatch
  void* (*toBase)(void* object);  // converts an object pointer of this interface to its base's
  const KxDispMember* members;
  UINT memberCount;
};

// The table of a generated interface: KxDispTableOf<ITest>().
template <class I>
const KxDispTable& KxDispTableOf();

struct KxTypeLibInfo {
  const OLECHAR* name;
  const GUID* libid;
  WORD major;
  WORD minor;
};

