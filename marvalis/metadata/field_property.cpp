/*
 * Answers questions about one field (its label, type, flags and the user's rights to it) from the
 * project's system fields. Most getters name a column and leave the rest to Text, Number or Flag,
 * which read it through Column; the others combine columns with the user's groups, the login and
 * the related-fields flag. Init must come first, since every answer depends on the link and field
 * name it stores. Column values are not kept here, so each call looks them up again; the one
 * changeable answer is the required-by-type override. Helpers raise their errors and therefore
 * belong inside a KxMethod body.
 */
#include "metadata/field_property.h"

#include "connection/login_info.h"
#include "connection/user_session.h"
#include "kx/text.h"
#include "metadata/project_system_fields.h"
#include "metadata/system_fields.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/module_strings.h"
#include "runtime/names/name_constants.h"
#include "runtime/permissions/hex_mask_combine.h"

namespace {

// VARIANT_TRUE is -1, while a plain bool would convert to 1 and fail a caller's comparison with
// VARIANT_TRUE.
VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Only "Y" or "y" counts as yes; an empty column, "N" and even "Yes" are no.
bool IsYes(const CBstr& value) { return value.CompareNoCase(u"Y") == 0; }

// The length test keeps a name shorter than the prefix from matching; case is ignored, so
// "bg_status" begins with "BG_".
bool BeginsWith(const CBstr& name, const WCHAR* prefix) {
  const int length = lstrlenW(prefix);
  return name.GetLength() >= length && name.Left(length).CompareNoCase(prefix) == 0;
}

template <size_t N>
bool BeginsWithAny(const CBstr& name, const WCHAR* const (&prefixes)[N]) {
  for (const WCHAR* prefix : prefixes) {
    if (BeginsWith(name, prefix)) return true;
  }
  return false;
}

// In a list that combines the fields of related tables, the label of a related table's field
// says which table it belongs to. The KPI string is empty: those labels stay bare.
struct LabelPrefix {
  const WCHAR* namePrefix;
  UINT stringId;
};
// The first match wins, but the order does not matter: the underscore ends each prefix, so
// "TSC_NAME" does not begin with "TS_".
constexpr LabelPrefix kLabelPrefixes[] = {
    {u"TS_", 614}, {u"BG_", 612}, {u"RQ_", 613}, {u"TSC_", 650}, {u"SCI_", 672}, {u"KPI_", 659}, {u"CY_", 658},
};

// Related tables whose fields are never required in a combined list.
constexpr const WCHAR* kNotRequiredWhenRelated[] = {u"TS_", u"TSC_", u"SCI_", u"KPI_"};
// Related tables whose fields cannot be changed through a combined list.
constexpr const WCHAR* kNotModifiableWhenRelated[] = {u"TS_", u"RQ_", u"BG_", u"TSC_", u"KPI_", u"SCI_"};

// Returns a counted pointer, which keeps the system fields alive until the caller's expression is
// done, even if the project lets go of them meanwhile.
CComPtr<CSystemFields> ProjectFields(const CRemApiLinkXPtr& link) {
  CComPtr<CSystemFields> fields;
  const HRESULT hr = Global::GetProjectSystemFields(link, fields);
  if (FAILED(hr)) Global::RaisePublishedError(hr);
  return fields;
}

}  // namespace

void CFieldProperty::Init(const CRemApiLinkXPtr& link, const CBstr& field, bool relatedFields) {
  link_ = link;
  field_ = field;
  // The name is both the look-up key and the text the prefix tests read, so a leading space would
  // spoil both.
  field_.Trim();
  relatedFields_ = relatedFields;
}

CBstr CFieldProperty::Column(const WCHAR* column) {
  return ProjectFields(link_)->GetFieldProperty(field_, CBstr(column));
}

// Raises without a session rather than returning an empty mask, so a lost connection shows as an
// error and not as a missing right.
CBstr CFieldProperty::UserGroups() const {
  CKxUserSession* session = link_.UserSession();
  if (!session) Global::RaisePublishedError(Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL));
  return session->Group();
}

// The output is set to null before the column is read, because the read can raise and the caller
// must not be left with a stray pointer.
HRESULT CFieldProperty::Text(const char* method, const WCHAR* column, BSTR* value) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = nullptr;
    *value = Column(column).AllocSysString();
    return S_OK;
  });
}

