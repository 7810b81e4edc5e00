// The fields section's user-defined fields: taking a free one or creating a new one (numbering,
// limits, template token, prefix, the design-step twin), their default masks, label and support
// flags; and the transient fields of the requirements.
#include <algorithm>

#include "connection/project_data.h"
#include "customization/customization_field.h"
#include "customization/fields_section.h"
#include "customization/field_errors.h"
#include "customization/permission_checks.h"
#include "customization/project_customization.h"
#include "customization/session_user.h"
#include "customization/template_policy_status.h"
#include "customization/user_field_names.h"
#include "kx/com/combstr.h"
#include "customization_commit.h"
#include "customization_types.h"
#include "framework_seams.h"
#include "metadata/system_fields.h"
#include "metadata/table_fields.h"
#include "metadata_tables.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/permissions/group_list.h"

namespace {

typedef CCustomizationField::State State;

constexpr UINT kNoUnlimitedUdfs = 316;    // "Database does not support unlimited number of UDFs"
constexpr UINT kTooManyMemoUdfs = 317;    // "Cannot create more than %s memo UDFs per entity."
constexpr UINT kInvalidEntityType = 322;  // "Invalid entity type."
constexpr UINT kTooManyUdfs = 639;        // "Cannot create more than %s UDFs per entity"
// These limits count fields of one kind in one table, whether in use or free. AddUserField tests
// them both when it takes a free field and when it creates one.
constexpr LONG kStringLimit = 99;
constexpr LONG kMemoLimit = 5;
constexpr LONG kExtendedMemoLimit = 15;
constexpr LONG kRequirementEntity = 0;  // the requirement type's entity number for REQ fields

bool IsMemo(const CBstr& type) { return type.CompareNoCase(u"memo") == 0; }

CComBSTR Bstr(const CBstr& text) { return CComBSTR(std::u16string_view(text.GetString(), text.GetLength())); }

// Whether the table is one of a root's table lists (ITableProperties items, by name).
bool ListHasTable(IList* list, const CBstr& table) {
  // Items are numbered from 1. A null list or a failing count reads as "not in the list", so the
  // caller sees an unsupported feature rather than an error.
  LONG count = 0;
  if (!list || FAILED(list->get_Count(&count))) return false;
  for (LONG i = 1; i <= count; ++i) {
    CComVariant item;
    // An item that is no object, or has no table properties, is passed over, so it does not hide a
    // match further down the list.
    if (FAILED(list->get_Item(i, &item)) || item.vt != VT_DISPATCH || !item.pdispVal) continue;
    CComPtr<ITableProperties> properties;
    if (FAILED(item.pdispVal->QueryInterface(KxIidOf<ITableProperties>(), reinterpret_cast<void**>(&properties))))
      continue;
    BSTR name = nullptr;
    if (FAILED(properties->get_Name(&name))) continue;
    const CBstr nameText(name, false);
    if (nameText.CompareNoCase(table.GetString()) == 0) return true;
  }
  return false;
}

// The cast names one interface base, so the conversion to IDispatch takes a single fixed path. It
// adds no reference: callers that hand the pointer out call AddRef themselves.
IDispatch* DispatchOf(CCustomizationField* field) { return static_cast<IDispatchImpl<ICustomizationField7>*>(field); }

// The existing system fields of the project forget the table's cached field list; nothing when
// the project has none yet (the next build reads the new field anyway).
void ForgetCachedFieldsList(const CBstr& projectKey, const CBstr& table) {
  ProjectDataRef data;
  if (FAILED(CProjectData::FindByKey(projectKey, data)) || data.IsNull()) return;
  IProjectSystemFields* held = nullptr;
  // Only an S_OK answer with an object counts as a cached list to clear. The pointer is plain, so
  // the Release at the end must also run when the dynamic_cast finds another implementation.
  if (data->PeekSystemFields(&held) != S_OK || !held) return;
  if (CSystemFields* fields = dynamic_cast<CSystemFields*>(held)) fields->RemoveCachedFieldsList(table);
  held->Release();
}

}  // namespace

