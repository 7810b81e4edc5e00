// CCustomizationReportProjectTemplates (coclass CustomizationReportProjectTemplates): the
// customization's report project templates by name and category ("<name>$$$<category>", any
// letter case), filled from the section text "ReportProjectTemplates" and committed as the item
// "ReportProjectTemplates". A removed template is hidden but stays until the next load; adding its
// key again revives it.
//
// Threads: the templates are one snapshot (snapshot_section.h) read with the column record of the
// text being read; a failed load leaves the section and its digest as they were. Adds and renames
// make the next map under the section's lock, which is never held while the root, a template or
// the server is asked.
#pragma once

#include <map>
#include <memory>

#include "customization/items_section.h"
#include "customization/report_template.h"
#include "customization_report_templates.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

typedef std::map<CBstr, CComPtr<CCustomizationReportProjectTemplate>, CBstrLessNoCase> ReportTemplateMap;

class CCustomizationReportProjectTemplates : public IDispatchImpl<ICustomizationReportProjectTemplates>,
                                             public ICustomizationReportProjectTemplatesInternal,
                                             public KxSupportErrorInfoOf<CCustomizationReportProjectTemplates>,
                                             public CComObjectRootEx<CComMultiThreadModel>,
                                             public CComCoClass<CCustomizationReportProjectTemplates>,
                                             public CItemsSection<ReportTemplateMap> {
  KX_COCLASS(CCustomizationReportProjectTemplates, CustomizationReportProjectTemplates)

  CCustomizationReportProjectTemplates();

  // DIGEST becomes the digest; a DATA without records keeps the templates; otherwise every row is
  // one template (a later row of one key replaces the earlier). 12003 for a text without a record;
  // the reader's error for a malformed one.
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text) override;

  // The link the section was last given.
  CRemApiLinkXPtr CurrentLink() { return LinkCopy(); }

  // 12002 for a blank name or category, 12001 for the key of a live template; a removed one is
  // revived. A new template has the id -1 and an empty field list.
  HRESULT AddReportProjectTemplate(BSTR Name, BSTR Category, ICustomizationReportProjectTemplate** pVal) override;
  // 12000 when none or removed, 12004 for a template from the project's template; else marks it
  // deleted.
  HRESULT RemoveReportProjectTemplate(BSTR Name, BSTR Category) override;
  // 12000 when none or removed.
  HRESULT GetReportProjectTemplate(BSTR Name, BSTR Category, ICustomizationReportProjectTemplate** pVal) override;
  // The templates not removed, in key order.
  HRESULT get_ReportProjectTemplates(IList** pVal) override;
  HRESULT IsReportProjectTemplateExist(BSTR Name, BSTR Category, VARIANT_BOOL* pVal) override;

  // ICustomizationReportProjectTemplatesInternal: moves the template from its old key in the
  // category to the new name's. 12001 when another template holds the new key (a removed one
  // too); 12000 when the old key holds another object or none.
  HRESULT RenameReportProjectTemplate(BSTR category, BSTR oldName, BSTR newName, IUnknown* reportTemplate) override;

 private:
  CComPtr<CCustomizationReportProjectTemplate> Find(BSTR name, BSTR category);
};
