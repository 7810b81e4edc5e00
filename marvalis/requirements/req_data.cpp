// CKxBaseReq: construction, the defaults of a new requirement, the field rules by type and the
// alert part. Post, fetch and move are in req_post.cpp, notifications and refresh in req_notify.cpp.
#include "requirements/req_data.h"

#include <cwchar>

#include "connection/factory_getters.h"
#include "connection/login_info.h"
#include "connection/server_link.h"
#include "customization_types.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "kx/comutil.h"
#include "metadata/object_type_manager.h"
#include "metadata_filters.h"
#include "requirements_types.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/module_strings.h"
#include "runtime/dates/value_texts.h"
#include "runtime/helpers/tree_node_name.h"
#include "metadata/system_fields.h"
#include "runtime_errors.h"

namespace {

// Resource ids of this unit's texts. 502 and 503 are loaded as status values and 698 as a type
// name to compare with, so those three must match what the fields hold; the others only word
// errors.
constexpr UINT kReqFieldNotOfTypeText = 255;
constexpr UINT kReqRootTypeText = 378;
constexpr UINT kReqRootNameText = 379;
constexpr UINT kReqTypeWithoutCoverageText = 381;
constexpr UINT kReqNotApplicableText = 502;
constexpr UINT kReqNotCoveredText = 503;
constexpr UINT kReqBusinessModelChangeText = 657;
constexpr UINT kReqBusinessModelText = 698;

// The values the server computes for a requirement: every type may read them.
const WCHAR* const kReqServerComputedFields[] = {u"COVER_COUNT", u"ALERT_DATA", u"HAS_TRACED_FROM",
                                                 u"HAS_TRACED_TO", u"HAS_LINKAGE"};

// The fields whose change makes the assessment recompute its effective levels.
const WCHAR* const kReqAssessedLevelFields[] = {
    u"RQ_RBT_USE_CUSTOM_BSNS_IMPACT", u"RQ_RBT_USE_CUSTOM_FAIL_PROB", u"RQ_RBT_CUSTOM_BSNS_IMPACT",
    u"RQ_RBT_CUSTOM_FAIL_PROB",       u"RQ_RBT_USE_CUSTOM_FUNC_CMPLX", u"RQ_RBT_CUSTOM_FUNC_CMPLX",
    u"RQ_RBT_RISK",                   u"RQ_RBT_USE_CUSTOM_RISK",      u"RQ_RBT_CUSTOM_RISK",
    u"RQ_RBT_FUNC_CMPLX",             u"RQ_RBT_BSNS_IMPACT",          u"RQ_RBT_FAIL_PROB"};

// The comparison ignores case, so a caller's "cover_count" matches COVER_COUNT.
bool ReqNameIn(const CBstr& name, const WCHAR* const* names, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (name.CompareNoCase(names[i]) == 0) return true;
  }
  return false;
}

// Takes the length from the array type, so a name added to one of the lists above is covered
// without a count to keep in step.
template <size_t N>
bool ReqNameIn(const CBstr& name, const WCHAR* const (&names)[N]) {
  return ReqNameIn(name, names, N);
}

}  // namespace

// The base is built first, from the REQ descriptor; the three records are then bound to this
// object and keep a reference to it, so they cannot outlive it.
CKxBaseReq::CKxBaseReq()
    : CKxBaseField(Global::GetObjectTypeManager().FindByTableName(CBstr(u"REQ"))),
      assessment_(*this),
      analysisResult_(*this),
      analysisSetup_(*this) {
  SetErrorSource(GUID_NULL, KxIidOf<IAlertable>());
}

CKxBaseReq::~CKxBaseReq() = default;

void CKxBaseReq::OnInitializing(const CRemApiLinkXPtr&, bool, bool, bool, const VARIANT&) {
  LockGuard guard(*this);
  syncEnabled_ = true;
}

