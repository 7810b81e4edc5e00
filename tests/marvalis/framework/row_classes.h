// A row's entity and factory classes, made from their coclasses' skeletons
// (idl/test/framework_rows.idl): the entity's data class is registered by type code, so the row
// names only its name.
#pragma once

#include "framework_rows_classes.h"

namespace kxtest {

class CRowEntity : public KxImplements_RowEntity<CRowEntity> {};
class CRowFactory : public KxImplements_RowFactory<CRowFactory> {};

}  // namespace kxtest
