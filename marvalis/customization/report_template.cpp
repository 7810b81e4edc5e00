/*
 * Holds one template's data and pending marks, and moves them between a section row, COM callers
 * and the changes text. A load runs DataOfRow and then Create for a row; later property edits set
 * the updated mark, and AddChangesRecord writes the template out if it is marked. Methods that
 * need the section, the server or a walk over the field list copy what they need under the lock,
 * release it and then call out. A rename goes through the section first, since the section finds
 * its templates by name and category.
 */
#include "customization/report_template.h"

#include <string_view>

#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "kx/comutil.h"
#include "customization/report_templates_section.h"
#include "customization/section_columns.h"
#include "customization/section_of_project.h"
#include "customization/section_text.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/list_items.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {

typedef ReportTemplateData RT;

const LONG kTemplateDuplicate = 12001;  // KxAPI_REPORT_PROJECT_TEMPLATE_DUPLICATE

// The columns of a template in the order of its record (RPT_FIELD_LIST follows).
const SectionColumn<RT> kTemplateColumns[] = {
    DecimalColumn<RT>(u"RPT_ID", &RT::id),
    TextColumn<RT>(u"RPT_NAME", &RT::name),
    TextColumn<RT>(u"RPT_CATEGORY", &RT::category),
    TextColumn<RT>(u"RPT_TEMPLATE_TYPE", &RT::templateType),
    TextColumn<RT>(u"RPT_FILENAME", &RT::fileName),
    FlagColumn<RT>(u"RPT_IS_DEFAULT", &RT::isDefault),
    TextColumn<RT>(u"RPT_MODIFIED_BY", &RT::modifiedBy),
    TextColumn<RT>(u"RPT_FILE_LAST_MODIFIED", &RT::lastModified),
};
// Read only.
const SectionColumn<RT> kTemplateLoadOnlyColumns[] = {FlagColumn<RT>(u"IS_TEMPLATE", &RT::isTemplate)};

// A list of the names of a field list text: split at ',', empty names kept but a trailing one.
HRESULT FieldListOf(const CBstr& text, CComPtr<IList>& list) {
  // Each ',' or the closing null ends a name that began at start. "A,,B," gives "A", "" and "B":
  // the empty rest after the last comma meets the null and is dropped. An empty text gives an
  // empty list, and "," gives one empty name.
  HRESULT hr = Global::CreatePlainList(&list);
  if (FAILED(hr)) return hr;
  const WCHAR* start = text.GetString();
  for (const WCHAR* at = start;; ++at) {
    if (*at != u',' && *at != 0) continue;
    const CBstr name(start, static_cast<int>(at - start));
    // Tests for the null as well as for an empty name, because an empty name before a ',' must
    // still be added to keep the later names in their places.
    if (*at == 0 && name.IsEmpty()) break;
    _variant_t value;
    name.CopyTo(&value);
    hr = list->Add(value);
    if (FAILED(hr)) return hr;
    if (*at == 0) break;
    start = at + 1;
  }
  return S_OK;
}

}  // namespace

namespace Global {

// Null and empty parts give the same key: a null name with the category "Bugs" yields "$$$Bugs".
// The letter case is kept in the text; it is the section's map that ignores it when comparing.
CBstr ReportTemplateKey(const WCHAR* name, const WCHAR* category) {
  return CBstr(name ? name : u"") + u"$$$" + CBstr(category ? category : u"");
}

}  // namespace Global

HRESULT CCustomizationReportProjectTemplate::Create(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                                    const ReportTemplateData& data, const CBstr& fieldList,
                                                    CComPtr<CCustomizationReportProjectTemplate>& made) {
  // The work is done on a local pointer and made is set last, so a failing field list releases the
  // half-built object and leaves made as it was.
  CComPtr<CCustomizationReportProjectTemplate> object;
  HRESULT hr = KxCreate<CCustomizationReportProjectTemplate>(&object);
  if (FAILED(hr)) return hr;
  // Stores the link and project key on the object; put_Name, SetCategory and get_IsRemovable later
  // use the key to find the section.
  object->BindCustomization(link, projectKey);
  object->data_ = data;
  hr = FieldListOf(fieldList, object->fields_);
  if (FAILED(hr)) return hr;
  made = object;
  return S_OK;
}

ReportTemplateData CCustomizationReportProjectTemplate::DataOfRow(const CSectionText& text, const CSectionRecord& row,
                                                                  CBstr& fieldList) {
  // Neither column table reads the pending marks, so they keep their false defaults and a freshly
  // loaded template gives no changes record until it is edited.
  ReportTemplateData data;
  ReadColumns(kTemplateColumns, text, row, data);
  // IS_TEMPLATE sits in a table of its own so that it is read here but left out of the record that
  // AddChangesRecord writes.
  ReadColumns(kTemplateLoadOnlyColumns, text, row, data);
  fieldList = text.NamedText(row, u"RPT_FIELD_LIST");
  return data;
}

