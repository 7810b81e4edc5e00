// The owner look-ups of the permissions section: the owner of an entity object (through its owner
// column, else through its parent), and the same for an entity data object, whose parent is found
// by its id through the factory of the parent's kind.
#include "customization/owner_parent_factory.h"

#include <atomic>

#include "customization/permission_entity.h"
#include "customization/permissions_detail.h"
#include "customization/permissions_section.h"
#include "framework_seams.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/text.h"
#include "metadata/table_fields.h"

using namespace PermissionsDetail;

namespace {

// Parents are at most a few levels up (a BP iteration's component's test); a longer chain is a
// cycle in the objects.
constexpr int kMaxOwnerDepth = 8;

// Where an entity without an owner column of its own takes its owner from.
struct ParentRule {
  const WCHAR* table;
  const WCHAR* parentMember;  // of the entity object
  const WCHAR* idColumn;      // of the entity data object
  const WCHAR* parentTable;
};

const ParentRule kParentRules[] = {
    {u"DESSTEPS", u"ParentTest", u"DS_TEST_ID", u"TEST"},
    {u"FRAMEWORK_PARAM", u"Component", u"FP_COMPONENT_ID", u"COMPONENT"},
    {u"COMPONENT_STEP", u"Parent", u"CS_COMPONENT_ID", u"COMPONENT"},
    {u"BPTEST_TO_COMPONENTS", u"Test", u"BC_MOSKER_ID", u"TEST"},
    {u"BP_ITERATION", u"BPComponent", u"BPI_BPC_ID", u"BPTEST_TO_COMPONENTS"},
};

const ParentRule* ParentRuleOf(const WCHAR* table) {
  if (!table) return nullptr;
  for (const ParentRule& rule : kParentRules) {
    if (lstrcmpiW(rule.table, table) == 0) return &rule;
  }
  return nullptr;
}

constinit std::atomic<Global::OwnerParentFactoryMaker> g_parentFactoryMaker{nullptr};

}  // namespace

namespace Global {

OwnerParentFactoryMaker SetOwnerParentFactoryMaker(OwnerParentFactoryMaker maker) {
  return g_parentFactoryMaker.exchange(maker);
}

HRESULT MakeOwnerParentFactory(const WCHAR* table, const CRemApiLinkXPtr& link, IBaseFactory** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  OwnerParentFactoryMaker maker = g_parentFactoryMaker.load();
  if (!maker) {
    return MakeError(E_NOTIMPL, u"The factory of the owner's entity kind is not available.", GUID_NULL, GUID_NULL);
  }
  return maker(table, link, factory);
}

}  // namespace Global

HRESULT CCustomizationPermissions::EntityOwnerOf(const WCHAR* table, IDispatch* entity, CBstr& owner, int depth) {
  owner = CBstr();
  if (depth > kMaxOwnerDepth) {
    return Global::MakeKxError(KxOLE_INVALID_PARAM, u"The owner of the entity cannot be found: its parents form a cycle.",
                               GUID_NULL, GUID_NULL);
  }
  CBstr ownerColumn;
  if (table && lstrcmpiW(table, u"LIBRARIES") == 0) {
    ownerColumn = u"LIB_CREATED_BY";
  } else {
    std::shared_ptr<const CTableFields> tables = TableMetadata();
    if (!tables) return NotInitialized();
    ownerColumn = tables->GetTableProperty(table, u"TB_OWNER_FIELD_NAME");
  }
  if (!entity) return S_OK;
  try {
    if (!ownerColumn.IsBlank()) {
      _variant_t value = KxDispatchCall(entity, u"Field", DISPATCH_PROPERTYGET, {_variant_t(ownerColumn.GetString())});
      owner = CBstr(static_cast<const VARIANT&>(value));
      return S_OK;
    }
    const ParentRule* rule = ParentRuleOf(table);
    if (!rule) return S_OK;
    _variant_t parent = KxDispatchCall(entity, rule->parentMember, DISPATCH_PROPERTYGET);
    if (parent.vt != VT_DISPATCH || !parent.pdispVal) {
      return Global::MakeKxError(KxOLE_INVALID_PARAM, u"The owner of the entity cannot be found: it has no parent.",
                                 GUID_NULL, GUID_NULL);
    }
    return EntityOwnerOf(rule->parentTable, parent.pdispVal, owner, depth + 1);
  } catch (const _com_error& error) {
    return Global::MakeKxError(error, GUID_NULL, GUID_NULL);
  }
}

HRESULT CCustomizationPermissions::EntityDataOwnerOf(const CPermissionsSnapshot& data, const WCHAR* table,
                                                     IPermissionEntity* entity, CBstr& owner) {
  owner = CBstr();
  try {
    const CBstr ownerColumn = data.tables ? data.tables->GetTableProperty(table, u"TB_OWNER_FIELD_NAME") : CBstr();
    if (!entity) return S_OK;
    if (!ownerColumn.IsBlank()) return entity->GetFieldText(ownerColumn, owner);
    const ParentRule* rule = ParentRuleOf(table);
    if (!rule) return S_OK;
    CBstr parentId;
    if (FAILED(entity->GetFieldText(rule->idColumn, parentId)) || parentId.IsEmpty()) return S_OK;
    // Every failure on the way to the parent gives the empty owner.
    CComPtr<IBaseFactory> factory;
    if (FAILED(Global::MakeOwnerParentFactory(rule->parentTable, LinkCopy(), &factory)) || !factory) return S_OK;
    CComPtr<IDispatch> parent;
    _variant_t id(static_cast<LONG>(wcstol(parentId, nullptr, 10)));
    if (FAILED(factory->get_Item(id, &parent)) || !parent) return S_OK;
    CBstr parentOwner;
    if (SUCCEEDED(EntityOwnerOf(rule->parentTable, parent, parentOwner, 1))) owner = parentOwner;
    return S_OK;
  } catch (...) {
    owner = CBstr();
    return S_OK;
  }
}

HRESULT CCustomizationPermissions::GetEntityOwner(const WCHAR* table, BSTR* owner, IDispatch* entity) {
  if (!owner) return E_POINTER;
  *owner = nullptr;
  return SectionOperation([&]() -> HRESULT {
    CBstr text;
    HRESULT hr = EntityOwnerOf(table, entity, text, 0);
    if (SUCCEEDED(hr)) *owner = text.AllocSysString();
    return hr;
  });
}

HRESULT CCustomizationPermissions::GetEntityDataOwner(const WCHAR* table, BSTR* owner, IPermissionEntity* entity) {
  if (!owner) return E_POINTER;
  *owner = nullptr;
  return SectionOperation([&]() -> HRESULT {
    CBstr text;
    HRESULT hr = EntityDataOwnerOf(*Snapshot(), table, entity, text);
    if (SUCCEEDED(hr)) *owner = text.AllocSysString();
    return hr;
  });
}

HRESULT CCustomizationPermissions::GetFieldOwner(IDispatch* entity, BSTR* owner) {
  if (!owner) return E_POINTER;
  *owner = nullptr;
  if (!entity) return E_POINTER;
  return SectionOperation([&]() -> HRESULT {
    // An entity answers its table name for a field read with no name.
    _variant_t tableValue;
    try {
      tableValue = KxDispatchCall(entity, u"Field", DISPATCH_PROPERTYGET, {_variant_t(static_cast<BSTR>(nullptr))});
    } catch (const _com_error& error) {
      return Global::MakeKxError(error, GUID_NULL, GUID_NULL);
    }
    const CBstr table(static_cast<const VARIANT&>(tableValue));
    return GetEntityOwner(table, owner, entity);
  });
}