// An empty column gives 0, and so does text that does not start with a number, so 0 does not prove
// that a value is stored.
HRESULT CFieldProperty::Number(const char* method, const WCHAR* column, LONG* value) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = 0;
    const CBstr text = Column(column);
    *value = text.IsEmpty() ? 0 : _wtol(text);
    return S_OK;
  });
}

// The output starts as false, so a read that raises does not leave the caller with an unset flag.
HRESULT CFieldProperty::Flag(const char* method, const WCHAR* column, VARIANT_BOOL* value) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = VARIANT_FALSE;
    *value = AsVariantBool(IsYes(Column(column)));
    return S_OK;
  });
}

// ---- Plain columns ----

HRESULT CFieldProperty::get_DBTableName(BSTR* v) { return Text("get_DBTableName", SYSTEMFIELD_TABLE_NAME, v); }
HRESULT CFieldProperty::get_DBColumnName(BSTR* v) { return Text("get_DBColumnName", SYSTEMFIELD_COLUMN_NAME, v); }
HRESULT CFieldProperty::get_DBColumnType(BSTR* v) { return Text("get_DBColumnType", SYSTEMFIELD_COLUMN_TYPE, v); }
HRESULT CFieldProperty::get_EditStyle(BSTR* v) { return Text("get_EditStyle", SYSTEMFIELD_EDIT_STYLE, v); }
HRESULT CFieldProperty::get_EditMask(BSTR* v) { return Text("get_EditMask", SYSTEMFIELD_EDIT_MASK, v); }
HRESULT CFieldProperty::get_UserColumnType(BSTR* v) {
  return Text("get_UserColumnType", SYSTEMFIELD_USER_COLUMN_TYPE, v);
}
HRESULT CFieldProperty::get_ReferencedTable(BSTR* v) {
  return Text("get_ReferencedTable", SYSTEMFIELD_REFERENCE_TABLE, v);
}
HRESULT CFieldProperty::get_ReferencedIdColumn(BSTR* v) {
  return Text("get_ReferencedIdColumn", SYSTEMFIELD_REFERENCE_ID_COLUMN, v);
}
HRESULT CFieldProperty::get_ReferencedNameColumn(BSTR* v) {
  return Text("get_ReferencedNameColumn", SYSTEMFIELD_REFERENCE_NAME_COLUMN, v);
}
HRESULT CFieldProperty::get_KeyOrder(LONG* v) { return Number("get_KeyOrder", SYSTEMFIELD_KEY_ORDER, v); }
HRESULT CFieldProperty::get_FieldSize(LONG* v) { return Number("get_FieldSize", SYSTEMFIELD_FIELD_SIZE, v); }
HRESULT CFieldProperty::get_IsSystem(VARIANT_BOOL* v) { return Flag("get_IsSystem", SYSTEMFIELD_IS_SYSTEM, v); }
HRESULT CFieldProperty::get_IsCanFilter(VARIANT_BOOL* v) {
  return Flag("get_IsCanFilter", SYSTEMFIELD_IS_CANFILTER, v);
}
HRESULT CFieldProperty::get_IsKey(VARIANT_BOOL* v) { return Flag("get_IsKey", SYSTEMFIELD_IS_KEY, v); }
HRESULT CFieldProperty::get_IsEdit(VARIANT_BOOL* v) { return Flag("get_IsEdit", SYSTEMFIELD_IS_EDIT, v); }
HRESULT CFieldProperty::get_IsHistory(VARIANT_BOOL* v) { return Flag("get_IsHistory", SYSTEMFIELD_IS_HISTORY, v); }
HRESULT CFieldProperty::get_IsMail(VARIANT_BOOL* v) { return Flag("get_IsMail", SYSTEMFIELD_IS_MAIL, v); }
HRESULT CFieldProperty::get_IsVerify(VARIANT_BOOL* v) { return Flag("get_IsVerify", SYSTEMFIELD_IS_VERIFY, v); }
HRESULT CFieldProperty::get_IsByCode(VARIANT_BOOL* v) { return Flag("get_IsByCode", SYSTEMFIELD_IS_BY_CODE, v); }
HRESULT CFieldProperty::get_IsKeepValue(VARIANT_BOOL* v) {
  return Flag("get_IsKeepValue", SYSTEMFIELD_IS_KEEP_VALUE, v);
}
HRESULT CFieldProperty::get_IsCustomizable(VARIANT_BOOL* v) {
  return Flag("get_IsCustomizable", SYSTEMFIELD_IS_CUSTOMIZABLE, v);
}
HRESULT CFieldProperty::get_IsToSum(VARIANT_BOOL* v) { return Flag("get_IsToSum", SYSTEMFIELD_IS_TO_SUM, v); }
HRESULT CFieldProperty::get_IsVersionControl(VARIANT_BOOL* v) { return Flag("get_IsVersionControl", IS_UNDER_VCS, v); }
HRESULT CFieldProperty::get_IsCanGroup(VARIANT_BOOL* v) { return Flag("get_IsCanGroup", SYSTEMFIELD_CAN_GROUP, v); }
HRESULT CFieldProperty::get_IsSearchable(VARIANT_BOOL* v) {
  return Flag("get_IsSearchable", SYSTEMFIELD_IS_SEARCHABLE, v);
}
HRESULT CFieldProperty::get_IsMultiValue(VARIANT_BOOL* v) {
  return Flag("get_IsMultiValue", SYSTEMFIELD_IS_MULTIVALUE, v);
}
// Not a stored column: false unless an extension handler answers it.
HRESULT CFieldProperty::get_IsTemplate(VARIANT_BOOL* v) { return Flag("get_IsTemplate", u"IS_TEMPLATE", v); }
HRESULT CFieldProperty::get_IsSupportsHistory(VARIANT_BOOL* v) {
  return Flag("get_IsSupportsHistory", SYSTEMFIELD_IS_SUPPORTS_HISTORY, v);
}
HRESULT CFieldProperty::get_IsSupportsRequired(VARIANT_BOOL* v) {
  return Flag("get_IsSupportsRequired", SYSTEMFIELD_IS_SUPPORTS_REQUIRED, v);
}
HRESULT CFieldProperty::get_IsCrossSubtype(VARIANT_BOOL* v) {
  return Flag("get_IsCrossSubtype", SYSTEMFIELD_IS_CROSS_SUBTYPE, v);
}
HRESULT CFieldProperty::get_IsVirtual(VARIANT_BOOL* v) { return Flag("get_IsVirtual", SYSTEMFIELD_IS_VIRTUAL, v); }
HRESULT CFieldProperty::get_IsTransient(VARIANT_BOOL* v) { return Flag("get_IsTransient", IS_TRANSIENT, v); }

