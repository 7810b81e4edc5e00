// Extension components for the aggregation tests, registered in process: data providers that name a
// class per entity type code and purpose, and extension classes (made only aggregated) that record
// their start-up calls. Each class is a Component<Tag>; what it answers is its tag's Behaviour, set
// by the test before the objects are made.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework_entities.h"
#include "framework_entities_doubles.h"
#include "framework_extensions.h"
#include "framework_extensions_doubles.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "metadata_extension_services.h"
#include "metadata_extension_services_doubles.h"
#include "support/fake_object.h"

namespace extcomp {

// What a component class answers besides IUnknown.
struct Behaviour {
  bool dispatch = true;       // IDispatch (ISystemFieldService's members; FieldProperty answers "<tag>")
  bool factoryInit = true;    // IFactoryExtensionInit
  bool subtyped = false;      // ISubtypedEntity
  HRESULT initResult = S_OK;  // the answer of both Initialize members
};

// One start-up call a component received.
struct Call {
  char tag;
  std::string what;                   // "entity init", "notify", "factory init"
  bool hadServices = false;           // a service provider was passed
  bool hadEntityData = false;         // entity init: the data object's services part was passed
  VARIANT_BOOL flags[3] = {0, 0, 0};  // notify: newItem, createdByAddItem, ownerVirtual; factory: [2]
  LONG ownerType = 0;
  VARTYPE keyType = VT_EMPTY;
  int fieldSetsFilled = -1;  // factory init: what the probe said (-1 without a probe)
};

struct Log {
  std::vector<Call> calls;
  std::map<char, int> alive;          // component objects alive, by tag
  int (*fieldSetsProbe)() = nullptr;  // asked at each factory init
};
extern Log g_log;
Behaviour& BehaviourOf(char tag);
void ResetComponents();

// The class id of the component class of a tag ('A' to 'F'); registered or not.
const CLSID& ClassOf(char tag);
// A class id nothing registers.
const CLSID& UnregisteredClass();

// Registers the component classes of the tags in process for the scope.
class RegisteredComponents {
 public:
  explicit RegisteredComponents(const std::string& tags);
  ~RegisteredComponents();
  RegisteredComponents(const RegisteredComponents&) = delete;
  RegisteredComponents& operator=(const RegisteredComponents&) = delete;

 private:
  std::vector<DWORD> cookies_;
};

// An extension object whose QueryInterface answers S_FALSE and a null pointer for every id but
// IUnknown, counting the ids asked in `asked`.
CComPtr<IUnknown> MakeSFalseExtension(int* asked);

enum class Purpose { kEntity, kEntityData, kFactory };

// A data provider: its name and, per purpose and type code, the class it names; other codes answer
// S_FALSE and a null class id.
class DataProvider : public kxtest::FakeRoot, public KxNotImplemented<IExtensionDataProvider> {
 public:
  BEGIN_COM_MAP(DataProvider)
  COM_INTERFACE_ENTRY(IExtensionDataProvider)
  END_COM_MAP()
  HRESULT get_Name(BSTR* name) override;
  HRESULT GetEntityExtensionClass(LONG typeCode, CLSID** clsid) override {
    return Answer(Purpose::kEntity, typeCode, clsid);
  }
  HRESULT GetEntityDataExtensionClass(LONG typeCode, CLSID** clsid) override {
    return Answer(Purpose::kEntityData, typeCode, clsid);
  }
  HRESULT GetFactoryExtensionClass(LONG typeCode, CLSID** clsid) override {
    return Answer(Purpose::kFactory, typeCode, clsid);
  }
  // Names the class for the code with the answer given (a class named with another answer than S_OK
  // is no offer).
  void Offer(Purpose purpose, LONG typeCode, const CLSID& clsid, HRESULT answer = S_OK) {
    classes_[{purpose, typeCode}] = {clsid, answer};
  }

  std::u16string name = u"provider";

 private:
  HRESULT Answer(Purpose purpose, LONG typeCode, CLSID** clsid);
  std::map<std::pair<Purpose, LONG>, std::pair<CLSID, HRESULT>> classes_;
};

}  // namespace extcomp
