/*
 * Answers a type code with its table name as a COM call, asking the registry afresh each time, so
 * the object holds no state of its own and may outlive a registry.
 */
#include "metadata/object_type_tables.h"

#include "kx/com/coclass.h"
#include "kx/com/object.h"
#include "metadata/object_type_manager.h"
#include "runtime/com/method_boundary.h"

namespace {

class CObjectTypeTables : public _IKxObjectTypeTables,
                          public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CObjectTypeTables> {
  KX_COCLASS(CObjectTypeTables, ObjectTypeTables)

  HRESULT TableName(LONG typeCode, BSTR* table) override {
    return KxHelperMethod([&]() -> HRESULT {
      if (!table) return E_POINTER;
      *table = nullptr;
      const CBstr name = Global::GetObjectTypeManager().GetTableName(typeCode);
      // An unknown code is no failure: the caller gets S_FALSE and a null string.
      if (name.IsEmpty()) return S_FALSE;
      *table = CBstr(name).AllocSysString();
      return S_OK;
    });
  }
};

}  // namespace

namespace Global {

HRESULT MakeObjectTypeTables(_IKxObjectTypeTables** tables) {
  return KxCreate<CObjectTypeTables>(tables);
}

}  // namespace Global