// What a table prescribes for a user field. DefaultsOf fills it before any field is touched, so a
// failure there leaves the section unchanged. ownerSensible keeps its "0" because DefaultsOf does
// not set it.
struct CCustomizationFields::NewFieldDefaults {
  CBstr table;
  CBstr grantModify;
  CBstr ownerSensible = u"0";
  CBstr visibleForGroups;
  bool supportsHistory = false;
  bool supportsRequired = false;
};

HRESULT CCustomizationFields::AddActiveField(BSTR TableName, IDispatch** pVal) {
  return KxMethod(this, "AddActiveField", [&]() -> HRESULT {
    // A null table name becomes the empty text, which AddUserField answers with the same error as
    // a table without fields.
    return AddUserField(false, CBstr(TableName ? static_cast<const WCHAR*>(TableName) : u""), pVal);
  });
}

HRESULT CCustomizationFields::AddActiveMemoField(BSTR TableName, IDispatch** pVal) {
  return KxMethod(this, "AddActiveMemoField", [&]() -> HRESULT {
    return AddUserField(true, CBstr(TableName ? static_cast<const WCHAR*>(TableName) : u""), pVal);
  });
}

// The answer is kept after the first success. The lock is dropped while the project is asked, so
// other users of the section do not wait for that call; two threads may then both ask, and each
// stores what it got.
HRESULT CCustomizationFields::IsTemplateProject(bool& isTemplate) {
  {
    SectionLock lock(sectionLock_);
    if (templateAnswer_ != TemplateAnswer::kNotAsked) {
      isTemplate = templateAnswer_ == TemplateAnswer::kYes;
      return S_OK;
    }
  }
  HRESULT hr = Global::IsTemplateProject(LinkCopy(), isTemplate);
  if (FAILED(hr)) return hr;  // not kept: asked again next time
  SectionLock lock(sectionLock_);
  templateAnswer_ = isTemplate ? TemplateAnswer::kYes : TemplateAnswer::kNo;
  return S_OK;
}

// Collects the modify mask, the visibility mask and the two support flags for one table. The first
// failure ends the collection, and callers then discard what was filled so far.
HRESULT CCustomizationFields::DefaultsOf(ICustomization* customization, const CBstr& table,
                                         NewFieldDefaults& defaults) {
  defaults.table = table;
  CComPtr<ICustomizationPermissions> permissions;
  HRESULT hr = customization->get_Permissions(&permissions);
  if (FAILED(hr)) return hr;
  // TEST_PARAMS takes its modify mask from the table metadata, other tables from the table
  // permissions. Without metadata the mask stays empty and the call still succeeds.
  if (table.CompareNoCase(u"TEST_PARAMS") == 0) {
    CComPtr<ICustomizationPermissionChecks> checks;
    hr = permissions.QueryInterface(&checks);
    if (FAILED(hr)) return hr;
    std::shared_ptr<const CTableFields> metadata = checks->TableMetadata();
    if (metadata) defaults.grantModify = metadata->GetTableProperty(u"TEST_PARAMS", u"TB_GRANT_MODIFY");
  } else {
    CComPtr<ITablePermissionsInternal> tables;
    hr = permissions.QueryInterface(&tables);
    if (FAILED(hr)) return hr;
    BSTR mask = nullptr;
    hr = tables->GetGrantModifyMask(Bstr(table), &mask);
    if (FAILED(hr)) return hr;
    defaults.grantModify = CBstr(mask, false);
  }
  hr = Global::AllGroupsMask(customization, defaults.visibleForGroups);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomization4> latest;
  hr = customization->QueryInterface(KxIidOf<ICustomization4>(), reinterpret_cast<void**>(&latest));
  if (FAILED(hr)) return hr;
  CComPtr<IList> history, customizable;
  hr = latest->get_SupportsHistoryEntitiesTables(&history);
  if (FAILED(hr)) return hr;
  hr = latest->get_CustomizableEntitiesTables(&customizable);
  if (FAILED(hr)) return hr;
  // Both flags are plain membership tests: history support comes from the list of history tables,
  // support for "required" from the list of customizable tables.
  defaults.supportsHistory = ListHasTable(history, table);
  defaults.supportsRequired = ListHasTable(customizable, table);
  return S_OK;
}

