/*
 * Binds the test data to the object type of its table.
 */
#include "testplan/plan_test.h"

#include "metadata/object_type_manager.h"

CKxBasePlanTest::CKxBasePlanTest()
    : CKxBaseTest(Global::GetObjectTypeManager().FindByTableName(CKxBaseTest::kTable)) {}