// ---- Members with rules of their own ----

HRESULT CFieldProperty::get_UserLabel(BSTR* value) {
  return KxMethod(this, "get_UserLabel", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = nullptr;
    CBstr label = Column(SYSTEMFIELD_USER_LABEL);
    // Outside a combined list the label is returned as stored. Inside one, BG_STATUS with the
    // label "Status" gets the text of string 612 in front of "Status"; a field without a listed
    // prefix keeps its bare label.
    if (relatedFields_) {
      for (const LabelPrefix& prefix : kLabelPrefixes) {
        if (!BeginsWith(field_, prefix.namePrefix)) continue;
        label = CBstrFromResourceId(prefix.stringId) + label;
        break;
      }
    }
    *value = label.AllocSysString();
    return S_OK;
  });
}

// The column must say yes, and a combined list then takes that back for some related tables: a
// required TS_NAME answers false there, while a required BG_NAME stays true.
bool CFieldProperty::IsRequiredAnswer() {
  if (!IsYes(Column(SYSTEMFIELD_IS_REQUIRED))) return false;
  return !(relatedFields_ && BeginsWithAny(field_, kNotRequiredWhenRelated));
}

HRESULT CFieldProperty::get_IsRequired(VARIANT_BOOL* value) {
  return KxMethod(this, "get_IsRequired", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = AsVariantBool(IsRequiredAnswer());
    return S_OK;
  });
}

HRESULT CFieldProperty::GetRequiredByType(VARIANT_BOOL* value) {
  return KxMethod(this, "GetRequiredByType", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    // The value is read once, so both tests below see the same state even if another thread calls
    // SetRequiredByType in between. Once set, the override replaces the whole ordinary answer,
    // including the combined-list rule.
    const LONG stored = requiredByType_.load();
    *value = AsVariantBool(stored == kUnset ? IsRequiredAnswer() : stored == kRequired);
    return S_OK;
  });
}

