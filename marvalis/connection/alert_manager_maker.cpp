#include "connection/alert_manager_maker.h"

#include <atomic>

#include "kx/unknwn.h"
#include "runtime/errors/make_error.h"

namespace Global {

namespace {

std::atomic<AlertManagerMaker> g_maker{nullptr};

}  // namespace

AlertManagerMaker SetAlertManagerMaker(AlertManagerMaker maker) { return g_maker.exchange(maker); }

HRESULT CreateAlertManager(const CRemApiLinkXPtr& link, IUnknown** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  AlertManagerMaker maker = g_maker.load();
  if (!maker) return MakeError(E_NOTIMPL, u"The alert manager is not available.", GUID_NULL, GUID_NULL);
  return maker(link, manager);
}

}  // namespace Global
