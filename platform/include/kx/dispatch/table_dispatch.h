// Late binding over a dispatch table: what IDispatchImpl, XMultiDualImpl and the object
// templates share. The object pointer is the interface the table describes (ITest* for the
// table of ITest); base interfaces are reached through the table's chain.
#pragma once

#include "kx/dispatch/dispatch_table.h"
#include "kx/bstr.h"
#include "kx/oaidl.h"

// Resolves names[0] as a member of the table's chain, case-insensitively, and names[1..] as
// parameter names of that member (a parameter's DISPID is its position among the arguments,
// lcid and retval parameters not counted). Unknown names get DISPID_UNKNOWN and the call
// answers DISP_E_UNKNOWNNAME. Members are found through a hashed index of the table, built on
// the table's first use (see KxDispNameIndexOf).
HRESULT KxGetIDsOfNamesFromTable(const KxDispTable& table, LPOLESTR* names, UINT count, DISPID* dispids);

// A case-insensitive name index over an ordered list of tables (a null table holds its place
// and knows no name): a name belongs to the first table of the list whose chain knows it. The
// index of a list is built once, on first use, and shared by every caller that gives the same
// tables in the same order for the life of the process; any thread may ask at any time.
class KxDispNameIndex;
const KxDispNameIndex* KxDispNameIndexOf(const KxDispTable* const* tables, size_t count);

// KxGetIDsOfNamesFromTable over the first table of the index that knows names[0].
// *position receives that table's place in the list, or the list's length when no table
// knows names[0] (or the arguments are invalid).
HRESULT KxGetIDsOfNamesFromIndex(const KxDispNameIndex& index, LPOLESTR* names, UINT count, DISPID* dispids,
                                 size_t* position);

// Invokes a member of the table's chain on object: checks argument counts, coerces with
// VariantChangeType, handles named, optional, defaulted, by-reference and property-put
// arguments, and answers a failing member with DISP_E_EXCEPTION and EXCEPINFO taken from the
// thread's error information (the member's HRESULT itself when excepinfo is null). argErr
// receives the rgvarg index of an argument that could not be used.
HRESULT KxInvokeFromTable(const KxDispTable& table, void* object, DISPID dispid, WORD flags,
                          DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepinfo, UINT* argErr,
                          LCID lcid = 0);

// The member with this DISPID that a call with these DISPATCH_* flags reaches, or null. On
// success *object is adjusted to the interface that declares the member. Found through the
// table's index, as names are.
const KxDispMember* KxFindDispMember(const KxDispTable& table, DISPID dispid, WORD flags, void** object);