HRESULT CCustomizationReportProjectTemplate::FieldListText(CComPtr<IList> fields, CBstr& text) {
  // The inverse of FieldListOf: "A", "" and "B" become "A,,B". The comma depends on the first flag
  // and not on text being empty; otherwise "" and "B" would become "B" instead of ",B".
  text = CBstr();
  bool first = true;
  return Global::ForEachListItem(fields, [&](const VARIANT& item) -> HRESULT {
    if (!first) text += u",";
    first = false;
    text += CBstr(item);
    return S_OK;
  });
}

HRESULT CCustomizationReportProjectTemplate::AddChangesRecord(CChangesTextWriter& changes) {
  ReportTemplateData data;
  CComPtr<IList> fields;
  {
    // Takes data and list in one locked step so that the record shows a single state. The list is
    // walked after the lock is gone, since it may be an object that a caller handed to put_Fields.
    ObjectLock lock(this);
    if (!data_.updated && !data_.deleted && !data_.isNew) return S_OK;
    data = data_;
    fields = fields_;
  }
  CBstr fieldList;
  // The names are joined before the first column is written, so a list that fails leaves no
  // partial record in changes.
  const HRESULT hr = FieldListText(fields, fieldList);
  if (FAILED(hr)) return hr;
  WriteColumns(kTemplateColumns, data, changes);
  changes.Add(u"RPT_FIELD_LIST", fieldList.GetString());
  // The marks are independent and more than one can be set: a template added, edited and then
  // removed passes all three as true. They are only read here, so writing the record does not
  // clear them.
  WriteMarks(data.deleted, data.updated, data.isNew, changes);
  changes.EndRecord();
  return S_OK;
}

bool CCustomizationReportProjectTemplate::IsChanged() {
  ObjectLock lock(this);
  return data_.updated || data_.deleted || data_.isNew;
}

bool CCustomizationReportProjectTemplate::IsDeleted() {
  ObjectLock lock(this);
  return data_.deleted;
}

bool CCustomizationReportProjectTemplate::IsFromTemplate() {
  ObjectLock lock(this);
  return data_.isTemplate;
}

// The caller must hold the lock. The comparison runs only while updated is false, because the mark
// is never taken back here: changing "a" to "b" and back to "a" leaves the template updated. The
// text is stored in either case.
void CCustomizationReportProjectTemplate::SetText(CBstr ReportTemplateData::*member, const CBstr& text) {
  if (!data_.updated && std::u16string_view(text.GetString()) != std::u16string_view((data_.*member).GetString())) {
    data_.updated = true;
  }
  data_.*member = text;
}

// Shared body of the text getters; method is the name handed to the method boundary. The BSTR is
// made under the lock, so a setter on another thread cannot replace the text during the copy.
HRESULT CCustomizationReportProjectTemplate::GetText(const char* method, CBstr ReportTemplateData::*member, BSTR* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ObjectLock lock(this);
    return Global::CopyToBstr(data_.*member, out);
  });
}

HRESULT CCustomizationReportProjectTemplate::PutText(const char* method, CBstr ReportTemplateData::*member,
                                                     BSTR value) {
  return KxMethod(this, method, [&]() -> HRESULT {
    // A null BSTR counts as an empty text, and the copy is made before the lock is taken.
    const CBstr text(value ? value : u"");
    ObjectLock lock(this);
    SetText(member, text);
    return S_OK;
  });
}

// Has no method boundary of its own: the property getters wrap it, while the internal ones such as
// GetUpdated call it directly.
HRESULT CCustomizationReportProjectTemplate::GetFlag(bool ReportTemplateData::*member, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  ObjectLock lock(this);
  *out = Global::AsVariantBool(data_.*member);
  return S_OK;
}

// Leaves updated alone, unlike the property setters. SetUpdated itself comes through here, and
// clearing that mark must not set it again. Every nonzero value counts as true, 1 as well as
// VARIANT_TRUE (-1).
HRESULT CCustomizationReportProjectTemplate::SetFlag(bool ReportTemplateData::*member, VARIANT_BOOL value) {
  ObjectLock lock(this);
  data_.*member = value != VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationReportProjectTemplate::get_ID(LONG* pVal) {
  return KxMethod(this, "get_ID", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = data_.id;
    return S_OK;
  });
}

