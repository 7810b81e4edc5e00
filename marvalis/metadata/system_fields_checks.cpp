// CSystemFields: the check of a value before it is stored (VerifyFieldValue) and its core
// (CheckFieldValue): the text's normal form, the required rule, subtypes, users, by-code
// references, requirement types, then the column type's rules. The tree and list part is in
// system_fields_tree_check.cpp, the customization look-ups in system_fields_lookups.cpp.
#include "connection/login_info.h"
#include "connection/project_data.h"
#include "kx/oledate.h"
#include "kx/text.h"
#include "kx/variant.h"
#include "metadata/object_type_manager.h"
#include "metadata/system_fields.h"
#include "metadata/system_fields_facts.h"
#include "metadata/system_fields_lookups.h"
#include "runtime/errors/make_error.h"
#include "runtime/strings/bstr_text.h"
#include "metadata/system_fields_text.h"

namespace {

bool IsYes(const CBstr& flag) { return flag.CompareNoCase(u"Y") == 0; }

// The VARIANT's text. VT_EMPTY, VT_NULL and a null object are the empty text; a value with no
// text form (an array, an unknown object, a failed conversion) is E_INVALIDARG.
HRESULT ValueText(const VARIANT& value, CBstr& text) {
  text.Empty();
  const VARTYPE type = value.vt;
  if (type == VT_EMPTY || type == VT_NULL) return S_OK;
  if (type == VT_DISPATCH && !value.pdispVal) return S_OK;
  if ((type & VT_ARRAY) || type == VT_UNKNOWN) return E_INVALIDARG;
  if (type == VT_BSTR) {
    text = KxBstrText(value.bstrVal);
    return S_OK;
  }
  _variant_t converted;
  if (FAILED(VariantChangeType(&converted, &value, 0, VT_BSTR)) || converted.vt != VT_BSTR) return E_INVALIDARG;
  text = KxBstrText(converted.bstrVal);
  return S_OK;
}

// ";;a ; b;;" -> "a;b": the pieces between separators, trimmed, the empty ones dropped.
CBstr NormalizeMultiValue(const CBstr& text) {
  CBstrList pieces;
  text.Split(&pieces, u';');
  CBstrList kept;
  for (CBstr& piece : pieces) {
    piece.Trim();
    if (!piece.IsEmpty()) kept.push_back(piece);
  }
  return CBstr(kept, u';');
}

void SetNumber(VARIANT& value, LONG number) {
  VariantClear(&value);
  value.vt = VT_I4;
  value.lVal = number;
}

bool LooksLikeUserField(const CBstr& field) { return field.Find(u"_USER_", 1) >= 1; }

// "number": a 32-bit integer; too large is told apart from not a number.
HRESULT CheckInteger(CBase& errors, const VARIANT& value, const CBstr& text) {
  _variant_t number;
  const HRESULT hr = VariantChangeType(&number, &value, 0, VT_I4);
  if (SUCCEEDED(hr)) return S_OK;
  return errors.MakeFormatKxErrorId(FIELD_E_VERIFIED, hr == DISP_E_OVERFLOW ? 445 : 313, text, CBstr());
}

// "float": a double, whose text in the invariant locale becomes the text to store.
HRESULT CheckFloat(CBase& errors, const VARIANT& value, CBstr& text) {
  _variant_t number;
  HRESULT hr = VariantChangeType(&number, &value, 0, VT_R8);
  if (FAILED(hr)) return errors.MakeFormatKxErrorId(FIELD_E_VERIFIED, hr == DISP_E_OVERFLOW ? 106 : 105, text, CBstr());
  _variant_t written;
  hr = VariantChangeTypeEx(&written, &number, LOCALE_INVARIANT, VARIANT_NOUSEROVERRIDE, VT_BSTR);
  if (FAILED(hr) || written.vt != VT_BSTR) return errors.MakeFormatKxErrorId(FIELD_E_VERIFIED, 105, text, CBstr());
  text = KxBstrText(written.bstrVal);
  return S_OK;
}

// "time": a clock time "hh:mm:ss". The Cyrillic hour abbreviation some locales write after the
// hour is read as a blank.
HRESULT CheckTime(CBase& errors, const VARIANT& value, CBstr& text) {
  _variant_t date;
  HRESULT hr = VariantChangeType(&date, &value, 0, VT_DATE);
  if (FAILED(hr) && text.Find(u"\u0447.") >= 0) {
    CBstr retry = text;
    retry.Replace(u"\u0447.", u"  ");
    VARIANT again;
    VariantInit(&again);
    SetVariantText(again, retry);
    hr = VariantChangeType(&date, &again, 0, VT_DATE);
    VariantClear(&again);
  }
  SYSTEMTIME clock = {};
  if (FAILED(hr) || date.vt != VT_DATE || !VariantTimeToSystemTime(date.date, &clock))
    return errors.MakeKxErrorId(FIELD_E_VERIFIED, 224);
  text.Format(u"%02d:%02d:%02d", clock.wHour, clock.wMinute, clock.wSecond);
  return S_OK;
}

}  // namespace

