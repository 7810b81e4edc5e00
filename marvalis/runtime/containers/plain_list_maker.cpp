/*
 * Keeps two maker slots, one for plain lists and one for lists with a total count, and routes
 * installing and making to them.
 */
#include "runtime/containers/plain_list_maker.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

constinit CMakerSlot<IList> g_plainListMakerSlot(u"Plain lists are not available.");
// Independent of the slot above: installing one maker leaves the other kind of list unavailable.
constinit CMakerSlot<IList, LONG> g_countedSlot(u"Plain lists are not available.");

}  // namespace

PlainListMaker SetPlainListMaker(PlainListMaker maker) { return g_plainListMakerSlot.Install(maker); }

HRESULT CreatePlainList(IList** list) { return g_plainListMakerSlot.Make(list); }

CountedPlainListMaker SetCountedPlainListMaker(CountedPlainListMaker maker) { return g_countedSlot.Install(maker); }

HRESULT CreatePlainList(LONG totalCount, IList** list) { return g_countedSlot.Make(totalCount, list); }

}  // namespace Global
