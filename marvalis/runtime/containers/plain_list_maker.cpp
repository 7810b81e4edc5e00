#include "runtime/containers/plain_list_maker.h"

#include <atomic>

#include "runtime/errors/make_error.h"

namespace Global {

namespace {

std::atomic<PlainListMaker> g_maker{nullptr};

}  // namespace

PlainListMaker SetPlainListMaker(PlainListMaker maker) { return g_maker.exchange(maker); }

HRESULT CreatePlainList(IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  PlainListMaker maker = g_maker.load();
  if (!maker) return MakeError(E_NOTIMPL, u"Plain lists are not available.", GUID_NULL, GUID_NULL);
  return maker(list);
}

}  // namespace Global