// The labels now taken in a table, which the default label of a new or reactivated field is chosen
// against. Inactive fields do not reserve their labels. An unknown table gives an empty list.
std::vector<CBstr> CCustomizationFields::ActiveLabels(const CBstr& table) {
  std::shared_ptr<const CFieldsSnapshot> snapshot = Current();
  std::vector<CBstr> labels;
  auto columns = snapshot->tables.find(table);
  if (columns == snapshot->tables.end()) return labels;
  // StateLocked returns a reference to the live state, so the lock must cover the whole loop; the
  // labels are copied out before it is released.
  SectionLock lock(sectionLock_);
  for (const auto& column : columns->second) {
    const State& state = column.second->StateLocked();
    if (state.isActive) labels.push_back(state.userLabel);
  }
  return labels;
}

// Writes the masks through the field's own setters and stops at the first failure, with the
// earlier masks already written. With label true, a field without a user label also gets a default
// one; an existing label is kept.
HRESULT CCustomizationFields::ApplyDefaults(CCustomizationField* field, const NewFieldDefaults& defaults, bool label) {
  HRESULT hr = field->put_GrantModifyMaskText(Bstr(defaults.grantModify));
  if (SUCCEEDED(hr)) hr = field->put_OwnerSensibleMaskText(Bstr(defaults.ownerSensible));
  if (SUCCEEDED(hr)) hr = field->put_VisibleForGroupsMaskText(Bstr(defaults.visibleForGroups));
  if (FAILED(hr)) return hr;
  if (label) {
    const State state = field->Snapshot();
    if (state.userLabel.IsEmpty()) {
      hr = field->put_UserLabel(Bstr(Global::DefaultUserFieldLabel(state.columnName, ActiveLabels(state.tableName))));
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

// The two directions are not mirror images: adding calls the operation for the default requirement
// type, removing calls the one for the requirement types in general. If the types section cannot
// be reached, the answer is E_FAIL with a text.
HRESULT CCustomizationFields::RequirementTypesChange(ICustomization* customization, const CBstr& column, bool add) {
  CComPtr<ICustomization3> latest;
  CComPtr<IDispatch> typesSection;
  CComPtr<ICustomizationTypesInternal> types;
  if (FAILED(customization->QueryInterface(KxIidOf<ICustomization3>(), reinterpret_cast<void**>(&latest))) ||
      FAILED(latest->get_Types(&typesSection)) || !typesSection ||
      FAILED(typesSection.QueryInterface(&types)))
    return Global::MakeError(E_FAIL, u"The requirement types are not available.", GetObjectCLSID(), GUID_NULL);
  return add ? types->AddFieldToDefaultRequirementType(kRequirementEntity, Bstr(column))
             : types->RemoveFieldFromRequirementTypes(kRequirementEntity, Bstr(column));
}

// Builds one field, publishes it and, for REQ, links it to the default requirement type.
// AddUserField calls it with addLock_ held, for the requested table and also for the design-step
// twin, each with its own defaults.
HRESULT CCustomizationFields::CreateUserField(const CBstr& prefix, LONG number, const CBstr& table, bool memo,
                                              bool templateProject, const NewFieldDefaults& defaults,
                                              CComPtr<CCustomizationField>& field) {
  const CBstr column = Global::UserFieldColumnName(prefix, number, templateProject);
  // The name must be tested before Publish, whose emplace would silently keep an existing entry
  // and leave the new object outside the section.
  if (Find(table.GetString(), column.GetString()))
    return Global::MakeKxError(kFieldGeneralError, kDuplicateFieldNameText, GetObjectCLSID(), GUID_NULL);
  State state = State::Initial(column, table, Global::DefaultUserFieldLabel(column, ActiveLabels(table)), true);
  // The kind decides three values together: a memo gets type "memo", size -1 and no filtering; a
  // string gets type "char", size 40 and filtering.
  state.columnType = state.userColumnType = memo ? u"memo" : u"char";
  state.fieldSize = memo ? -1 : 40;
  state.isCanFilter = !memo;
  state.editStyle = CBstr();
  state.outputSanitizationType = u"text";
  state.grantModifyMask = defaults.grantModify;
  state.ownerSensibleMask = defaults.ownerSensible;
  state.visibleForGroupsMask = defaults.visibleForGroups;
  HRESULT hr = Global::MakeCustomizationField(LinkCopy(), ProjectKeyCopy(), state, sharedLock_, field);
  if (FAILED(hr)) return hr;
  // These marks are set before Publish, so a reader of the new snapshot does not meet the field
  // without them.
  hr = field->put_NewCreated(VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = field->put_Updated(VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = field->put_VersionControl(VARIANT_TRUE);
  if (FAILED(hr)) return hr;
  Publish(field, false);
  if (table.CompareNoCase(u"REQ") == 0) {
    CComPtr<ICustomization> customization;
    hr = Global::CustomizationOfProject(ProjectKeyCopy(), customization);
    if (FAILED(hr)) return hr;
    hr = RequirementTypesChange(customization, column, true);
    if (FAILED(hr)) return hr;
  }
  hr = field->put_IsSupportsHistory(defaults.supportsHistory ? VARIANT_TRUE : VARIANT_FALSE);
  if (SUCCEEDED(hr)) hr = field->put_IsSupportsRequired(defaults.supportsRequired ? VARIANT_TRUE : VARIANT_FALSE);
  // Runs even when a support flag could not be set, because the field is already published and a
  // cached list would lack it. The setter's error is still returned.
  ForgetCachedFieldsList(ProjectKeyCopy(), table);
  return hr;
}

// Walks the table's fields once, looking for a free one of the wanted kind and gathering prefix,
// numbers and count on the way. The first free field is activated and returned; only when there is
// none is a new field created from what was gathered.
HRESULT CCustomizationFields::AddUserField(bool memo, const CBstr& table, IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Held to the end, so that a number or a free field chosen here cannot be chosen by another add
  // before this one has activated or published it. The transient field methods take the same lock.
  std::lock_guard<std::mutex> adding(addLock_);
  // The fields are copied out with references, so the walk below does not depend on the snapshot,
  // which may be replaced meanwhile.
  std::vector<CComPtr<CCustomizationField>> fields;
  {
    std::shared_ptr<const CFieldsSnapshot> snapshot = Current();
    // A table without fields is refused at once: the existing columns are the only source of the
    // prefix for a new name.
    auto columns = table.IsEmpty() ? snapshot->tables.end() : snapshot->tables.find(table);
    if (columns == snapshot->tables.end() || columns->second.empty())
      return Global::MakeKxError(kFieldGeneralError, kNoFieldsOfEntityText, GetObjectCLSID(), GUID_NULL);
    for (const auto& column : columns->second) fields.push_back(column.second);
  }
  CComPtr<ICustomization> customization;
  HRESULT hr = Global::CustomizationOfProject(ProjectKeyCopy(), customization);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomization2> second;
  hr = customization->QueryInterface(KxIidOf<ICustomization2>(), reinterpret_cast<void**>(&second));
  if (FAILED(hr)) return hr;
  VARIANT_BOOL extended = VARIANT_FALSE;
  hr = second->get_ExtendedUDFSupport(&extended);
  if (FAILED(hr)) return hr;
  // A memo needs extended support even to reuse a free field. A string needs it only for a new
  // column, which is tested after the walk.
  if (memo && extended == VARIANT_FALSE)
    return Global::MakeKxError(kFieldCanUpdateUdfs, kNoUnlimitedUdfs, GetObjectCLSID(), GUID_NULL);
  NewFieldDefaults defaults;
  hr = DefaultsOf(customization, table, defaults);
  if (FAILED(hr)) return hr;
  bool templateProject = false;
  hr = IsTemplateProject(templateProject);
  if (FAILED(hr)) return hr;
  // Strings have a fixed limit of 99. Memos may reach 15 when the login parameter
  // EXTENDED_MEMO_FIELDS is yes, and 5 otherwise.
  const LONG limit = !memo ? kStringLimit
                     : Global::IsLoginParameterYes(LinkCopy(), u"EXTENDED_MEMO_FIELDS") ? kExtendedMemoLimit
                                                                                         : kMemoLimit;

  const WCHAR* token = Global::UserFieldToken(templateProject);
  CBstr prefix;
  bool prefixFixed = false;
  std::vector<LONG> numbers;
  LONG count = 0;
  for (const CComPtr<CCustomizationField>& field : fields) {
    const State state = field->Snapshot();
    const int at = Global::UserTokenPosition(state.columnName, token);
    // In an ordinary project, columns named with the template token are kept out of the count, the
    // numbers and the reuse.
    const bool templateNamed = !templateProject && Global::UserTokenPosition(state.columnName, u"_USER_TEMPLATE_") > 0;
    // The token must stand after at least one character, since the text before it becomes the
    // prefix.
    const bool user = !state.isSystem && !state.isByCode && at > 0 && !templateNamed;
    if (!user) {
      const int plain = Global::UserTokenPosition(state.columnName, u"_USER_");
      // A fallback prefix from a column that is not counted here, for example a plain "_USER_"
      // column in a template project. A later such column replaces it until a counted field fixes
      // the prefix.
      if (plain > 0 && !prefixFixed) prefix = state.columnName.Left(plain);
      continue;
    }
    // Numbers are gathered before the kind is compared, because strings and memos share one
    // numbering. With strings 1 and 2 and memo 3, adding a string counts two fields but must not
    // take number 3.
    numbers.push_back(Global::UserFieldNumber(state.columnName, at, token));
    if (!prefixFixed) {
      // For a column starting "ST_USER_" the token is at position 2, so Left(2) gives "ST", the
      // prefix that later calls for a design-step twin.
      prefix = state.columnName.Left(at);
      prefixFixed = true;
    }
    if (IsMemo(state.columnType) != memo) continue;
    ++count;
    // An inactive string field that carries an uncommitted change is not free, while for a memo
    // being inactive is enough.
    const bool free = memo ? !state.isActive : !state.isActive && !state.updated;
    if (!free) continue;
    // count already includes this field, hence the strict comparison: with a memo limit of 5 the
    // fifth field may be reactivated and the sixth is refused.
    if (count > limit) {
      return memo ? Global::MakeFormatKxError(kFieldCanUpdateUdfs, kTooManyMemoUdfs, static_cast<int>(limit))
                  : Global::MakeFormatKxError(kFieldCanUpdateUdfs, kTooManyUdfs, static_cast<int>(limit));
    }
    hr = field->put_IsActive(VARIANT_TRUE);
    if (SUCCEEDED(hr)) hr = ApplyDefaults(field, defaults, true);
    if (SUCCEEDED(hr)) hr = field->put_Type(memo ? 4 : 3);
    if (FAILED(hr)) return hr;
    // The cached list is dropped once the field is active and has its masks, label and type, so
    // that the next list is built from the new state.
    ForgetCachedFieldsList(ProjectKeyCopy(), table);
    hr = field->put_IsSupportsHistory(defaults.supportsHistory ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(hr)) hr = field->put_IsSupportsRequired(defaults.supportsRequired ? VARIANT_TRUE : VARIANT_FALSE);
    if (FAILED(hr)) return hr;
    *out = DispatchOf(field);
    (*out)->AddRef();
    return S_OK;
  }

  if (memo) {
    // Here the new field is not yet counted, so reaching the limit already refuses: with five
    // memos and a limit of 5, creating a sixth fails.
    if (count >= limit) return Global::MakeFormatKxError(kFieldCanUpdateUdfs, kTooManyMemoUdfs, static_cast<int>(limit));
  } else {
    if (count >= kStringLimit)
      return Global::MakeKxError(kFieldCanUpdateUdfs, u"Can not create more than 99 string UDFs per entity", GetObjectCLSID(),
                                 GUID_NULL);
    if (extended == VARIANT_FALSE)
      return Global::MakeKxError(kFieldCanUpdateUdfs, kNoUnlimitedUdfs, GetObjectCLSID(), GUID_NULL);
  }
  // Empty when no column of the table has text in front of a user token, which leaves nothing to
  // build a column name from.
  if (prefix.IsEmpty())
    return Global::MakeKxError(kFieldGeneralError, u"The table has no user-defined field to name a new one after.",
                               GetObjectCLSID(), GUID_NULL);
  const LONG number = Global::LowestFreeUserFieldNumber(numbers);
  // The twin gets the same number as the ST column, so the two can be matched by name. It is made
  // first: if it fails, the ST field is not created.
  if (prefix.CompareNoCase(u"ST") == 0) {
    // The design-step twin first; one that already exists is kept as it is.
    const CBstr twinColumn = Global::UserFieldColumnName(CBstr(u"DS"), number, templateProject);
    // The number was chosen from the ST table's columns alone, so DESSTEPS may already have a
    // column with it.
    if (!Find(u"DESSTEPS", twinColumn.GetString())) {
      NewFieldDefaults twinDefaults;
      hr = DefaultsOf(customization, CBstr(u"DESSTEPS"), twinDefaults);
      if (FAILED(hr)) return hr;
      CComPtr<CCustomizationField> twin;
      hr = CreateUserField(CBstr(u"DS"), number, CBstr(u"DESSTEPS"), memo, templateProject, twinDefaults, twin);
      if (FAILED(hr)) return hr;
    }
  }
  CComPtr<CCustomizationField> field;
  hr = CreateUserField(prefix, number, table, memo, templateProject, defaults, field);
  if (FAILED(hr)) return hr;
  *out = DispatchOf(field);
  (*out)->AddRef();
  return S_OK;
}

// Changes are made on a copy that then replaces the shared snapshot under the lock. A reader
// holding the old snapshot keeps a complete, unchanged view. The copy shares the field objects, so
// only the table and column maps are duplicated.
void CCustomizationFields::Publish(const CComPtr<CCustomizationField>& field, bool remove) {
  const State state = field->Snapshot();
  SectionLock lock(sectionLock_);
  auto next = std::make_shared<CFieldsSnapshot>(*snapshot_);
  if (remove) {
    auto columns = next->tables.find(state.tableName);
    if (columns != next->tables.end()) {
      auto found = columns->second.find(state.columnName);
      // The entry goes only if it is this very object; another field published under the same name
      // stays.
      if (found != columns->second.end() && found->second == field) columns->second.erase(found);
      // A table left without columns is dropped, so a lookup does not find an empty entry.
      if (columns->second.empty()) next->tables.erase(columns);
    }
  } else {
    next->tables[state.tableName].emplace(state.columnName, field);
  }
  snapshot_ = std::move(next);
}

// ---- Transient fields ----

HRESULT CCustomizationFields::AddTransientField(BSTR TableName, BSTR FieldName, BSTR UserLabel, IDispatch** pVal) {
  return KxMethod(this, "AddTransientField", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::lock_guard<std::mutex> adding(addLock_);
    const CBstr table(TableName ? static_cast<const WCHAR*>(TableName) : u"");
    const CBstr column(FieldName ? static_cast<const WCHAR*>(FieldName) : u"");
    const CBstr label(UserLabel ? static_cast<const WCHAR*>(UserLabel) : u"");
    {
      std::shared_ptr<const CFieldsSnapshot> snapshot = Current();
      auto columns = table.IsEmpty() ? snapshot->tables.end() : snapshot->tables.find(table);
      // Null arguments have become empty texts and share this error. The table is looked up before
      // the REQ test, so an unknown table answers "no fields" and a known one other than REQ
      // "invalid entity type".
      if (columns == snapshot->tables.end() || columns->second.empty() || column.IsEmpty() || label.IsEmpty())
        return Global::MakeKxError(kFieldGeneralError, kNoFieldsOfEntityText, GetObjectCLSID(), GUID_NULL);
      if (table.CompareNoCase(u"REQ") != 0)
        return Global::MakeKxError(kFieldGeneralError, kInvalidEntityType, GetObjectCLSID(), GUID_NULL);
      if (columns->second.count(column))
        return Global::MakeKxError(kFieldGeneralError, kDuplicateFieldNameText, GetObjectCLSID(), GUID_NULL);
    }
    CComPtr<ICustomization> customization;
    HRESULT hr = Global::CustomizationOfProject(ProjectKeyCopy(), customization);
    if (FAILED(hr)) return hr;
    State state = State::Initial(column, table, label, true);
    state.columnType = state.userColumnType = u"char";
    state.fieldSize = 255;
    // The field is active from the start, and isTransient is the mark RemoveTransientField demands
    // before it takes a field out.
    state.isActive = state.isEdit = state.isVirtual = state.isTransient = true;
    state.isCustomizable = state.isTransitionLogic = state.isCrossSubtype = state.isSupportDataHiding = false;
    state.outputSanitizationType = u"none";
    // Unlike a user field, a transient one takes no masks from its table; all four are left empty.
    state.grantModifyMask = state.ownerSensibleMask = state.visibleForGroupsMask = state.visibleInNewBugMask = CBstr();
    CComPtr<CCustomizationField> field;
    hr = Global::MakeCustomizationField(LinkCopy(), ProjectKeyCopy(), state, sharedLock_, field);
    if (FAILED(hr)) return hr;
    hr = field->put_NewCreated(VARIANT_TRUE);
    if (SUCCEEDED(hr)) hr = field->put_Updated(VARIANT_TRUE);
    if (SUCCEEDED(hr)) hr = field->put_VersionControl(VARIANT_FALSE);
    if (FAILED(hr)) return hr;
    Publish(field, false);
    hr = RequirementTypesChange(customization, column, true);
    if (FAILED(hr)) return hr;
    *pVal = DispatchOf(field);
    (*pVal)->AddRef();
    return S_OK;
  });
}

HRESULT CCustomizationFields::RemoveTransientField(BSTR TableName, BSTR FieldName) {
  return KxMethod(this, "RemoveTransientField", [&]() -> HRESULT {
    std::lock_guard<std::mutex> adding(addLock_);
    const CBstr table(TableName ? static_cast<const WCHAR*>(TableName) : u"");
    const CBstr column(FieldName ? static_cast<const WCHAR*>(FieldName) : u"");
    if (table.IsEmpty() || column.IsEmpty())
      return Global::MakeKxError(kFieldGeneralError, kNoFieldsOfEntityText, GetObjectCLSID(), GUID_NULL);
    if (table.CompareNoCase(u"REQ") != 0)
      return Global::MakeKxError(kFieldGeneralError, kInvalidEntityType, GetObjectCLSID(), GUID_NULL);
    CComPtr<CCustomizationField> field = Find(table.GetString(), column.GetString());
    // A missing field is a success, so removing twice does no harm. A field that is not transient
    // is left alone with the same S_OK.
    if (!field || !field->IsTransient()) return S_OK;
    // The local reference keeps the field alive after it leaves the snapshot; its stored column
    // name is still needed to unlink it from the requirement types.
    Publish(field, true);
    CComPtr<ICustomization> customization;
    HRESULT hr = Global::CustomizationOfProject(ProjectKeyCopy(), customization);
    if (FAILED(hr)) return hr;
    return RequirementTypesChange(customization, field->Snapshot().columnName, false);
  });
}
