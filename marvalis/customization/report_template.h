// CCustomizationReportProjectTemplate (coclass CustomizationReportProjectTemplate): one report
// project template of the customization, known by its name and category. Its field list is a list
// object of field names: the one Fields was given, else one read from the row (RPT_FIELD_LIST
// split at ',', empty names kept but a trailing one), empty for a template made here. The text
// setters mark the template updated only for a text that differs (letter case counts).
//
// Threads: every member takes the object's lock for the template's own data and leaves it before
// it asks the root, its section, its field list or the server.
#pragma once

#include "customization/customization_base.h"
#include "customization_report_templates.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CChangesTextWriter;
class CSectionRecord;
struct CSectionText;

struct ReportTemplateData {
  LONG id = -1;
  CBstr name, category, templateType, fileName, modifiedBy, lastModified;
  bool isDefault = false;
  bool isTemplate = false;
  bool updated = false, deleted = false, isNew = false;
};

class CCustomizationReportProjectTemplate : public IDispatchImpl<ICustomizationReportProjectTemplate>,
                                            public ICustomizationReportProjectTemplateInternal,
                                            public KxSupportErrorInfoOf<CCustomizationReportProjectTemplate>,
                                            public CComObjectRootEx<CComMultiThreadModel>,
                                            public CComCoClass<CCustomizationReportProjectTemplate>,
                                            public CCustomizationBase {
  KX_COCLASS(CCustomizationReportProjectTemplate, CustomizationReportProjectTemplate)

  // A new template with one reference for the caller, its field list made of the names.
  [[nodiscard]] static HRESULT Create(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                      const ReportTemplateData& data, const CBstr& fieldList,
                                      CComPtr<CCustomizationReportProjectTemplate>& made);
  // The data of a row through the text's column record (nothing pending) and its field list text.
  static ReportTemplateData DataOfRow(const CSectionText& text, const CSectionRecord& row, CBstr& fieldList);

  // Its record of the changes text when updated, deleted or new.
  [[nodiscard]] HRESULT AddChangesRecord(CChangesTextWriter& changes);
  bool IsChanged();
  bool IsDeleted();
  bool IsFromTemplate();

  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  // Through the section (12001 when the new key is held by another template, deleted ones too;
  // 12000 when the section holds another object under the current key); then the text setter.
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_TemplateCategory(BSTR* pVal) override;
  HRESULT get_FileName(BSTR* pVal) override;
  HRESULT put_FileName(BSTR newVal) override;
  HRESULT get_ModifiedBy(BSTR* pVal) override;
  HRESULT get_IsDefault(VARIANT_BOOL* pVal) override;
  HRESULT put_IsDefault(VARIANT_BOOL newVal) override;
  // A new list of the field names in order.
  HRESULT get_Fields(IList** pVal) override;
  // Holds the list given (no copy) and marks the template updated.
  HRESULT put_Fields(IList* newVal) override;
  HRESULT get_LastModified(BSTR* pVal) override;
  HRESULT put_LastModified(BSTR newVal) override;
  HRESULT get_TemplateType(BSTR* pVal) override;
  HRESULT put_TemplateType(BSTR newVal) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  // Asks the server ("IsRemovableReportProjectTemplate" with ID) through the link of the project's
  // section: TRUE when REMOVABLE begins with 'Y' or 'y'; E_FAIL for an answer without a record.
  HRESULT get_IsRemovable(VARIANT_BOOL* pVal) override;

  // ICustomizationReportProjectTemplateInternal
  HRESULT SetId(LONG id) override;
  HRESULT SetModifiedBy(BSTR modifiedBy) override;
  // 12001 when the section holds a live template of the name in the new category; else the text
  // setter. The section's key stays.
  HRESULT SetCategory(BSTR category) override;
  HRESULT GetUpdated(VARIANT_BOOL* updated) override;
  HRESULT SetUpdated(VARIANT_BOOL updated) override;
  HRESULT GetDeleted(VARIANT_BOOL* deleted) override;
  HRESULT SetDeleted(VARIANT_BOOL deleted) override;
  HRESULT GetNew(VARIANT_BOOL* isNew) override;
  HRESULT SetNew(VARIANT_BOOL isNew) override;

 private:
  HRESULT GetText(const char* method, CBstr ReportTemplateData::*member, BSTR* out);
  HRESULT PutText(const char* method, CBstr ReportTemplateData::*member, BSTR value);
  // The text setter, under the object's lock.
  void SetText(CBstr ReportTemplateData::*member, const CBstr& text);
  HRESULT GetFlag(bool ReportTemplateData::*member, VARIANT_BOOL* out);
  HRESULT SetFlag(bool ReportTemplateData::*member, VARIANT_BOOL value);
  // The field names, joined with ','.
  HRESULT FieldListText(CComPtr<IList> fields, CBstr& text);

  ReportTemplateData data_;
  CComPtr<IList> fields_;
};

namespace Global {

// A report template's key in its section: the name, "$$$" and the category.
CBstr ReportTemplateKey(const WCHAR* name, const WCHAR* category);

}  // namespace Global
