/*
 * Makes factory doubles on request and steers them through process-wide atomics. Constructing
 * FactoryDoubles clears the raising step and the counts of its classes, then installs one creator
 * per class. A creator counts the call, may raise, and hands out a double stamped with its class,
 * whose field-type and binding steps consult the same raising step. Raise must therefore come
 * after the construction.
 */
#include "factory_doubles.h"

#include <stdexcept>

#include "connection/project_data.h"

namespace kxtest {

namespace {

// Rests on kFavorite having the highest value: a class numbered above it would index past g_made
// and past the array of creators.
constexpr int kClassCount = static_cast<int>(KxFactoryClass::kFavorite) + 1;
std::atomic<int> g_made[kClassCount];

std::atomic<FactoryDoubles::Step> g_raising{FactoryDoubles::Step::kNone};

void RaiseAt(FactoryDoubles::Step step) {
  if (g_raising == step) throw std::runtime_error("a factory double raised");
}

template <KxFactoryClass C>
HRESULT CreateDouble(IDispatch** factory) {
  // Counted before the step may raise, so Made includes a creation that ended in an exception.
  ++g_made[static_cast<int>(C)];
  RaiseAt(FactoryDoubles::Step::kCreation);
  CComPtr<FactoryDouble> made = MakeFake<FactoryDouble>();
  made->factoryClass = C;
  *factory = Hand<IDispatch>(std::move(made));
  return S_OK;
}

// One creator per class: the registry takes plain functions.
template <int... I>
constexpr Global::FactoryCreator CreatorOfIndex(int index, std::integer_sequence<int, I...>) {
  Global::FactoryCreator creators[] = {&CreateDouble<static_cast<KxFactoryClass>(I)>...};
  return creators[index];
}

Global::FactoryCreator CreatorOf(KxFactoryClass factoryClass) {
  return CreatorOfIndex(static_cast<int>(factoryClass), std::make_integer_sequence<int, kClassCount>());
}

}  // namespace

std::atomic<int> FactoryDouble::alive{0};

FactoryDouble::FactoryDouble() { ++alive; }
FactoryDouble::~FactoryDouble() { --alive; }

HRESULT FactoryDouble::BindToLink(const CRemApiLinkXPtr& link) {
  RaiseAt(FactoryDoubles::Step::kBinding);
  // Noted before the project is looked up, so both values are set even when the binding fails and
  // bound stays false.
  typeAtBinding = base.TypeDescriptor();
  typeCodeAtBinding = base.EntityType();
  ProjectDataRef data;
  const HRESULT hr = CProjectData::FindForLink(link, data);
  if (FAILED(hr)) return hr;
  bound = true;
  return S_OK;
}

HRESULT FactoryDouble::SetFieldType(const CObjectTypeInfo* type) {
  RaiseAt(FactoryDoubles::Step::kFieldType);
  return base.SetFieldType(type);
}

FactoryDoubles::FactoryDoubles(const std::vector<KxFactoryClass>& classes) {
  g_raising = Step::kNone;
  for (KxFactoryClass factoryClass : classes) {
    g_made[static_cast<int>(factoryClass)] = 0;
    seams_.Install(&Global::RegisterFactoryCreator, factoryClass, CreatorOf(factoryClass));
  }
}

int FactoryDoubles::Made(KxFactoryClass factoryClass) { return g_made[static_cast<int>(factoryClass)]; }

void FactoryDoubles::Raise(Step step) { g_raising = step; }

FactoryDouble* FactoryDoubles::Of(IDispatch* factory) {
  CComPtr<IKxFactoryLinkBinding> binding;
  if (!factory || FAILED(factory->QueryInterface(&binding)) || !binding) return nullptr;
  return static_cast<FactoryDouble*>(binding.get());
}

}  // namespace kxtest