HRESULT CCustomizationReportProjectTemplate::get_Name(BSTR* pVal) { return GetText("get_Name", &RT::name, pVal); }

HRESULT CCustomizationReportProjectTemplate::put_Name(BSTR newVal) {
  return KxMethod(this, "put_Name", [&]() -> HRESULT {
    const CBstr name(newVal ? newVal : u"");
    CBstr current, category, projectKey;
    {
      // Copies the current key parts and leaves the lock before the section is called, so the two
      // locks are not nested here.
      ObjectLock lock(this);
      current = data_.name;
      category = data_.category;
      projectKey = ProjectKey();
    }
    CComPtr<IUnknown> held;
    CCustomizationReportProjectTemplates* section = nullptr;
    // section is a plain pointer and held carries the reference, so held has to stay in scope for
    // as long as either is used.
    HRESULT hr = Global::SectionOfProject(projectKey, CustomizationSectionId::kReportProjectTemplates, held, section);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationReportProjectTemplatesInternal> internal;
    hr = held->QueryInterface(KxIidOf<ICustomizationReportProjectTemplatesInternal>(),
                              reinterpret_cast<void**>(&internal));
    if (FAILED(hr)) return hr;
    // The section moves its key before the name changes here, so a refused rename leaves both as
    // they were. The cast picks one interface base to pass as IUnknown; the section casts it back
    // to compare it with the object it holds.
    hr = internal->RenameReportProjectTemplate(const_cast<BSTR>(category.GetString()),
                                               const_cast<BSTR>(current.GetString()),
                                               const_cast<BSTR>(name.GetString()),
                                               static_cast<ICustomizationReportProjectTemplate*>(this));
    if (FAILED(hr)) return hr;
    ObjectLock lock(this);
    // Renaming "Sales" to "SALES" passes the section, whose keys ignore case, and marks the
    // template updated, since SetText compares case. The very same name leaves the mark as it was.
    SetText(&RT::name, name);
    return S_OK;
  });
}

HRESULT CCustomizationReportProjectTemplate::get_TemplateCategory(BSTR* pVal) {
  return GetText("get_TemplateCategory", &RT::category, pVal);
}
HRESULT CCustomizationReportProjectTemplate::get_FileName(BSTR* pVal) {
  return GetText("get_FileName", &RT::fileName, pVal);
}
HRESULT CCustomizationReportProjectTemplate::put_FileName(BSTR newVal) {
  return PutText("put_FileName", &RT::fileName, newVal);
}
HRESULT CCustomizationReportProjectTemplate::get_ModifiedBy(BSTR* pVal) {
  return GetText("get_ModifiedBy", &RT::modifiedBy, pVal);
}

HRESULT CCustomizationReportProjectTemplate::get_IsDefault(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsDefault", [&]() -> HRESULT { return GetFlag(&RT::isDefault, pVal); });
}