HRESULT CKxBaseReq::InitNewItem(const VARIANT& id, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  HRESULT hr = CKxBaseField::InitNewItem(id, link);
  // A requirement that is not virtual keeps the values the generic initialization gave it; the two
  // defaults below are for virtual ones only.
  if (FAILED(hr) || !IsVirtual()) return hr;
  hr = ResetValue(u"RQ_ORDER_ID", CBstr(u"-4"), link);
  if (FAILED(hr)) return hr;
  return ResetValue(u"RQ_TYPE_ID", CBstr(u"0"), link);
}

// Goes around PutFieldValue, so neither the type and name rules nor the follow-up of a set run.
// The lock spans both calls, so no other holder of it sees the value while it may still be marked
// modified.
HRESULT CKxBaseReq::ResetValue(const WCHAR* name, const CBstr& value, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  const HRESULT hr = SetDefaultFieldValue(CBstr(name), value, link);
  if (FAILED(hr)) return hr;
  return ClearFieldModified(CBstr(name));
}

// Callers compare the result with 0, the root of the tree. A missing id or one that is no number
// gives -1, which therefore never passes for the root.
LONG CKxBaseReq::NumericId() {
  _variant_t id;
  if (FAILED(get_ID(&id))) return -1;
  _variant_t number;
  if (FAILED(VariantChangeType(&number, &id, 0, VT_I4))) return -1;
  return number.lVal;
}

// Does not read RQ_FATHER_ID itself: a father set or moved since the last successful get_Field of
// that name is not seen here.
LONG CKxBaseReq::FatherId() {
  LockGuard guard(*this);
  return fatherId_;
}

HRESULT CKxBaseReq::ReadText(const WCHAR* name, CBstr& text, IDispatch* item, const CRemApiLinkXPtr& link) {
  BSTR value = nullptr;
  const HRESULT hr = GetFieldString(name, &value, item, link);
  // The text is overwritten even when the read failed, so callers must go by the result and not by
  // the text.
  text = CBstr(value, false);
  return hr;
}

bool CKxBaseReq::IsFieldRelevantToType(const CBstr& name, const CRemApiLinkXPtr& link) {
  CBstr type;
  // The type is read without an item, so the answer depends on this requirement's own RQ_TYPE_ID.
  // An unreadable type counts as "not relevant", which makes the getter and the setter refuse the
  // field.
  if (FAILED(ReadText(u"RQ_TYPE_ID", type, nullptr, link))) return false;
  CComPtr<IDispatch> factory;
  if (FAILED(LinkFactories::GetFactory(KxFactoryClass::kReq, link, &factory)) || !factory) return false;
  CComPtr<ISupportEntityTypes> types;
  if (FAILED(factory->QueryInterface(KxIidOf<ISupportEntityTypes>(), reinterpret_cast<void**>(&types))) || !types)
    return true;
  VARIANT_BOOL relevant = VARIANT_FALSE;
  CComBSTR field(name.GetString());
  CComBSTR typeId(type.GetString());
  if (FAILED(types->IsFieldRelevantToType(field, typeId, &relevant))) return false;
  return relevant != VARIANT_FALSE;
}

// A failed read of the type is ignored on purpose: the refusal still goes out, with whatever type
// text was obtained.
HRESULT CKxBaseReq::NotRelevant(const CBstr& name, const CRemApiLinkXPtr& link) {
  CBstr type;
  (void)ReadText(u"RQ_TYPE_ID", type, nullptr, link);
  return Global::MakeFormatKxError(FIELD_INVALID, kReqFieldNotOfTypeText, name.GetString(), type.GetString());
}

