#include "connection/system_fields_maker.h"

#include <atomic>

#include "runtime/errors/make_error.h"

namespace Global {

namespace {

std::atomic<SystemFieldsMaker> g_maker{nullptr};

}  // namespace

SystemFieldsMaker SetSystemFieldsMaker(SystemFieldsMaker maker) { return g_maker.exchange(maker); }

HRESULT CreateSystemFields(const CRemApiLinkXPtr& link, IProjectSystemFields** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  SystemFieldsMaker maker = g_maker.load();
  if (!maker) return MakeError(E_NOTIMPL, u"System fields are not available.", GUID_NULL, GUID_NULL);
  return maker(link, fields);
}

}  // namespace Global