HRESULT CFieldProperty::SetRequiredByType(VARIANT_BOOL required) {
  // Only VARIANT_TRUE itself means required; any other value, 1 included, is stored as not
  // required. The override lives in this object alone, and this method cannot return it to unset.
  requiredByType_.store(required == VARIANT_TRUE ? kRequired : kNotRequired);
  return S_OK;
}

// An empty mask means visible to everyone, and the user's groups are then not asked for. Otherwise
// the user needs a group in common with the mask.
bool CFieldProperty::IsVisibleAnswer() {
  const CBstr mask = Column(IS_VISIBLE_FOR_GROUPS);
  return mask.IsEmpty() || Global::HexMasksIntersect(mask, UserGroups());
}

HRESULT CFieldProperty::get_IsVisible(VARIANT_BOOL* value) {
  return KxMethod(this, "get_IsVisible", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = AsVariantBool(IsVisibleAnswer());
    return S_OK;
  });
}

// A field must be both switched on and visible to the user; for an inactive field the visibility
// mask is not read at all.
HRESULT CFieldProperty::get_IsActive(VARIANT_BOOL* value) {
  return KxMethod(this, "get_IsActive", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = AsVariantBool(IsYes(Column(SYSTEMFIELD_IS_ACTIVE)) && IsVisibleAnswer());
    return S_OK;
  });
}

// Unlike IsVisibleAnswer this has no shortcut for an empty mask: the column goes to the
// intersection test as it is.
HRESULT CFieldProperty::get_IsVisibleInNewBug(VARIANT_BOOL* value) {
  return KxMethod(this, "get_IsVisibleInNewBug", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = AsVariantBool(Global::HexMasksIntersect(Column(SYSTEMFIELD_IS_VISIBLE_IN_NEW_BUG), UserGroups()));
    return S_OK;
  });
}

bool CFieldProperty::IsReadOnlyAnswer() { return ProjectFields(link_)->IsReadOnlyField(field_, false); }

HRESULT CFieldProperty::get_ReadOnly(VARIANT_BOOL* value) {
  return KxMethod(this, "get_ReadOnly", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = AsVariantBool(IsReadOnlyAnswer());
    return S_OK;
  });
}

// The two refusals come first and overrule every grant below: a read-only field, or a related
// table's field in a combined list, cannot be modified whatever the user's groups are.
bool CFieldProperty::IsModifyAnswer() {
  if (IsReadOnlyAnswer()) return false;
  if (relatedFields_ && BeginsWithAny(field_, kNotModifiableWhenRelated)) return false;
  // Fetched once for both mask tests; it raises when there is no session, even if the login kind
  // alone would have granted the change.
  const CBstr groups = UserGroups();
  if (Global::HexMasksIntersect(Column(SYSTEMFIELD_GRANT_MODIFY), groups)) return true;
  // A link without login information simply skips this grant and goes on to the last test.
  CLoginInfo* login = link_.LoginInfo();
  if (login && login->LoginKind() != 0) return true;
  // This member knows the field but no particular entity, so a match with the owner mask answers
  // yes without checking who owns anything.
  return Global::HexMasksIntersect(Column(SYSTEMFIELD_OWNER_SENSIBLE), groups);
}

HRESULT CFieldProperty::get_IsModify(VARIANT_BOOL* value) {
  return KxMethod(this, "get_IsModify", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    *value = AsVariantBool(IsModifyAnswer());
    return S_OK;
  });
}

HRESULT CFieldProperty::get_Root(IDispatch** root) {
  return KxMethod(this, "get_Root", [&]() -> HRESULT {
    if (!root) return E_POINTER;
    *root = nullptr;
    // Kept in a local because it is used twice: the root is looked up with the system fields' own
    // link and not with this object's copy.
    CComPtr<CSystemFields> fields = ProjectFields(link_);
    return fields->GetFieldRoot(field_, fields->ServerLink(), root);
  });
}

namespace Global {

HRESULT CreateFieldProperty(const CRemApiLinkXPtr& link, const CBstr& field, bool relatedFields,
                            IFieldProperty2** property) {
  // The arguments after the output line up with those of CFieldProperty::Init, so a change to one
  // signature has to be made in the other too.
  return KxCreate<CFieldProperty, IFieldProperty7>(property, link, field, relatedFields);
}

}  // namespace Global
