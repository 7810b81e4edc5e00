#include "transport/client_cert_handles.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "http/certificate_store.h"
#include "kx/hresult.h"
#include "kx/safearray.h"
#include "kx/variant.h"
#include "support/transport_error.h"
#include "support/ole_error.h"
#include "support/module_singletons.h"

namespace {

struct Entry {
  LONG handle;
  TCertContextRef context;
};

struct HandleTable {
  std::mutex lock;
  std::vector<Entry> entries;
  LONG next = 1;
};

HandleTable& Table() {
  static HandleTable* table = [] {  // lives as long as the library
    auto* made = new HandleTable;
    OnModuleUnload([made] { delete made; });
    return made;
  }();
  return *table;
}

bool SameCertificate(PCCERT_CONTEXT a, PCCERT_CONTEXT b) {
  return a->cbCertEncoded == b->cbCertEncoded &&
         std::equal(a->pbCertEncoded, a->pbCertEncoded + a->cbCertEncoded, b->pbCertEncoded);
}

[[noreturn]] void Refuse(const char16_t* message) { throw EOleSysError(message, E_INVALIDARG); }

TCertContextRef FromDer(const BYTE* bytes, DWORD length) {
  TCertContextRef given(CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, bytes, length));
  if (!given) Refuse(u"The client certificate cannot be read.");
  // The store's entry carries the private key a client certificate needs.
  const TCertStore store(kPersonalCertStore);
  if (const TStoredCertificate* stored = store.FindSame(given.Get()))
    return TCertContextRef::Duplicate(stored->context.Get());
  return given;
}

}  // namespace

LONG ClientCertHandleOf(PCCERT_CONTEXT context) {
  if (!context) return 0;
  HandleTable& table = Table();
  std::lock_guard hold(table.lock);
  for (const Entry& entry : table.entries)
    if (entry.context.Get() == context || SameCertificate(entry.context.Get(), context)) return entry.handle;
  if (table.entries.size() >= kMaxClientCertHandles) throw ETransportError(u"Too many client certificates.");
  const LONG handle = table.next++;
  table.entries.push_back({handle, TCertContextRef::Duplicate(context)});
  return handle;
}

TCertContextRef ClientCertFromHandle(LONG handle) {
  if (handle == 0) return {};
  HandleTable& table = Table();
  std::lock_guard hold(table.lock);
  for (const Entry& entry : table.entries)
    if (entry.handle == handle) return TCertContextRef::Duplicate(entry.context.Get());
  return {};
}

TCertContextRef ClientCertFromVariant(const VARIANT& value) {
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return {};
    case VT_I4:
    case VT_INT:
    case VT_UI4:
    case VT_UINT:
    case VT_I2:
    case VT_UI2: {
      CComVariant number;
      if (FAILED(VariantChangeType(&number, &value, 0, VT_I4))) Refuse(u"Unknown client certificate handle.");
      if (number.lVal == 0) return {};
      TCertContextRef context = ClientCertFromHandle(number.lVal);
      if (!context) Refuse(u"Unknown client certificate handle.");
      return context;
    }
    case VT_ARRAY | VT_UI1: {
      SAFEARRAY* array = value.parray;
      if (!array || SafeArrayGetDim(array) != 1) Refuse(u"The client certificate cannot be read.");
      LONG lower = 0, upper = -1;
      SafeArrayGetLBound(array, 1, &lower);
      SafeArrayGetUBound(array, 1, &upper);
      if (upper < lower) Refuse(u"The client certificate cannot be read.");
      void* data = nullptr;
      if (FAILED(SafeArrayAccessData(array, &data))) Refuse(u"The client certificate cannot be read.");
      struct Unaccess {
        SAFEARRAY* array;
        ~Unaccess() { SafeArrayUnaccessData(array); }
      } unaccess{array};
      return FromDer(static_cast<const BYTE*>(data), static_cast<DWORD>(upper - lower + 1));
    }
    default:
      Refuse(u"A client certificate is given as its handle or its certificate bytes.");
  }
}

CComVariant ClientCertToVariant(PCCERT_CONTEXT context) {
  CComVariant value;
  value.vt = VT_I4;
  value.lVal = ClientCertHandleOf(context);
  return value;
}
