/*
 * Builds a subtype object from its row and keeps its typed fields in line with the project's
 * customization fields. LoadRow gathers everything in locals and stores it under the object's lock
 * as its last step, so the getters see either the old row or the new one. Fields and GetField go
 * through CheckedFields, which copies the state, refreshes the copy outside the lock and stores it
 * only if the stamp has not moved meanwhile. The entity-subtype view is made on first request by
 * an installable maker and then shared. Create has to come first, since it binds the link and
 * project key that the later steps use.
 */
#include "customization/customization_subtype.h"

#include <atomic>
#include <string_view>
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "customization/customization_fields_access.h"
#include "customization/section_operation.h"
#include "customization/type_records.h"
#include "framework_seams.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"

namespace {

typedef std::lock_guard<std::mutex> Guard;

// Stands in until a maker is installed, so GetEntitySubtype answers with a described E_NOTIMPL
// error instead of calling through a null pointer.
HRESULT NoEntitySubtypeView(const CRemApiLinkXPtr&, const CBstr&, ICustomizationSubtype*, IDispatch**) {
  return Global::MakeKxError(E_NOTIMPL, u"The entity subtype view is not available.", GUID_NULL, GUID_NULL);
}

// Constant-initialized, so it is valid even for code that runs during static initialization;
// atomic, because a maker can be exchanged while other threads read it.
constinit std::atomic<EntitySubtypeMaker> g_installedMaker = nullptr;

// The pointer is loaded once and that same value is tested and returned, so a maker removed in
// between cannot turn the result into null.
EntitySubtypeMaker CurrentMaker() {
  EntitySubtypeMaker installed = g_installedMaker.load();
  return installed ? installed : &NoEntitySubtypeView;
}

CBstr Text(const WCHAR* value) { return CBstr(value ? value : u""); }

}  // namespace

namespace Global {

EntitySubtypeMaker SetEntitySubtypeMaker(EntitySubtypeMaker maker) { return g_installedMaker.exchange(maker); }

}  // namespace Global

HRESULT CCustomizationSubtype::Create(const CRemApiLinkXPtr& link, const CBstr& projectKey, const CBstr& entityName,
                                      CComPtr<CCustomizationSubtype>& subtype) {
  subtype = nullptr;
  CComPtr<CCustomizationSubtype> made;
  const HRESULT hr = KxCreate<CCustomizationSubtype>(&made);
  if (FAILED(hr)) return hr;
  subtype = made;
  made->BindCustomization(link, projectKey);
  made->entityName_ = entityName;
  return S_OK;
}

HRESULT CCustomizationSubtype::LoadRow(const CSectionRecord& row) {
  return SectionOperation([&]() -> HRESULT {
    const CBstr id = Text(row.ValueByName(u"EST_ID"));
    std::map<CBstr, CBstr, CTextLess> byId, byName;
    std::vector<CSectionRecord> attributes;
    HRESULT hr = Global::ReadTypeRecords(row.ValueByName(u"SUBTYPEATTRIBUTES"), attributes);
    if (FAILED(hr)) return hr;
    // Position 1 is the id, 2 the name and 3 the value. A repeated key keeps its last value:
    // records (7, Color, red) and (7, Color, blue) leave "blue" under both 7 and Color.
    for (const CSectionRecord& attribute : attributes) {
      const CBstr value = Text(attribute.ValueAt(3));
      byId[Text(attribute.ValueAt(1))] = value;
      byName[Text(attribute.ValueAt(2))] = value;
    }
    TypedFieldMap fields;
    hr = Global::LoadTypedFields(Link(), ProjectKey(), row.ValueByName(u"TypedFields"), fields);
    if (FAILED(hr)) return hr;
    // The stamp before the fields are read: a change meanwhile makes the next check read again.
    const CBstr stamp = Global::CurrentFieldsStamp(ProjectKey());
    ColumnSet crossSubtype;
    // The map of earlier fields is empty on a load, so each cross-subtype column that the row does
    // not bring gets a newly made field.
    hr = AddCrossSubtypeFields(id, TypedFieldMap(), fields, crossSubtype);
    if (FAILED(hr)) return hr;
    // The steps that can return a failure are behind this point; the members change together under
    // the lock.
    Guard guard(lock_);
    id_ = id;
    name_ = Text(row.ValueByName(u"EST_NAME"));
    attributesById_ = std::move(byId);
    attributesByName_ = std::move(byName);
    fields_ = std::move(fields);
    crossSubtypeColumns_ = std::move(crossSubtype);
    stamp_ = stamp;
    updated_ = false;
    return S_OK;
  });
}

