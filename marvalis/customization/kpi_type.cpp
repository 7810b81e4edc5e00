/*
 * Holds one KPI type of a project's customization: its data is read from a row of the section
 * text, changed through property setters and written back as a record of the changes text. Getters
 * and setters work on one data block under the object's lock. Most setters share a path that
 * refuses template types and marks the type as updated. That mark, with the deleted and new marks,
 * decides whether a record is written at all. Renaming and the reference query also go through the
 * section that holds the types, found by project key.
 */
#include "customization/kpi_type.h"

#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "customization/breakdown_types_section.h"
#include "customization/kpi_types_section.h"
#include "customization/section_columns.h"
#include "customization/section_of_project.h"
#include "customization/section_text.h"
#include "runtime/com/method_boundary.h"
#include "runtime/records/cfrec.h"

namespace {

typedef KPITypeData KT;

const LONG kNegativeTolerance = 9205;  // KxOLE_KPITYPE_NEGATIVE_DEFAULT_TOLERANCE
const LONG kIsTemplate = 9207;         // KxOLE_KPITYPE_E_IS_TEMPLATE

// The columns in the item order of a type.
const SectionColumn<KT> kRowColumns[] = {
    DecimalColumn<KT>(u"KPIT_ID", &KT::id),
    TextColumn<KT>(u"KPIT_NAME", &KT::name),
    TextColumn<KT>(u"KPIT_DESCRIPTION", &KT::description),
    TextColumn<KT>(u"KPIT_ENTITY_TYPE", &KT::entityType),
    TextColumn<KT>(u"KPIT_MEASUREMENT_TYPE", &KT::measurementType),
    DecimalColumn<KT>(u"KPIT_DEFAULT_TARGET_VALUE", &KT::defaultTargetValue),
    TruncatedColumn<KT>(u"KPIT_DEFAULT_TOLERANCE", &KT::defaultTolerance),
    FlagColumn<KT>(u"KPIT_TREND_GROWS", &KT::trendGrows),
    TextColumn<KT>(u"KPIT_NUM_FUNCTION_NAME", &KT::numFunctionName),
    TextColumn<KT>(u"KPIT_NUM_FUNCTION_FIELD", &KT::numFunctionField),
    TextColumn<KT>(u"KPIT_NUM_FILTER", &KT::numFilter),
    TextColumn<KT>(u"KPIT_NUM_TRANSITION_FIELD", &KT::numTransitionField),
    TextColumn<KT>(u"KPIT_NUM_TRANSITION_FROM", &KT::numTransitionFrom),
    TextColumn<KT>(u"KPIT_NUM_TRANSITION_TO", &KT::numTransitionTo),
    TextColumn<KT>(u"KPIT_NUM_TRANSITION_PERIOD", &KT::numTransitionPeriod),
    TextColumn<KT>(u"KPIT_DEN_FUNCTION_NAME", &KT::denFunctionName),
    TextColumn<KT>(u"KPIT_DEN_FUNCTION_FIELD", &KT::denFunctionField),
    TextColumn<KT>(u"KPIT_DEN_FILTER", &KT::denFilter),
    TextColumn<KT>(u"KPIT_DEN_TRANSITION_FIELD", &KT::denTransitionField),
    TextColumn<KT>(u"KPIT_DEN_TRANSITION_FROM", &KT::denTransitionFrom),
    TextColumn<KT>(u"KPIT_DEN_TRANSITION_TO", &KT::denTransitionTo),
    TextColumn<KT>(u"KPIT_DEN_TRANSITION_PERIOD", &KT::denTransitionPeriod),
    FlagColumn<KT>(u"IS_TEMPLATE", &KT::isTemplate),
};

// The columns of a type's record of the changes text, in the order the commit sends them.
const SectionColumn<KT> kChangesColumns[] = {
    DecimalColumn<KT>(u"KPIT_ID", &KT::id),
    DecimalColumn<KT>(u"KPIT_DEFAULT_TARGET_VALUE", &KT::defaultTargetValue),
    TextColumn<KT>(u"KPIT_DEN_FILTER", &KT::denFilter),
    TextColumn<KT>(u"KPIT_DEN_FUNCTION_NAME", &KT::denFunctionName),
    TextColumn<KT>(u"KPIT_DEN_FUNCTION_FIELD", &KT::denFunctionField),
    TextColumn<KT>(u"KPIT_DEN_TRANSITION_FIELD", &KT::denTransitionField),
    TextColumn<KT>(u"KPIT_DEN_TRANSITION_FROM", &KT::denTransitionFrom),
    TextColumn<KT>(u"KPIT_DEN_TRANSITION_TO", &KT::denTransitionTo),
    TextColumn<KT>(u"KPIT_DEN_TRANSITION_PERIOD", &KT::denTransitionPeriod),
    TextColumn<KT>(u"KPIT_DESCRIPTION", &KT::description),
    TextColumn<KT>(u"KPIT_ENTITY_TYPE", &KT::entityType),
    TextColumn<KT>(u"KPIT_MEASUREMENT_TYPE", &KT::measurementType),
    TextColumn<KT>(u"KPIT_NAME", &KT::name),
    TextColumn<KT>(u"KPIT_NUM_FILTER", &KT::numFilter),
    TextColumn<KT>(u"KPIT_NUM_FUNCTION_NAME", &KT::numFunctionName),
    TextColumn<KT>(u"KPIT_NUM_FUNCTION_FIELD", &KT::numFunctionField),
    TextColumn<KT>(u"KPIT_NUM_TRANSITION_FIELD", &KT::numTransitionField),
    TextColumn<KT>(u"KPIT_NUM_TRANSITION_FROM", &KT::numTransitionFrom),
    TextColumn<KT>(u"KPIT_NUM_TRANSITION_TO", &KT::numTransitionTo),
    TextColumn<KT>(u"KPIT_NUM_TRANSITION_PERIOD", &KT::numTransitionPeriod),
    FlagColumn<KT>(u"KPIT_TREND_GROWS", &KT::trendGrows),
    TruncatedColumn<KT>(u"KPIT_DEFAULT_TOLERANCE", &KT::defaultTolerance),
};

}  // namespace