HRESULT CCustomizationReportProjectTemplate::put_IsDefault(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_IsDefault", [&]() -> HRESULT {
    ObjectLock lock(this);
    data_.isDefault = newVal != VARIANT_FALSE;
    // Marks the template even when the flag keeps its value, unlike the text setters, which
    // compare first.
    data_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationReportProjectTemplate::get_Fields(IList** pVal) {
  return KxMethod(this, "get_Fields", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CComPtr<IList> fields;
    {
      // Only the list pointer is taken under the lock. The names then go into a new list, so
      // adding to or removing from the returned list does not alter the template; a caller has to
      // hand a list to put_Fields for that.
      ObjectLock lock(this);
      fields = fields_;
    }
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    hr = Global::ForEachListItem(fields, [&](const VARIANT& item) -> HRESULT { return list->Add(item); });
    if (FAILED(hr)) return hr;
    *pVal = list.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationReportProjectTemplate::put_Fields(IList* newVal) {
  return KxMethod(this, "put_Fields", [&]() -> HRESULT {
    // Declared before the lock so that it is destroyed after it: the old list's last reference may
    // go here, and its release then runs outside the lock.
    CComPtr<IList> previous;
    ObjectLock lock(this);
    previous = fields_;
    fields_ = newVal;
    data_.updated = true;
    return S_OK;
  });
}

HRESULT CCustomizationReportProjectTemplate::get_LastModified(BSTR* pVal) {
  return GetText("get_LastModified", &RT::lastModified, pVal);
}
HRESULT CCustomizationReportProjectTemplate::put_LastModified(BSTR newVal) {
  return PutText("put_LastModified", &RT::lastModified, newVal);
}
HRESULT CCustomizationReportProjectTemplate::get_TemplateType(BSTR* pVal) {
  return GetText("get_TemplateType", &RT::templateType, pVal);
}
HRESULT CCustomizationReportProjectTemplate::put_TemplateType(BSTR newVal) {
  return PutText("put_TemplateType", &RT::templateType, newVal);
}

HRESULT CCustomizationReportProjectTemplate::get_IsTemplate(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsTemplate", [&]() -> HRESULT { return GetFlag(&RT::isTemplate, pVal); });
}

HRESULT CCustomizationReportProjectTemplate::get_IsRemovable(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsRemovable", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    LONG id = 0;
    CBstr projectKey;
    {
      ObjectLock lock(this);
      // The id goes to the server as it stands, -1 for a template made by AddReportProjectTemplate
      // that has not been given another.
      id = data_.id;
      projectKey = ProjectKey();
    }
    CComPtr<IUnknown> held;
    CCustomizationReportProjectTemplates* section = nullptr;
    HRESULT hr = Global::SectionOfProject(projectKey, CustomizationSectionId::kReportProjectTemplates, held, section);
    if (FAILED(hr)) return hr;
    CFRec request;
    request.AddLong(u"ID", id);
    CComBSTR answer;
    Global::ServerCalls(section->CurrentLink())
        .GenericFRecCall(CComBSTR(u"IsRemovableReportProjectTemplate"), CComBSTR(request.GetRecordString().GetString()),
                         &answer);
    CFRec reply(KxBstrText(answer));
    // An answer without a record is an error and not a "no"; the out value is already
    // VARIANT_FALSE by then.
    if (reply.ReadRecord() != 1) return KxMethodError(E_FAIL, u"The server's answer holds no record.");
    *pVal = Global::AsVariantBool(Global::IsFlagSet(reply.GetValue(u"REMOVABLE")));
    return S_OK;
  });
}

// Marks the template updated even for the id it already has.
HRESULT CCustomizationReportProjectTemplate::SetId(LONG id) {
  ObjectLock lock(this);
  data_.id = id;
  data_.updated = true;
  return S_OK;
}

HRESULT CCustomizationReportProjectTemplate::SetModifiedBy(BSTR modifiedBy) {
  ObjectLock lock(this);
  SetText(&RT::modifiedBy, CBstr(modifiedBy ? modifiedBy : u""));
  return S_OK;
}

HRESULT CCustomizationReportProjectTemplate::SetCategory(BSTR category) {
  return KxMethod(this, "SetCategory", [&]() -> HRESULT {
    const CBstr newCategory(category ? category : u"");
    CBstr name, projectKey;
    {
      // The name and project key are copied first because the section lookup below reads template
      // marks, which takes template locks again.
      ObjectLock lock(this);
      name = data_.name;
      projectKey = ProjectKey();
    }
    CComPtr<IUnknown> held;
    CCustomizationReportProjectTemplates* section = nullptr;
    HRESULT hr = Global::SectionOfProject(projectKey, CustomizationSectionId::kReportProjectTemplates, held, section);
    if (FAILED(hr)) return hr;
    VARIANT_BOOL exists = VARIANT_FALSE;
    hr = section->IsReportProjectTemplateExist(const_cast<BSTR>(name.GetString()),
                                               const_cast<BSTR>(newCategory.GetString()), &exists);
    if (FAILED(hr)) return hr;
    if (exists) return Global::FailWithCode(kTemplateDuplicate);
    ObjectLock lock(this);
    // Reached only after the section reported no live template under the new key, so a refused
    // category leaves data and marks unchanged.
    SetText(&RT::category, newCategory);
    return S_OK;
  });
}

// These six reach the marks directly, with no side effect on each other: SetDeleted, for example,
// leaves updated and isNew as they are.
HRESULT CCustomizationReportProjectTemplate::GetUpdated(VARIANT_BOOL* updated) { return GetFlag(&RT::updated, updated); }
HRESULT CCustomizationReportProjectTemplate::SetUpdated(VARIANT_BOOL updated) { return SetFlag(&RT::updated, updated); }
HRESULT CCustomizationReportProjectTemplate::GetDeleted(VARIANT_BOOL* deleted) { return GetFlag(&RT::deleted, deleted); }
HRESULT CCustomizationReportProjectTemplate::SetDeleted(VARIANT_BOOL deleted) { return SetFlag(&RT::deleted, deleted); }
HRESULT CCustomizationReportProjectTemplate::GetNew(VARIANT_BOOL* isNew) { return GetFlag(&RT::isNew, isNew); }
HRESULT CCustomizationReportProjectTemplate::SetNew(VARIANT_BOOL isNew) { return SetFlag(&RT::isNew, isNew); }
