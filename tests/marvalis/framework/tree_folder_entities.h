// The folder entities of the entity kinds' tests: a child entity and a tree entity over the kinds'
// folder data classes, made from their coclasses' skeletons (idl/test/framework_tree_folders.idl).
#pragma once

#include "framework_tree_folders_classes.h"
#include "kind_entities.h"

namespace kindtest {

class CTestFolderEntity : public KxImplements_TestFolderEntity<CTestFolderEntity> {};

class CTestTreeFolderEntity : public KxImplements_TestTreeFolderEntity<CTestTreeFolderEntity> {};

}  // namespace kindtest
