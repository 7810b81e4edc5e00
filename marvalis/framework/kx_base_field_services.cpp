/*
 * Translates an extension's calls into operations on one entity: names and texts arrive as BSTRs,
 * become CBstr values, and results go back as BSTRs or VARIANTs that the caller owns. Most calls
 * are passed to the entity with the bound link and a null item, so PutFieldValue fires no item
 * events for them. The loaded-value calls read the field store directly under the entity's lock
 * instead. The two calls with Base in their names skip overrides, which lets an extension reach
 * the plain behaviour from inside its own handling.
 */
#include "framework/kx_base_field_services.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "framework/kx_base_field.h"
#include "kx/safearray.h"
#include "runtime/com/method_boundary.h"

namespace {

// In COM a null BSTR is a valid empty string, so it is read as an empty text.
CBstr NameOf(BSTR name) { return CBstr(name ? static_cast<const WCHAR*>(name) : u""); }

// A BSTR the caller owns; null for an empty text.
HRESULT OutText(const CBstr& text, BSTR* out) {
  *out = nullptr;
  // A null result with S_OK therefore means an empty text, while a failed allocation is told apart
  // by E_OUTOFMEMORY.
  if (text.IsEmpty()) return S_OK;
  *out = text.AllocSysString();
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT CKxBaseFieldServices::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid != KxIidOf<IKxBaseFieldServices>() && iid != KxIidOf<IUnknown>()) return E_NOINTERFACE;
  *object = static_cast<IKxBaseFieldServices*>(this);
  return S_OK;
}

HRESULT CKxBaseFieldServices::LoadFieldValues(BSTR record) {
  CKxBaseField::LockGuard guard(entity_);
  return KxDataPartCall(entity_, [&]() -> HRESULT {
    entity_.Fields().LoadRecord(NameOf(record));
    return S_OK;
  });
}

// Not finding the field is no error: the call still answers S_OK, and the outcome is in result.
// The value is filled only when result is 1, and even then it is null for an empty text.
HRESULT CKxBaseFieldServices::FindField(BSTR name, BSTR* value, LONG* level, LONG* result) {
  if (!value || !level || !result) return E_POINTER;
  *value = nullptr;
  CKxBaseField::LockGuard guard(entity_);
  CBstr text;
  *level = 0;
  *result = entity_.Fields().Find(NameOf(name), std::addressof(text), level);
  return *result == 1 ? OutText(text, value) : S_OK;
}

HRESULT CKxBaseFieldServices::GetLoadedFieldValue(BSTR name, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  CKxBaseField::LockGuard guard(entity_);
  CBstr text;
  // S_FALSE says the store has no current value for the name; S_OK with a null value says there is
  // one and it is empty.
  if (!entity_.Fields().CurrentValue(NameOf(name), text)) return S_FALSE;
  return OutText(text, value);
}

