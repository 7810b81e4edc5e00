// CKxBaseField: the checks of a new field value (name characters and lengths, subtype rules), the
// required and root maps, the subtype of a new entity and its reset, multi-value fields and the
// referenced tables.
#include <memory>

#include "KxAPIOLELib_fwd.h"
#include "connection/factory_getters.h"
#include "connection/login_info.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/tree_manager_seam.h"
#include "customization_root.h"
#include "customization_types.h"
#include "framework/customization_access.h"
#include "framework/kx_base_field.h"
#include "framework_seams.h"
#include "kx/comerror.h"
#include "kx/text.h"
#include "metadata/system_fields.h"
#include "metadata_entity_subtypes.h"
#include "runtime/values/multi_value.h"
#include "runtime_values.h"

namespace {

// Ties up to eight field names to one set of forbidden characters. Slots left out of an
// initializer are null, so a reader must test each name before comparing it.
struct ForbiddenCharacters {
  const char16_t* fields[8];
  const char16_t* characters;
};

// Forbidden characters by field; the error names the whole set in this order.
const ForbiddenCharacters kForbidden[] = {
    {{u"TP_NAME"}, u"\\/<>~?`%"},
    {{u"AL_DESCRIPTION", u"LS_NAME", u"RF_NAME", u"REL_NAME", u"RCYC_NAME", u"RQ_REQ_NAME", u"RFO_NAME"}, u"\\^*"},
    {{u"MS_NAME"}, u"\\^*#<>"},
    {{u"TS_NAME"}, u"\\/:\"?'<>|*%"},
    {{u"CY_CYCLE"}, u"\\^,\"*"},
    {{u"RSC_NAME"}, u"\\/:\"?'<>|*%!{}"},
    {{u"BL_NAME", u"LIB_NAME"}, u"\\/*?\"<>|"},
};

// Field names are matched without regard to case, and the first matching entry decides. Null means
// that the field has no character rule, which ends ValidateFieldValue with success.
const char16_t* ForbiddenFor(const CBstr& name) {
  for (const ForbiddenCharacters& entry : kForbidden) {
    for (const char16_t* field : entry.fields) {
      if (field && name.CompareNoCase(field) == 0) return entry.characters;
    }
  }
  return nullptr;
}

constexpr int kLongestParameterName = 250;

// Makes the key for required_ and roots_ from the name's full length, with its case kept as given.
// Every access to the two maps must go through it so that entries are found again.
std::u16string Key(const CBstr& name) { return std::u16string(name.GetString(), static_cast<size_t>(name.GetLength())); }

}  // namespace

// Checks characters first and then, for TP_NAME alone, the escaped markers and the length. Thus
// "a*b" is refused for RQ_REQ_NAME with 237 but passes the character check for TP_NAME, whose set
// has no asterisk. Empty text passes for every field.
HRESULT CKxBaseField::ValidateFieldValue(const CBstr& name, const CBstr& text) {
  const char16_t* forbidden = ForbiddenFor(name);
  if (!forbidden) return S_OK;
  // A parameter name's refusal explains the markers with their own text.
  const bool parameterName = name.CompareNoCase(u"TP_NAME") == 0;
  const UINT refusal = parameterName ? 624 : 237;
  for (int index = 0; index < text.GetLength(); ++index) {
    for (const char16_t* unit = forbidden; *unit; ++unit) {
      if (text.GetString()[index] == *unit) return MakeFormatKxErrorId(KxOLE_INVALID_PARAM, refusal, forbidden, CBstr());
    }
  }
  if (!parameterName) return S_OK;
  // Lowering a copy lets one search find the markers in any case: "a&LT;b" holds no character of
  // the set, yet is refused here with 624.
  CBstr lower(text);
  lower.MakeLower();
  if (lower.Find(u"&lt;") >= 0 || lower.Find(u"&gt;") >= 0) {
    return MakeFormatKxErrorId(KxOLE_INVALID_PARAM, refusal, forbidden, CBstr());
  }
  // Exactly 250 UTF-16 units are still accepted; 251 give error 623.
  if (text.GetLength() > kLongestParameterName) return MakeKxErrorId(KxOLE_INVALID_PARAM, 623);
  return S_OK;
}

// Refuses a write to the subtype field of an entity that is no longer virtual, unless its type
// allows the change. The new value is not looked at, so writing the present subtype again is
// refused too.
HRESULT CKxBaseField::VerifySubtypeChange(const CBstr& name, const CBstr&) {
  if (IsVirtual() || type_->subtypeChangeable_ || type_->subtypeFieldName_.IsEmpty()) return S_OK;
  if (name.CompareNoCase(type_->subtypeFieldName_) != 0) return S_OK;
  return MakeKxErrorId(KxOLE_ERROR_CANT_CHANGE_SUBTYPE, 649);
}

