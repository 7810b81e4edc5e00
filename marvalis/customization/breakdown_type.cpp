/*
 * Holds the values and change marks of one breakdown type and writes them as one record when a
 * mark is set. A single column table both reads a row into the data and writes the data out, so a
 * column added there is handled in both directions. Most properties go through shared helpers that
 * take a pointer to the data member; put_Name checks its text before storing it. The KPI type is a
 * separate object, asked for its id and name only when they are needed and only after the lock has
 * been left.
 */
#include "customization/breakdown_type.h"

#include <atomic>

#include "customization/section_columns.h"
#include "customization/section_of_project.h"
#include "customization/section_text.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/module_strings.h"

namespace {

typedef BreakdownTypeData D;

const LONG kForbiddenCharacters = 1305;  // FIELD_E_VERIFIED
const LONG kBlankName = 1309;            // FIELD_NAME_INVALID
const UINT kForbiddenText = 237;         // "The characters %s are not allowed."
const UINT kBlankNameText = 245;         // "New name may not be a blank string."

// The columns of a row and of a record, in the record's order (KPI_TYPE_NAME follows).
const SectionColumn<D> kColumns[] = {
    DecimalColumn<D>(u"KPIBT_ID", &D::id),
    DecimalColumn<D>(u"KPIBT_KPIT_ID", &D::kpiTypeId),
    TextColumn<D>(u"KPIBT_NAME", &D::name),
    TextColumn<D>(u"KPIBT_FILTER", &D::filter),
    TextColumn<D>(u"KPIBT_GROUP_BY_SF_COLUMN_NAME", &D::groupByColumnName),
    TextColumn<D>(u"KPIBT_FUNCTION_NAME", &D::functionName),
    TextColumn<D>(u"KPIBT_FUNCTION_FIELD", &D::functionField),
    TextColumn<D>(u"KPIBT_DEFAULT_GRAPH_LAYOUT", &D::defaultGraphLayout),
    FlagColumn<D>(u"KPIBT_ENABLED", &D::enabled, true),
};

// The ids of the breakdown type objects of the process: -1, -2, ...
std::atomic<LONG> g_lastId{0};

}  // namespace

// The first object gets -1, the second -2. The counter is atomic because it is shared by objects
// that may be made on different threads, where no object's lock would protect it. Loaded types use
// up a number too, although CreateLoaded then overwrites it.
CCustomizationBreakdownType::CCustomizationBreakdownType() { data_.id = --g_lastId; }

HRESULT CCustomizationBreakdownType::Create(const CRemApiLinkXPtr& link, const CBstr& projectKey, const CBstr& name,
                                            ICustomizationKPIType* kpiType, bool isNew,
                                            CComPtr<CCustomizationBreakdownType>& type) {
  CComPtr<CCustomizationBreakdownType> made;
  const HRESULT hr = KxCreate<CCustomizationBreakdownType>(&made);
  if (FAILED(hr)) return hr;
  // The object is not yet known to anyone else, so its fields are filled without the lock. The
  // out-parameter is set last and stays untouched on failure.
  made->BindCustomization(link, projectKey);
  made->data_.name = name;
  made->data_.isNew = isNew;
  made->kpiType_ = kpiType;
  type = made;
  return S_OK;
}

// Needs no object, so a caller can read kpiTypeId first and use it to find the KPI type that
// CreateLoaded takes. The columns do not cover the three marks, which keep their default of false.
BreakdownTypeData CCustomizationBreakdownType::DataOfRow(const CSectionText& text, const CSectionRecord& row) {
  BreakdownTypeData data;
  ReadColumns(kColumns, text, row, data);
  return data;
}

HRESULT CCustomizationBreakdownType::CreateLoaded(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                                  const BreakdownTypeData& data, ICustomizationKPIType* kpiType,
                                                  CComPtr<CCustomizationBreakdownType>& type) {
  CComPtr<CCustomizationBreakdownType> made;
  const HRESULT hr = Create(link, projectKey, data.name, kpiType, false, made);
  if (FAILED(hr)) return hr;
  // Replaces everything Create set in the data, the provisional id included: an object made as -3
  // from a row with id 12 ends up as 12.
  made->data_ = data;
  // Must follow the copy, which would otherwise bring in whatever marks the caller's data carries.
  made->data_.updated = made->data_.deleted = made->data_.isNew = false;
  type = made;
  return S_OK;
}

