// ContainsUsedBy of the tree stub factory (instances/stub_rows.h).
#include "instances/stub_rows.h"

#include "runtime/com/method_boundary.h"

HRESULT KxBaseTreeFactoryStub::ContainsUsedBy(VARIANT ids, VARIANT_BOOL* result) {
  return KxMethod(this, "ContainsUsedBy", IID_IContainsSupportAssetRelationsService, [&]() -> HRESULT {
    CBstr table;
    {
      // The inner block ends the factory's lock before the worker is asked, so the call runs on
      // the local table name alone.
      CBaseFactory::LockGuard guard(*this);
      table = TableName();
    }
    return assetRelations_.ContainsUsedByOfTable(table, ids, result, Link());
  });
}
