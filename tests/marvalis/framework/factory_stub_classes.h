// Extensible factory classes of the tests, each on the stub template over one level, besides the
// simple-key one of composed_extensible_factory.h: a dependent stub over extensible data objects and
// one over plain data objects (both recording the owner id their new items are given), a child
// stub, and a factory of a named kind over the root level that names its extensible data class.
// Every class is made without table and type code (as the generic stubs are); the tests give them
// theirs with Init or a field type. They are made from their coclasses' skeletons
// (idl/test/framework_factory_stub_classes.idl).
#pragma once

#include <string>
#include <vector>

#include "composed_entities.h"
#include "framework/factory_com_levels.h"
#include "framework_factory_stub_classes_classes.h"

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

class CTestExtensibleDependentStub : public KxImplements_TestExtensibleDependentStub<CTestExtensibleDependentStub> {};

class CTestPlainDependentStub : public KxImplements_TestPlainDependentStub<CTestPlainDependentStub> {};

class CTestChildStub : public KxImplements_TestChildStub<CTestChildStub> {};

// A factory of a named extensible kind: no key-field level below the stub template.
class CTestNamedExtensibleFactory : public KxImplements_TestNamedExtensibleFactory<CTestNamedExtensibleFactory> {
 public:
  typedef stubtest::RecordingExtensibleDataObject KxStubItemData;
};
