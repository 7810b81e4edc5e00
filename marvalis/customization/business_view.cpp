/*
 * Holds one business view's data and turns it from and into text records. Loading and writing
 * share one column table, and each setter raises the updated mark, one of the three that make
 * AddChangesRecord write the view. Most text and flag accessors run through three helpers that
 * take a pointer to the field and use it under the object's lock. A rename is the exception: the
 * section keys its views by name, so it has to accept the new name before the view stores it.
 */
#include "customization/business_view.h"

#include <atomic>

#include "customization/business_views_section.h"
#include "customization/section_columns.h"
#include "customization/section_of_project.h"
#include "customization/section_text.h"
#include "runtime/com/method_boundary.h"

namespace {

typedef BusinessViewData BV;

// The columns of a view in the order of its record.
const SectionColumn<BV> kBusinessViewColumns[] = {
    DecimalColumn<BV>(u"BV_ID", &BV::id),
    TextColumn<BV>(u"BV_NAME", &BV::name),
    TextColumn<BV>(u"BV_LABEL", &BV::label),
    TextColumn<BV>(u"BV_DQL", &BV::dql),
    TextColumn<BV>(u"BV_DESCRIPTION", &BV::description),
    TextColumn<BV>(u"BV_COLUMN_LABEL_MAPPING", &BV::columnLabelMapping),
    TextColumn<BV>(u"BV_KEYWORDS", &BV::keywords),
    FlagColumn<BV>(u"BV_IS_PUBLISHED", &BV::isPublished),
};
// Read only.
const SectionColumn<BV> kLoadOnlyColumns[] = {FlagColumn<BV>(u"IS_TEMPLATE", &BV::isTemplate)};

// The ids of the views made here: -1, -2, ... in the process.
std::atomic<LONG> g_lastBusinessViewId{0};

}  // namespace

HRESULT CCustomizationBusinessView::Create(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                           const BusinessViewData& data, CComPtr<CCustomizationBusinessView>& view) {
  CComPtr<CCustomizationBusinessView> made;
  const HRESULT hr = KxCreate<CCustomizationBusinessView>(&made);
  if (FAILED(hr)) return hr;
  made->BindCustomization(link, projectKey);
  // No lock is needed yet: the object is not shared until view is assigned, which happens only on
  // success.
  made->data_ = data;
  view = made;
  return S_OK;
}

BusinessViewData CCustomizationBusinessView::DataOfRow(const CSectionText& text, const CSectionRecord& row) {
  BusinessViewData data;
  ReadColumns(kBusinessViewColumns, text, row, data);
  // These columns are read here but left out of AddChangesRecord, so the template flag is never
  // written back. The three change marks keep their false defaults, so a freshly loaded view has
  // no record to write.
  ReadColumns(kLoadOnlyColumns, text, row, data);
  return data;
}

BusinessViewData CCustomizationBusinessView::NewViewData(const CBstr& name, const CBstr& label) {
  BusinessViewData data;
  // The atomic decrement returns the new value, so from 0 the first call gives -1, the next -2,
  // and two threads adding at once get different ids.
  data.id = --g_lastBusinessViewId;
  data.name = name;
  data.label = label;
  data.isNew = true;
  return data;
}

void CCustomizationBusinessView::Rebind(const CRemApiLinkXPtr& link, const CBstr& projectKey) {
  ObjectLock lock(this);
  BindCustomization(link, projectKey);
}

// Returns a copy made under the lock, so that put_Name can go to the root without holding it.
CBstr CCustomizationBusinessView::KeyCopy() {
  ObjectLock lock(this);
  return ProjectKey();
}

void CCustomizationBusinessView::AddChangesRecord(CChangesTextWriter& changes) {
  ObjectLock lock(this);
  // An unchanged view adds nothing at all; GetChangeRecord tells a change from none by the writer
  // staying empty.
  if (!data_.updated && !data_.deleted && !data_.isNew) return;
  WriteColumns(kBusinessViewColumns, data_, changes);
  // The marks are passed as bools in the order deleted, updated, new, and swapping two would still
  // compile. A view added and then removed carries all three and still gets a record.
  WriteMarks(data_.deleted, data_.updated, data_.isNew, changes);
  changes.EndRecord();
}

bool CCustomizationBusinessView::IsChanged() {
  ObjectLock lock(this);
  return data_.updated || data_.deleted || data_.isNew;
}

bool CCustomizationBusinessView::IsDeleted() {
  ObjectLock lock(this);
  return data_.deleted;
}

LONG CCustomizationBusinessView::Id() {
  ObjectLock lock(this);
  return data_.id;
}

HRESULT CCustomizationBusinessView::GetText(const char* method, CBstr BusinessViewData::*member, BSTR* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ObjectLock lock(this);
    return Global::CopyToBstr(data_.*member, out);
  });
}

