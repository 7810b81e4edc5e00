/*
 * Keeps one requirement type's data and moves it between server records, COM callers and the
 * changes text. LoadRow fills the object from a section row and InitializeCopy fills a new one
 * from an existing type; the put methods then change single properties. ChangesRecord turns the
 * outcome into one nested record, using updated_ to decide whether the properties go in and the
 * two field maps for the typed fields. The members are shared under lock_, which is not recursive,
 * so anything that locks again or calls into fields, the section or the project runs outside a
 * guarded block.
 */
#include "customization/requirement_type.h"

#include "KxAPIOLELib_fwd.h"
#include "kx/com/combstr.h"
#include "customization/project_customization.h"
#include "customization/requirement_type_icon.h"
#include "customization/section_operation.h"
#include "customization/type_records.h"
#include "kx/text.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"

namespace {

typedef std::lock_guard<std::mutex> Guard;

const LONG kGenError = 1002;  // KxOLE_GENERROR

// Null becomes an empty text, so an absent column and an empty one are stored alike.
CBstr ReqTypeText(const WCHAR* value) { return CBstr(value ? value : u""); }

// The pieces of a comma-separated list: empty pieces are kept, a trailing one is not.
std::vector<CBstr> SplitAtCommas(const WCHAR* text) {
  std::vector<CBstr> pieces;
  if (!text || !*text) return pieces;
  const WCHAR* start = text;
  // For "4,,7," the pieces are "4", "" and "7": the second comma closes an empty piece, and the
  // terminator right after the last comma finds c == start and ends the loop. For "4,7" the
  // terminator first closes the "7" and then ends it.
  for (const WCHAR* c = text;; ++c) {
    if (*c != u',' && *c != 0) continue;
    if (*c == 0 && c == start) break;  // the trailing piece after a last comma
    pieces.emplace_back(start, static_cast<int>(c - start));
    if (*c == 0) break;
    start = c + 1;
  }
  return pieces;
}

// Null on either side counts as empty, and letter case is ignored.
bool SameText(const CBstr& a, const WCHAR* b) { return lstrcmpiW(a.GetString() ? a.GetString() : u"", b ? b : u"") == 0; }

}  // namespace

HRESULT CCustomizationReqType::Create(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                      CComPtr<CCustomizationReqType>& type) {
  // Cleared first, so a failed creation leaves the caller with null and not with an earlier
  // object.
  type = nullptr;
  CComPtr<CCustomizationReqType> made;
  const HRESULT hr = KxCreate<CCustomizationReqType>(&made);
  if (FAILED(hr)) return hr;
  type = made;
  made->BindCustomization(link, projectKey);
  return S_OK;
}

// Takes lock_ itself, so calling it with the lock already held would deadlock; get_ID therefore
// calls it without a guard.
LONG CCustomizationReqType::Id() {
  Guard guard(lock_);
  return id_;
}

CBstr CCustomizationReqType::NameText() {
  Guard guard(lock_);
  return name_;
}

// Works in two phases: the steps that can return an error run first and fill locals, then the
// members are assigned under one guard. An error return therefore leaves the previous state, and
// other threads see either the old row or the new one.
HRESULT CCustomizationReqType::LoadRow(const CSectionRecord& row) {
  return SectionOperation([&]() -> HRESULT {
    const WCHAR* risk = row.ValueByName(u"TPR_RISK_ANALYSIS_TYPE");
    // An absent column counts as type 0, which also keeps a null pointer away from _wtol.
    const LONG riskType = _wtol(risk ? risk : u"0");
    if (riskType < 0 || riskType > 2) {
      return Global::MakeKxError(kGenError, u"Analysis Type value is not legal", GUID_NULL, GUID_NULL);
    }
    CBstr icon = ReqTypeText(row.ValueByName(u"TPR_ICON_STREAM2"));
    // The default is resolved here, at load time, so icon_ holds real icon text afterwards and
    // get_Icon needs no special case for it.
    if (icon.IsEmpty()) {
      HRESULT hr = Global::DefaultRequirementTypeIcon(icon);
      if (FAILED(hr)) return hr;
    }
    const LONG id = _wtol(ReqTypeText(row.ValueByName(u"TPR_TYPE_ID")).GetString());
    TypedFieldMap fields;
    HRESULT hr = Global::LoadTypedFields(Link(), ProjectKey(), row.ValueByName(u"TypedFields"), fields);
    if (FAILED(hr)) return hr;
    // The stamp belongs to the fields just loaded: CheckedFields hands it to RefreshTypedFields
    // together with the map.
    const CBstr stamp = Global::CurrentFieldsStamp(ProjectKey());
    Guard guard(lock_);
    name_ = ReqTypeText(row.ValueByName(u"TPR_NAME"));
    editingControl_ = ReqTypeText(row.ValueByName(u"TPR_EDITING_CONTROL"));
    prefix_ = ReqTypeText(row.ValueByName(u"TPR_PREFIX"));
    hasDirectCoverage_ = Global::IsFlagSet(row.ValueByName(u"TPR_HAS_DIRECT_COVERAGE"));
    riskAnalysisType_ = riskType;
    richTextTemplate_ = ReqTypeText(row.ValueByName(u"TPR_RICH_TEXT_TEMPLATE"));
    icon_ = icon;
    id_ = id;
    validParentTypes_ = SplitAtCommas(row.ValueByName(u"VALID_PARENT_TYPES"));
    validChildTypes_ = SplitAtCommas(row.ValueByName(u"VALID_CHILD_TYPES"));
    template_ = Global::IsFlagSet(row.ValueByName(u"IS_TEMPLATE"));
    // The object now mirrors the row. Clearing the flag and the removed fields drops pending
    // edits, which ChangesRecord would otherwise still report against the newly loaded state.
    updated_ = false;
    fields_ = std::move(fields);
    removedFields_.clear();
    stamp_ = stamp;
    return S_OK;
  });
}

