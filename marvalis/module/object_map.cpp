#include "module/object_map.h"

#include "connection/connection_settings.h"
#include "connection/kx_connection.h"
#include "framework/list.h"
#include "metadata/com_frec.h"
#include "metadata/import_export/export.h"
#include "metadata/import_export/import.h"
#include "runtime/cache/cache_mgr.h"
#include "runtime/digest/daradovad_hash.h"
#include "runtime/errors/kx_error_info.h"
#include "runtime/utils/kx_utils_object.h"
#include "runtime/xml/warning_info.h"

namespace Global {

// A function-local table: the module entry reads it while the library is still being initialised,
// whatever the order of the library's files.
const _ATL_OBJMAP_ENTRY* ObjectMap() {
  // The registered classes, in the published order of registration and class lookup:
  // KxConnection, ComFrec, DaradovadHash, CacheMgr, Export, Import, KxUtils, WarningInfo,
  // AuditRecordData, ConnectionSettings, then List on its own. AuditRecordData joins at its
  // place once it is built. The error-information object has no
  // registry entries (the object model makes it; clients only receive it), so registration writes
  // nothing for its row.
  BEGIN_OBJECT_MAP(map)
    KX_OBJECT_ENTRY(CKxConnection)
    KX_OBJECT_ENTRY(CComFrec)
    KX_OBJECT_ENTRY(CKxErrorInfo)
    KX_OBJECT_ENTRY(CDaradovadHash)
    KX_OBJECT_ENTRY(CCacheMgr)
    KX_OBJECT_ENTRY(CExport)
    KX_OBJECT_ENTRY(CImport)
    KX_OBJECT_ENTRY(CKxUtils)
    KX_OBJECT_ENTRY(CWarningInfo)
    KX_OBJECT_ENTRY(CConnectionSettings)
    KX_OBJECT_ENTRY(CVariantList)
  END_OBJECT_MAP()
  return map;
}

}  // namespace Global
