// Entity classes declared with the composition rules of the entity levels, as the entity classes
// of the object model are: a simple-key entity with a free-threaded marshaler, a child entity, a
// generic extensible entity, simple-key entities with extensions of a constant kind and one with
// an attach step of its own. Their data object is the simple-key test entity's data class, made
// extensible for the extensible entity's factory (ExtensibleTestDataObject).
// They are made from their coclasses' skeletons (idl/test/framework_composed_entities.idl).
#pragma once

#include <type_traits>

#include "framework/com_object_parts.h"
#include "framework/entity_com_levels.h"
#include "framework/extensible_entity_base.h"
#include "framework_composed_entities_classes.h"
#include "kx/com/ocidl.h"
#include "simple_key_entity.h"

namespace kxtest {

class CTestSimpleKeyEntity : public KxImplements_TestSimpleKeyEntity<CTestSimpleKeyEntity> {
 public:
  HRESULT FinalConstruct() { return CreateMarshaler(GetUnknown()); }
};

class CTestChildEntity : public KxImplements_TestChildEntity<CTestChildEntity> {};

class CTestExtensibleEntity : public KxImplements_TestExtensibleEntity<CTestExtensibleEntity> {};

// A simple-key test entity over the skeleton of its coclass, whose map places the extension
// objects: their late-bound entries, its free-threaded marshaler and its identity as their owner.
template <class Skeleton>
class TestEntityWithExtensionsOf : public Skeleton {
 public:
  TestEntityWithExtensionsOf() { this->SetLateEntries(&this->LateEntries()); }
  HRESULT FinalConstruct() { return this->CreateMarshaler(this->GetUnknown()); }
  IUnknown* GetOwnerUnknown() override { return this->GetUnknown(); }
};

// Simple-key entities with the extensions of test kind 10 (as the test entity class has those of
// its kind), which answer ISubtypedEntity themselves: CTestEntityWithExtensions<true> asks the
// extensions first, so that an extension answering it wins (the shape of the test entity class);
// CTestEntityWithExtensions<false> answers it before the extensions are asked.
class CTestEntitySubtypedAfterExtensions
    : public TestEntityWithExtensionsOf<
          KxImplements_TestEntitySubtypedAfterExtensions<CTestEntitySubtypedAfterExtensions>> {
 public:
  static constexpr LONG kExtensionsTypeCode = 10;
};
class CTestEntitySubtypedBeforeExtensions
    : public TestEntityWithExtensionsOf<
          KxImplements_TestEntitySubtypedBeforeExtensions<CTestEntitySubtypedBeforeExtensions>> {
 public:
  static constexpr LONG kExtensionsTypeCode = 10;
};
template <bool kSubtypedLast>
using CTestEntityWithExtensions =
    std::conditional_t<kSubtypedLast, CTestEntitySubtypedAfterExtensions, CTestEntitySubtypedBeforeExtensions>;

// A simple-key entity with an attach step of its own (as the component entity has): it binds
// itself and loads the extensions of test kind 19.
class CTestSelfAttachedEntity
    : public TestEntityWithExtensionsOf<KxImplements_TestSelfAttachedEntity<CTestSelfAttachedEntity>> {
 public:
  HRESULT AttachToFactory(const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& data) {
    HRESULT hr = Global::BindEntityData(this->GetUnknown(), link, data);
    if (FAILED(hr)) return hr;
    ++attached;
    this->LoadExtensions(19, this->Link());
    static_cast<void>(this->InitializeExtensions(this->Link(), data));
    return S_OK;
  }
  int attached = 0;
};

// The data class of the extensible test entities: the simple-key test data, of test kind 120
// ("TEST_EXTENSIBLE") until its maker gives it its factory's type.
class ExtensibleTestData : public SimpleKeyEntityData {
 public:
  ExtensibleTestData() : SimpleKeyEntityData(&DefaultType()) {}
  static const CObjectTypeInfo& DefaultType();
};
typedef ExtensibleEntityBase<ExtensibleTestData> ExtensibleTestDataObject;

// A new object of class T (count 1).
template <class T>
CComPtr<IUnknown> MakeComposed() {
  CComObject<T>* made = nullptr;
  if (FAILED(CComObject<T>::CreateInstance(&made))) return nullptr;
  return CComPtr<IUnknown>(made->GetUnknown());
}

}  // namespace kxtest