// Takes the parts in turn: id, checked name, a snapshot of the source, cloned fields, then the
// final assignment. An error on the way leaves the id, and perhaps the name, already set while the
// remaining members are untouched.
HRESULT CCustomizationReqType::InitializeCopy(LONG id, const CBstr& name, CCustomizationReqType& source) {
  return SectionOperation([&]() -> HRESULT {
    {
      Guard guard(lock_);
      id_ = id;
    }
    CComBSTR nameText(name.GetString() ? name.GetString() : u"");
    // Going through put_Name applies the duplicate check. It locks the object itself, so the guard
    // around the id has to be closed by now.
    HRESULT hr = put_Name(nameText);
    if (FAILED(hr)) return hr;
    TypedFieldMap sourceFields;
    CBstr editingControl, prefix, icon, richText;
    bool coverage = false;
    LONG risk = 0;
    {
      // The source's lock is held just for this snapshot and never together with this object's own
      // lock, so two types being copied from one another cannot deadlock.
      Guard guard(source.lock_);
      sourceFields = source.fields_;
      editingControl = source.editingControl_;
      prefix = source.prefix_;
      icon = source.icon_;
      richText = source.richTextTemplate_;
      coverage = source.hasDirectCoverage_;
      risk = source.riskAnalysisType_;
    }
    // The cloned fields are tied to the new type's id, not to the source's.
    const CBstr typeId = Global::DecimalText(id);
    TypedFieldMap fields;
    // The map holds pointers, so copying it alone would share the field objects and an edit of the
    // copy would show in the source. Each field gets a new object under the same key.
    for (const auto& entry : sourceFields) {
      CComPtr<CCustomizationTypedField> field;
      hr = CCustomizationTypedField::Create(Link(), ProjectKey(), field);
      if (SUCCEEDED(hr)) hr = field->InitializeCopy(*entry.second, typeId);
      if (FAILED(hr)) return hr;
      fields[entry.first] = field;
    }
    Guard guard(lock_);
    editingControl_ = editingControl;
    prefix_ = prefix;
    icon_ = icon;
    richTextTemplate_ = richText;
    hasDirectCoverage_ = coverage;
    riskAnalysisType_ = risk;
    // These fields were cloned, not loaded, so the copy starts with the same stamp as a newly
    // constructed object.
    stamp_ = Global::kNoFieldsStamp;
    fields_ = std::move(fields);
    updated_ = true;
    return S_OK;
  });
}

