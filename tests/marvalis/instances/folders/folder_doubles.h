// The entity factory double of the folder tests: registered for the application-entity and
// change-entity factory classes, it records how a folder bound it and the text its NewList got.
#pragma once

#include <string>
#include <vector>

#include "connection/factory_getters.h"
#include "framework/base_factory.h"
#include "framework_seams_doubles.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/com_text.h"
#include "support/fake_object.h"

namespace foldertest {

class FactoryDouble : public kxtest::FakeRoot,
                      public KxNotImplemented<IBaseFactory, IDispatchImpl<IBaseFactory>>,
                      public IKxBaseFactoryServicesEmptyImpl {
 public:
  BEGIN_COM_MAP(FactoryDouble)
  COM_INTERFACE_ENTRY(IBaseFactory)
  COM_INTERFACE_ENTRY2(IDispatch, IBaseFactory)
  COM_INTERFACE_ENTRY(IKxBaseFactoryServices)
  END_COM_MAP()
  HRESULT InitializeFactory(LONG type, const VARIANT& id, bool isVirtual, const CRemApiLinkXPtr&) override {
    ownerType = type;
    ownerId = id;
    ownerVirtual = isVirtual;
    return S_OK;
  }
  HRESULT NewList(BSTR filter, IList** list) override {
    newListTexts.push_back(kxtest::Text(filter));
    return Global::CreatePlainList(list);
  }

  int madeAs = -1;
  LONG ownerType = 0;
  _variant_t ownerId;
  bool ownerVirtual = true;
  std::vector<std::u16string> newListTexts;
};

// What the creators made, in order.
inline std::vector<CComPtr<FactoryDouble>>& MadeFactories() {
  static std::vector<CComPtr<FactoryDouble>> made;
  return made;
}

template <KxFactoryClass C>
HRESULT MakeFactoryDouble(IDispatch** factory) {
  CComPtr<FactoryDouble> made =
      kxtest::MakeFake<FactoryDouble>([](FactoryDouble& f) { f.madeAs = static_cast<int>(C); });
  MadeFactories().push_back(made);
  *factory = kxtest::Hand<IDispatch>(std::move(made));
  return S_OK;
}

// Registers the doubles for the two entity factory classes for a scope.
class FactoryDoubles {
 public:
  FactoryDoubles() {
    Global::RegisterFactoryCreator(KxFactoryClass::kApplicationEntity,
                                   &MakeFactoryDouble<KxFactoryClass::kApplicationEntity>);
    Global::RegisterFactoryCreator(KxFactoryClass::kChangeEntity, &MakeFactoryDouble<KxFactoryClass::kChangeEntity>);
  }
  ~FactoryDoubles() {
    Global::UnregisterFactoryCreator(KxFactoryClass::kApplicationEntity,
                                     &MakeFactoryDouble<KxFactoryClass::kApplicationEntity>);
    Global::UnregisterFactoryCreator(KxFactoryClass::kChangeEntity, &MakeFactoryDouble<KxFactoryClass::kChangeEntity>);
    MadeFactories().clear();
  }
  FactoryDoubles(const FactoryDoubles&) = delete;
  FactoryDoubles& operator=(const FactoryDoubles&) = delete;
};

}  // namespace foldertest
