// Test factory classes for the server link's factory getters: COM objects that answer IDispatch and
// the link binding, registered in the creator registry for the classes a test names. Binding
// succeeds exactly when the link's project is in the project map, as a real factory's does. The
// field type goes to a real factory base part, made as the stub classes' is (no table, type code
// 0), which a test reads back; the binding notes what that part held when it came.
// Every double counts the objects alive and made per class, so a test sees what was created,
// cached and released. A test may make one step raise an exception (FactoryDoubles::Raise).
#pragma once

#include <atomic>
#include <vector>

#include "connection/factory_binding.h"
#include "connection/factory_getters.h"
#include "connection/server_link.h"
#include "framework/base_factory.h"
#include "idlgen/not_implemented.h"
#include "support/fake_object.h"
#include "support/seam_guard.h"

namespace kxtest {

class FactoryDouble : public FakeRoot, public KxNotImplemented<IDispatch>, public IKxFactoryLinkBinding {
 public:
  BEGIN_COM_MAP(FactoryDouble)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IKxFactoryLinkBinding)
  END_COM_MAP()
  FactoryDouble();
  virtual ~FactoryDouble();


  // The project data of the link's session must exist (1021 otherwise).
  HRESULT BindToLink(const CRemApiLinkXPtr& link) override;
  HRESULT SetFieldType(const CObjectTypeInfo* type) override;

  KxFactoryClass factoryClass = KxFactoryClass::kBug;
  CBaseFactory base{0, u""};
  bool bound = false;
  // What the base part held when the binding came.
  const CObjectTypeInfo* typeAtBinding = nullptr;
  LONG typeCodeAtBinding = -1;

  static std::atomic<int> alive;
};

// Registers the double's creator for the classes given and restores the creators held before when
// it goes. Made() counts the doubles created per class since then.
class FactoryDoubles {
 public:
  explicit FactoryDoubles(const std::vector<KxFactoryClass>& classes);

  static int Made(KxFactoryClass factoryClass);
  // The step of every double made from now on that raises an exception instead of answering.
  enum class Step { kNone, kCreation, kFieldType, kBinding };
  static void Raise(Step step);
  // The double behind a factory handed out (null for anything else).
  static FactoryDouble* Of(IDispatch* factory);

 private:
  kxtest::SeamGuards seams_;
};

}  // namespace kxtest