// The result can hold "Properties", "TypedFields" (itself made of "Post" and "Delete") and the
// type id. Neither updated_ nor removedFields_ is cleared here, so the changes stay pending until
// LoadRow resets them.
HRESULT CCustomizationReqType::ChangesRecord(CBstr& record) {
  record = CBstr();
  TypedFieldMap fields, removed;
  CFRec out;
  LONG id = 0;
  {
    Guard guard(lock_);
    // Copying the maps keeps the field objects alive and lets them be asked below without holding
    // the lock.
    fields = fields_;
    removed = removedFields_;
    id = id_;
    if (updated_) {
      CFRec properties;
      properties.AddItem(u"TPR_NAME", name_.GetString());
      properties.AddItem(u"TPR_PREFIX", prefix_.GetString());
      properties.AddItem(u"TPR_EDITING_CONTROL", editingControl_.GetString());
      properties.AddItem(u"TPR_HAS_DIRECT_COVERAGE", hasDirectCoverage_ ? u"Y" : u"N");
      properties.AddLong(u"TPR_RISK_ANALYSIS_TYPE", riskAnalysisType_);
      properties.AddItem(u"TPR_ICON_STREAM2", icon_.GetString());
      properties.AddItem(u"TPR_RICH_TEXT_TEMPLATE", richTextTemplate_.GetString());
      // The inner record is turned into text and stored as a single value of the outer one.
      out.AddItem(u"Properties", properties.GetRecordString().GetString());
    }
  }
  CChangesTextWriter post;
  for (const auto& entry : fields) entry.second->AddChangesRecord(post);
  CBstr deleted(u"");
  for (const auto& entry : removed) {
    const LONG fieldId = entry.second->Id();
    // Fields with an id of 0 or less are left out of the deletion list: removed fields with ids
    // 12, -1 and 15, in that map order, give "12,15".
    if (fieldId <= 0) continue;
    if (!deleted.IsEmpty()) deleted += u",";
    deleted += Global::DecimalText(fieldId);
  }
  if (!post.Empty() || !deleted.IsEmpty()) {
    CFRec typedFields;
    if (!post.Empty()) typedFields.AddItem(u"Post", post.Text().GetString());
    if (!deleted.IsEmpty()) typedFields.AddItem(u"Delete", deleted.GetString());
    out.AddItem(u"TypedFields", typedFields.GetRecordString().GetString());
  }
  // Tested before the id is added, because with the id in place an unchanged type would no longer
  // look empty.
  if (out.GetNumberOfAttributes() == 0) return S_OK;
  out.AddLong(u"TPR_TYPE_ID", id);
  record = out.GetRecordString();
  return S_OK;
}

// Walks from the project's customization to its types section and asks there. Call it without
// lock_: the section's answer covers this type as well, so it may need to read this object's name.
HRESULT CCustomizationReqType::NameTaken(const CBstr& name, bool& taken) {
  taken = false;
  CComPtr<ICustomization> customization;
  HRESULT hr = Global::CustomizationOfProject(ProjectKey(), customization);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomization3> latest;
  hr = customization.QueryInterface(&latest);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> section;
  hr = latest->get_Types(&section);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationTypesInternal> types;
  if (!section || FAILED(section.QueryInterface(&types))) return E_FAIL;
  VARIANT_BOOL exists = VARIANT_FALSE;
  hr = types->RequirementTypeExists(CComBSTR(name.GetString() ? name.GetString() : u""), &exists);
  if (FAILED(hr)) return hr;
  taken = exists != VARIANT_FALSE;
  return S_OK;
}

