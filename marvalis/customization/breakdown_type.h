// CCustomizationBreakdownType (coclass CustomizationBreakdownType): one breakdown type of a KPI
// type: how the KPI's values are broken down in a graph. Every object takes a new id of the
// process when it is made (-1, -2, ...; never reset); a type read from a row takes the server's.
// Setters store and mark the type updated, an equal value too.
//
// Threads: every member takes the object's lock for the type's own data and leaves it before it
// asks its KPI type.
#pragma once

#include "customization/customization_base.h"
#include "customization_kpi_types.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CChangesTextWriter;
class CSectionRecord;
struct CSectionText;

// What a breakdown type holds besides its KPI type.
struct BreakdownTypeData {
  LONG id = 0;
  LONG kpiTypeId = 0;  // the KPI type's id: read from a row, written from the KPI type
  CBstr name, filter, groupByColumnName, functionName, functionField, defaultGraphLayout;
  bool enabled = false;
  bool updated = false, deleted = false, isNew = false;
};

class CCustomizationBreakdownType : public IDispatchImpl<ICustomizationBreakdownType>,
                                   public ICustomizationBreakdownTypeInternal,
                                   public KxSupportErrorInfoOf<CCustomizationBreakdownType>,
                                   public CComObjectRootEx<CComMultiThreadModel>,
                                   public CComCoClass<CCustomizationBreakdownType>,
                                   public CCustomizationBase {
  KX_COCLASS(CCustomizationBreakdownType, CustomizationBreakdownType)

  CCustomizationBreakdownType();

  // A new type of the KPI type with one reference for the caller: its name, a new id, nothing
  // else set; new when isNew.
  [[nodiscard]] static HRESULT Create(const CRemApiLinkXPtr& link, const CBstr& projectKey, const CBstr& name,
                                      ICustomizationKPIType* kpiType, bool isNew,
                                      CComPtr<CCustomizationBreakdownType>& type);
  // The data of a row, through the text's column record (KPIBT_ENABLED TRUE only for exactly "Y").
  static BreakdownTypeData DataOfRow(const CSectionText& text, const CSectionRecord& row);
  // A type read from a row, of the KPI type the row names; nothing pending.
  [[nodiscard]] static HRESULT CreateLoaded(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                            const BreakdownTypeData& data, ICustomizationKPIType* kpiType,
                                            CComPtr<CCustomizationBreakdownType>& type);

  // Its record of the changes text when updated, deleted or new: the columns, KPI_TYPE_NAME, then
  // "Deleted", "Updated", "New" = "Y" for each flag set.
  [[nodiscard]] HRESULT AddChangesRecord(CChangesTextWriter& changes);
  bool IsChanged();
  // The id of its KPI type; false when it has none.
  bool KPITypeId(LONG& id);

  HRESULT get_ID(LONG* pVal) override;
  HRESULT put_ID(LONG newVal) override;
  HRESULT get_KPIType(ICustomizationKPIType** pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  // 1305 "The characters \^* are not allowed." for a name holding one of them; 1309 "New name may
  // not be a blank string." for an empty one.
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_Filter(BSTR* pVal) override;
  HRESULT put_Filter(BSTR newVal) override;
  HRESULT get_GroupByColumnName(BSTR* pVal) override;
  HRESULT put_GroupByColumnName(BSTR newVal) override;
  HRESULT get_FunctionName(BSTR* pVal) override;
  HRESULT put_FunctionName(BSTR newVal) override;
  HRESULT get_FunctionField(BSTR* pVal) override;
  HRESULT put_FunctionField(BSTR newVal) override;
  HRESULT get_DefaultGraphLayout(BSTR* pVal) override;
  HRESULT put_DefaultGraphLayout(BSTR newVal) override;
  HRESULT get_Enabled(VARIANT_BOOL* pVal) override;
  HRESULT put_Enabled(VARIANT_BOOL newVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT get_Deleted(VARIANT_BOOL* pVal) override;
  HRESULT get_New(VARIANT_BOOL* pVal) override;

  // ICustomizationBreakdownTypeInternal
  HRESULT SetDeleted(VARIANT_BOOL deleted) override;
  // Its record, null when it has no change.
  HRESULT GetRecordText(BSTR* text) override;

 private:
  HRESULT GetText(const char* method, CBstr BreakdownTypeData::*member, BSTR* out);
  HRESULT PutText(const char* method, CBstr BreakdownTypeData::*member, BSTR value);
  HRESULT GetFlag(const char* method, bool BreakdownTypeData::*member, VARIANT_BOOL* out);

  BreakdownTypeData data_;
  CComPtr<ICustomizationKPIType> kpiType_;
};