HRESULT CKxBaseReq::get_Field(const WCHAR* name, VARIANT* value, IDispatch* item, const CRemApiLinkXPtr& link,
                              bool typed) {
  const CBstr field(name ? name : u"");
  // The tests run from cheap to costly, and the factory is asked last. RQ_TYPE_ID must stay exempt
  // because the relevance check itself reads it. An empty name is left for the generic getter to
  // answer.
  const bool relevant = field.IsEmpty() || field.CompareNoCase(u"RQ_TYPE_ID") == 0 ||
                        ReqNameIn(field, kReqServerComputedFields) || IsFieldRelevantToType(field, link);
  // The generic read comes before the refusal, so its own error wins over "not of this type".
  const HRESULT hr = CKxBaseField::get_Field(name, value, item, link, typed);
  if (FAILED(hr)) return hr;
  if (!relevant) {
    // The generic getter has already filled the output; it is emptied so that a refused field does
    // not leak its value.
    if (value) VariantClear(value);
    return NotRelevant(field, link);
  }
  if (value && field.CompareNoCase(u"RQ_FATHER_ID") == 0) {
    _variant_t number;
    // A value that does not convert to a number leaves the father id last kept.
    if (SUCCEEDED(VariantChangeType(&number, value, 0, VT_I4))) {
      LockGuard guard(*this);
      fatherId_ = number.lVal;
    }
  }
  return hr;
}

// Runs before the new type is stored, so RQ_TYPE_ID still reads as the current type and the two
// types can be compared.
HRESULT CKxBaseReq::CheckTypeChange(const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (NumericId() == 0) return MakeKxErrorId(FIELD_E_NO_EDIT, kReqRootTypeText);
  // A virtual requirement may take any type here, without the cover check or a status change.
  if (IsVirtual() || value.vt != VT_BSTR) return S_OK;
  const CBstr next(value.bstrVal ? value.bstrVal : u"");
  VARIANT_BOOL nextCovers = VARIANT_FALSE;
  HRESULT hr = TypeHasDirectCoverage(next, &nextCovers, link);
  if (FAILED(hr)) return hr;
  LONG covers = 0;
  hr = GetFieldLong(CBstr(u"COVER_COUNT"), &covers, item, link);
  if (FAILED(hr)) return hr;
  {
    LockGuard guard(*this);
    coverCount_ = covers;
  }
  // With 3 covers, a type without direct coverage is refused; with 0 covers the same change goes
  // on to the status step.
  if (covers > 0 && nextCovers == VARIANT_FALSE) return MakeKxErrorId(FIELD_E_NO_EDIT, kReqTypeWithoutCoverageText);
  CBstr current;
  VARIANT_BOOL currentCovers = VARIANT_FALSE;
  hr = CurrentTypeCoverage(current, &currentCovers, item, link);
  if (FAILED(hr)) return hr;
  // The status follows the coverage: from covering to not covering it becomes text 502, written as
  // a change; the other way it becomes text 503, stored as an unmodified default. Two types with
  // equal coverage leave it alone.
  if (currentCovers != VARIANT_FALSE && nextCovers == VARIANT_FALSE) {
    _variant_t status(CBstrFromResourceId(kReqNotApplicableText).GetString());
    hr = _put_Field(u"RQ_REQ_STATUS", status, item, link, false);
  } else if (currentCovers == VARIANT_FALSE && nextCovers != VARIANT_FALSE) {
    hr = ResetValue(u"RQ_REQ_STATUS", CBstrFromResourceId(kReqNotCoveredText), link);
  }
  if (FAILED(hr)) return hr;
  const CBstrFromResourceId businessModel(kReqBusinessModelText);
  // Both the current and the new type are compared, so a change to that type is refused as well as
  // a change from it.
  if (current.CompareNoCase(businessModel.GetString()) == 0 || next.CompareNoCase(businessModel.GetString()) == 0)
    return Global::MakeFormatKxError(FIELD_E_NO_EDIT, kReqBusinessModelChangeText, current.GetString(), next.GetString());
  return S_OK;
}