HRESULT CSystemFields::VerifyFieldValue(CBase& errors, const CBstr& field, const VARIANT& value, CBstr& text,
                                        bool required, LONG rootId, const CRemApiLinkXPtr& link) {
  _variant_t direct;
  HRESULT hr = VariantCopyInd(&direct, &value);
  if (FAILED(hr)) return errors.MakeError(E_INVALIDARG, CBstr(), GUID_NULL, GUID_NULL);
  hr = ValueText(direct, text);
  if (FAILED(hr)) return errors.MakeError(hr, CBstr(u"The value has no text form."), GUID_NULL, GUID_NULL);
  text.TrimRight();
  if (!text.IsBlank() && IsMultiValueField(field)) text = NormalizeMultiValue(text);
  if (direct.vt == VT_BSTR) SetVariantText(direct, text);

  if (GetFieldProperty(field, u"SF_COLUMN_NAME").IsEmpty()) return S_OK;
  if (text.IsBlank()) {
    if (!required) return S_OK;
    CLoginInfo* login = link.LoginInfo();
    if (!login || !login->WorkflowBypass()) return errors.MakeKxErrorId(FIELD_E_REQUIRED, 327);
  }
  return CheckFieldValue(errors, field, direct.GetVARIANT(), text, true, rootId, link, true);
}