// The getters pass their member by reference without locking; its content is first read below,
// under the guard.
HRESULT CCustomizationReqType::GetText(const char* method, const CBstr& value, BSTR* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    Guard guard(lock_);
    *out = SysAllocString(value.GetString() ? value.GetString() : u"");
    // SysAllocString returns a valid BSTR even for an empty text, so null here can only mean that
    // memory ran out.
    return *out ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CCustomizationReqType::PutText(const char* method, CBstr& value, BSTR text) {
  return KxMethod(this, method, [&]() -> HRESULT {
    Guard guard(lock_);
    // A text differing only in case counts as unchanged: putting "req" over "REQ" keeps "REQ" and
    // marks nothing.
    if (SameText(value, text)) return S_OK;
    value = ReqTypeText(text);
    // A negative id means a new type, which InitializeCopy has already marked, so the flag needs
    // raising only for the others.
    if (id_ >= 0) updated_ = true;
    return S_OK;
  });
}

HRESULT CCustomizationReqType::get_ID(LONG* id) {
  return KxMethod(this, "get_ID", [&]() -> HRESULT {
    if (!id) return E_POINTER;
    *id = Id();
    return S_OK;
  });
}

HRESULT CCustomizationReqType::get_Name(BSTR* name) { return GetText("get_Name", name_, name); }

HRESULT CCustomizationReqType::put_Name(BSTR name) {
  return KxMethod(this, "put_Name", [&]() -> HRESULT {
    const CBstr text = ReqTypeText(name);
    bool taken = false;
    // Asked before the lock is taken, for the reason given at NameTaken. An error from the lookup
    // is returned as it is and the name stays unchanged.
    HRESULT hr = NameTaken(text, taken);
    if (FAILED(hr)) return hr;
    if (taken) {
      return KxMethodError(Global::KxCodeToHResult(KxOLE_INVALID_PARAM), u"The specified name already exists.");
    }
    Guard guard(lock_);
    name_ = text;
    // Set whatever the id is, unlike in PutText.
    updated_ = true;
    return S_OK;
  });
}

HRESULT CCustomizationReqType::get_EditingControl(BSTR* control) {
  return GetText("get_EditingControl", editingControl_, control);
}
HRESULT CCustomizationReqType::put_EditingControl(BSTR control) {
  return PutText("put_EditingControl", editingControl_, control);
}
HRESULT CCustomizationReqType::get_Prefix(BSTR* prefix) { return GetText("get_Prefix", prefix_, prefix); }
HRESULT CCustomizationReqType::put_Prefix(BSTR prefix) { return PutText("put_Prefix", prefix_, prefix); }
HRESULT CCustomizationReqType::get_RichTextTemplate(BSTR* text) {
  return GetText("get_RichTextTemplate", richTextTemplate_, text);
}
HRESULT CCustomizationReqType::put_RichTextTemplate(BSTR text) {
  return PutText("put_RichTextTemplate", richTextTemplate_, text);
}

HRESULT CCustomizationReqType::get_HasDirectCoverage(VARIANT_BOOL* has) {
  return KxMethod(this, "get_HasDirectCoverage", [&]() -> HRESULT {
    if (!has) return E_POINTER;
    Guard guard(lock_);
    *has = hasDirectCoverage_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CCustomizationReqType::get_RiskAnalysisType(LONG* analysisType) {
  return KxMethod(this, "get_RiskAnalysisType", [&]() -> HRESULT {
    if (!analysisType) return E_POINTER;
    Guard guard(lock_);
    *analysisType = riskAnalysisType_;
    return S_OK;
  });
}

HRESULT CCustomizationReqType::put_RiskAnalysisType(LONG analysisType) {
  return KxMethod(this, "put_RiskAnalysisType", [&]() -> HRESULT {
    // The same range as in LoadRow, so a value accepted here can also be loaded again.
    if (analysisType < 0 || analysisType > 2) {
      return KxMethodError(Global::KxCodeToHResult(kGenError), u"Analysis Type value is not legal");
    }
    Guard guard(lock_);
    if (riskAnalysisType_ == analysisType) return S_OK;
    riskAnalysisType_ = analysisType;
    if (id_ >= 0) updated_ = true;
    return S_OK;
  });
}

// LoadRow alone sets this flag; a copy made by InitializeCopy keeps false even when its source is
// a template.
HRESULT CCustomizationReqType::get_IsTemplate(VARIANT_BOOL* isTemplate) {
  return KxMethod(this, "get_IsTemplate", [&]() -> HRESULT {
    if (!isTemplate) return E_POINTER;
    Guard guard(lock_);
    *isTemplate = template_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CCustomizationReqType::GetChangesText(BSTR* text) {
  return KxMethod(this, "GetChangesText", [&]() -> HRESULT {
    if (!text) return E_POINTER;
    *text = nullptr;
    CBstr record;
    HRESULT hr = ChangesRecord(record);
    // Covers both cases: an error is passed on, while an unchanged type returns S_OK with a null
    // text, which callers must expect.
    if (FAILED(hr) || record.IsEmpty()) return hr;
    *text = SysAllocString(record.GetString());
    return *text ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CCustomizationReqType::InitializeAsCopy(LONG id, BSTR name, ICustomizationType* source) {
  return KxMethod(this, "InitializeAsCopy", [&]() -> HRESULT {
    // InitializeCopy reads the source's private members, so a source of another class is refused,
    // as is null.
    CCustomizationReqType* own = source ? dynamic_cast<CCustomizationReqType*>(source) : nullptr;
    if (!own) return E_INVALIDARG;
    return InitializeCopy(id, ReqTypeText(name), *own);
  });
}

HRESULT CCustomizationReqType::LoadFromRecord(VARIANT record) {
  return KxMethod(this, "LoadFromRecord", [&]() -> HRESULT {
    CSectionRecord row;
    HRESULT hr = Global::RecordOfVariant(record, row);
    if (FAILED(hr)) return hr;
    // The row is a local and its values are plain pointers; LoadRow copies what it keeps into
    // members before the row goes away.
    return LoadRow(row);
  });
}
