// Dropping one entity from the object caches and telling its subscriber.
#include "connection/object_type_tables.h"
#include "connection/project_data.h"
#include "kx/com/comptr.h"
#include "runtime/system/temp_files.h"

namespace {

// The event the subscriber of an entity's key receives when its cached data object was dropped.
constexpr LONG kCachedEntityDropped = 16;

// The table of the type number; empty when the registry cannot say.
CBstr TableOfType(LONG entityTypeNumber) {
  CComPtr<_IKxObjectTypeTables> tables;
  BSTR table = nullptr;
  if (FAILED(Global::CreateObjectTypeTables(&tables)) || tables->TableName(entityTypeNumber, &table) != S_OK) {
    Global::DebugTrace(u"CProjectData::DropCachedEntity: no table is known for the entity type %ld.",
                       entityTypeNumber);
    return CBstr();
  }
  return CBstr(table, false);
}

}  // namespace

LONG CProjectData::DropCachedEntity(LONG entityTypeNumber, const VARIANT& id, CRemApiLinkXPtr* context) {
  CBstr key;
  key.AssignVariant(id);
  if (CDispCache::CachingEnabled()) {
    const CBstr table = TableOfType(entityTypeNumber);
    if (!table.IsEmpty()) {
      if (CDispCache* cache = FindObjectCache(table)) cache->Remove(key);
    }
  }
  CBstr text;
  return NotifySubscribers(entityTypeNumber, key, kCachedEntityDropped, text, context);
}