HRESULT CSystemFields::CheckFieldValue(CBase& errors, const CBstr& field, VARIANT& value, CBstr& text,
                                       bool checkUsers, LONG rootId, const CRemApiLinkXPtr& link, bool strict) {
  // The field's stored properties come from its resolved values when no extension handler takes
  // part; with handlers, and for a name without a definition, each is asked where it is needed.
  const FieldFacts facts = FindDefinition(field) ? FieldFacts(*this, field) : FieldFacts(*this, field, nullptr);
  const bool verify = IsYes(facts.Get(Fact::IsVerify));
  const CBstr editStyle = facts.Get(Fact::EditStyle);
  HRESULT hr = S_OK;

  // Subtypes: the subtype's id.
  if (!text.IsEmpty() && IsSubtypeField(field)) {
    CBstr id;
    hr = FieldLookups::SubtypeId(projectData_, facts.Get(Fact::TableName), text, link, id);
    if (hr == Global::KxCodeToHResult(KxOLE_INVALID_PARAM)) return errors.MakeKxErrorId(KxOLE_INVALID_PARAM, 457);
    if (FAILED(hr)) return hr;
    text = id;
    SetVariantText(value, text);
  }

  // Users: the customization's spelling of the name.
  if (checkUsers && editStyle.CompareNoCase(u"UserCombo") == 0 && verify && !text.IsEmpty() &&
      text.CompareNoCase(u"[CurrentUser]") != 0) {
    CBstr name;
    hr = FieldLookups::UserName(projectData_, text, link, name);
    if (hr == S_FALSE) {
      if (strict) return errors.MakeFormatKxErrorId(KxOLE_NONODE, 326, text, CBstr());
    } else if (FAILED(hr)) {
      return hr;
    } else {
      text = name;
      SetVariantText(value, text);
    }
  }

  // By-code references to tables that are no entity type: the code of the name, when it has one.
  const CBstr referenceTable = facts.Get(Fact::ReferenceTable);
  const CBstr nameColumn = facts.Get(Fact::ReferenceNameColumn);
  if (!text.IsEmpty() && !referenceTable.IsEmpty() && !nameColumn.IsEmpty() &&
      !Global::GetObjectTypeManager().FindByTableName(referenceTable)) {
    LONG code = 0;
    if (FieldLookups::ValueToCode(projectData_, referenceTable, nameColumn, value, link, code) == S_OK) {
      SetNumber(value, code);
      text = CBstr(static_cast<int>(code));
    }
  }

  // Requirement types.
  if (editStyle.CompareNoCase(u"ReqTypeCombo") == 0 && verify && !text.IsEmpty()) {
    _variant_t number;
    if (FAILED(VariantChangeType(&number, &value, 0, VT_I4)))
      return errors.MakeFormatKxErrorId(KxOLE_INVALID_PARAM, 380, text, CBstr());
    hr = FieldLookups::RequirementType(projectData_, number.lVal, link);
    if (hr == S_FALSE) return errors.MakeFormatKxErrorId(KxOLE_INVALID_PARAM, 380, text, CBstr());
    if (FAILED(hr)) return hr;
  }

  // Trees and lists.
  if (rootId == -1) rootId = static_cast<LONG>(wcstol(facts.Get(Fact::RootId), nullptr, 10));
  hr = CheckTreeValue(errors, field, value, text, rootId, link);
  if (FAILED(hr)) return hr;

  // The column type's rules.
  CBstr columnType = facts.Get(Fact::ColumnType);
  const CBstr userType = facts.Get(Fact::UserColumnType);
  bool padded = false;
  if (!userType.IsBlank() && columnType.CompareNoCase(u"char") == 0 && userType.CompareNoCase(u"char") != 0) {
    if (LooksLikeUserField(field)) {
      columnType = userType;
      padded = true;
    } else if (!strict && text.Find(u' ') < 0) {
      columnType = userType;
      padded = true;
    }
  }
  LONG dataType = -1;
  if (SUCCEEDED(GetFieldDataType(facts, &dataType)) && IsReleaseTreeDataType(dataType) && !userType.IsBlank() &&
      columnType.CompareNoCase(u"char") != 0 && userType.CompareNoCase(u"char") == 0)
    columnType = u"char";
  if (columnType.IsEmpty() || text.IsEmpty()) return S_OK;

  if (columnType.CompareNoCase(u"date") == 0) return FormatFieldDate(value, padded, text);
  if (columnType.CompareNoCase(u"datetime") == 0 || userType.CompareNoCase(u"datetime") == 0)
    return FormatFieldDateTime(value, padded || columnType.CompareNoCase(u"char") == 0, text);
  if (columnType.CompareNoCase(u"char") == 0 || columnType.CompareNoCase(u"memo") == 0) {
    if (field.CompareNoCase(u"LN_ENTITY_TYPE") == 0 || field.CompareNoCase(u"RC_ENTITY_TYPE") == 0) {
      CBstr table;
      if (FieldLookups::TableOfLabel(projectData_, text, link, table) == S_OK) text = table;
    }
    const LONG size = static_cast<LONG>(wcstol(facts.Get(Fact::FieldSize), nullptr, 10));
    if (size >= 1 && text.GetLength() >= size) {
      text = text.Left(static_cast<int>(KxCutLength(text.GetString(), static_cast<size_t>(text.GetLength()), size)));
    }
    return S_OK;
  }
  if (columnType.CompareNoCase(u"number") == 0) {
    if (field.CompareNoCase(u"TS_BASE_TEST_ID") == 0) return S_OK;
    return CheckInteger(errors, value, text);
  }
  if (columnType.CompareNoCase(u"float") == 0) return CheckFloat(errors, value, text);
  if (columnType.CompareNoCase(u"time") == 0) return CheckTime(errors, value, text);
  return S_OK;
}
