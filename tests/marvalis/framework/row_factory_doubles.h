// Factory classes made by the table creator (connection/table_factory_creator.h): their
// constructors name no type code and table, the creator gives them those of their class's row.
// The comparison double has a row; the generic stub double's class has none. Neither fills system
// fields, so that binding to a project needs no field definitions. Their descriptions come from
// their coclasses (idl/test/KxComposedLib.idl).
#pragma once

#include "composed_entities.h"
#include "framework/factory_com_levels.h"

namespace kxtest {

typedef CKxSimpleKeyFactory<CTestSimpleKeyEntity, SimpleKeyEntityData, class CRowFactoryDouble, IBaseFactoryEx>
    RowFactoryDoubleLevel;

class CRowFactoryDouble : public RowFactoryDoubleLevel, public CComCoClass<CRowFactoryDouble> {
  KX_COCLASS_ON(CRowFactoryDouble, RowFactoryDouble, RowFactoryDoubleLevel)
  static constexpr KxFactoryClass kFactoryClass = KxFactoryClass::kComparison;
  HRESULT FillKxFields() override { return S_OK; }
};

class CRowlessFactoryDouble : public CKxBaseFactory<CTestSimpleKeyEntity, CRowlessFactoryDouble, IBaseFactory>,
                              public CComCoClass<CRowlessFactoryDouble> {
  KX_COCLASS_ON(CRowlessFactoryDouble, RowlessFactoryDouble,
                CKxBaseFactory<CTestSimpleKeyEntity, CRowlessFactoryDouble, IBaseFactory>)
  static constexpr KxFactoryClass kFactoryClass = KxFactoryClass::kGenericStub;
};

}  // namespace kxtest
