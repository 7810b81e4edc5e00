// Factory classes made by the table creator (connection/table_factory_creator.h): their
// constructors name no type code and table, the creator gives them those of their class's row.
// The comparison double has a row; the generic stub double's class has none. Neither fills system
// fields, so that binding to a project needs no field definitions. They are made from their
// coclasses' skeletons (idl/test/framework_row_factory_doubles.idl), which state their rows.
#pragma once

#include "composed_entities.h"
#include "framework/factory_com_levels.h"
#include "framework_row_factory_doubles_classes.h"

namespace kxtest {

class CRowFactoryDouble : public KxImplements_RowFactoryDouble<CRowFactoryDouble> {
 public:
  HRESULT FillKxFields() override { return S_OK; }
};

class CRowlessFactoryDouble : public KxImplements_RowlessFactoryDouble<CRowlessFactoryDouble> {};

}  // namespace kxtest
