// Factory classes made by the table creator (connection/table_factory_creator.h): their
// constructors name no type code and table, the creator gives them those of their class's row.
// The comparison double has a row; the favorite double's class has none. Neither fills system
// fields, so that binding to a project needs no field definitions.
#pragma once

#include "composed_entities.h"
#include "framework/factory_com_levels.h"

namespace kxtest {

inline constexpr CLSID CLSID_RowFactoryDouble = {0x5e0c7a10, 0x2b41, 0x4c7e, {0x9d, 0x31, 0x12, 0, 0, 0, 0, 0x21}};
inline constexpr CLSID CLSID_RowlessFactoryDouble = {0x5e0c7a10, 0x2b41, 0x4c7e, {0x9d, 0x31, 0x12, 0, 0, 0, 0, 0x22}};

struct KxClass_RowFactoryDouble : TestClassDescription<&CLSID_RowFactoryDouble> {
  static constexpr const char16_t* kName = u"RowFactoryDouble";
  typedef KxMapEntries<> Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

typedef CKxSimpleKeyFactory<CTestSimpleKeyEntity, SimpleKeyEntityData, class CRowFactoryDouble, IBaseFactoryEx>
    RowFactoryDoubleLevel;

class CRowFactoryDouble : public RowFactoryDoubleLevel, public CComCoClass<CRowFactoryDouble> {
  KX_COCLASS_ON(CRowFactoryDouble, RowFactoryDouble, RowFactoryDoubleLevel)
  static constexpr KxFactoryClass kFactoryClass = KxFactoryClass::kComparison;
  HRESULT FillKxFields() override { return S_OK; }
};

struct KxClass_RowlessFactoryDouble : TestClassDescription<&CLSID_RowlessFactoryDouble> {
  static constexpr const char16_t* kName = u"RowlessFactoryDouble";
  typedef KxMapEntries<> Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

class CRowlessFactoryDouble : public CKxBaseFactory<CTestSimpleKeyEntity, CRowlessFactoryDouble, IBaseFactory>,
                              public CComCoClass<CRowlessFactoryDouble> {
  KX_COCLASS_ON(CRowlessFactoryDouble, RowlessFactoryDouble,
                CKxBaseFactory<CTestSimpleKeyEntity, CRowlessFactoryDouble, IBaseFactory>)
  static constexpr KxFactoryClass kFactoryClass = KxFactoryClass::kFavorite;
};

}  // namespace kxtest
