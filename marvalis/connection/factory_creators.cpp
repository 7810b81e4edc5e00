/*
 * Keeps one atomic creator pointer per factory class, in an array indexed by the class's value,
 * and makes factories through it. Registration, removal and creation all reach the array through
 * CreatorOf, which filters out values that name no class. The maker of the test-lab tree manager
 * sits in a slot object of its own, to which the last three functions forward.
 */
#include "connection/factory_creators.h"

#include <atomic>

#include "connection/factory_binding.h"
#include "kx/com/comptr.h"
#include "runtime/containers/maker_slot.h"
#include "runtime/errors/make_error.h"
#include "runtime/strings/cbstr.h"
#include "connection/factory_slot_table.h"

namespace Global {

namespace {

// Indexed by the class's value; the stub and favorite classes come after the slots.
constexpr int kCreatorCount = kFactoryClassValueCount;

constinit std::atomic<FactoryCreator> g_creators[kCreatorCount] = {};

std::atomic<FactoryCreator>* CreatorOf(KxFactoryClass factoryClass) {
  const int index = static_cast<int>(factoryClass);
  // The range test guards the array index; the name test also turns away values inside the range
  // that no class has, such as 10.
  if (index < 0 || index >= kCreatorCount || !FactoryClassName(factoryClass)) return nullptr;
  return &g_creators[index];
}

constinit CMakerSlot<IDispatch, const CRemApiLinkXPtr&, IDispatch*> g_testSetTreeManager(
    u"The test-lab tree manager is not available.");

}  // namespace

FactoryCreator RegisterFactoryCreator(KxFactoryClass factoryClass, FactoryCreator creator) {
  std::atomic<FactoryCreator>* slot = CreatorOf(factoryClass);
  // Null can mean two things: the class had no creator, or the value names no class and nothing
  // was registered.
  return slot ? slot->exchange(creator) : nullptr;
}

bool UnregisterFactoryCreator(KxFactoryClass factoryClass, FactoryCreator creator) {
  std::atomic<FactoryCreator>* slot = CreatorOf(factoryClass);
  // Compare and clear are one atomic step, so a creator registered meanwhile by another thread is
  // not removed. On a mismatch the exchange overwrites only the local copy of `creator`.
  return slot && slot->compare_exchange_strong(creator, nullptr);
}

HRESULT CreateFactoryOfClass(KxFactoryClass factoryClass, const CObjectTypeInfo* fieldType, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  std::atomic<FactoryCreator>* slot = CreatorOf(factoryClass);
  // Loaded once, so the pointer tested below is the one called, even if it is unregistered in
  // between.
  const FactoryCreator creator = slot ? slot->load() : nullptr;
  if (!creator) {
    const WCHAR* name = FactoryClassName(factoryClass);
    CBstr text(name ? name : u"This factory class");
    text += u" is not available.";
    return MakeError(E_NOTIMPL, text.GetString(), GUID_NULL, GUID_NULL);
  }
  HRESULT hr = creator(factory);
  // A creator that reports success without an object counts as failed, so success here means a
  // non-null factory.
  if (SUCCEEDED(hr) && !*factory) return E_POINTER;
  if (SUCCEEDED(hr) && fieldType) hr = SetFactoryFieldType(*factory, fieldType);
  // Covers both a refused field type and a creator that failed but left an object in the out.
  if (FAILED(hr) && *factory) {
    (*factory)->Release();
    *factory = nullptr;
  }
  return hr;
}

HRESULT SetFactoryFieldType(IDispatch* factory, const CObjectTypeInfo* fieldType) {
  if (!factory || !fieldType) return E_POINTER;
  CComPtr<IKxFactoryLinkBinding> binding;
  if (FAILED(factory->QueryInterface(&binding)) || !binding) {
    return MakeError(E_NOINTERFACE, u"The factory cannot be given a field type.", GUID_NULL, GUID_NULL);
  }
  return binding->SetFieldType(fieldType);
}

TestSetTreeManagerMaker SetTestSetTreeManagerMaker(TestSetTreeManagerMaker maker) {
  return g_testSetTreeManager.Install(maker);
}

HRESULT CheckTestSetTreeManagerMaker() { return g_testSetTreeManager.Check(); }

HRESULT CreateTestSetTreeManager(const CRemApiLinkXPtr& link, IDispatch* folderFactory, IDispatch** manager) {
  return g_testSetTreeManager.Make(link, folderFactory, manager);
}

}  // namespace Global
