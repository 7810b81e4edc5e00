/*
 * Builds the item, test factory and requirement doubles for the code under test and records what
 * that code passes to them. The two factory creators keep their latest double in a global, so its
 * records stay readable after the caller lets go; item doubles are reached through ItemData
 * instead.
 */
#include "kind_doubles.h"

#include "kx/com/comptr.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/cbstr.h"

namespace kindtest {

std::atomic<int> g_itemsMade{0};
CComPtr<TestFactoryDouble> g_tests;
std::function<bool()> g_lockProbe;
CComPtr<RequirementFactoryDouble> g_requirements;

HRESULT ItemDataDouble::InitNewItem(const VARIANT& value, const CRemApiLinkXPtr&) {
  givenType = value.vt;
  given = CBstr(value).GetString();
  return S_OK;
}

// Bind has to run before Data(), which dereferences the data object Bind creates.
HRESULT MakeItemData(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data) {
  CComPtr<ItemDouble> item = kxtest::MakeFake<ItemDouble>([type](ItemDouble& made) { made.Bind(type); });
  data = MakeComRefPtr<CKxBaseField>(static_cast<CKxBaseField*>(&item->Data()));
  ++g_itemsMade;
  return S_OK;
}

// A null item also gives null. The result is owned by the item, so it is valid only while the item
// lives.
ItemDataDouble* ItemData(IDispatch* item) {
  auto* made = dynamic_cast<CComObject<ItemDouble>*>(item);
  return made ? &made->Data() : nullptr;
}

HRESULT TestFactoryDouble::ReadReply(const CBstr& record) {
  // The probe runs before this double's own mutex is taken, so it may block or use another thread
  // without holding up other readers.
  const bool free = g_lockProbe ? g_lockProbe() : true;
  std::lock_guard<std::mutex> guard(lock);
  reads.push_back({record.GetString() ? record.GetString() : u"", free});
  return S_OK;
}

HRESULT MakeTestFactory(IDispatch** factory) {
  if (!factory) return E_POINTER;
  g_tests = kxtest::MakeFake<TestFactoryDouble>();
  return g_tests->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(factory));
}

HRESULT RequirementFactoryDouble::get_Item(VARIANT id, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  // Refused ids are not recorded; repeated ids are recorded each time.
  if (id.vt != VT_I4) return E_INVALIDARG;
  asked.push_back(id.lVal);
  CComPtr<RequirementDouble> requirement =
      kxtest::MakeFake<RequirementDouble>([&](RequirementDouble& made) { made.id = id.lVal; });
  return requirement->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(item));
}

HRESULT MakeRequirementFactory(IDispatch** factory) {
  if (!factory) return E_POINTER;
  g_requirements = kxtest::MakeFake<RequirementFactoryDouble>();
  return g_requirements->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(factory));
}

LONG CountSubscriber::OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr*) {
  // Anything the hook logs comes before this notification's entry. Name "a", event 3 and null text
  // give "a 3 " with the trailing space.
  if (during) during();
  log_.push_back(name_ + u" " + CBstr(static_cast<int>(payload.event)).GetString() + u" " +
                 (payload.text.GetString() ? payload.text.GetString() : u""));
  return answer;
}

bool BuildCoverageRequest(CBaseFactory& factory, const CBstr& filter, const CBstr& fieldNames, LONG limit,
                          CFRec& request, CGroupingMap& groupingMap) {
  // The qualified call runs the base class's builder even if the factory's class overrides it.
  const bool grouping = factory.CBaseFactory::BuildFilterRequest(filter, fieldNames, limit, request, groupingMap);
  request.AddItem(u"OWNER_ITEM", factory.OwnerKey().id.GetString());
  return grouping;
}

}  // namespace kindtest
