/*
 * Keeps the values of one customization field in a State record and serves them over COM under a
 * lock that other objects may share. Most getters and setters just name a State member by pointer
 * and leave the work to GetFlag, GetText, GetLong and the matching Put methods. A Put method
 * compares, stores and marks the field updated under the lock, then leaves the lock and hands the
 * value to the twin if a twin setter was given. Setters that depart from this path are written out
 * in full. Create has to supply the lock before the other methods can run.
 */
#include "customization/customization_field.h"

#include "customization/customization_field_twin.h"
#include "customization/field_errors.h"
#include "customization/field_root_id.h"
#include "customization/project_customization.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"

namespace {

// VARIANT_TRUE is -1, not 1, so a bool is mapped explicitly; a plain conversion would give 1,
// which fails a comparison with VARIANT_TRUE.
VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// The caller owns the new string and frees it with SysFreeString. The length is passed along, so
// the copy does not stop at an embedded null character.
HRESULT CopyText(const CBstr& text, BSTR* out) {
  *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  // An empty text still yields an allocated string of length 0, so a null result here means that
  // the allocation failed.
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// Sets just the identity of a field and whether it is new; the remaining members keep the defaults
// of State, and the caller may fill them in before Create copies the record.
CCustomizationField::State CCustomizationField::State::Initial(const CBstr& columnName, const CBstr& tableName,
                                                               const CBstr& userLabel, bool newCreated) {
  State state;
  state.columnName = columnName;
  state.tableName = tableName;
  state.userLabel = userLabel;
  state.newCreated = newCreated;
  return state;
}

// The state is copied as it stands, including its updated mark, so a field made from an already
// changed state starts out as updated. If the object cannot be created, the caller's pointer is
// left as it was.
HRESULT CCustomizationField::Create(const CRemApiLinkXPtr& link, const CBstr& projectKey, const State& state,
                                    std::shared_ptr<CComAutoCriticalSection> lock,
                                    CComPtr<CCustomizationField>& field) {
  CComPtr<CCustomizationField> made;
  const HRESULT hr = KxCreate<CCustomizationField>(&made);
  if (FAILED(hr)) return hr;
  field = made;
  made->BindCustomization(link, projectKey);
  // A caller that passes a lock makes this field share it with whatever else holds it; with a null
  // pointer the field gets a lock of its own. The other methods dereference the lock without a
  // test, so it may not stay null.
  made->lock_ = lock ? std::move(lock) : std::make_shared<CComAutoCriticalSection>();
  made->state_ = state;
  return S_OK;
}

HRESULT Global::MakeCustomizationField(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                       const CCustomizationField::State& state,
                                       std::shared_ptr<CComAutoCriticalSection> lock,
                                       CComPtr<CCustomizationField>& field) {
  return CCustomizationField::Create(link, projectKey, state, std::move(lock), field);
}

CCustomizationField::~CCustomizationField() {
  // The list is released outside the values' lock: its release may reach other objects.
  CComPtr<IDispatch> list;
  // The lock is null if the object is destroyed before Create has assigned one; the members then
  // clean up after themselves.
  if (lock_) {
    ValuesGuard guard(*lock_);
    // Detach hands over the reference without releasing it. The release comes when the local
    // pointer goes out of scope, after the guard's block has ended.
    list.Attach(list_.Detach());
    state_.rootId.Clear();
  }
}

// Returns a copy taken in one hold of the lock, so its values belong together, which separate
// getter calls cannot promise. Later changes to the field do not reach the copy.
CCustomizationField::State CCustomizationField::Snapshot() {
  ValuesGuard guard(*lock_);
  return state_;
}

bool CCustomizationField::IsUpdated() {
  ValuesGuard guard(*lock_);
  return state_.updated;
}

bool CCustomizationField::IsTransient() {
  ValuesGuard guard(*lock_);
  return state_.isTransient;
}

// ---- The common getters and setters ----

HRESULT CCustomizationField::GetFlag(const char* method, bool State::*flag, VARIANT_BOOL* out) {
  // The flag is chosen by a pointer to member, so a single body serves the boolean getters; the
  // method name is passed on to KxMethod.
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ValuesGuard guard(*lock_);
    *out = AsVariantBool(state_.*flag);
    return S_OK;
  });
}

