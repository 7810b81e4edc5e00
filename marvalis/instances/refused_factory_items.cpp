// The test lab's factories that refuse a member outright: run iterations are never removed and
// event-log entries never added through their factories.
#include "instances/dependent_rows.h"
#include "instances/simple_key_rows.h"
#include "runtime/com/method_boundary.h"

HRESULT CRunIterationFactory::RemoveItem(VARIANT) {
  return KxPartMethod(KxImpl().Site(), "RemoveItem", [&]() -> HRESULT {
    return MakeFormatKxErrorId(ITEM_E_NO_REMOVE, 627, CBstr(u"Run Iteration"), CBstr());
  });
}

HRESULT CEventLogFactory::AddItem(VARIANT, IDispatch** item) {
  return KxPartMethod(KxImpl().Site(), "AddItem", [&]() -> HRESULT {
    if (item) *item = nullptr;
    return MakeFormatKxErrorId(ITEM_E_NO_ADD, 628, CBstr(u"EventLog"), CBstr());
  });
}