// The only place here where the link, the project key and the data are put into an object. The out
// pointer is assigned last, so a failed creation leaves the caller's pointer as it was.
HRESULT CCustomizationKPIType::Create(const CRemApiLinkXPtr& link, const CBstr& projectKey, const KPITypeData& data,
                                      CComPtr<CCustomizationKPIType>& type) {
  CComPtr<CCustomizationKPIType> made;
  const HRESULT hr = KxCreate<CCustomizationKPIType>(&made);
  if (FAILED(hr)) return hr;
  made->BindCustomization(link, projectKey);
  made->data_ = data;
  type = made;
  return S_OK;
}

// The row has no columns for updated, deleted and isNew, so these keep the values a fresh
// KPITypeData gives them.
KPITypeData CCustomizationKPIType::DataOfRow(const CSectionText& text, const CSectionRecord& row) {
  KPITypeData data;
  ReadColumns(kRowColumns, text, row, data);
  return data;
}

// An unchanged type adds nothing, which lets GetChangesText tell by an empty writer that there is
// nothing to send. A changed one writes its whole column set, not only what differs, then the
// marks, and closes the record.
void CCustomizationKPIType::AddChangesRecord(CChangesTextWriter& changes) {
  ObjectLock lock(this);
  if (!data_.updated && !data_.deleted && !data_.isNew) return;
  WriteColumns(kChangesColumns, data_, changes);
  WriteMarks(data_.deleted, data_.updated, data_.isNew, changes);
  changes.EndRecord();
}

// Must test the same three marks as AddChangesRecord; otherwise a type could report a change and
// write no record, or the reverse.
bool CCustomizationKPIType::IsChanged() {
  ObjectLock lock(this);
  return data_.updated || data_.deleted || data_.isNew;
}

bool CCustomizationKPIType::IsDeleted() {
  ObjectLock lock(this);
  return data_.deleted;
}

LONG CCustomizationKPIType::Id() {
  ObjectLock lock(this);
  return data_.id;
}

CBstr CCustomizationKPIType::Name() {
  ObjectLock lock(this);
  return data_.name;
}

// Shared body of the text getters: the member pointer selects the field, and method names the
// property for the method boundary. The text is copied while the lock is held, so a setter on
// another thread cannot change it halfway.
HRESULT CCustomizationKPIType::GetText(const char* method, CBstr KPITypeData::*member, BSTR* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ObjectLock lock(this);
    return Global::CopyToBstr(data_.*member, out);
  });
}

