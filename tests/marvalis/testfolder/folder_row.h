// The test domain folder's row: the entity, its data class beside it and its factory, made from
// their coclasses' skeletons (testfolder_rows.idl). The module's loop installs the factory's class
// and the data class's creator from the folder's generated list.
#pragma once

#include "simple_key_entity.h"
#include "testfolder_rows_classes.h"

namespace kxfolder {

class CBugData : public kxtest::SimpleKeyEntityData {
 public:
  using SimpleKeyEntityData::SimpleKeyEntityData;
};

class CBug : public KxImplements_FolderBug<CBug> {};
class CBugFactory : public KxImplements_FolderBugFactory<CBugFactory> {};

}  // namespace kxfolder