HRESULT CCustomizationBusinessView::PutText(const char* method, CBstr BusinessViewData::*member, BSTR value) {
  return KxMethod(this, method, [&]() -> HRESULT {
    // Only a null pointer is refused. The updated mark is raised even when the new text equals the
    // old.
    if (!value) return E_POINTER;
    const CBstr text(value);
    ObjectLock lock(this);
    data_.*member = text;
    data_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationBusinessView::GetFlag(const char* method, bool BusinessViewData::*member, VARIANT_BOOL* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ObjectLock lock(this);
    *out = Global::AsVariantBool(data_.*member);
    return S_OK;
  });
}

HRESULT CCustomizationBusinessView::get_Name(BSTR* pVal) { return GetText("get_Name", &BV::name, pVal); }

HRESULT CCustomizationBusinessView::put_Name(BSTR newVal) {
  return KxMethod(this, "put_Name", [&]() -> HRESULT {
    if (!newVal) return E_POINTER;
    const CBstr name(newVal);
    CBstr current;
    {
      // The lock ends with this block, because the rename below takes the section's lock and must
      // not do so while the view's is held.
      ObjectLock lock(this);
      current = data_.name;
    }
    CComPtr<IUnknown> held;
    CCustomizationBusinessViews* section = nullptr;
    HRESULT hr = Global::SectionOfProject(KeyCopy(), CustomizationSectionId::kBusinessViews, held, section);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationBusinessViewsInternal> internal;
    hr = held->QueryInterface(KxIidOf<ICustomizationBusinessViewsInternal>(), reinterpret_cast<void**>(&internal));
    if (FAILED(hr)) return hr;
    // RenameBusinessView takes plain BSTR but only copies both names, so casting const away
    // changes nothing. If another view holds the new name it returns 9400, and this view keeps its
    // old name and marks.
    hr = internal->RenameBusinessView(const_cast<BSTR>(current.GetString()), const_cast<BSTR>(name.GetString()),
                                      static_cast<ICustomizationBusinessView*>(this));
    if (FAILED(hr)) return hr;
    ObjectLock lock(this);
    data_.name = name;
    data_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationBusinessView::get_ID(LONG* pVal) {
  return KxMethod(this, "get_ID", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = Id();
    return S_OK;
  });
}

HRESULT CCustomizationBusinessView::get_Updated(VARIANT_BOOL* pVal) { return GetFlag("get_Updated", &BV::updated, pVal); }
HRESULT CCustomizationBusinessView::get_Deleted(VARIANT_BOOL* pVal) { return GetFlag("get_Deleted", &BV::deleted, pVal); }
HRESULT CCustomizationBusinessView::get_New(VARIANT_BOOL* pVal) { return GetFlag("get_New", &BV::isNew, pVal); }
HRESULT CCustomizationBusinessView::get_Dql(BSTR* pVal) { return GetText("get_Dql", &BV::dql, pVal); }
HRESULT CCustomizationBusinessView::put_Dql(BSTR newVal) { return PutText("put_Dql", &BV::dql, newVal); }
HRESULT CCustomizationBusinessView::get_IsPublished(VARIANT_BOOL* pVal) {
  return GetFlag("get_IsPublished", &BV::isPublished, pVal);
}

HRESULT CCustomizationBusinessView::put_IsPublished(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_IsPublished", [&]() -> HRESULT {
    ObjectLock lock(this);
    // Any nonzero value counts as true. VARIANT_TRUE is -1, so a test against it would store false
    // for a caller that passes 1.
    data_.isPublished = newVal != VARIANT_FALSE;
    data_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationBusinessView::get_IsTemplate(VARIANT_BOOL* pVal) {
  return GetFlag("get_IsTemplate", &BV::isTemplate, pVal);
}
HRESULT CCustomizationBusinessView::get_Description(BSTR* pVal) {
  return GetText("get_Description", &BV::description, pVal);
}
HRESULT CCustomizationBusinessView::put_Description(BSTR newVal) {
  return PutText("put_Description", &BV::description, newVal);
}
HRESULT CCustomizationBusinessView::get_Label(BSTR* pVal) { return GetText("get_Label", &BV::label, pVal); }
HRESULT CCustomizationBusinessView::put_Label(BSTR newVal) { return PutText("put_Label", &BV::label, newVal); }
HRESULT CCustomizationBusinessView::get_ColumnLabelMapping(BSTR* pVal) {
  return GetText("get_ColumnLabelMapping", &BV::columnLabelMapping, pVal);
}
HRESULT CCustomizationBusinessView::put_ColumnLabelMapping(BSTR newVal) {
  return PutText("put_ColumnLabelMapping", &BV::columnLabelMapping, newVal);
}
HRESULT CCustomizationBusinessView::get_Keywords(BSTR* pVal) { return GetText("get_Keywords", &BV::keywords, pVal); }
HRESULT CCustomizationBusinessView::put_Keywords(BSTR newVal) { return PutText("put_Keywords", &BV::keywords, newVal); }

HRESULT CCustomizationBusinessView::SetDeleted(VARIANT_BOOL deleted) {
  ObjectLock lock(this);
  data_.deleted = deleted != VARIANT_FALSE;
  // Updated is raised for FALSE as well, so a revived view is written with the changes.
  data_.updated = true;
  return S_OK;
}

HRESULT CCustomizationBusinessView::GetChangeRecord(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  CChangesTextWriter writer;
  AddChangesRecord(writer);
  // S_OK with a null text means no change, so callers have to test the text and not only the
  // result.
  if (writer.Empty()) return S_OK;
  return Global::CopyToBstr(writer.Text(), text);
}
