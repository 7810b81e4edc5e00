// The factory list benchmark's entity and factory classes, declared with the composition rules as
// the object model's simple-key classes are: an entity class on the simple-key level whose data
// object is the simple-key kind, and its factory on the simple-key factory level (table BUG).
#pragma once

#include "framework/entity_com_levels.h"
#include "framework/factory_com_levels.h"
#include "framework/kx_base_simple_key_field.h"

namespace factorybench {

inline constexpr CLSID CLSID_BenchBug = {0x6b1f0e20, 0x3c52, 0x4d8f, {0xae, 0x42, 0x23, 0, 0, 0, 0, 1}};
inline constexpr CLSID CLSID_BenchBugFactory = {0x6b1f0e20, 0x3c52, 0x4d8f, {0xae, 0x42, 0x23, 0, 0, 0, 0, 2}};

// Noncreatable and not registered.
template <const CLSID* Id>
struct BenchClassDescription {
  static constexpr const CLSID* kClsid = Id;
  static const CLSID& Clsid() { return *Id; }
  static const IID& DefaultInterface() { return GUID_NULL; }
  static constexpr const char16_t* kProgId = nullptr;
  static const KxClassRegistration* Registration() { return nullptr; }
  static constexpr bool kCreatable = false;
  static constexpr bool kAggregatable = false;
};

struct KxClass_BenchBug : BenchClassDescription<&CLSID_BenchBug> {
  static constexpr const char16_t* kName = u"BenchBug";
  typedef KxMapEntries<KxMapEntry<_IBaseFieldInternal>> Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

struct KxClass_BenchBugFactory : BenchClassDescription<&CLSID_BenchBugFactory> {
  static constexpr const char16_t* kName = u"BenchBugFactory";
  typedef KxMapEntries<> Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

class CBenchBug : public CKxSimpleKeyField<CBenchBug, CKxBaseSimpleKeyField, IBaseField>,
                  public CComCoClass<CBenchBug> {
  KX_COCLASS_ON(CBenchBug, BenchBug, CKxSimpleKeyField<CBenchBug, CKxBaseSimpleKeyField, IBaseField>)
};

typedef CKxSimpleKeyFactory<CBenchBug, CKxBaseSimpleKeyField, class CBenchBugFactory, IBaseFactoryEx> BenchFactoryLevel;

class CBenchBugFactory : public BenchFactoryLevel, public CComCoClass<CBenchBugFactory> {
  KX_COCLASS_ON(CBenchBugFactory, BenchBugFactory, BenchFactoryLevel)
  CBenchBugFactory() : BenchFactoryLevel(2, u"BUG") {}
};

}  // namespace factorybench