HRESULT CCustomizationField::GetText(const char* method, CBstr State::*text, BSTR* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ValuesGuard guard(*lock_);
    // The string is allocated while the lock is held, so a setter on another thread cannot replace
    // the text halfway through the copy.
    return CopyText(state_.*text, out);
  });
}

HRESULT CCustomizationField::GetLong(const char* method, LONG State::*value, LONG* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ValuesGuard guard(*lock_);
    *out = state_.*value;
    return S_OK;
  });
}

HRESULT CCustomizationField::PutFlag(const char* method, bool State::*flag, VARIANT_BOOL value, FlagPut twinPut) {
  // Any nonzero value counts as true and is normalised: an incoming 1 is stored as true and
  // reaches the twin as VARIANT_TRUE, which is -1.
  return KxMethod(this, method, [&]() -> HRESULT {
    const bool on = value != VARIANT_FALSE;
    {
      ValuesGuard guard(*lock_);
      // An unchanged value leaves the updated mark alone and does not reach the twin. This also
      // ends an exchange between twins: if the twin passes the value back, it is already stored
      // here and the call stops.
      if (state_.*flag == on) return S_OK;
      state_.*flag = on;
      state_.updated = true;
    }
    // The guard's block has ended by now, so the twin, which may take locks of its own, is called
    // without this field's lock. The value stays stored here even if the twin's setter fails, and
    // that failure is returned.
    if (!twinPut) return S_OK;
    return OnTwin([&](ICustomizationField2* twin) { return (twin->*twinPut)(AsVariantBool(on)); });
  });
}

HRESULT CCustomizationField::PutText(const char* method, CBstr State::*text, BSTR value, TextPut twinPut) {
  return KxMethod(this, method, [&]() -> HRESULT {
    // A null BSTR stands for the empty string in COM, so null and empty input have the same
    // effect.
    const CBstr newText(value ? value : u"");
    {
      ValuesGuard guard(*lock_);
      // The comparison ignores case: with "Abc" stored, putting "abc" returns S_OK, keeps "Abc"
      // and sets no updated mark. put_DefaultValue compares exactly instead.
      if ((state_.*text).CompareNoCase(newText) == 0) return S_OK;
      state_.*text = newText;
      state_.updated = true;
    }
    if (!twinPut) return S_OK;
    return OnTwin([&](ICustomizationField2* twin) { return (twin->*twinPut)(const_cast<BSTR>(newText.GetString())); });
  });
}

HRESULT CCustomizationField::PutLong(const char* method, LONG State::*value, LONG newValue, LongPut twinPut) {
  // Follows the same order as PutFlag: compare and store under the lock, then call the twin
  // outside it.
  return KxMethod(this, method, [&]() -> HRESULT {
    {
      ValuesGuard guard(*lock_);
      if (state_.*value == newValue) return S_OK;
      state_.*value = newValue;
      state_.updated = true;
    }
    if (!twinPut) return S_OK;
    return OnTwin([&](ICustomizationField2* twin) { return (twin->*twinPut)(newValue); });
  });
}

// ---- Reaching the root and the twin ----

HRESULT CCustomizationField::Customization(CComPtr<ICustomization>& customization) {
  // The root is looked up by the project key on each call, so the result follows the project
  // data's current root.
  return Global::CustomizationOfProject(ProjectKey(), customization);
}

HRESULT CCustomizationField::FieldsSection(CComPtr<ICustomizationFields>& fields) {
  CComPtr<ICustomization> customization;
  HRESULT hr = Customization(customization);
  if (FAILED(hr)) return hr;
  hr = customization->get_Fields(&fields);
  if (FAILED(hr)) return hr;
  // A successful call that yields no section is turned into E_FAIL, so a caller that sees success
  // can use the pointer without testing it.
  return fields ? S_OK : E_FAIL;
}

// ---- ICustomizationByCodeField and the reference id column ----