HRESULT CKxBaseFieldServices::IsFieldModified(BSTR name, VARIANT_BOOL* modified) {
  if (!modified) return E_POINTER;
  *modified = entity_.IsFieldModifiedLocked(NameOf(name)) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKxBaseFieldServices::GetID(VARIANT* id) { return entity_.get_ID(id); }

HRESULT CKxBaseFieldServices::GetVirtual(VARIANT_BOOL* isVirtual) { return entity_.get_Virtual(isVirtual); }

HRESULT CKxBaseFieldServices::GetField(BSTR name, VARIANT* value) {
  return entity_.get_Field(NameOf(name), value, nullptr, link_, true);
}

HRESULT CKxBaseFieldServices::GetFieldBase(BSTR name, VARIANT* value) {
  // The qualified name switches virtual dispatch off, so an override of get_Field in the entity's
  // class is not entered.
  return entity_.CKxBaseField::get_Field(NameOf(name), value, nullptr, link_, true);
}

// Goes through put_Field, so the hooks of an extensible entity's extensions run before the value
// is stored.
HRESULT CKxBaseFieldServices::PutField(BSTR name, VARIANT value) {
  return entity_.put_Field(NameOf(name), value, nullptr, link_);
}

// Enters below put_Field and so runs no put hooks. A hook that stored its value through PutField
// would be called again by its own put; through this call it is not.
HRESULT CKxBaseFieldServices::PutFieldValueBase(BSTR name, VARIANT value) {
  return entity_.CKxBaseField::PutFieldValue(NameOf(name), value, nullptr, link_);
}

HRESULT CKxBaseFieldServices::GetFieldString(BSTR name, BSTR* value) {
  return entity_.GetFieldString(NameOf(name), value, nullptr, link_, true);
}

HRESULT CKxBaseFieldServices::PutFieldString(BSTR name, BSTR value) {
  return entity_.PutFieldString(NameOf(name), NameOf(value), nullptr, link_);
}

HRESULT CKxBaseFieldServices::GetFieldLong(BSTR name, LONG* value) {
  return entity_.GetFieldLong(NameOf(name), value, nullptr, link_);
}

HRESULT CKxBaseFieldServices::PutFieldLong(BSTR name, LONG value) {
  return entity_.PutFieldLong(NameOf(name), value, nullptr, link_);
}

HRESULT CKxBaseFieldServices::GetFieldBool(BSTR name, VARIANT_BOOL* value) {
  return entity_.GetFieldBool(NameOf(name), value, nullptr, link_);
}

HRESULT CKxBaseFieldServices::PutFieldBool(BSTR name, VARIANT_BOOL value) {
  return entity_.PutFieldBool(NameOf(name), value, nullptr, link_);
}

HRESULT CKxBaseFieldServices::ClearFieldModified(BSTR name) { return entity_.ClearFieldModified(NameOf(name)); }

HRESULT CKxBaseFieldServices::PutLoadedFieldValue(BSTR name, VARIANT value) {
  return entity_.PutLoadedFieldValue(NameOf(name), value, link_);
}

HRESULT CKxBaseFieldServices::InvalidateFieldValue(BSTR name) { return entity_.InvalidateFieldValue(NameOf(name)); }

HRESULT CKxBaseFieldServices::GetModifiedFields(VARIANT* fields) {
  if (!fields) return E_POINTER;
  VariantInit(fields);
  // The rows are copied so that the entity's lock can be released before the sorting and the array
  // work.
  std::vector<std::pair<CBstr, CBstr>> rows;
  {
    CKxBaseField::LockGuard guard(entity_);
    for (const auto& [name, entry] : entity_.Fields().All()) {
      if (entry.modified && entry.level < CKxBaseField::kLocalLevel) rows.emplace_back(name, entry.current);
    }
  }
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return lstrcmpW(a.first, b.first) < 0; });
  // One row per field with two columns: for three modified fields the array is 3 by 2, with {1, 0}
  // the second field's name and {1, 1} its current value. Without modified fields it has no rows,
  // and the call still succeeds.
  SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows.size()), 0}, {2, 0}};
  SAFEARRAY* table = SafeArrayCreate(VT_BSTR, 2, bounds);
  if (!table) return E_OUTOFMEMORY;
  for (LONG row = 0; row < static_cast<LONG>(rows.size()); ++row) {
    const CBstr* cells[2] = {std::addressof(rows[row].first), std::addressof(rows[row].second)};
    for (LONG column = 0; column < 2; ++column) {
      BSTR text = cells[column]->AllocSysString();
      LONG at[2] = {row, column};
      HRESULT hr = text ? SafeArrayPutElement(table, at, text) : E_OUTOFMEMORY;
      // SafeArrayPutElement stores its own copy of the string, so this one is freed whether or not
      // the put succeeded.
      SysFreeString(text);
      if (FAILED(hr)) {
        // Destroying the array also frees the strings already stored in it.
        SafeArrayDestroy(table);
        return hr;
      }
    }
  }
  // Set only once the table is complete; until then the caller's VARIANT stays VT_EMPTY, also when
  // the call fails.
  fields->vt = VT_ARRAY | VT_BSTR;
  fields->parray = table;
  return S_OK;
}

HRESULT CKxBaseFieldServices::GetExtensibleIdText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  CKxBaseField::LockGuard guard(entity_);
  CExtensibleID* id = entity_.Ids().ExtensibleId();
  if (!id) return S_FALSE;
  *text = id->ToString().AllocSysString();
  return *text ? S_OK : E_OUTOFMEMORY;
}
