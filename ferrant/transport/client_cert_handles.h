// Client certificates cross the transport's COM interfaces as opaque handles that the transport
// hands out (32-bit numbers, never addresses), or as the certificate's DER bytes. A handle the
// transport did not hand out is refused.
//
// The table is process-wide: every transport object of the process may take a handle another one
// gave. Each entry keeps its own reference to its certificate; one certificate keeps one handle.
#pragma once

#include <cstddef>

#include "http/certificate_context.h"
#include "kx/com/comvariant.h"
#include "kx/types.h"

inline constexpr size_t kMaxClientCertHandles = 4096;

// The handle of the certificate (made on first use); 0 for none. Raises ETransportError when the
// table is full.
LONG ClientCertHandleOf(PCCERT_CONTEXT context);
// A new reference to the certificate of a handle; empty for 0 or a handle never handed out.
TCertContextRef ClientCertFromHandle(LONG handle);

// The certificate a VARIANT names: an integer handle, or a byte array with the DER certificate
// (the personal store's entry with its private key when it holds that certificate). An empty
// VARIANT or handle 0 names none. An unknown handle, unreadable bytes or another type raise
// EOleSysError (E_INVALIDARG).
TCertContextRef ClientCertFromVariant(const VARIANT& value);
// The VARIANT a caller gets for a certificate: a 4-byte integer holding its handle, 0 for none.
CComVariant ClientCertToVariant(PCCERT_CONTEXT context);
