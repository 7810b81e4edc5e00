/*
 * Keeps the templates in a map that is replaced and not edited, so a reader can walk the map it
 * took while another thread adds, renames or loads. A load builds a whole new map and publishes it
 * with its digest; add and rename copy the current map, change the copy and swap it in under the
 * section's lock. Removal only sets a mark on the template, so lookups by callers test that mark
 * after Find.
 */
#include "customization/report_templates_section.h"

#include "customization/section_items.h"
#include "customization/section_of_project.h"
#include "customization/section_text.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"

namespace {

const LONG kNotFound = 12000;     // KxAPI_REPORT_PROJECT_TEMPLATE_NOT_FOUND
const LONG kDuplicate = 12001;    // KxAPI_REPORT_PROJECT_TEMPLATE_DUPLICATE
const LONG kIllegalName = 12002;  // KxAPI_REPORT_PROJECT_TEMPLATE_ILLEGAL_NAME
const LONG kLoadFailed = 12003;   // KxAPI_REPORT_PROJECT_TEMPLATE_LOAD_FAILED
const LONG kIsTemplate = 12004;   // KxAPI_REPORT_PROJECT_TEMPLATE_IS_TEMPLATE

}  // namespace

CCustomizationReportProjectTemplates::CCustomizationReportProjectTemplates()
    : CItemsSection(u"ReportProjectTemplates") {}

HRESULT CCustomizationReportProjectTemplates::ParseSectionText(const WCHAR* text) {
  return SectionOperation([&]() -> HRESULT {
    CSectionText read;
    // S_FALSE is a success code, so FAILED lets it through and it needs its own test; it becomes
    // 12003.
    HRESULT hr = Global::ReadSectionText(CBstr(text ? text : u""), read);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) return Global::MakeKxError(kLoadFailed, GUID_NULL, GUID_NULL);
    // Without columns only the digest moves on and the present templates stay, with their pending
    // edits.
    if (!read.hasColumns) {
      SetDigest(read.digest);
      return S_OK;
    }
    CRemApiLinkXPtr link;
    CBstr projectKey;
    // Link and key are copied once before the loop, so all templates of one load share the same
    // binding.
    BindingCopy(link, projectKey);
    // The rows fill a separate map, and Publish comes after the last one. A row that fails midway
    // therefore drops the new map and leaves the old templates and digest in use. Each load makes
    // new objects; a template a caller still holds from before is no longer the one in the map.
    auto next = std::make_shared<ReportTemplateMap>();
    for (const CSectionRecord& row : read.rows) {
      CBstr fieldList;
      const ReportTemplateData data = CCustomizationReportProjectTemplate::DataOfRow(read, row, fieldList);
      CComPtr<CCustomizationReportProjectTemplate> made;
      hr = CCustomizationReportProjectTemplate::Create(link, projectKey, data, fieldList, made);
      if (FAILED(hr)) return hr;
      (*next)[Global::ReportTemplateKey(data.name, data.category)] = made;
    }
    Publish(std::move(next), read.digest);
    return S_OK;
  });
}

// Returns removed templates too, so callers must test IsDeleted themselves. The result holds its
// own reference and stays valid after the map is replaced.
CComPtr<CCustomizationReportProjectTemplate> CCustomizationReportProjectTemplates::Find(BSTR name, BSTR category) {
  std::shared_ptr<const ReportTemplateMap> templates = Current();
  auto it = templates->find(Global::ReportTemplateKey(name, category));
  return it == templates->end() ? CComPtr<CCustomizationReportProjectTemplate>() : it->second;
}

