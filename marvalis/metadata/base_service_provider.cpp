/*
 * Reads two interface pointers through the server link on first request, keeps them, and gives the
 * caller a counted reference. Rebinding the link and filling a cache share one lock, so a pointer
 * read through the old link is not kept beside the new one. A failed read caches nothing, and the
 * next call asks the link again.
 */
#include "metadata/base_service_provider.h"

#include "KxAPIOLELib_fwd.h"
#include "connection/link_connection.h"
#include "connection/remapi_context.h"
#include "ferrant_api.h"
#include "runtime/errors/make_error.h"

namespace {

HRESULT NotConnected() { return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL); }

}  // namespace

void CBaseServiceProvider::SetServerLink(const CRemApiLinkXPtr& link) {
  std::lock_guard<std::mutex> hold(lock_);
  link_ = link;
  connection_.Release();
  transport_.Release();
}

HRESULT CBaseServiceProvider::CachedConnection(IDispatch** connection) {
  if (!connection) return E_POINTER;
  *connection = nullptr;
  std::lock_guard<std::mutex> hold(lock_);
  if (!connection_) {
    CRemApiContext* context = link_.Context();
    if (!context || !context->Connection()) return NotConnected();
    CComPtr<IDispatch> object;
    HRESULT hr = context->Connection()->ConnectionObject(&object);
    if (FAILED(hr)) return hr;
    // A success code with a null object counts as not connected, so connection_ is not marked
    // filled by it.
    if (!object) return NotConnected();
    connection_ = object;
  }
  connection_.CopyTo(connection);
  return S_OK;
}

HRESULT CBaseServiceProvider::CachedTransport(IUnknown** transport) {
  if (!transport) return E_POINTER;
  *transport = nullptr;
  std::lock_guard<std::mutex> hold(lock_);
  if (!transport_) {
    IKxServerApi4* api = link_.ServerApiForOneCall();
    if (!api) return NotConnected();
    CComPtr<IUnknown> identity;
    HRESULT hr = api->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    if (FAILED(hr)) return hr;
    transport_ = identity;
  }
  transport_.CopyTo(transport);
  return S_OK;
}