HRESULT CCustomizationBreakdownType::AddChangesRecord(CChangesTextWriter& changes) {
  BreakdownTypeData data;
  CComPtr<ICustomizationKPIType> kpiType;
  {
    // The lock covers only the test and the copies. The KPI type is called after it is left, so a
    // call coming back to this object from there finds the lock free.
    ObjectLock lock(this);
    // An unchanged type succeeds without writing, so a caller tells the cases apart by whether the
    // writer is empty.
    if (!data_.updated && !data_.deleted && !data_.isNew) return S_OK;
    data = data_;
    kpiType = kpiType_;
  }
  CBstr kpiTypeName;
  if (kpiType) {
    // Overwrites the id in the copy, not in the object: a type loaded with KPI type id 7 whose KPI
    // type now answers 9 is written with 9. Without a KPI type the 7 stays and the name is empty.
    HRESULT hr = kpiType->get_ID(&data.kpiTypeId);
    if (FAILED(hr)) return hr;
    BSTR name = nullptr;
    hr = kpiType->get_Name(&name);
    if (FAILED(hr)) return hr;
    kpiTypeName = CBstr(name, false);
  }
  // Writing starts only after the KPI type has answered, so a failure there leaves no partial
  // record in the writer.
  WriteColumns(kColumns, data, changes);
  changes.Add(u"KPI_TYPE_NAME", kpiTypeName.GetString());
  WriteMarks(data.deleted, data.updated, data.isNew, changes);
  // The marks are not cleared by writing, so a further call writes the record again.
  changes.EndRecord();
  return S_OK;
}

// Uses the same test as AddChangesRecord; the two must stay in step, or a change would be reported
// without a record or the reverse.
bool CCustomizationBreakdownType::IsChanged() {
  ObjectLock lock(this);
  return data_.updated || data_.deleted || data_.isNew;
}

bool CCustomizationBreakdownType::KPITypeId(LONG& id) {
  CComPtr<ICustomizationKPIType> kpiType;
  {
    ObjectLock lock(this);
    kpiType = kpiType_;
  }
  // False also when the KPI type fails to give its id, so id may be used only after true. The id
  // stored from the row is not a fallback.
  return kpiType && SUCCEEDED(kpiType->get_ID(&id));
}

HRESULT CCustomizationBreakdownType::GetText(const char* method, CBstr BreakdownTypeData::*member, BSTR* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    // Held during the copy as well, since a setter on another thread could replace the string
    // while it is being read.
    ObjectLock lock(this);
    return Global::CopyToBstr(data_.*member, out);
  });
}

HRESULT CCustomizationBreakdownType::PutText(const char* method, CBstr BreakdownTypeData::*member, BSTR value) {
  return KxMethod(this, method, [&]() -> HRESULT {
    // A null BSTR is stored as empty text. The copy is made before the lock is taken, which keeps
    // the locked part short.
    const CBstr text(value ? value : u"");
    ObjectLock lock(this);
    data_.*member = text;
    data_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationBreakdownType::GetFlag(const char* method, bool BreakdownTypeData::*member, VARIANT_BOOL* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ObjectLock lock(this);
    *out = Global::AsVariantBool(data_.*member);
    return S_OK;
  });
}

HRESULT CCustomizationBreakdownType::get_ID(LONG* pVal) {
  return KxMethod(this, "get_ID", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = data_.id;
    return S_OK;
  });
}

