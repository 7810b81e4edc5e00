// The caller handshake: the connection hands out a nonce and a caller proves itself by handing
// it back. The validated flag, once set, stays set.
#include "connection/kx_connection.h"

#include "kx/format.h"
#include "kx/random.h"
#include "runtime/com/method_boundary.h"

// The next value of the process-wide generator in lower-case hexadecimal, replacing the nonce
// handed out before.
HRESULT CKxConnection::GetNonce(BSTR, BSTR* Nonce) {
  if (!Nonce) return E_POINTER;
  *Nonce = nullptr;
  ObjectLock lock(this);
  nonce_ = KxFormat(u"%x", static_cast<unsigned int>(KxRandom())).c_str();
  *Nonce = nonce_.AllocSysString();
  return *Nonce ? S_OK : E_OUTOFMEMORY;
}

// The code matches the kept nonce without regard to case: S_OK and the flag set; else E_FAIL and
// the flag as it was. No nonce handed out yet matches nothing.
HRESULT CKxConnection::Validate(BSTR, BSTR ValidationCode) {
  return KxMethod(this, "Validate", [&]() -> HRESULT {
    ObjectLock lock(this);
    const CBstr code(ValidationCode, true);
    if (nonce_.IsEmpty() || code.CompareNoCase(nonce_) != 0) return E_FAIL;
    validated_ = 1;
    return S_OK;
  });
}

bool CKxConnection::Validated() {
  ObjectLock lock(this);
  return validated_ != 0;
}
