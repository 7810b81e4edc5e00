// CCustomizationBusinessView (coclass CustomizationBusinessView): one business view of the
// customization, a named query over the project's data with a label, a description, column labels
// and keywords. Made by the business-views section, from a row of its section text or by
// AddBusinessView (then new, with an id of -1, -2, ... from one counter of the process).
//
// Threads: every member takes the object's lock for the view's own data and leaves it before it
// asks the root or its section.
#pragma once

#include "customization/customization_base.h"
#include "customization_business_views.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CChangesTextWriter;
class CSectionRecord;
struct CSectionText;

struct BusinessViewData {
  LONG id = -1;
  CBstr name, label, dql, description, columnLabelMapping, keywords;
  bool isPublished = false;
  bool isTemplate = false;
  bool updated = false, deleted = false, isNew = false;
};

class CCustomizationBusinessView : public IDispatchImpl<ICustomizationBusinessView>,
                                   public ICustomizationBusinessViewInternal,
                                   public KxSupportErrorInfoOf<CCustomizationBusinessView>,
                                   public CComObjectRootEx<CComMultiThreadModel>,
                                   public CComCoClass<CCustomizationBusinessView>,
                                   public CCustomizationBase {
  KX_COCLASS(CCustomizationBusinessView, CustomizationBusinessView)

  // A new view with one reference for the caller, bound to the link and the project key.
  [[nodiscard]] static HRESULT Create(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                      const BusinessViewData& data, CComPtr<CCustomizationBusinessView>& view);
  // The data of a row through the text's column record; nothing pending.
  static BusinessViewData DataOfRow(const CSectionText& text, const CSectionRecord& row);
  // The data of a view made here: the next new id, the name and label, new.
  static BusinessViewData NewViewData(const CBstr& name, const CBstr& label);

  // Takes a new link (the project key stays as given).
  void Rebind(const CRemApiLinkXPtr& link, const CBstr& projectKey);
  // Its record of the changes text when updated, deleted or new.
  void AddChangesRecord(CChangesTextWriter& changes);
  bool IsChanged();
  bool IsDeleted();
  LONG Id();

  HRESULT get_Name(BSTR* pVal) override;
  // E_POINTER for a null name. 9400 when another view has the name; 9401 when the section holds
  // another object under the current name (a view held across a reload); either changes nothing.
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT get_Deleted(VARIANT_BOOL* pVal) override;
  HRESULT get_New(VARIANT_BOOL* pVal) override;
  HRESULT get_Dql(BSTR* pVal) override;
  // The text puts: E_POINTER for a null text; else store and mark the view updated.
  HRESULT put_Dql(BSTR newVal) override;
  HRESULT get_IsPublished(VARIANT_BOOL* pVal) override;
  HRESULT put_IsPublished(VARIANT_BOOL newVal) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT put_Description(BSTR newVal) override;
  HRESULT get_Label(BSTR* pVal) override;
  HRESULT put_Label(BSTR newVal) override;
  HRESULT get_ColumnLabelMapping(BSTR* pVal) override;
  HRESULT put_ColumnLabelMapping(BSTR newVal) override;
  HRESULT get_Keywords(BSTR* pVal) override;
  HRESULT put_Keywords(BSTR newVal) override;

  // ICustomizationBusinessViewInternal: Deleted to the value, Updated to TRUE.
  HRESULT SetDeleted(VARIANT_BOOL deleted) override;
  // Its record, null when it has no change.
  HRESULT GetChangeRecord(BSTR* text) override;

 private:
  HRESULT GetText(const char* method, CBstr BusinessViewData::*member, BSTR* out);
  HRESULT PutText(const char* method, CBstr BusinessViewData::*member, BSTR value);
  HRESULT GetFlag(const char* method, bool BusinessViewData::*member, VARIANT_BOOL* out);
  CBstr KeyCopy();

  BusinessViewData data_;
};
