// Entity classes declared with the composition rules of the entity levels, as the entity classes
// of the object model are: a simple-key entity with a free-threaded marshaler, a child entity and
// a generic extensible entity. Their data object is the simple-key test entity's data class.
// Their descriptions are generated from their coclasses (idl/test/KxComposedLib.idl).
#pragma once

#include "KxComposedLib.h"
#include "framework/com_object_parts.h"
#include "framework/entity_com_levels.h"
#include "kx/com/ocidl.h"
#include "simple_key_entity.h"

namespace kxtest {

class CTestSimpleKeyEntity
    : public CKxSimpleKeyField<CTestSimpleKeyEntity, SimpleKeyEntityData, IBaseFieldExMail>,
      public CFreeThreadedMarshalerPart,
      public CComCoClass<CTestSimpleKeyEntity> {
  KX_COCLASS_ON(CTestSimpleKeyEntity, TestSimpleKeyEntity,
                CKxSimpleKeyField<CTestSimpleKeyEntity, SimpleKeyEntityData, IBaseFieldExMail>)
  HRESULT FinalConstruct() { return CreateMarshaler(GetUnknown()); }
};

class CTestChildEntity : public CKxChildField<CTestChildEntity, SimpleKeyEntityData, IBaseFieldExMail>,
                         public CComCoClass<CTestChildEntity> {
  KX_COCLASS_ON(CTestChildEntity, TestChildEntity,
                CKxChildField<CTestChildEntity, SimpleKeyEntityData, IBaseFieldExMail>)
};

class CTestExtensibleEntity : public ExtensibleEntityStub<CTestExtensibleEntity>,
                              public CComCoClass<CTestExtensibleEntity> {
  KX_COCLASS_ON(CTestExtensibleEntity, TestExtensibleEntity, ExtensibleEntityStub<CTestExtensibleEntity>)
};

// A new object of class T (count 1).
template <class T>
CComPtr<IUnknown> MakeComposed() {
  CComObject<T>* made = nullptr;
  if (FAILED(CComObject<T>::CreateInstance(&made))) return nullptr;
  return CComPtr<IUnknown>(made->GetUnknown());
}

}  // namespace kxtest