HRESULT CCustomizationBreakdownType::put_ID(LONG newVal) {
  return KxMethod(this, "put_ID", [&]() -> HRESULT {
    ObjectLock lock(this);
    data_.id = newVal;
    data_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationBreakdownType::get_KPIType(ICustomizationKPIType** pVal) {
  return KxMethod(this, "get_KPIType", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // The temporary pointer adds a reference and Detach passes it to the caller, who must release
    // it. A type without a KPI type gives null and S_OK.
    ObjectLock lock(this);
    *pVal = CComPtr<ICustomizationKPIType>(kpiType_).Detach();
    return S_OK;
  });
}

HRESULT CCustomizationBreakdownType::get_Name(BSTR* pVal) { return GetText("get_Name", &D::name, pVal); }

HRESULT CCustomizationBreakdownType::put_Name(BSTR newVal) {
  return KxMethod(this, "put_Name", [&]() -> HRESULT {
    const CBstr name(newVal ? newVal : u"");
    // Stops at the first forbidden character, so "a^b" is refused at its second one; the message
    // names the whole set, not the character found.
    for (const WCHAR* unit = name.GetString(); *unit; ++unit) {
      if (*unit == u'\\' || *unit == u'^' || *unit == u'*') {
        CBstr message;
        message.Format(CBstrFromResourceId(kForbiddenText).GetString(), u"\\^*");
        return KxMethodError(Global::KxCodeToHResult(kForbiddenCharacters), message.GetString());
      }
    }
    // A null name arrives here as empty text, having passed the loop without a step.
    if (name.IsEmpty()) {
      return KxMethodError(Global::KxCodeToHResult(kBlankName), CBstrFromResourceId(kBlankNameText).GetString());
    }
    // Reached only by an accepted name, so a refused one changes neither the name nor the updated
    // mark.
    ObjectLock lock(this);
    data_.name = name;
    data_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationBreakdownType::get_Filter(BSTR* pVal) { return GetText("get_Filter", &D::filter, pVal); }
HRESULT CCustomizationBreakdownType::put_Filter(BSTR newVal) { return PutText("put_Filter", &D::filter, newVal); }
HRESULT CCustomizationBreakdownType::get_GroupByColumnName(BSTR* pVal) {
  return GetText("get_GroupByColumnName", &D::groupByColumnName, pVal);
}
HRESULT CCustomizationBreakdownType::put_GroupByColumnName(BSTR newVal) {
  return PutText("put_GroupByColumnName", &D::groupByColumnName, newVal);
}
HRESULT CCustomizationBreakdownType::get_FunctionName(BSTR* pVal) {
  return GetText("get_FunctionName", &D::functionName, pVal);
}
HRESULT CCustomizationBreakdownType::put_FunctionName(BSTR newVal) {
  return PutText("put_FunctionName", &D::functionName, newVal);
}
HRESULT CCustomizationBreakdownType::get_FunctionField(BSTR* pVal) {
  return GetText("get_FunctionField", &D::functionField, pVal);
}
HRESULT CCustomizationBreakdownType::put_FunctionField(BSTR newVal) {
  return PutText("put_FunctionField", &D::functionField, newVal);
}
HRESULT CCustomizationBreakdownType::get_DefaultGraphLayout(BSTR* pVal) {
  return GetText("get_DefaultGraphLayout", &D::defaultGraphLayout, pVal);
}
HRESULT CCustomizationBreakdownType::put_DefaultGraphLayout(BSTR newVal) {
  return PutText("put_DefaultGraphLayout", &D::defaultGraphLayout, newVal);
}

HRESULT CCustomizationBreakdownType::get_Enabled(VARIANT_BOOL* pVal) { return GetFlag("get_Enabled", &D::enabled, pVal); }

HRESULT CCustomizationBreakdownType::put_Enabled(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_Enabled", [&]() -> HRESULT {
    ObjectLock lock(this);
    // Any nonzero value enables, 1 as well as VARIANT_TRUE (-1).
    data_.enabled = newVal != VARIANT_FALSE;
    data_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationBreakdownType::get_Updated(VARIANT_BOOL* pVal) { return GetFlag("get_Updated", &D::updated, pVal); }
HRESULT CCustomizationBreakdownType::get_Deleted(VARIANT_BOOL* pVal) { return GetFlag("get_Deleted", &D::deleted, pVal); }
HRESULT CCustomizationBreakdownType::get_New(VARIANT_BOOL* pVal) { return GetFlag("get_New", &D::isNew, pVal); }

HRESULT CCustomizationBreakdownType::SetDeleted(VARIANT_BOOL deleted) {
  ObjectLock lock(this);
  // Leaves the updated mark alone, so a deletion can be taken back: with VARIANT_FALSE, a type
  // without another mark has no record again.
  data_.deleted = deleted != VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationBreakdownType::GetRecordText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  CChangesTextWriter writer;
  const HRESULT hr = AddChangesRecord(writer);
  // Covers two outcomes: a failure returns its code, while an unchanged type returns S_OK with the
  // text still null, so callers must test the pointer too.
  if (FAILED(hr) || writer.Empty()) return hr;
  return Global::CopyToBstr(writer.Text(), text);
}