HRESULT CKxBaseReq::PutFieldValue(const WCHAR* name, const VARIANT& value, IDispatch* item,
                                  const CRemApiLinkXPtr& link) {
  try {
    const CBstr field(name ? name : u"");
    _variant_t given(value);
    CLoginInfo* login = link.LoginInfo();
    // The type itself is never refused for its own value: a new requirement (type 0, no type)
    // could otherwise never be given one.
    const bool bypass = (login && login->FieldCheckBypass()) || field.CompareNoCase(u"HAS_TRACED_FROM") == 0 ||
                        field.CompareNoCase(u"HAS_TRACED_TO") == 0 || field.CompareNoCase(u"RQ_TYPE_ID") == 0;
    // The bypass lifts this relevance test only; the tree field, type and name rules below still
    // apply to such a session.
    if (!bypass && !IsFieldRelevantToType(field, link)) return NotRelevant(field, link);
    if (field.CompareNoCase(u"RQ_ISTEMPLATE") == 0 || field.CompareNoCase(u"RQ_FATHER_ID") == 0) {
      // Once the requirement is no longer virtual, its father changes through Move, not through
      // this setter.
      if (!IsVirtual()) return MakeKxErrorText(FIELD_E_NO_EDIT, CBstr(u"This field cannot be changed directly by user"));
      if (field.CompareNoCase(u"RQ_FATHER_ID") == 0 && NumericId() != 0) {
        _variant_t number;
        // Father -1 is stored as 0, so a virtual requirement given "-1" ends up under the root.
        // Other values, and those that are no number, pass unchanged.
        if (SUCCEEDED(VariantChangeType(&number, &given, 0, VT_I4)) && number.lVal == -1) given = _variant_t(LONG{0});
      }
      // The tree fields end here: they are stored directly, without the generic setter or
      // AfterFieldSet.
      return PutLoadedFieldValue(field, given, link);
    }
    HRESULT hr = S_OK;
    if (field.CompareNoCase(u"RQ_TYPE_ID") == 0) {
      hr = CheckTypeChange(given, item, link);
      if (FAILED(hr)) return hr;
    } else if (field.CompareNoCase(u"RQ_REQ_NAME") == 0) {
      if (NumericId() == 0) return MakeKxErrorId(FIELD_E_NO_EDIT, kReqRootNameText);
      CBstr text;
      hr = VariantToFieldText(text, field, given, link);
      if (FAILED(hr)) return hr;
      hr = Global::ValidateTreeNodeName(text);
      if (FAILED(hr)) return hr;
      // The checked text replaces the given value, so what is stored is what passed validation.
      given = _variant_t(text.GetString());
    }
    // Objects are turned into text before the generic setter, so AfterFieldSet below also sees the
    // text and not the object.
    if (given.vt == VT_DISPATCH) {
      CBstr text;
      hr = VariantToFieldText(text, field, given, link);
      if (FAILED(hr)) return hr;
      given = _variant_t(text.GetString());
    }
    hr = CKxBaseField::PutFieldValue(name, given, item, link);
    if (FAILED(hr)) return hr;
    const HRESULT after = AfterFieldSet(field, given, item, link);
    // A failed follow-up is reported although the field already holds its new value. Otherwise the
    // setter's own success code is passed on.
    return FAILED(after) ? after : hr;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseReq::AfterFieldSet(const CBstr& name, const VARIANT& value, IDispatch* item,
                                  const CRemApiLinkXPtr& link) {
  if (ReqNameIn(name, kReqAssessedLevelFields)) {
    LockGuard guard(*this);
    // All four kinds are recomputed whichever field changed, and a failure of one neither stops
    // the others nor fails the set.
    for (LONG kind = 0; kind <= 3; ++kind) (void)assessment_.UpdateEffectiveLevel(kind, item, link);
    return S_OK;
  }
  // The risk is derived from these two effective levels only, so effective functional complexity
  // needs no branch here.
  if (name.CompareNoCase(u"RQ_RBT_EFFECTIVE_BSNS_IMPACT") == 0 || name.CompareNoCase(u"RQ_RBT_EFFECTIVE_FAIL_PROB") == 0) {
    LockGuard guard(*this);
    return assessment_.CalculateRisk(item, link);
  }
  if (name.CompareNoCase(u"RQ_REQ_RICH_CONTENT") == 0) {
    // Null, empty and non-text values all count as no content and give "N".
    const bool has = value.vt == VT_BSTR && value.bstrVal && value.bstrVal[0];
    _variant_t flag(has ? u"Y" : u"N");
    return PutLoadedFieldValue(CBstr(u"RQ_HAS_RICH_CONTENT"), flag, link);
  }
  return S_OK;
}

HRESULT CKxBaseReq::VariantToFieldText(CBstr& text, const CBstr& name, const VARIANT& value,
                                       const CRemApiLinkXPtr& link) {
  // A null object, or an object for a field of another data type, falls through to the generic
  // conversion.
  if (value.vt == VT_DISPATCH && value.pdispVal) {
    try {
      CComPtr<CSystemFields> fields;
      GetSystemFields(link, fields);
      LONG dataType = 0;
      if (SUCCEEDED(fields->GetFieldDataType(name, &dataType)) && (dataType == 16 || dataType == 18)) {
        // Two items "A" and "B" become "A;B".
        text = Global::ListToText(value.pdispVal);
        return S_OK;
      }
    } catch (...) {
      return ErrorFromCurrentException();
    }
  }
  return CKxBaseField::VariantToFieldText(text, name, value, link);
}

HRESULT CKxBaseReq::TypeHasDirectCoverage(const CBstr& type, VARIANT_BOOL* has, const CRemApiLinkXPtr& link) {
  if (!has) return E_POINTER;
  *has = VARIANT_FALSE;
  CComPtr<IReqType2> found;
  const HRESULT hr = RequirementTypeOf(type, link, found);
  if (FAILED(hr)) return hr;
  return found->get_HasDirectCoverage(has);
}

// The type text is filled even if the coverage lookup then fails.
HRESULT CKxBaseReq::CurrentTypeCoverage(CBstr& type, VARIANT_BOOL* has, IDispatch* item, const CRemApiLinkXPtr& link) {
  const HRESULT hr = ReadText(u"RQ_TYPE_ID", type, item, link);
  if (FAILED(hr)) return hr;
  return TypeHasDirectCoverage(type, has, link);
}

HRESULT CKxBaseReq::TypeRiskAnalysisType(const CBstr& type, LONG* analysisType, const CRemApiLinkXPtr& link) {
  if (!analysisType) return E_POINTER;
  *analysisType = 0;
  CComPtr<IReqType2> found;
  const HRESULT hr = RequirementTypeOf(type, link, found);
  if (FAILED(hr)) return hr;
  return found->get_RiskAnalysisType(analysisType);
}

// Asks the project's requirement factory at each call; nothing is cached here, so a changed type
// definition is not hidden by this object.
HRESULT CKxBaseReq::RequirementTypeOf(const CBstr& type, const CRemApiLinkXPtr& link, CComPtr<IReqType2>& found) {
  CComPtr<IDispatch> factory;
  HRESULT hr = LinkFactories::GetFactory(KxFactoryClass::kReq, link, &factory);
  if (FAILED(hr)) return hr;
  CComPtr<IReqFactory3> requirements;
  hr = factory->QueryInterface(KxIidOf<IReqFactory3>(), reinterpret_cast<void**>(&requirements));
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> object;
  hr = requirements->GetRequirementType(CComBSTR(type.GetString()), &object);
  if (FAILED(hr)) return hr;
  // An absent type object and one without the interface both end as E_FAIL, so after S_OK callers
  // may use the pointer without a null test.
  if (!object || FAILED(object->QueryInterface(KxIidOf<IReqType2>(), reinterpret_cast<void**>(&found))) || !found)
    return E_FAIL;
  return S_OK;
}

HRESULT CKxBaseReq::LoadAlerts(const CRemApiLinkXPtr& link) {
  try {
    const LONG id = NumericId();
    BSTR records = nullptr;
    // ALERT_DATA is one of the server-computed fields, so the requirement's type never blocks this
    // read. If it fails, FillAlerts is not called.
    const HRESULT hr = GetFieldString(CBstr(u"ALERT_DATA"), &records, nullptr, link, false);
    const CBstr text(records, false);
    if (FAILED(hr)) return hr;
    FillAlerts(CBstr(u"REQ"), id, -1, -1, text);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