HRESULT CCustomizationField::get_ReferenceTable(BSTR* pVal) {
  return GetText("get_ReferenceTable", &State::referenceTable, pVal);
}

// Unlike the common setters, this one stores without comparing, does not set the updated mark and
// does not call the twin. Setting a reference value therefore does not by itself make IsUpdated
// true. The name and id column setters below work the same way.
HRESULT CCustomizationField::put_ReferenceTable(BSTR newVal) {
  return KxMethod(this, "put_ReferenceTable", [&]() -> HRESULT {
    ValuesGuard guard(*lock_);
    state_.referenceTable = newVal ? newVal : u"";
    return S_OK;
  });
}

HRESULT CCustomizationField::get_ReferenceNameColumn(BSTR* pVal) {
  return GetText("get_ReferenceNameColumn", &State::referenceNameColumn, pVal);
}

HRESULT CCustomizationField::put_ReferenceNameColumn(BSTR newVal) {
  return KxMethod(this, "put_ReferenceNameColumn", [&]() -> HRESULT {
    ValuesGuard guard(*lock_);
    state_.referenceNameColumn = newVal ? newVal : u"";
    return S_OK;
  });
}

HRESULT CCustomizationField::get_ReferenceIdColumn(BSTR* pVal) {
  return GetText("get_ReferenceIdColumn", &State::referenceIdColumn, pVal);
}

HRESULT CCustomizationField::put_ReferenceIdColumn(BSTR newVal) {
  return KxMethod(this, "put_ReferenceIdColumn", [&]() -> HRESULT {
    ValuesGuard guard(*lock_);
    state_.referenceIdColumn = newVal ? newVal : u"";
    return S_OK;
  });
}

// Reads the same member as get_ReferenceTable, under the method name of the other call.
HRESULT CCustomizationField::GetReferenceTable(BSTR* pVal) {
  return GetText("GetReferenceTable", &State::referenceTable, pVal);
}

// ---- Plain getters ----

HRESULT CCustomizationField::get_TableName(BSTR* pVal) { return GetText("get_TableName", &State::tableName, pVal); }
HRESULT CCustomizationField::get_ColumnName(BSTR* pVal) { return GetText("get_ColumnName", &State::columnName, pVal); }
HRESULT CCustomizationField::get_UserLabel(BSTR* pVal) { return GetText("get_UserLabel", &State::userLabel, pVal); }
HRESULT CCustomizationField::get_EditStyle(BSTR* pVal) { return GetText("get_EditStyle", &State::editStyle, pVal); }
HRESULT CCustomizationField::get_UserColumnType(BSTR* pVal) {
  return GetText("get_UserColumnType", &State::userColumnType, pVal);
}
HRESULT CCustomizationField::get_ColumnType(BSTR* pVal) { return GetText("get_ColumnType", &State::columnType, pVal); }
HRESULT CCustomizationField::get_EditMask(BSTR* pVal) { return GetText("get_EditMask", &State::editMask, pVal); }
HRESULT CCustomizationField::get_DefaultValue(BSTR* pVal) {
  return GetText("get_DefaultValue", &State::defaultValue, pVal);
}
HRESULT CCustomizationField::get_OutputSanitizationType(BSTR* pVal) {
  return GetText("get_OutputSanitizationType", &State::outputSanitizationType, pVal);
}
HRESULT CCustomizationField::get_KeyOrder(LONG* pVal) { return GetLong("get_KeyOrder", &State::keyOrder, pVal); }
HRESULT CCustomizationField::get_FieldSize(LONG* pVal) { return GetLong("get_FieldSize", &State::fieldSize, pVal); }