// Shared path of the setters. The template test, the store and the updated mark happen under one
// lock. The store may refuse a value by returning a failure, and the type is then not marked as
// updated.
template <class Store>
HRESULT CCustomizationKPIType::PutChecked(const char* method, Store&& store) {
  return KxMethod(this, method, [&]() -> HRESULT {
    ObjectLock lock(this);
    if (data_.isTemplate) return Global::FailWithCode(kIsTemplate);
    HRESULT hr = store();
    if (FAILED(hr)) return hr;
    data_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationKPIType::PutText(const char* method, CBstr KPITypeData::*member, BSTR value) {
  // A null text is stored as an empty one. The copy is made up front, so the callback only has to
  // assign it.
  const CBstr text(value ? value : u"");
  return PutChecked(method, [&]() -> HRESULT {
    data_.*member = text;
    return S_OK;
  });
}

HRESULT CCustomizationKPIType::GetFlag(const char* method, bool KPITypeData::*member, VARIANT_BOOL* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ObjectLock lock(this);
    *out = Global::AsVariantBool(data_.*member);
    return S_OK;
  });
}

HRESULT CCustomizationKPIType::get_Name(BSTR* pVal) { return GetText("get_Name", &KT::name, pVal); }

// Does not use PutChecked, because the name is also what the section files the type under. The
// section has to be called between reading the old name and storing the new one, and this object's
// lock is not held during that call.
HRESULT CCustomizationKPIType::put_Name(BSTR newVal) {
  return KxMethod(this, "put_Name", [&]() -> HRESULT {
    const CBstr name(newVal ? newVal : u"");
    CBstr current;
    {
      ObjectLock lock(this);
      // The template test comes before the section is touched, so a refused rename moves nothing.
      if (data_.isTemplate) return Global::FailWithCode(kIsTemplate);
      current = data_.name;
    }
    // held carries the reference behind the plain section pointer and must live as long as that
    // pointer is used.
    CComPtr<IUnknown> held;
    CCustomizationKPITypes* section = nullptr;
    HRESULT hr = Global::SectionOfProject(ProjectKey(), CustomizationSectionId::kKPITypes, held, section);
    if (FAILED(hr)) return hr;
    // The section moves the type first, and may refuse. Only then is the name stored, so after a
    // refusal both still agree on the old name.
    hr = section->MoveType(this, current, name);
    if (FAILED(hr)) return hr;
    ObjectLock lock(this);
    data_.name = name;
    data_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationKPIType::get_Description(BSTR* pVal) { return GetText("get_Description", &KT::description, pVal); }
HRESULT CCustomizationKPIType::put_Description(BSTR newVal) {
  return PutText("put_Description", &KT::description, newVal);
}
HRESULT CCustomizationKPIType::get_EntityType(BSTR* pVal) { return GetText("get_EntityType", &KT::entityType, pVal); }

HRESULT CCustomizationKPIType::get_DefaultTargetValue(LONG* pVal) {
  return KxMethod(this, "get_DefaultTargetValue", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = data_.defaultTargetValue;
    return S_OK;
  });
}

HRESULT CCustomizationKPIType::put_DefaultTargetValue(LONG newVal) {
  return PutChecked("put_DefaultTargetValue", [&]() -> HRESULT {
    data_.defaultTargetValue = newVal;
    return S_OK;
  });
}

HRESULT CCustomizationKPIType::get_MeasurementType(BSTR* pVal) {
  return GetText("get_MeasurementType", &KT::measurementType, pVal);
}

// Makes a getter and a setter from one line: KX_KPI_TEXT(NumeratorFilter, numFilter) defines
// get_NumeratorFilter and put_NumeratorFilter, and passes these same names as method texts.
// Through PutText the setters also refuse template types and mark the type as updated.
#define KX_KPI_TEXT(Property, member)                                                                       \
  HRESULT CCustomizationKPIType::get_##Property(BSTR* pVal) { return GetText("get_" #Property, &KT::member, pVal); } \
  HRESULT CCustomizationKPIType::put_##Property(BSTR newVal) { return PutText("put_" #Property, &KT::member, newVal); }

KX_KPI_TEXT(NumeratorFunctionName, numFunctionName)
KX_KPI_TEXT(NumeratorFunctionSumField, numFunctionField)
KX_KPI_TEXT(NumeratorFilter, numFilter)
KX_KPI_TEXT(NumeratorTransitionField, numTransitionField)
KX_KPI_TEXT(NumeratorTransitionFieldFromValues, numTransitionFrom)
KX_KPI_TEXT(NumeratorTransitionFieldToValues, numTransitionTo)
KX_KPI_TEXT(NumeratorTransitionPeriod, numTransitionPeriod)
KX_KPI_TEXT(DenominatorFunctionName, denFunctionName)
KX_KPI_TEXT(DenominatorFunctionSumField, denFunctionField)
KX_KPI_TEXT(DenominatorFilter, denFilter)
KX_KPI_TEXT(DenominatorTransitionField, denTransitionField)
KX_KPI_TEXT(DenominatorTransitionFieldFromValues, denTransitionFrom)
KX_KPI_TEXT(DenominatorTransitionFieldToValues, denTransitionTo)
KX_KPI_TEXT(DenominatorTransitionPeriod, denTransitionPeriod)

#undef KX_KPI_TEXT

HRESULT CCustomizationKPIType::get_KPIBetterWhenHigher(VARIANT_BOOL* pVal) {
  return GetFlag("get_KPIBetterWhenHigher", &KT::trendGrows, pVal);
}

HRESULT CCustomizationKPIType::put_KPIBetterWhenHigher(VARIANT_BOOL newVal) {
  return PutChecked("put_KPIBetterWhenHigher", [&]() -> HRESULT {
    // Anything but VARIANT_FALSE counts as true, so a caller passing 1 instead of VARIANT_TRUE
    // (-1) gets the same result.
    data_.trendGrows = newVal != VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CCustomizationKPIType::get_Updated(VARIANT_BOOL* pVal) { return GetFlag("get_Updated", &KT::updated, pVal); }
HRESULT CCustomizationKPIType::get_Deleted(VARIANT_BOOL* pVal) { return GetFlag("get_Deleted", &KT::deleted, pVal); }
HRESULT CCustomizationKPIType::get_New(VARIANT_BOOL* pVal) { return GetFlag("get_New", &KT::isNew, pVal); }
HRESULT CCustomizationKPIType::get_IsTemplate(VARIANT_BOOL* pVal) { return GetFlag("get_IsTemplate", &KT::isTemplate, pVal); }

HRESULT CCustomizationKPIType::put_Deleted(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_Deleted", [&]() -> HRESULT { return SetDeleted(newVal); });
}

// Clearing the mark is a change as well. After setting it to true and back to false, deleted is
// false but updated stays true, so AddChangesRecord still writes a record.
HRESULT CCustomizationKPIType::SetDeleted(VARIANT_BOOL deleted) {
  ObjectLock lock(this);
  data_.deleted = deleted != VARIANT_FALSE;
  data_.updated = true;
  return S_OK;
}

HRESULT CCustomizationKPIType::get_ID(LONG* pVal) {
  return KxMethod(this, "get_ID", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = Id();
    return S_OK;
  });
}

HRESULT CCustomizationKPIType::get_DefaultTolerance(DOUBLE* pVal) {
  return KxMethod(this, "get_DefaultTolerance", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = data_.defaultTolerance;
    return S_OK;
  });
}

HRESULT CCustomizationKPIType::put_DefaultTolerance(DOUBLE newVal) {
  return PutChecked("put_DefaultTolerance", [&]() -> HRESULT {
    // Written as a negated comparison so that NaN is refused along with negative numbers, since
    // NaN >= 0 is false; 0 itself is accepted. PutChecked has tested for a template by then, so a
    // template answers with that error whatever the value.
    if (!(newVal >= 0)) return Global::FailWithCode(kNegativeTolerance);
    data_.defaultTolerance = newVal;
    return S_OK;
  });
}

// Each call builds a new breakdown types object for this KPI type. Detach passes its reference to
// the caller, who has to release it; on failure the caller gets null.
HRESULT CCustomizationKPIType::get_BreakdownTypes(ICustomizationBreakdownTypes** pVal) {
  return KxMethod(this, "get_BreakdownTypes", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CComPtr<CCustomizationBreakdownTypes> types;
    const HRESULT hr = CCustomizationBreakdownTypes::CreateOfKPIType(Link(), ProjectKey(), this, types);
    if (FAILED(hr)) return hr;
    *pVal = types.Detach();
    return S_OK;
  });
}

// Asks the server instead of looking at local data. The answer is preset to VARIANT_FALSE and
// replaced only when the reply yields a record, by that record's KPI_TYPE_REFERENCED flag.
HRESULT CCustomizationKPIType::get_IsReferenced(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsReferenced", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    CComPtr<IUnknown> held;
    CCustomizationKPITypes* section = nullptr;
    HRESULT hr = Global::SectionOfProject(ProjectKey(), CustomizationSectionId::kKPITypes, held, section);
    if (FAILED(hr)) return hr;
    CFRec request;
    request.AddLong(u"KPIT_ID", Id());
    CComBSTR answer;
    // The call uses the section's current link, not the one this object was bound to when it was
    // created.
    Global::ServerCalls(section->CurrentLink())
        .GenericFRecCall(CComBSTR(u"IsKPITypeReferencedByAKpi"), CComBSTR(request.GetRecordString().GetString()),
                         &answer);
    // A null answer is read as an empty text, so no null pointer reaches the record parser.
    CFRec reply(static_cast<BSTR>(answer) ? static_cast<const WCHAR*>(static_cast<BSTR>(answer)) : u"");
    if (reply.ReadRecord() == 1) *pVal = Global::AsVariantBool(Global::IsFlagSet(reply.GetValue(u"KPI_TYPE_REFERENCED")));
    return S_OK;
  });
}

// The single-type form of the changes text. A type without changes gives S_OK with a null text, so
// callers must test the text and not only the result.
HRESULT CCustomizationKPIType::GetChangesText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  CChangesTextWriter writer;
  AddChangesRecord(writer);
  if (writer.Empty()) return S_OK;
  return Global::CopyToBstr(writer.Text(), text);
}