HRESULT CCustomizationSubtype::AddCrossSubtypeFields(const CBstr& id, const TypedFieldMap& earlier,
                                                     TypedFieldMap& fields, ColumnSet& added) {
  CComPtr<ICustomizationFields> customizationFields;
  // Without customization fields for the project there is nothing to add, and the row's own typed
  // fields are enough for success.
  if (!Global::FindCustomizationFields(ProjectKey(), customizationFields)) return S_OK;
  CComPtr<IList> tableFields = Global::CustomizationTableFields(customizationFields, entityName_);
  LONG count = 0;
  HRESULT hr = tableFields->get_Count(&count);
  if (FAILED(hr)) return hr;
  // The list counts from 1: a count of 3 asks for items 1, 2 and 3, and a count of 0 asks for
  // none.
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    hr = tableFields->get_Item(i, &item);
    if (FAILED(hr)) return hr;
    if (item.vt != VT_DISPATCH || !item.pdispVal) return E_FAIL;
    if (!Global::CustomizationFieldIsCrossSubtype(item.pdispVal)) continue;
    const CBstr column = Global::CustomizationFieldColumnName(item.pdispVal);
    // A column that already has a field keeps it and is not put into `added`, so a later refresh
    // does not take it for one that is there only as cross-subtype.
    if (fields.count(column)) continue;
    const auto kept = earlier.find(column);
    CComPtr<CCustomizationTypedField> field;
    if (kept != earlier.end()) {
      // Reusing the earlier object means that a client holding this field keeps the same object
      // the subtype hands out after a refresh.
      field = kept->second;
    } else {
      hr = CCustomizationTypedField::Create(Link(), ProjectKey(), field);
      if (SUCCEEDED(hr)) hr = field->InitializeFor(id, entityName_, column);
      if (FAILED(hr)) return hr;
    }
    fields[column] = field;
    added.insert(column);
  }
  return S_OK;
}

CBstr CCustomizationSubtype::Id() {
  Guard guard(lock_);
  return id_;
}

void CCustomizationSubtype::DropEntitySubtype() {
  CComPtr<IDispatch> view;
  {
    Guard guard(lock_);
    // Detach and Attach move the reference without changing its count, so nothing is released
    // while the lock is held.
    view.Attach(entitySubtype_.Detach());
  }
  // Released outside the lock: the view's last reference may release this subtype.
}

HRESULT CCustomizationSubtype::CheckedFields(TypedFieldMap& fields) {
  CBstr kept, id;
  ColumnSet crossSubtype;
  {
    // The fields, stamp, id and columns are copied in one hold, so the work below rests on a
    // single consistent state.
    Guard guard(lock_);
    fields = fields_;
    kept = stamp_;
    id = id_;
    crossSubtype = crossSubtypeColumns_;
  }
  CBstr fresh;
  HRESULT hr = Global::RefreshTypedFields(ProjectKey(), kept, fields, fresh);
  // An empty fresh stamp means that nothing has to be rebuilt, and the copied fields are returned
  // as they are.
  if (FAILED(hr) || fresh.IsEmpty()) return hr;
  // Fields that came with the server's new section decide anew which fields every subtype
  // shares: the members that were there only as cross-subtype are made again from them.
  TypedFieldMap earlier;
  // Example: the row brought A, and B was added as cross-subtype. B moves to `earlier`, leaving A.
  // If B is still cross-subtype, it returns with its old object; if only C is now, the result is A
  // and C.
  for (const CBstr& column : crossSubtype) {
    const auto found = fields.find(column);
    if (found == fields.end()) continue;
    earlier.insert(*found);
    fields.erase(found);
  }
  ColumnSet added;
  hr = SectionOperation([&]() { return AddCrossSubtypeFields(id, earlier, fields, added); });
  // The members are still untouched here, so stamp_ keeps its old value and the next call tries
  // the refresh again.
  if (FAILED(hr)) return hr;
  Guard guard(lock_);
  // A stamp that moved since the copy was taken means another caller has stored its result. Taking
  // that result keeps fields_, crossSubtypeColumns_ and stamp_ from one and the same pass.
  if (std::u16string_view(stamp_.GetString() ? stamp_.GetString() : u"") !=
      std::u16string_view(kept.GetString() ? kept.GetString() : u"")) {
    fields = fields_;  // another caller brought the subtype in line meanwhile
    return S_OK;
  }
  fields_ = fields;
  crossSubtypeColumns_ = std::move(added);
  stamp_ = fresh;
  return S_OK;
}

