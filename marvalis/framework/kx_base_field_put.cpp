// CKxBaseField: the setter with its events and checks in their order, the user-interface setter
// with its bypasses scoped to the call, the dry runs, the value's text and the modified query.
#include <memory>
#include <optional>

#include "KxAPIOLELib_fwd.h"
#include "connection/bypass_guard.h"
#include "connection/login_info.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "customization/permission_checks.h"
#include "framework/com_object_parts.h"
#include "framework/customization_access.h"
#include "framework/kx_base_field.h"
#include "kx/comerror.h"
#include "metadata/system_fields.h"
#include "runtime/dates/html_text.h"
#include "runtime/errors/make_error.h"

namespace {

// A user-defined record (VT_RECORD), which the platform's VARIANT layer does not carry further.
constexpr VARTYPE kRecordType = 36;

bool IsBlankUnit(WCHAR unit) { return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n' || unit == u'\v' || unit == u'\f'; }

// Trims only the end and keeps leading blanks: u" ab \t" (5 units) becomes u" ab" (3 units). A
// text of nothing but blanks becomes empty, so for PutFieldValue it means the same as clearing the
// field.
CBstr WithoutTrailingBlanks(const CBstr& text) {
  int length = text.GetLength();
  while (length > 0 && IsBlankUnit(text.GetString()[length - 1])) --length;
  return length == text.GetLength() ? text : text.Left(length);
}

// The pointer handed to Compare carries no length, so the lengths are compared as well. Case
// counts here, unlike in the CompareNoCase tests around it: changing "abc" to "ABC" is a real
// change.
bool SameText(const CBstr& a, const CBstr& b) {
  return a.GetLength() == b.GetLength() && a.Compare(b.GetString()) == 0;
}

// The fields whose value check never refuses and that need no permission.
bool IsUncheckedField(const CBstr& name) {
  return name.CompareNoCase(u"ST_PATH") == 0 || name.CompareNoCase(u"TSC_DATA_STATE") == 0;
}

bool IsUserInterfaceClient(const CLoginInfo& login) {
  CBstr& client = const_cast<CLoginInfo&>(login).ClientType();
  return client.CompareNoCase(u"Tarnwell Client UI") == 0 || client.CompareNoCase(u"Zenthra Client UI") == 0;
}

// Sets the entity's verify-only flag for the scope.
class VerifyOnlyScope {
 public:
  // The earlier value is kept rather than assumed false, so a dry run started inside another one
  // does not end the outer one's verify-only state.
  explicit VerifyOnlyScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
  ~VerifyOnlyScope() { flag_ = previous_; }

 private:
  bool& flag_;
  bool previous_;
};

}  // namespace

// Empty, null and a null object pointer succeed with an empty text, which for a put means clearing
// the field. A value that cannot be turned into text is an error instead, and text is then empty
// too, so callers must look at the result and not at the text.
HRESULT CKxBaseField::VariantToFieldText(CBstr& text, const CBstr& name, const VARIANT& value,
                                         const CRemApiLinkXPtr&) {
  text = CBstr();
  // Only the by-reference bit is removed: VT_BYREF | VT_BSTR is judged as VT_BSTR, while an array
  // keeps its VT_ARRAY bit and matches none of the plain types below.
  const VARTYPE type = value.vt & ~VT_BYREF;
  if (type == VT_EMPTY || type == VT_NULL) return S_OK;
  // A by-reference object has two pointers that can be null, the reference and the object pointer
  // behind it; both count as no value.
  if (type == VT_DISPATCH && !(value.vt & VT_BYREF ? (value.ppdispVal ? *value.ppdispVal : nullptr) : value.pdispVal)) {
    return S_OK;
  }
  const bool noTextForm = (value.vt & VT_ARRAY) != 0 || type == VT_UNKNOWN || type == kRecordType;
  if (!noTextForm) {
    // The string class's own conversion leaves the empty text when the change of type fails, which
    // would clear the field; its failure is seen here and refused instead.
    _variant_t converted;
    if (SUCCEEDED(VariantChangeType(&converted, &value, 0, VT_BSTR)) && converted.vt == VT_BSTR) {
      text = CBstr(static_cast<const VARIANT&>(converted));
      return S_OK;
    }
  }
  CBstr message(u"The value given for the field ");
  message += name;
  message += u" has no text form.";
  return MakeError(E_INVALIDARG, message, type_->clsid_, GUID_NULL);
}

HRESULT CKxBaseField::put_Field(const WCHAR* name, const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link) {
  try {
    // An extensible entity's extension objects are aggregated into its COM object; they have
    // their say first and may take the put over or offer another value.
    const auto* extensions = dynamic_cast<const CExtensionsAggregator*>(owner_);
    if (!extensions) return PutFieldValue(name, value, item, link);
    bool answered = false;
    _variant_t replacement;
    const HRESULT hr = extensions->RunPutFieldHooks(name, value, item, link, answered, replacement);
    if (answered) return hr;
    return PutFieldValue(name, replacement.vt == VT_EMPTY ? value : static_cast<const VARIANT&>(replacement), item,
                         link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// On a refusal the entity's lock is given up as well, if its type has an entity type. The answer
// carries only the low 16 bits of the checker's result: 0x80040123 is passed on as 0x0123.
HRESULT CKxBaseField::VerifyFieldPermission(const CBstr& name, const CBstr& oldText, const CBstr& newText,
                                            IDispatch* item, const CRemApiLinkXPtr& link) {
  if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  CComPtr<ICustomizationPermissionChecks> checks;
  HRESULT hr = Global::GetPermissionChecks(*projectData_, link, checks);
  if (SUCCEEDED(hr)) hr = checks->VerifyModifyField(this, name, oldText, newText, link.UserSession(), item);
  if (SUCCEEDED(hr)) return S_OK;
  if (type_->entityType_ != 0) {
    try {
      _UnLockObject(link);
    } catch (...) {
      // The refusal is answered whatever the unlock met.
    }
  }
  return MakeKxErrorId(HRESULT_CODE(hr), 362);
}

// The steps run from the veto event over normalising, comparing and checking to locking, storing,
// the second event and the optional post. Nothing is stored before SetValue, so a refusal at an
// earlier step leaves the field's value as it was.
HRESULT CKxBaseField::PutFieldValue(const WCHAR* name, const VARIANT& value, IDispatch* item,
                                    const CRemApiLinkXPtr& link) {
  try {
    if (!name) return MakeFormatKxErrorId(FIELD_INVALID, 312, CBstr(), CBstr());
    const CBstr field(name);
    const CBstr table = type_->tableName_;
    _variant_t given(value);
    // The handler gets a pointer to the local copy and may replace the value; from here on given
    // counts and not value. Without an item no event is fired, neither here nor after the store.
    if (item && link.Fire_OnSettingItemValue(CBstr(table), _variant_t(item), CBstr(field), &given) == VARIANT_FALSE) {
      return MakeKxErrorId(EVENT_ERR_DISABLE, 429);
    }
    HRESULT hr = VerifyPutField(link, field, item);
    if (FAILED(hr)) return hr;
    CComPtr<CSystemFields> fields;
    GetSystemFields(link, fields);
    hr = fields->NormalizeFieldValue(*this, field, &given, link);
    if (FAILED(hr)) return hr;

    // Two reads with different last arguments: this one gives the text for the no-change test, the
    // later one gives the value from before the changes, which the permission check needs as the
    // old text.
    _variant_t read;
    hr = GetFieldValue(field, &read, nullptr, link, true);
    if (FAILED(hr)) return hr;
    CBstr currentText;
    hr = VariantToFieldText(currentText, field, read, link);
    if (FAILED(hr)) return hr;
    _variant_t before;
    hr = GetFieldValue(field, &before, nullptr, link, false);
    if (FAILED(hr)) return hr;
    const CBstr oldText(static_cast<const VARIANT&>(before));

    // Held to the end, through the second event and the post. The dry run and InitNewItem of the
    // owned kind already hold this lock when they get here, so it has to stay re-entrant.
    LockGuard guard(*this);
    CBstr newText;
    hr = VariantToFieldText(newText, field, given, link);
    if (FAILED(hr)) return hr;
    newText = WithoutTrailingBlanks(newText);
    // With "ab" as the current text, a put of "ab  " ends here: no permission is asked for,
    // nothing is locked or posted and no second event is fired, though the first event has already
    // run.
    if ((newText.IsEmpty() && currentText.IsEmpty()) || SameText(newText, currentText)) return S_OK;

    hr = ValidateFieldValue(field, newText);
    if (FAILED(hr)) return hr;
    // Both steps must stay ahead of the reads of required_ and roots_ further down.
    hr = EnsureFieldDefinitions(link);
    if (FAILED(hr)) return hr;
    hr = EnsureRootMap(link);
    if (FAILED(hr)) return hr;

    const _variant_t checked(static_cast<_variant_t>(newText));
    CLoginInfo* login = link.LoginInfo();
    const bool bypass = login && login->FieldCheckBypass();
    if (!IsUncheckedField(field)) {
      // The bypass lifts the read-only and attachment refusals and the refusal by the value check.
      // It does not lift the permission check below, which depends on IsVirtual alone.
      if (!bypass) {
        if (fields->IsReadOnlyField(field, true) || field.CompareNoCase(type_->attachmentFieldName_) == 0) {
          return MakeKxErrorCode(FIELD_E_NO_EDIT);
        }
        const std::u16string key(field.GetString(), static_cast<size_t>(field.GetLength()));
        const bool required = required_[key] != 0;
        const LONG rootId = roots_[key];
        CBstr verified;
        hr = fields->VerifyFieldValue(*this, field, checked, verified, required, rootId, link);
        if (FAILED(hr)) return hr;
        newText = verified;
      } else {
        // The check still runs for the text it hands back, with required as false and root id 0.
        // If it fails, the trimmed text is kept and the put goes on.
        CBstr verified;
        if (SUCCEEDED(fields->VerifyFieldValue(*this, field, checked, verified, false, 0, link))) newText = verified;
      }
      if (!IsVirtual()) {
        hr = VerifyFieldPermission(field, oldText, newText, item, link);
        if (FAILED(hr)) return hr;
      }
    } else {
      CBstr verified;
      if (SUCCEEDED(fields->VerifyFieldValue(*this, field, checked, verified, false, 0, link))) newText = verified;
    }

    // From here on the steps apply to unchecked fields and to bypassed puts too.
    hr = VerifySubtypeChange(field, newText);
    if (FAILED(hr)) return hr;
    hr = AutoLockBeforeChange(link, field);
    if (FAILED(hr)) return hr;
    // A dry run ends after the checks and the automatic lock, just before the first change to the
    // stored value. It answers the code of AutoLockBeforeChange.
    if (verifyOnly_) return hr;

    CKxUserSession* session = link.UserSession();
    if (session && session->IgnoreHtmlFormat() &&
        fields->GetFieldProperty(field, u"SF_COLUMN_TYPE").CompareNoCase(u"MEMO") == 0) {
      newText = Global::TextToHtml(newText);
    }
    // Has to be read before SetValue, since the put itself may mark the field as modified.
    const bool wasModified = fields_.IsModified(field);
    if (!fields_.SetValue(field, newText)) return MakeFormatKxErrorId(FIELD_INVALID, 312, field, CBstr());
    if (item) {
      link.Fire_OnSetItemValue(CBstr(table), _variant_t(item), CBstr(field), static_cast<_variant_t>(newText));
    }
    // Only a repeated change of the subtype resets the other fields: on a new entity the first put
    // of "A" leaves them alone, a following put of "B" resets them.
    if (IsVirtual() && wasModified && !type_->subtypeFieldName_.IsEmpty() &&
        field.CompareNoCase(type_->subtypeFieldName_) == 0) {
      hr = ResetSubtypeIrrelevantFields(link, item);
      if (FAILED(hr)) return hr;
    }
    if (autoPost_) return Post(item, link);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::_put_Field(const WCHAR* name, const VARIANT& value, IDispatch* item,
                                 const CRemApiLinkXPtr& link, bool force) {
  try {
    bool workflowBypass = force;
    if (!workflowBypass) {
      if (CLoginInfo* login = link.LoginInfo()) {
        CBstr disabled;
        login->GetParameterValue(u"DISABLE_WORKFLOW_PERMISSIONS", disabled);
        // For the two interface clients the bypass is on unless the parameter is "Y" in either
        // case; an empty parameter text leaves it on. Other clients get it only through force.
        workflowBypass = IsUserInterfaceClient(*login) && disabled.CompareNoCase(u"Y") != 0;
      }
    }
    // Both bypasses hold for this call on this thread only, and end on every way out.
    std::optional<CWorkflowBypassGuard> workflow;
    if (workflowBypass) workflow.emplace();
    // Unlike the workflow bypass, this one is taken whatever force and the client type are.
    CFieldCheckBypassGuard fieldChecks;
    return put_Field(name, value, item, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::_VerifyPutFieldWithErrorOnFail(const WCHAR* name, const VARIANT& value, VARIANT_BOOL* ok,
                                                     IDispatch* item, const CRemApiLinkXPtr& link) {
  HRESULT hr;
  {
    // The lock comes before the flag, and the flag is restored before the lock is released,
    // because locals are destroyed in reverse order. A put on another thread therefore does not
    // meet the verify-only state at its own check of the flag, which it makes under the same lock.
    LockGuard guard(*this);
    VerifyOnlyScope scope(verifyOnly_);
    hr = put_Field(name, value, item, link);
  }
  // Only S_OK counts as a pass; another success code gives 0.
  if (ok) *ok = hr == S_OK ? 1 : 0;
  return hr;
}

HRESULT CKxBaseField::_VerifyPutField(const WCHAR* name, const VARIANT& value, VARIANT_BOOL* ok, IDispatch* item,
                                      const CRemApiLinkXPtr& link) {
  // The result is dropped on purpose of the signature: a refusal shows only in ok, and a caller
  // passing null for ok learns nothing.
  _VerifyPutFieldWithErrorOnFail(name, value, ok, item, link);
  return S_OK;
}

HRESULT CKxBaseField::_IsFieldModified(const WCHAR* name, VARIANT* oldValue, VARIANT_BOOL* modified,
                                       const CRemApiLinkXPtr& link) {
  if (!modified) return E_POINTER;
  LockGuard guard(*this);
  try {
    const CBstr field(name);
    *modified = fields_.IsModified(field) ? VARIANT_TRUE : VARIANT_FALSE;
    // VT_ERROR is how COM marks an optional argument that was left out, so such a caller gets no
    // old value. For an unmodified field oldValue is not touched.
    if (*modified && oldValue && oldValue->vt != VT_ERROR) {
      _variant_t before;
      const HRESULT hr = GetFieldValue(field, &before, nullptr, link, false);
      if (FAILED(hr)) return hr;
      VariantClear(oldValue);
      return VariantCopy(oldValue, &before);
    }
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
