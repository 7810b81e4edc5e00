#include "runtime/containers/plain_list_maker.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

constinit CMakerSlot<IList> g_slot(u"Plain lists are not available.");

}  // namespace

PlainListMaker SetPlainListMaker(PlainListMaker maker) { return g_slot.Install(maker); }

HRESULT CreatePlainList(IList** list) { return g_slot.Make(list); }

}  // namespace Global