HRESULT CCustomizationSubtype::get_ID(BSTR* id) {
  return KxMethod(this, "get_ID", [&]() -> HRESULT {
    if (!id) return E_POINTER;
    // A null text is replaced by an empty one below, because SysAllocString returns null for null
    // and that would be reported as out of memory.
    Guard guard(lock_);
    *id = SysAllocString(id_.GetString() ? id_.GetString() : u"");
    return *id ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CCustomizationSubtype::get_Name(BSTR* name) {
  return KxMethod(this, "get_Name", [&]() -> HRESULT {
    if (!name) return E_POINTER;
    Guard guard(lock_);
    *name = SysAllocString(name_.GetString() ? name_.GetString() : u"");
    return *name ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CCustomizationSubtype::get_Fields(IList** fields) {
  return KxMethod(this, "get_Fields", [&]() -> HRESULT {
    if (!fields) return E_POINTER;
    *fields = nullptr;
    TypedFieldMap current;
    HRESULT hr = CheckedFields(current);
    if (FAILED(hr)) return hr;
    // The list is built from this call's own copy of the map, so the lock is not held here.
    return Global::TypedFieldList(current, fields);
  });
}

HRESULT CCustomizationSubtype::GetField(BSTR fieldName, ICustomizationTypedField** field) {
  return KxMethod(this, "GetField", [&]() -> HRESULT {
    if (!field) return E_POINTER;
    *field = nullptr;
    TypedFieldMap current;
    HRESULT hr = CheckedFields(current);
    if (FAILED(hr)) return hr;
    return Global::FindTypedField(current, fieldName, field);
  });
}

HRESULT CCustomizationSubtype::GetEntitySubtype(IDispatch** subtype) {
  return KxMethod(this, "GetEntitySubtype", [&]() -> HRESULT {
    if (!subtype) return E_POINTER;
    *subtype = nullptr;
    {
      Guard guard(lock_);
      if (entitySubtype_) return entitySubtype_.CopyTo(subtype);
    }
    // Made outside the lock (the view asks this subtype on its own); the first one kept wins.
    CComPtr<IDispatch> made;
    HRESULT hr = CurrentMaker()(Link(), entityName_, this, &made);
    if (FAILED(hr)) return hr;
    if (!made) return E_FAIL;
    Guard guard(lock_);
    // When two threads both made a view, the later one returns the view already kept. `made` is
    // declared before the guard, so the surplus view is released after the lock is let go.
    if (!entitySubtype_) entitySubtype_ = made;
    return entitySubtype_.CopyTo(subtype);
  });
}

// The maps come in by reference and are first read after the guard below is taken, so callers pass
// them without holding the lock.
HRESULT CCustomizationSubtype::Attribute(const std::map<CBstr, CBstr, CTextLess>& values, BSTR key, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  Guard guard(lock_);
  auto found = values.find(Text(key));
  // An unknown key is not an error: *value stays null, which COM callers read as an empty text.
  if (found == values.end()) return S_FALSE;
  *value = SysAllocString(found->second.GetString() ? found->second.GetString() : u"");
  return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCustomizationSubtype::GetAttributeValue(BSTR attributeId, BSTR* value) {
  return KxMethod(this, "GetAttributeValue",
                  [&]() -> HRESULT { return Attribute(attributesById_, attributeId, value); });
}

HRESULT CCustomizationSubtype::GetAttributeValueByName(BSTR attributeName, BSTR* value) {
  return KxMethod(this, "GetAttributeValueByName",
                  [&]() -> HRESULT { return Attribute(attributesByName_, attributeName, value); });
}

HRESULT CCustomizationSubtype::LoadFromRecord(VARIANT record) {
  return KxMethod(this, "LoadFromRecord", [&]() -> HRESULT {
    CSectionRecord row;
    // The record is parsed before the subtype is touched, so an unreadable variant leaves the
    // loaded data as it was.
    HRESULT hr = Global::RecordOfVariant(record, row);
    if (FAILED(hr)) return hr;
    return LoadRow(row);
  });
}
