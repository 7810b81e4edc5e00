// CSystemFields: construction from the Fields section, counting, the kept link, the stored
// lookup and the field property with its handler passes.
#include "metadata/system_fields.h"

#include "connection/project_data.h"
#include "connection/project_extensions.h"
#include "metadata/field_definitions_source.h"
#include "metadata_system_fields.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/names/name_constants.h"

// The exported constants are constant-initialised, so this table is complete before any code runs.
// (SYSTEMFIELD_DEFAULT_VAL names SF_IS_VISIBLE_FOR_GROUPS.)
const WCHAR* const CSystemFields::Columns[kColumnCount] = {
    SYSTEMFIELD_COLUMN_NAME,         SYSTEMFIELD_COLUMN_TYPE,
    SYSTEMFIELD_TABLE_NAME,          SYSTEMFIELD_EDIT_MASK,
    SYSTEMFIELD_EDIT_STYLE,          SYSTEMFIELD_FIELD_SIZE,
    SYSTEMFIELD_IS_SYSTEM,           SYSTEMFIELD_IS_ACTIVE,
    SYSTEMFIELD_IS_TO_SUM,           SYSTEMFIELD_ROOT_ID,
    SYSTEMFIELD_USER_LABEL,          SYSTEMFIELD_USER_COLUMN_TYPE,
    SYSTEMFIELD_IS_BY_CODE,          SYSTEMFIELD_REFERENCE_TABLE,
    SYSTEMFIELD_REFERENCE_NAME_COLUMN, SYSTEMFIELD_IS_CANFILTER,
    SYSTEMFIELD_CAN_GROUP,           SYSTEMFIELD_IS_CUSTOMIZABLE,
    SYSTEMFIELD_IS_EDIT,             SYSTEMFIELD_IS_HISTORY,
    SYSTEMFIELD_IS_KEEP_VALUE,       SYSTEMFIELD_IS_KEY,
    SYSTEMFIELD_IS_MAIL,             SYSTEMFIELD_IS_REQUIRED,
    SYSTEMFIELD_IS_VERIFY,           SYSTEMFIELD_IS_SEARCHABLE,
    SYSTEMFIELD_IS_MULTIVALUE,       SYSTEMFIELD_IS_VIRTUAL,
    SYSTEMFIELD_KEY_ORDER,           SYSTEMFIELD_GRANT_MODIFY,
    SYSTEMFIELD_OWNER_SENSIBLE,      SYSTEMFIELD_IS_VISIBLE_IN_NEW_BUG,
    SYSTEMFIELD_IS_TRANSITION_LOGIC, SYSTEMFIELD_DEFAULT_VAL,
    IS_UNDER_VCS,                    SYSTEMFIELD_IS_CROSS_SUBTYPE,
    SYSTEMFIELD_IS_SUPPORTS_HISTORY, SYSTEMFIELD_IS_SUPPORTS_REQUIRED,
    IS_TRANSIENT,                    SYSTEMFIELD_OUT_SANITIZATION,
    SYSTEMFIELD_IS_SUPPORTS_DATAHIDING,
};

namespace {

// Lets Value return a reference even for an index without a stored text.
const CBstr& EmptyText() {
  static const CBstr empty;
  return empty;
}

// Raises hr as a _com_error carrying the thread's error information (published by the caller).
[[noreturn]] void RaisePublished(HRESULT hr) {
  // GetErrorInfo takes the error object off the thread, and the exception carries it on from here.
  // Without one the exception holds only the code.
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
  throw _com_error(hr, info);
}

}  // namespace

// ---- CSysField ----

const CBstr& CSystemFields::CSysField::Value(int index) const {
  // Looked up with find, since operator[] would add an entry and cannot be used in a const method.
  auto found = values_.find(index);
  return found == values_.end() ? EmptyText() : found->second;
}

void CSystemFields::CSysField::SetValue(int index, const CBstr& value) { values_[index] = value; }

// ---- Construction ----

CSystemFields::CSystemFields(const CRemApiLinkXPtr& link) {
  // Every failure below leaves the constructor by exception, so a constructed object has its
  // project data and a complete set of definitions.
  link_ = link;
  // A lookup that succeeds without giving project data counts as a failure too, since the settings
  // are read from it next.
  if (FAILED(CProjectData::FindForLink(link_, projectData_)) || !projectData_.Get())
    RaisePublished(MakeKxErrorId(KxOLE_INTERNAL, 219));
  subjectRootId_ = projectData_->Settings().SubjectId();

  CComPtr<IUnknown> provider;
  HRESULT hr = link_.GetExtensionServiceProvider(&provider);
  if (FAILED(hr)) RaisePublished(hr);
  serviceProvider_ = provider;

  // The position in Columns is also the index given to ReadColumn and SetValue, so the order of
  // the table must match the column numbers IFieldDefinition uses.
  for (int i = 0; i < kColumnCount; ++i) columnIndex_.emplace(CBstr(Columns[i]), i);
  ReadDefinitions();
}

CSystemFields::~CSystemFields() = default;