HRESULT CCustomizationField::get_IsSystem(VARIANT_BOOL* p) { return GetFlag("get_IsSystem", &State::isSystem, p); }
HRESULT CCustomizationField::get_IsCanFilter(VARIANT_BOOL* p) { return GetFlag("get_IsCanFilter", &State::isCanFilter, p); }
HRESULT CCustomizationField::get_IsKey(VARIANT_BOOL* p) { return GetFlag("get_IsKey", &State::isKey, p); }
HRESULT CCustomizationField::get_IsActive(VARIANT_BOOL* p) { return GetFlag("get_IsActive", &State::isActive, p); }
HRESULT CCustomizationField::get_IsEdit(VARIANT_BOOL* p) { return GetFlag("get_IsEdit", &State::isEdit, p); }
HRESULT CCustomizationField::get_IsHistory(VARIANT_BOOL* p) { return GetFlag("get_IsHistory", &State::isHistory, p); }
// Shares its member with get_IsHistory, so the two getters agree whichever setter was used.
HRESULT CCustomizationField::get_AuditUpdate(VARIANT_BOOL* p) { return GetFlag("get_AuditUpdate", &State::isHistory, p); }
HRESULT CCustomizationField::get_IsMail(VARIANT_BOOL* p) { return GetFlag("get_IsMail", &State::isMail, p); }
HRESULT CCustomizationField::get_IsVerify(VARIANT_BOOL* p) { return GetFlag("get_IsVerify", &State::isVerify, p); }
HRESULT CCustomizationField::get_IsByCode(VARIANT_BOOL* p) { return GetFlag("get_IsByCode", &State::isByCode, p); }
HRESULT CCustomizationField::get_IsRequired(VARIANT_BOOL* p) { return GetFlag("get_IsRequired", &State::isRequired, p); }
HRESULT CCustomizationField::get_IsKeepValue(VARIANT_BOOL* p) { return GetFlag("get_IsKeepValue", &State::isKeepValue, p); }
HRESULT CCustomizationField::get_IsCustomizable(VARIANT_BOOL* p) {
  return GetFlag("get_IsCustomizable", &State::isCustomizable, p);
}
// Reports the mark that the Put methods set on a real change; put_Updated can set or clear it
// directly.
HRESULT CCustomizationField::get_Updated(VARIANT_BOOL* p) { return GetFlag("get_Updated", &State::updated, p); }
HRESULT CCustomizationField::get_IsTransitionLogic(VARIANT_BOOL* p) {
  return GetFlag("get_IsTransitionLogic", &State::isTransitionLogic, p);
}
HRESULT CCustomizationField::get_IsToSum(VARIANT_BOOL* p) { return GetFlag("get_IsToSum", &State::isToSum, p); }
HRESULT CCustomizationField::get_VersionControl(VARIANT_BOOL* p) {
  return GetFlag("get_VersionControl", &State::versionControl, p);
}
HRESULT CCustomizationField::get_NewCreated(VARIANT_BOOL* p) { return GetFlag("get_NewCreated", &State::newCreated, p); }
HRESULT CCustomizationField::get_IsCanGroup(VARIANT_BOOL* p) { return GetFlag("get_IsCanGroup", &State::isCanGroup, p); }
HRESULT CCustomizationField::get_IsSearchable(VARIANT_BOOL* p) {
  return GetFlag("get_IsSearchable", &State::isSearchable, p);
}
HRESULT CCustomizationField::get_IsVirtual(VARIANT_BOOL* p) { return GetFlag("get_IsVirtual", &State::isVirtual, p); }
HRESULT CCustomizationField::get_IsMultiValue(VARIANT_BOOL* p) {
  return GetFlag("get_IsMultiValue", &State::isMultiValue, p);
}
HRESULT CCustomizationField::get_IsTemplate(VARIANT_BOOL* p) { return GetFlag("get_IsTemplate", &State::isTemplate, p); }
HRESULT CCustomizationField::get_IsCrossSubtype(VARIANT_BOOL* p) {
  return GetFlag("get_IsCrossSubtype", &State::isCrossSubtype, p);
}
HRESULT CCustomizationField::get_IsSupportsHistory(VARIANT_BOOL* p) {
  return GetFlag("get_IsSupportsHistory", &State::isSupportsHistory, p);
}
HRESULT CCustomizationField::get_IsSupportsRequired(VARIANT_BOOL* p) {
  return GetFlag("get_IsSupportsRequired", &State::isSupportsRequired, p);
}
HRESULT CCustomizationField::get_IsTransient(VARIANT_BOOL* p) { return GetFlag("get_IsTransient", &State::isTransient, p); }
HRESULT CCustomizationField::get_IsSupportDataHiding(VARIANT_BOOL* p) {
  return GetFlag("get_IsSupportDataHiding", &State::isSupportDataHiding, p);
}

