// CBaseServiceProvider: the part shared by the extension service provider and its service
// objects: a copy of a server link, and the interfaces read through it (the connection object and
// the transport), kept until the link is replaced.
//
// The object may be called from any thread: the cached pointers are read and filled under the
// object's own lock. The link copy itself is only replaced before the object is handed out.
#pragma once

#include <mutex>

#include "connection/kx_base.h"
#include "kx/com/comptr.h"

class CBaseServiceProvider : public CKxBase {
 public:
  CBaseServiceProvider() = default;
  ~CBaseServiceProvider() override = default;

  // Binds to a copy of the link; the pointers read through the previous link are released.
  void SetServerLink(const CRemApiLinkXPtr& link);
  // The creation step (KxCreate): binds to the link.
  void Init(const CRemApiLinkXPtr& link) { SetServerLink(link); }

 protected:
  // The connection object that owns the link's context, one reference for the caller. 1021
  // "Project is not connected." without context; the connection's failure when it has none.
  HRESULT CachedConnection(IDispatch** connection);
  // The link's transport object (its IUnknown identity), one reference for the caller. 1021
  // "Project is not connected." when the link has no transport.
  HRESULT CachedTransport(IUnknown** transport);

 private:
  std::mutex lock_;
  CComPtr<IDispatch> connection_;
  CComPtr<IUnknown> transport_;
};