// Decides whether a field may be written under the entity's current subtype. A login with the
// bypass set, a type without subtypes, the subtype field itself and fields of another table all
// pass before the subtype is read.
HRESULT CKxBaseField::VerifyPutField(const CRemApiLinkXPtr& link, const CBstr& name, IDispatch* item) {
  try {
    CLoginInfo* login = link.LoginInfo();
    if (login && login->FieldCheckBypass()) return S_OK;
    const CBstr& subtypeField = type_->subtypeFieldName_;
    if (subtypeField.IsEmpty() || name.CompareNoCase(subtypeField) == 0) return S_OK;
    CComPtr<CSystemFields> fields;
    GetSystemFields(link, fields);
    if (fields->GetFieldProperty(name, u"SF_TABLE_NAME").CompareNoCase(type_->tableName_) != 0) return S_OK;

    _variant_t subtypeValue;
    const HRESULT read = get_Field(subtypeField, &subtypeValue, nullptr, link, true);
    // Only a string value counts as a subtype. Without one, the field's SF_IS_CROSS_SUBTYPE
    // property decides further down.
    bool hasSubtype = SUCCEEDED(read) && subtypeValue.vt == VT_BSTR;
    if (FAILED(read)) MakeKxErrorText(HRESULT_CODE(read), CBstr(u"failed getting subtype"));
    if (hasSubtype) {
      CComPtr<IEntitySubtype> subtype;
      HRESULT hr = get_EntitySubtype(&subtype, link, item);
      if (FAILED(hr)) return hr;
      // get_EntitySubtype can succeed with a null pointer; there is then no subtype object to ask,
      // and the field is accepted.
      if (!subtype) return S_OK;
      VARIANT_BOOL relevant = VARIANT_TRUE;
      hr = subtype->IsFieldRelevantToSubtype(CBstr(name), &relevant);
      if (FAILED(hr)) return hr;
      if (relevant) return S_OK;
      BSTR subtypeName = nullptr;
      subtype->get_Name(&subtypeName);
      // The name is copied into label so that the BSTR can be freed before the error is built. A
      // null name becomes an empty label.
      const CBstr label(subtypeName ? subtypeName : u"");
      SysFreeString(subtypeName);
      return MakeFormatKxErrorId(FIELD_INVALID, 255, name, label);
    }
    if (fields->GetFieldProperty(name, u"SF_IS_CROSS_SUBTYPE").Compare(u"Y") == 0) return S_OK;
    return MakeFormatKxErrorId(FIELD_INVALID, 643, name, CBstr());
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Success does not promise an object: a subtype value that can't be read or isn't a string, or a
// lookup that finds nothing, gives S_OK with a null pointer. Callers must test both the result and
// the pointer.
HRESULT CKxBaseField::get_EntitySubtype(IEntitySubtype** subtype, const CRemApiLinkXPtr& link, IDispatch*) {
  if (!subtype) return E_POINTER;
  *subtype = nullptr;
  if (type_->subtypeFieldName_.IsEmpty()) return NotAvailable(u"EntitySubtype of a type without subtypes");
  try {
    _variant_t value;
    if (FAILED(get_Field(type_->subtypeFieldName_, &value, nullptr, link, true)) || value.vt != VT_BSTR) return S_OK;
    if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    CComPtr<IDispatch> made;
    const HRESULT hr = projectData_->GetEntitySubtype(type_->tableName_, CBstr(value), link, &made);
    if (FAILED(hr)) return hr;
    if (!made) return S_OK;
    // The query gives the caller a reference of its own, while made drops the one from the lookup
    // on return.
    return made->QueryInterface(KxIidOf<IEntitySubtype>(), reinterpret_cast<void**>(subtype));
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Undoes pending changes to fields that the current subtype doesn't use. Only modified fields are
// asked about, and the subtype field is left out so that the choice itself survives.
HRESULT CKxBaseField::ResetSubtypeIrrelevantFields(const CRemApiLinkXPtr& link, IDispatch* item) {
  _variant_t value;
  if (FAILED(get_Field(type_->subtypeFieldName_, &value, nullptr, link, true)) || value.vt != VT_BSTR) return S_OK;
  CComPtr<IEntitySubtype> subtype;
  HRESULT hr = get_EntitySubtype(&subtype, link, item);
  if (FAILED(hr) || !subtype) return hr;
  // The names are gathered first so that no field is reset while fields_.All() is being walked.
  std::vector<CBstr> modified;
  for (const auto& [name, entry] : fields_.All()) {
    if (entry.modified && name.CompareNoCase(type_->subtypeFieldName_) != 0) modified.push_back(name);
  }
  for (const CBstr& name : modified) {
    VARIANT_BOOL relevant = VARIANT_TRUE;
    hr = subtype->IsFieldRelevantToSubtype(CBstr(name), &relevant);
    // Stops at the first failure; fields reset earlier in the loop stay reset.
    if (FAILED(hr)) return hr;
    if (!relevant) fields_.Reset(name);
  }
  return S_OK;
}

// Gives a new, still virtual entity its type's default subtype. Other entities, types without a
// subtype field and an empty default are left as they are, with success.
HRESULT CKxBaseField::InitNewItem(const VARIANT&, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  if (!IsVirtual() || type_->subtypeFieldName_.IsEmpty()) return S_OK;
  try {
    if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    CBstr text;
    const HRESULT hr = Global::GetDefaultSubtypeId(*projectData_, link, type_->tableName_, text);
    // This one result is translated to error 146; other failures go back to the caller unchanged.
    if (hr == E_NOINTERFACE) return MakeKxErrorId(KxOLE_INTERNAL, 146);
    if (FAILED(hr)) return hr;
    if (text.IsEmpty()) return S_OK;
    return SetDefaultFieldValue(type_->subtypeFieldName_, text, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// ---- required and root maps ----

HRESULT CKxBaseField::EnsureFieldDefinitions(const CRemApiLinkXPtr& link) {
  // Callers such as _GetRequired_ already hold this lock when they get here, so it must allow the
  // same thread to enter twice.
  LockGuard guard(*this);
  if (!definitionsStale_) return S_OK;
  try {
    CComPtr<CSystemFields> fields;
    GetSystemFields(link, fields);
    CSystemFields::RequiredFieldsMap required;
    fields->GetRequiredFieldsMap(type_->tableName_, required);
    // A reload starts from an empty map, so flags changed through _SetRequired_ last only until
    // the definitions are stale again.
    required_.clear();
    for (const auto& [name, flag] : required) required_[Key(name)] = flag ? VARIANT_TRUE : 0;
    // Cleared last: if loading throws, the map still counts as stale and the next call loads it
    // again.
    definitionsStale_ = false;
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::EnsureRootMap(const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  // Emptiness stands for "not loaded", so a table without any roots is asked for again on each
  // call.
  if (!roots_.empty()) return S_OK;
  try {
    CComPtr<CSystemFields> fields;
    GetSystemFields(link, fields);
    CSystemFields::RootIdsMap roots;
    fields->GetRootIdsMap(type_->tableName_, roots);
    for (const auto& [name, root] : roots) {
      // Ids arrive as text: "42" is stored as 42, and text that doesn't start with a number as 0.
      roots_[Key(name)] = _wtol(root.GetString());
    }
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::_SetRequired_(const CBstr& name, SHORT flag, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  const HRESULT hr = EnsureFieldDefinitions(link);
  if (FAILED(hr)) return hr;
  auto found = required_.find(Key(name));
  // Only fields present in the loaded definitions can be changed. An unknown name is ignored with
  // success, and _GetRequired_ reports 0 for it.
  if (found != required_.end()) found->second = flag;
  return S_OK;
}

HRESULT CKxBaseField::_GetRequired_(const CBstr& name, SHORT* flag, const CRemApiLinkXPtr& link) {
  if (!flag) return E_POINTER;
  *flag = 0;
  LockGuard guard(*this);
  const HRESULT hr = EnsureFieldDefinitions(link);
  if (FAILED(hr)) return hr;
  auto found = required_.find(Key(name));
  if (found != required_.end()) *flag = found->second;
  return S_OK;
}

HRESULT CKxBaseField::_RestoreRequired_(const CBstr& name, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    HRESULT hr = EnsureFieldDefinitions(link);
    if (FAILED(hr)) return hr;
    auto found = required_.find(Key(name));
    if (found == required_.end()) return S_OK;
    CComPtr<CSystemFields> fields;
    GetSystemFields(link, fields);
    // Takes the flag afresh from the field's property, replacing what _SetRequired_ stored: "Y" or
    // "y" gives VARIANT_TRUE, which is -1, and anything else gives 0.
    found->second = fields->GetFieldProperty(name, u"SF_IS_REQUIRED").CompareNoCase(u"Y") == 0 ? VARIANT_TRUE : 0;
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Accepts only an object that offers ISysTreeNode and keeps its id, not the node, so no reference
// is held. The id is read before the entity's lock is taken.
HRESULT CKxBaseField::_SetRoot_(const CBstr& name, IDispatch* node, const CRemApiLinkXPtr& link) {
  CComPtr<ISysTreeNode> tree;
  if (!node || FAILED(node->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(&tree))) || !tree) {
    return E_INVALIDARG;
  }
  LONG id = 0;
  HRESULT hr = tree->get_NodeID(&id);
  if (FAILED(hr)) return hr;
  LockGuard guard(*this);
  // The map must be loaded before the id is stored. A single entry in an unloaded map would make
  // it look loaded, and the other fields' roots would never be fetched.
  hr = EnsureRootMap(link);
  if (FAILED(hr)) return hr;
  roots_[Key(name)] = id;
  return S_OK;
}

HRESULT CKxBaseField::_GetRoot_(const CBstr& name, IDispatch** node, const CRemApiLinkXPtr& link) {
  if (!node) return E_POINTER;
  *node = nullptr;
  LONG rootId = -1;  // a field without a root: the manager answers for the id
  {
    LockGuard guard(*this);
    const HRESULT hr = EnsureRootMap(link);
    if (FAILED(hr)) return hr;
    auto found = roots_.find(Key(name));
    if (found != roots_.end()) rootId = found->second;
  }
  // The manager is asked outside the entity's lock: it may read folders from the server.
  CComPtr<ITestPlanTreeSeam> manager;
  HRESULT hr = LinkFactories::GetTreeManager(link, &manager);
  if (FAILED(hr)) return hr;
  CComPtr<ITestPlanNodeSeam> root;
  hr = manager->NodeById(rootId, &root);
  if (FAILED(hr)) return hr;
  return root->Object(node);
}

HRESULT CKxBaseField::_RestoreRoot_(const CBstr& name, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    HRESULT hr = EnsureRootMap(link);
    if (FAILED(hr)) return hr;
    CComPtr<CSystemFields> fields;
    GetSystemFields(link, fields);
    // Overwrites the one entry with the id from the field's property and leaves the other roots
    // alone. A name without an entry gets one.
    roots_[Key(name)] = _wtol(fields->GetFieldProperty(name, u"SF_ROOT_ID").GetString());
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// ---- multi-value fields and referenced tables ----

namespace {

bool IsMultiValueField(CSystemFields& fields, const CBstr& name) {
  return fields.GetFieldProperty(name, u"SF_IS_MULTIVALUE").CompareNoCase(u"Y") == 0;
}

}  // namespace

HRESULT CKxBaseField::get_FieldMultiValue(const CBstr& name, IMultiValue** value, IDispatch* item,
                                          const CRemApiLinkXPtr& link) {
  try {
    CComPtr<CSystemFields> fields;
    GetSystemFields(link, fields);
    // The kind of field is checked before the out-pointer, so a single-value field gives error 454
    // even when value is null.
    if (!IsMultiValueField(*fields, name)) return MakeFormatKxErrorId(KxOLE_INVALID_REQUEST, 454, name, CBstr());
    if (!value) return E_POINTER;
    *value = nullptr;
    BSTR text = nullptr;
    const HRESULT hr = GetFieldString(name, &text, item, link, true);
    const CBstr values(text ? text : u"");
    // Freed before hr is tested, so the failure path releases the string as well. The copy above
    // turns a null string into an empty one.
    SysFreeString(text);
    if (FAILED(hr)) return hr;
    return Global::CreateMultiValue(values, value);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::put_FieldMultiValue(const CBstr& name, IMultiValue* value, IDispatch* item,
                                          const CRemApiLinkXPtr& link) {
  try {
    CComPtr<CSystemFields> fields;
    GetSystemFields(link, fields);
    if (!IsMultiValueField(*fields, name)) return MakeFormatKxErrorId(KxOLE_INVALID_REQUEST, 454, name, CBstr());
    if (!value) return E_INVALIDARG;
    BSTR text = nullptr;
    HRESULT hr = value->get_Text(&text);
    const CBstr values(text ? text : u"");
    SysFreeString(text);
    if (FAILED(hr)) return hr;
    // The whole set of values is written as one string through the ordinary field write, the
    // counterpart of the GetFieldString call in get_FieldMultiValue.
    return PutFieldString(name, values, item, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Splits the comma-separated names of the level 0 fields and adds the referenced table of each
// field that has one. Repeats aren't filtered here: two fields that refer to the same table lead
// to two Add calls.
HRESULT CKxBaseField::GetReferencedTables(IList* tables, const CRemApiLinkXPtr& link) {
  if (!tables) return E_POINTER;
  try {
    CBstr names;
    HRESULT hr = GetLevelFieldNames(0, names);
    if (FAILED(hr)) return hr;
    CComPtr<CSystemFields> fields;
    GetSystemFields(link, fields);
    CBstrList list;
    names.Split(&list, u',');
    for (const CBstr& name : list) {
      const CBstr table = fields->GetFieldProperty(name, u"SF_REFERENCE_TABLE");
      if (table.IsEmpty()) continue;
      hr = tables->Add(static_cast<_variant_t>(table));
      // Tables added before the failure stay in the caller's list.
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
