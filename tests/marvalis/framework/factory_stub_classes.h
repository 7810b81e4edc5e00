// Extensible factory classes of the tests, each on the stub template over one level, besides the
// simple-key one of composed_extensible_factory.h: a dependent stub over extensible data objects and
// one over plain data objects (both recording the owner id their new items are given), a child
// stub, and a factory of a named kind over the root level that names its extensible data class.
// Every class is made without table and type code (as the generic stubs are); the tests give them
// theirs with Init or a field type.
#pragma once

#include <string>
#include <vector>

#include "composed_entities.h"
#include "framework/factory_com_levels.h"

namespace stubtest {

// How many of the recording extensible data objects live.
extern int g_dataAlive;

// The extensible test data class, recording its InitNewItem ("data InitNewItem <id>" among the
// extension component's calls, stubext::g_calls.order) and its life.
class RecordingExtensibleData : public kxtest::ExtensibleTestData {
 public:
  RecordingExtensibleData();
  ~RecordingExtensibleData() override;
  HRESULT InitNewItem(const VARIANT& id, const CRemApiLinkXPtr& link) override;
};
typedef ExtensibleEntityBase<RecordingExtensibleData> RecordingExtensibleDataObject;

// The same over a plain data object.
class RecordingPlainData : public kxtest::SimpleKeyEntityData {
 public:
  explicit RecordingPlainData(const CObjectTypeInfo* type);
  HRESULT InitNewItem(const VARIANT& id, const CRemApiLinkXPtr& link) override;
};

}  // namespace stubtest

KX_FACTORY_BODIES(CTestExtensibleDependentStub, KxAddItemBody::kNewEntity, true, true)
KX_FACTORY_BODIES(CTestPlainDependentStub, KxAddItemBody::kNewEntity, true, true)
KX_FACTORY_BODIES(CTestChildStub, KxAddItemBody::kNewEntity, true, false)

typedef KxFactoryStubTemplate<CKxBaseDependentFactory<kxtest::CTestExtensibleEntity,
                                                      stubtest::RecordingExtensibleDataObject,
                                                      class CTestExtensibleDependentStub, IBaseFactoryEx>>
    TestExtensibleDependentStubLevel;
class CTestExtensibleDependentStub : public TestExtensibleDependentStubLevel,
                                     public CComCoClass<CTestExtensibleDependentStub> {
  KX_COCLASS_ON(CTestExtensibleDependentStub, TestExtensibleFactory, TestExtensibleDependentStubLevel)
};

typedef KxFactoryStubTemplate<CKxBaseDependentFactory<kxtest::CTestSimpleKeyEntity, stubtest::RecordingPlainData,
                                                      class CTestPlainDependentStub, IBaseFactoryEx>>
    TestPlainDependentStubLevel;
class CTestPlainDependentStub : public TestPlainDependentStubLevel, public CComCoClass<CTestPlainDependentStub> {
  KX_COCLASS_ON(CTestPlainDependentStub, TestExtensibleFactory, TestPlainDependentStubLevel)
};

typedef KxFactoryStubTemplate<CKxBaseChildFactory<kxtest::CTestExtensibleEntity, kxtest::ExtensibleTestDataObject,
                                                  class CTestChildStub, IBaseFactoryEx>>
    TestChildStubLevel;
class CTestChildStub : public TestChildStubLevel, public CComCoClass<CTestChildStub> {
  KX_COCLASS_ON(CTestChildStub, TestExtensibleFactory, TestChildStubLevel)
};

// A factory of a named extensible kind: no key-field level below the stub template.
typedef KxFactoryStubTemplate<CKxBaseFactoryEx<kxtest::CTestExtensibleEntity, class CTestNamedExtensibleFactory,
                                               IBaseFactoryEx>>
    TestNamedExtensibleFactoryLevel;
class CTestNamedExtensibleFactory : public TestNamedExtensibleFactoryLevel,
                                    public CComCoClass<CTestNamedExtensibleFactory> {
  KX_COCLASS_ON(CTestNamedExtensibleFactory, TestExtensibleFactory, TestNamedExtensibleFactoryLevel)

 public:
  typedef stubtest::RecordingExtensibleDataObject KxStubItemData;
};
