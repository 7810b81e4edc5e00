// Entity classes declared with the composition rules of the entity levels, as the entity classes
// of the object model are: a simple-key entity with a free-threaded marshaler, a child entity and
// a generic extensible entity. Their data object is the simple-key test entity's data class.
// Their descriptions are written here as the interface generator writes a coclass's.
#pragma once

#include "framework/com_object_parts.h"
#include "framework/entity_com_levels.h"
#include "kx/com/ocidl.h"
#include "simple_key_entity.h"

namespace kxtest {

inline constexpr CLSID CLSID_TestSimpleKeyEntity = {0x5e0c7a10, 0x2b41, 0x4c7e, {0x9d, 0x31, 0x11, 0, 0, 0, 0, 1}};
inline constexpr CLSID CLSID_TestChildEntity = {0x5e0c7a10, 0x2b41, 0x4c7e, {0x9d, 0x31, 0x11, 0, 0, 0, 0, 2}};
inline constexpr CLSID CLSID_TestExtensibleEntity = {0x5e0c7a10, 0x2b41, 0x4c7e, {0x9d, 0x31, 0x11, 0, 0, 0, 0, 3}};

// What every test class description shares: noncreatable, not registered.
template <const CLSID* Id>
struct TestClassDescription {
  static constexpr const CLSID* kClsid = Id;
  static const CLSID& Clsid() { return *Id; }
  static const IID& DefaultInterface() { return GUID_NULL; }
  static constexpr const char16_t* kProgId = nullptr;
  static const KxClassRegistration* Registration() { return nullptr; }
  static constexpr bool kCreatable = false;
  static constexpr bool kAggregatable = false;
};

// The class's further map entries: the shared lock and mail entries, the binding interface and
// the marshaler.
struct KxClass_TestSimpleKeyEntity : TestClassDescription<&CLSID_TestSimpleKeyEntity> {
  static constexpr const char16_t* kName = u"TestSimpleKeyEntity";
  typedef KxMapEntries<KxMapVia<IObjectLockingSupport, IDispatchImpl<IBaseFieldExMail>>,
                       KxMapVia<IObjectLockingSupport2, IDispatchImpl<IBaseField4>>,
                       KxMapVia<IBaseFieldEx, IDispatchImpl<IBaseFieldExMail>>, KxMapEntry<_IBaseFieldInternal>,
                       KxMapEntry<_IBaseFieldInternal2>, KxMapAggregate<IMarshal, CFreeThreadedMarshalerPart>>
      Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

class CTestSimpleKeyEntity
    : public CKxSimpleKeyField<CTestSimpleKeyEntity, SimpleKeyEntityData, IBaseFieldExMail>,
      public CFreeThreadedMarshalerPart,
      public CComCoClass<CTestSimpleKeyEntity> {
  KX_COCLASS_ON(CTestSimpleKeyEntity, TestSimpleKeyEntity,
                CKxSimpleKeyField<CTestSimpleKeyEntity, SimpleKeyEntityData, IBaseFieldExMail>)
  HRESULT FinalConstruct() { return CreateMarshaler(GetUnknown()); }
};

struct KxClass_TestChildEntity : TestClassDescription<&CLSID_TestChildEntity> {
  static constexpr const char16_t* kName = u"TestChildEntity";
  typedef KxMapEntries<KxMapVia<IObjectLockingSupport, IDispatchImpl<IBaseFieldExMail>>, KxMapEntry<_IBaseFieldInternal>>
      Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

class CTestChildEntity : public CKxChildField<CTestChildEntity, SimpleKeyEntityData, IBaseFieldExMail>,
                         public CComCoClass<CTestChildEntity> {
  KX_COCLASS_ON(CTestChildEntity, TestChildEntity,
                CKxChildField<CTestChildEntity, SimpleKeyEntityData, IBaseFieldExMail>)
};

struct KxClass_TestExtensibleEntity : TestClassDescription<&CLSID_TestExtensibleEntity> {
  static constexpr const char16_t* kName = u"TestExtensibleEntity";
  typedef KxMapEntries<> Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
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