HRESULT CCustomizationField::get_RootId(VARIANT* pVal) {
  return KxMethod(this, "get_RootId", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // VariantCopy clears its destination before copying. The caller's variant may hold random
    // bytes, which would then be freed as if they were a value, so it is made empty first.
    VariantInit(pVal);
    ValuesGuard guard(*lock_);
    return VariantCopy(pVal, &state_.rootId);
  });
}

// ---- The common setters: with the twin ----

HRESULT CCustomizationField::put_EditStyle(BSTR v) {
  // The last argument is the twin's setter for the same value; passing nullptr there, as some
  // setters further down do, keeps the change on this field.
  return PutText("put_EditStyle", &State::editStyle, v, &ICustomizationField2::put_EditStyle);
}
HRESULT CCustomizationField::put_UserColumnType(BSTR v) {
  return PutText("put_UserColumnType", &State::userColumnType, v, &ICustomizationField2::put_UserColumnType);
}
HRESULT CCustomizationField::put_EditMask(BSTR v) {
  return PutText("put_EditMask", &State::editMask, v, &ICustomizationField2::put_EditMask);
}
HRESULT CCustomizationField::put_KeyOrder(LONG v) {
  return PutLong("put_KeyOrder", &State::keyOrder, v, &ICustomizationField2::put_KeyOrder);
}
HRESULT CCustomizationField::put_IsSystem(VARIANT_BOOL v) {
  return PutFlag("put_IsSystem", &State::isSystem, v, &ICustomizationField2::put_IsSystem);
}
HRESULT CCustomizationField::put_IsCanFilter(VARIANT_BOOL v) {
  return PutFlag("put_IsCanFilter", &State::isCanFilter, v, &ICustomizationField2::put_IsCanFilter);
}
HRESULT CCustomizationField::put_IsKey(VARIANT_BOOL v) {
  return PutFlag("put_IsKey", &State::isKey, v, &ICustomizationField2::put_IsKey);
}
HRESULT CCustomizationField::put_IsEdit(VARIANT_BOOL v) {
  return PutFlag("put_IsEdit", &State::isEdit, v, &ICustomizationField2::put_IsEdit);
}
// Passes the value on through the twin's put_AuditUpdate, the same route as the setter below,
// since both names stand for one stored flag.
HRESULT CCustomizationField::put_IsHistory(VARIANT_BOOL v) {
  return PutFlag("put_IsHistory", &State::isHistory, v, &ICustomizationField2::put_AuditUpdate);
}
HRESULT CCustomizationField::put_AuditUpdate(VARIANT_BOOL v) {
  return PutFlag("put_AuditUpdate", &State::isHistory, v, &ICustomizationField2::put_AuditUpdate);
}
HRESULT CCustomizationField::put_IsVerify(VARIANT_BOOL v) {
  return PutFlag("put_IsVerify", &State::isVerify, v, &ICustomizationField2::put_IsVerify);
}
HRESULT CCustomizationField::put_IsByCode(VARIANT_BOOL v) {
  return PutFlag("put_IsByCode", &State::isByCode, v, &ICustomizationField2::put_IsByCode);
}
HRESULT CCustomizationField::put_IsRequired(VARIANT_BOOL v) {
  return PutFlag("put_IsRequired", &State::isRequired, v, &ICustomizationField2::put_IsRequired);
}
HRESULT CCustomizationField::put_IsKeepValue(VARIANT_BOOL v) {
  return PutFlag("put_IsKeepValue", &State::isKeepValue, v, &ICustomizationField2::put_IsKeepValue);
}
HRESULT CCustomizationField::put_IsCustomizable(VARIANT_BOOL v) {
  return PutFlag("put_IsCustomizable", &State::isCustomizable, v, &ICustomizationField2::put_IsCustomizable);
}
HRESULT CCustomizationField::put_IsTransitionLogic(VARIANT_BOOL v) {
  return PutFlag("put_IsTransitionLogic", &State::isTransitionLogic, v, &ICustomizationField2::put_IsTransitionLogic);
}
HRESULT CCustomizationField::put_IsToSum(VARIANT_BOOL v) {
  return PutFlag("put_IsToSum", &State::isToSum, v, &ICustomizationField2::put_IsToSum);
}
HRESULT CCustomizationField::put_IsCanGroup(VARIANT_BOOL v) {
  return PutFlag("put_IsCanGroup", &State::isCanGroup, v, &ICustomizationField2::put_IsCanGroup);
}

