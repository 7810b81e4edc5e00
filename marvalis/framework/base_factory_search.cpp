// CBaseFactory: the table a text search of the factory looks into, and its default limit.
#include "framework/base_factory.h"
#include "metadata/object_type_manager.h"
#include "metadata/search_in_steps.h"
#include "runtime/constants/module_values.h"
#include "runtime/small_records/object_type_info.h"

// Null options, or options that cannot be read, count as a search outside steps. Only TEST and
// COMPONENT switch tables, so a step search on another table stays there.
CBstr CBaseFactory::GetSearchTableName(IUnknown* options) const {
  bool inSteps = false;
  if (!options || FAILED(Global::IsSearchInSteps(options, &inSteps)) || !inSteps) return tableName_;
  if (tableName_.CompareNoCase(u"TEST") == 0) return CBstr(u"DESSTEPS");
  if (tableName_.CompareNoCase(u"COMPONENT") == 0) return CBstr(u"COMPONENT_STEP");
  return tableName_;
}

// The object type's own range wins when above 0; an unknown type, 0 or a negative range falls back
// to the module's value.
LONG CBaseFactory::SearchLimit() const {
  const WCHAR* kind = bodies_.searchKindTable ? bodies_.searchKindTable : tableName_.GetString();
  const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(kind);
  if (type && type->fetchRange_ > 0) return type->fetchRange_;
  return Global::GetModuleValues().fetchRange;
}
