/*
 * Keeps one replaceable function pointer per service and forwards calls to it. Each forwarding
 * routine loads its pointer once into a local, then tests and calls that local, so a removal on
 * another thread cannot put a null between test and call. A call that has already loaded the old
 * function still runs it after a replacement.
 */
#include "runtime/helpers/helper_services.h"

#include <atomic>

#include "runtime/errors/make_error.h"

namespace Global {

namespace {

// Constant-initialized, so a function installed during another file's static initialization is not
// overwritten later.
std::atomic<ExtendedStorageMaker> g_storageMaker{nullptr};
std::atomic<ClientPathPreparer> g_pathPreparer{nullptr};
std::atomic<CoverageFactoryMaker> g_factoryMaker{nullptr};

HRESULT NotAvailable(const WCHAR* text) { return MakeError(E_NOTIMPL, text, GUID_NULL, GUID_NULL); }

}  // namespace

// The exchange is one atomic step, so the returned pointer is exactly the one replaced and can be
// put back.
ExtendedStorageMaker SetExtendedStorageMaker(ExtendedStorageMaker maker) { return g_storageMaker.exchange(maker); }
ClientPathPreparer SetClientPathPreparer(ClientPathPreparer preparer) { return g_pathPreparer.exchange(preparer); }
CoverageFactoryMaker SetCoverageFactoryMaker(CoverageFactoryMaker maker) { return g_factoryMaker.exchange(maker); }

HRESULT MakeExtendedStorage(_IKxServerLinkServices* link, bool saveEnabled, IExtendedStorage** storage) {
  if (!storage) return E_POINTER;
  *storage = nullptr;
  ExtendedStorageMaker maker = g_storageMaker.load();
  if (!maker) return NotAvailable(u"Extended storage is not available.");
  return maker(link, saveEnabled, storage);
}

HRESULT PrepareClientPath(const CBstr& path) {
  ClientPathPreparer preparer = g_pathPreparer.load();
  if (!preparer) return NotAvailable(u"Client path preparation is not available.");
  return preparer(path);
}

HRESULT MakeCoverageFactory(_IKxServerLinkServices* link, _IKxFilteredListSource** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CoverageFactoryMaker maker = g_factoryMaker.load();
  if (!maker) return NotAvailable(u"Test factories are not available.");
  return maker(link, factory);
}

}  // namespace Global
