/*
 * Finds the live section object behind a project key and gives the method helpers for errors and
 * strings. The lookup runs from key to customization root, to the root's ICustomization6, to the
 * getter of the id; nothing is kept between calls, so each call sees the root's current section.
 */
#include "customization/section_of_project.h"

#include "customization/customization.h"
#include "customization/project_customization.h"
#include "customization_business_views.h"
#include "customization_kpi_types.h"
#include "customization_report_templates.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/make_error.h"

namespace Global {

HRESULT SectionObjectOfProject(const CBstr& projectKey, CustomizationSectionId id, CComPtr<IUnknown>& section) {
  section = nullptr;
  CComPtr<ICustomization> customization;
  HRESULT hr = CustomizationOfProject(projectKey, customization);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomization6> latest;
  hr = customization.QueryInterface(&latest);
  if (FAILED(hr)) return hr;
  switch (id) {
    case CustomizationSectionId::kKPITypes: {
      CComPtr<ICustomizationKPITypes> types;
      hr = latest->get_KPITypes(&types);
      // Assigned before hr is checked: the shared test after the switch returns a getter's failure
      // first.
      section = types;
      break;
    }
    case CustomizationSectionId::kBusinessViews: {
      CComPtr<ICustomizationBusinessViews> views;
      hr = latest->get_BusinessViews(&views);
      section = views;
      break;
    }
    case CustomizationSectionId::kReportProjectTemplates: {
      CComPtr<ICustomizationReportProjectTemplates> templates;
      hr = latest->get_ReportProjectTemplates(&templates);
      section = templates;
      break;
    }
    case CustomizationSectionId::kBreakdownTypes: {
      // GetBreakdownTypes is called on the root's class, not through the interface, so a root of
      // another class ends in E_NOINTERFACE.
      CCustomization* root = dynamic_cast<CCustomization*>(latest.p);
      if (!root) return E_NOINTERFACE;
      CComPtr<IDispatch> types;
      hr = root->GetBreakdownTypes(&types);
      section = types;
      break;
    }
    default: return E_NOINTERFACE;
  }
  if (FAILED(hr)) return hr;
  // A getter may succeed and still give null; callers can rely on S_OK meaning a non-null section.
  return section ? S_OK : E_NOINTERFACE;
}

HRESULT FailWithCode(LONG code) { return KxMethodError(KxCodeToHResult(code), KxErrorText(code).GetString()); }

// The length is passed explicitly, so an empty text gives an allocated BSTR of length 0, and null
// means out of memory. The caller frees the result.
HRESULT CopyToBstr(const CBstr& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace Global