// Reads every column of every field of every table into memory; the stored lookups then work
// without the section. The first failure ends the whole read.
void CSystemFields::ReadDefinitions() {
  CComPtr<IFieldDefinitions> section;
  HRESULT hr = Global::OpenFieldDefinitions(link_, &section);
  if (FAILED(hr)) RaisePublished(hr);
  // A success without a section has published no error information, so a plain error is issued
  // instead of RaisePublished.
  if (!section) _com_issue_error(E_POINTER);

  std::vector<CBstr> tables;
  hr = section->GetTableNames(tables);
  if (FAILED(hr)) RaisePublished(hr);
  for (const CBstr& table : tables) {
    std::vector<CComPtr<IFieldDefinition>> fields;
    hr = section->GetFields(table, fields);
    if (FAILED(hr)) RaisePublished(hr);
    for (const CComPtr<IFieldDefinition>& field : fields) {
      if (!field) _com_issue_error(E_POINTER);
      RefPtr<CSysField> definition(new CSysField);
      for (int i = 0; i < kColumnCount; ++i) {
        CBstr value;
        hr = field->ReadColumn(i, value);
        if (FAILED(hr)) RaisePublished(hr);
        definition->SetValue(i, value);
      }
      // A later definition of the same name (compared without regard to case) replaces the
      // earlier one in its place.
      const CBstr name = definition->Value(0);
      // Index 0 is SYSTEMFIELD_COLUMN_NAME, the first entry of Columns; another entry in that
      // place would key the definitions wrongly. The index spans all tables, so if two tables
      // define the same name, the later table's definition remains.
      auto known = definitionIndex_.find(name);
      if (known != definitionIndex_.end()) {
        definitions_[known->second] = definition;
      } else {
        // The size is taken before push_back and so is the new element's position: with three
        // definitions present, 3 is recorded and the fourth goes to position 3.
        definitionIndex_.emplace(name, definitions_.size());
        definitions_.push_back(definition);
      }
    }
  }
}

// ---- Counting and the kept link ----

HRESULT CSystemFields::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, KxIidOf<_IKxSystemFieldsAccess>())) {
    *object = static_cast<_IKxSystemFieldsAccess*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

// Relaxed order is enough, because the caller already holds a reference that keeps the object
// alive.
ULONG CSystemFields::AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG CSystemFields::Release() {
  // The acquire-release order makes the work other threads did before dropping their references
  // visible to the thread that deletes. The result is kept in a local because the object may be
  // gone after the decrement.
  const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

bool CSystemFields::ServerLinkHasUserSession() {
  Guard guard(lock_);
  return link_.UserSession() != nullptr;
}

// Replaces only the link. The project data, the definitions and the service provider stay those
// obtained at construction.
void CSystemFields::SetServerLink(const CRemApiLinkXPtr& link) {
  Guard guard(lock_);
  link_ = link;
}

// Returns a copy made under the lock, so a later SetServerLink does not change what the caller
// holds.
CRemApiLinkXPtr CSystemFields::ServerLink() {
  Guard guard(lock_);
  return link_;
}

CComPtr<IUnknown> CSystemFields::ServiceProvider() { return serviceProvider_; }

// ---- Stored definitions ----

const CSystemFields::CSysField* CSystemFields::FindDefinition(const CBstr& field) const {
  if (field.IsEmpty()) return nullptr;
  auto found = definitionIndex_.find(field);
  // The definition stays owned by definitions_, so the pointer must not outlive this object.
  return found == definitionIndex_.end() ? nullptr : definitions_[found->second].Get();
}

int CSystemFields::ColumnIndex(const CBstr& column) const {
  auto found = columnIndex_.find(column);
  return found == columnIndex_.end() ? -1 : found->second;
}

CBstr CSystemFields::GetStoredFieldProperty(const CBstr& field, const CBstr& property) const {
  if (property.IsEmpty()) return CBstr();
  const CSysField* definition = FindDefinition(field);
  const int index = ColumnIndex(property);
  // An unknown field or column reads the same as a stored empty text; FieldExists tells an unknown
  // field apart.
  if (!definition || index < 0) return CBstr();
  return definition->Value(index);
}

bool CSystemFields::FieldExists(const CBstr& field) const { return FindDefinition(field) != nullptr; }

// ---- Field property ----

CBstr CSystemFields::GetFieldProperty(const CBstr& field, const CBstr& property) {
  if (field.IsEmpty()) return CBstr();
  // Without handlers the stored text is the answer. Otherwise the handlers run twice, as pass 0
  // before the stored lookup and as pass 1 after it.
  const Handlers handlers = HandlersOfField(field);
  if (handlers.empty()) return GetStoredFieldProperty(field, property);

  // The passes and the lookup share these copies, so a name changed in pass 0 also directs the
  // lookup, and the caller's arguments stay as they are.
  CBstr workField(field);
  CBstr workProperty(property);
  CBstr value;
  LONG code = kExtensionFlowContinue;
  // A failing handler call gives an empty text, not the stored one and not an error.
  if (FAILED(CallHandlerForGetFieldProperty(handlers, 0, workField, workProperty, value, code))) return CBstr();
  // The handlers' own value is final here: neither the stored lookup nor pass 1 runs.
  if (code == kExtensionFlowBreakAndReturn) return value;

  // Overwrites whatever pass 0 left in value; only the break-and-return code preserves it.
  value = GetStoredFieldProperty(workField, workProperty);
  // Reset so that pass 1 starts from the same code as pass 0. The code it leaves is not examined,
  // because value is returned either way.
  code = kExtensionFlowContinue;
  if (FAILED(CallHandlerForGetFieldProperty(handlers, 1, workField, workProperty, value, code))) return CBstr();
  return value;
}

HRESULT CSystemFields::FieldProperty(BSTR field, BSTR property, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  // GetFieldProperty can throw while it builds its texts, so it runs inside the helper.
  return KxHelperMethod([&]() -> HRESULT {
    *value = GetFieldProperty(CBstr(field), CBstr(property)).AllocSysString();
    return S_OK;
  });
}

// ---- The maker ----

namespace Global {

HRESULT MakeSystemFields(const CRemApiLinkXPtr& link, IProjectSystemFields** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  // The constructor throws on failure, so it runs inside the helper; the output is assigned only
  // after construction succeeds and otherwise stays null.
  return KxHelperMethod([&]() -> HRESULT {
    *fields = new CSystemFields(link);
    return S_OK;
  });
}

}  // namespace Global