// Switching the flag on is refused for the column BG_TO_MAIL in any letter case, while switching
// it off is allowed. For "bg_to_mail", VARIANT_TRUE returns the error and leaves the field and its
// twin unchanged; VARIANT_FALSE goes on to PutFlag.
HRESULT CCustomizationField::put_IsMail(VARIANT_BOOL v) {
  bool refused = false;
  {
    ValuesGuard guard(*lock_);
    refused = v != VARIANT_FALSE && state_.columnName.CompareNoCase(u"BG_TO_MAIL") == 0;
  }
  // The error is raised after the lock is released and inside a KxMethod of its own, because
  // PutFlag, which otherwise opens one, is not reached.
  if (refused) {
    return KxMethod(this, "put_IsMail", [&]() -> HRESULT {
      return KxMethodError(Global::KxCodeToHResult(kFieldGeneralError),
                           u"This Field can't be putted in 'Mail On Change Of'.");
    });
  }
  return PutFlag("put_IsMail", &State::isMail, v, &ICustomizationField2::put_IsMail);
}

// ---- The setters without a twin ----

HRESULT CCustomizationField::put_VersionControl(VARIANT_BOOL v) {
  // With no twin setter the change still marks this field as updated, but it is not passed on.
  return PutFlag("put_VersionControl", &State::versionControl, v, nullptr);
}
HRESULT CCustomizationField::put_NewCreated(VARIANT_BOOL v) {
  return PutFlag("put_NewCreated", &State::newCreated, v, nullptr);
}
HRESULT CCustomizationField::put_IsSearchable(VARIANT_BOOL v) {
  return PutFlag("put_IsSearchable", &State::isSearchable, v, nullptr);
}

// Cannot go through PutFlag, which sets the updated mark after storing: clearing a true mark would
// store false and then at once set it back to true. The mark is written directly here.
HRESULT CCustomizationField::put_Updated(VARIANT_BOOL v) {
  return KxMethod(this, "put_Updated", [&]() -> HRESULT {
    ValuesGuard guard(*lock_);
    state_.updated = v != VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CCustomizationField::put_DefaultValue(BSTR v) {
  return KxMethod(this, "put_DefaultValue", [&]() -> HRESULT {
    const CBstr text(v ? v : u"");
    ValuesGuard guard(*lock_);
    // This comparison is exact, so changing "Open" to "open" counts as a change and is stored,
    // where PutText would drop it.
    if (state_.defaultValue.Compare(text) == 0) return S_OK;
    state_.defaultValue = text;
    state_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationField::put_RootId(VARIANT v) {
  return KxMethod(this, "put_RootId", [&]() -> HRESULT {
    CComVariant newRoot;
    // The input is converted before the lock is taken; if it cannot be converted, the stored id
    // and the updated mark stay as they were.
    HRESULT hr = RootIdFromVariant(v, newRoot);
    if (FAILED(hr)) return hr;
    {
      ValuesGuard guard(*lock_);
      // The converted value is compared, not the raw input, so two forms of input that convert to
      // the same id are not a change.
      if (SameRootId(state_.rootId, newRoot)) return S_OK;
      state_.rootId = newRoot;
      state_.updated = true;
    }
    // The twin receives the converted id rather than the caller's variant. The local variant keeps
    // ownership and lives until the call has returned.
    return OnTwin([&](ICustomizationField2* twin) { return twin->put_RootId(newRoot); });
  });
}