HRESULT CCustomizationReportProjectTemplates::AddReportProjectTemplate(BSTR Name, BSTR Category,
                                                                       ICustomizationReportProjectTemplate** pVal) {
  return KxMethod(this, "AddReportProjectTemplate", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    const CBstr name(Name ? Name : u"");
    const CBstr category(Category ? Category : u"");
    if (name.IsBlank() || category.IsBlank()) return Global::FailWithCode(kIllegalName);
    const CBstr key = Global::ReportTemplateKey(name, category);
    CComPtr<CCustomizationReportProjectTemplate> found;
    {
      // Search and insertion share one lock, so two threads adding the same key cannot both find
      // it free and overwrite each other.
      SectionLock lock(sectionLock_);
      std::shared_ptr<const ReportTemplateMap> templates = snapshot_;
      auto it = templates->find(key);
      if (it == templates->end()) {
        ReportTemplateData data;
        data.name = name;
        data.category = category;
        data.isNew = true;
        HRESULT hr = CCustomizationReportProjectTemplate::Create(Link(), ProjectKey(), data, CBstr(), found);
        if (FAILED(hr)) return hr;
        // Copies the map of pointers, not the templates: both maps refer to the same objects, and
        // readers of the old one are undisturbed.
        auto next = std::make_shared<ReportTemplateMap>(*templates);
        (*next)[key] = found;
        snapshot_ = std::move(next);
        *pVal = found.Detach();
        return S_OK;
      }
      // The existing template is taken out of the locked block so that its own lock is not
      // requested under the section's.
      found = it->second;
    }
    if (!found->IsDeleted()) return Global::FailWithCode(kDuplicate);
    // Reviving keeps the object and its data. A loaded template with id 7 that is removed and
    // added again still has id 7 and is not new; if nothing else was edited, it gives no changes
    // record.
    HRESULT hr = found->SetDeleted(VARIANT_FALSE);
    if (FAILED(hr)) return hr;
    *pVal = found.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationReportProjectTemplates::RemoveReportProjectTemplate(BSTR Name, BSTR Category) {
  return KxMethod(this, "RemoveReportProjectTemplate", [&]() -> HRESULT {
    CComPtr<CCustomizationReportProjectTemplate> found = Find(Name, Category);
    // Removing twice gives 12000 the second time, since a marked template counts as absent.
    if (!found || found->IsDeleted()) return Global::FailWithCode(kNotFound);
    if (found->IsFromTemplate()) return Global::FailWithCode(kIsTemplate);
    return found->SetDeleted(VARIANT_TRUE);
  });
}

HRESULT CCustomizationReportProjectTemplates::GetReportProjectTemplate(BSTR Name, BSTR Category,
                                                                       ICustomizationReportProjectTemplate** pVal) {
  return KxMethod(this, "GetReportProjectTemplate", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CComPtr<CCustomizationReportProjectTemplate> found = Find(Name, Category);
    if (!found || found->IsDeleted()) return Global::FailWithCode(kNotFound);
    *pVal = found.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationReportProjectTemplates::get_ReportProjectTemplates(IList** pVal) {
  return KxMethod(this, "get_ReportProjectTemplates", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // One snapshot serves the whole walk, so no section lock is held while the templates are asked
    // or the list is filled.
    std::shared_ptr<const ReportTemplateMap> templates = Current();
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    for (const auto& entry : *templates) {
      if (entry.second->IsDeleted()) continue;
      // The variant borrows the pointer without AddRef, so it must not be cleared; the snapshot
      // keeps the template alive during Add.
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      item.pdispVal = static_cast<ICustomizationReportProjectTemplate*>(entry.second.p);
      hr = list->Add(item);
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationReportProjectTemplates::IsReportProjectTemplateExist(BSTR Name, BSTR Category,
                                                                           VARIANT_BOOL* pVal) {
  return KxMethod(this, "IsReportProjectTemplateExist", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // A removed template reads as not existing, although its key is still in the map and would
    // block a rename to it.
    CComPtr<CCustomizationReportProjectTemplate> found = Find(Name, Category);
    *pVal = Global::AsVariantBool(found && !found->IsDeleted());
    return S_OK;
  });
}

HRESULT CCustomizationReportProjectTemplates::RenameReportProjectTemplate(BSTR category, BSTR oldName, BSTR newName,
                                                                          IUnknown* reportTemplate) {
  return KxMethod(this, "RenameReportProjectTemplate", [&]() -> HRESULT {
    const CBstr from = Global::ReportTemplateKey(oldName, category);
    const CBstr to = Global::ReportTemplateKey(newName, category);
    // Null or an object of another class gives a null given, which the checks below refuse.
    CCustomizationReportProjectTemplate* given = dynamic_cast<CCustomizationReportProjectTemplate*>(reportTemplate);
    SectionLock lock(sectionLock_);
    std::shared_ptr<const ReportTemplateMap> templates = snapshot_;
    auto held = templates->find(to);
    // The new key may be held by the same template, as when only the letter case changes. The
    // pointer comparison lets that through and refuses any other holder.
    if (held != templates->end() && held->second.p != given) return Global::FailWithCode(kDuplicate);
    auto it = templates->find(from);
    if (it == templates->end() || !given || it->second.p != given) return Global::FailWithCode(kNotFound);
    auto next = std::make_shared<ReportTemplateMap>(*templates);
    // The old key must go before the new one is set: for "Sales" to "SALES" both are one key to
    // the map, and erasing last would lose the template. The template's own name is not touched
    // here; put_Name sets it afterwards.
    CComPtr<CCustomizationReportProjectTemplate> moved = it->second;
    next->erase(from);
    (*next)[to] = moved;
    snapshot_ = std::move(next);
    return S_OK;
  });
}
