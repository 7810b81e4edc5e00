// CCustomizationKPIType (coclass CustomizationKPIType): one KPI type of the customization, a
// numerator and a denominator over an entity type, a default target value, a default tolerance
// (a whole number: the fraction is dropped when it is sent) and a direction. A type of the
// project's template refuses every put but Deleted with 9207. Made by the KPI-types section, from
// a row of its section text or by AddKPIType.
//
// Threads: every member takes the object's lock for the type's own data and leaves it before it
// asks the root, its section or the server.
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

// What a KPI type holds.
struct KPITypeData {
  LONG id = 0;
  CBstr name, description, entityType, measurementType;
  LONG defaultTargetValue = 0;
  double defaultTolerance = 0;
  bool trendGrows = false;
  CBstr numFunctionName, numFunctionField, numFilter, numTransitionField, numTransitionFrom, numTransitionTo,
      numTransitionPeriod;
  CBstr denFunctionName, denFunctionField, denFilter, denTransitionField, denTransitionFrom, denTransitionTo,
      denTransitionPeriod;
  bool isTemplate = false;
  bool updated = false, deleted = false, isNew = false;
};

class CCustomizationKPIType : public IDispatchImpl<ICustomizationKPIType>,
                              public ICustomizationKPITypeInternal,
                              public KxSupportErrorInfoOf<CCustomizationKPIType>,
                              public CComObjectRootEx<CComMultiThreadModel>,
                              public CComCoClass<CCustomizationKPIType>,
                              public CCustomizationBase {
  KX_COCLASS(CCustomizationKPIType, CustomizationKPIType)

  // A new type with one reference for the caller, bound to the link and the project key.
  [[nodiscard]] static HRESULT Create(const CRemApiLinkXPtr& link, const CBstr& projectKey, const KPITypeData& data,
                                      CComPtr<CCustomizationKPIType>& type);
  // The data of a row of the section text, through its column record; a missing column reads as
  // empty (0 for numbers, FALSE for flags). Nothing pending.
  static KPITypeData DataOfRow(const CSectionText& text, const CSectionRecord& row);

  // Its record of the changes text when updated, deleted or new: the 22 columns in the commit's
  // order, then "Deleted", "Updated", "New" = "Y" for each flag set.
  void AddChangesRecord(CChangesTextWriter& changes);
  bool IsChanged();
  bool IsDeleted();
  LONG Id();
  CBstr Name();

  HRESULT get_Name(BSTR* pVal) override;
  // 9207 for a template type; 9201 when the section holds another object under the current name
  // (a type held across a reload), 9202 when another type has the new name; either changes
  // nothing. Renaming to the own name in other letter case re-keys the type.
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT put_Description(BSTR newVal) override;
  HRESULT get_EntityType(BSTR* pVal) override;
  HRESULT get_DefaultTargetValue(LONG* pVal) override;
  HRESULT put_DefaultTargetValue(LONG newVal) override;
  HRESULT get_MeasurementType(BSTR* pVal) override;
  HRESULT get_NumeratorFunctionName(BSTR* pVal) override;
  HRESULT put_NumeratorFunctionName(BSTR newVal) override;
  HRESULT get_NumeratorFunctionSumField(BSTR* pVal) override;
  HRESULT put_NumeratorFunctionSumField(BSTR newVal) override;
  HRESULT get_NumeratorFilter(BSTR* pVal) override;
  HRESULT put_NumeratorFilter(BSTR newVal) override;
  HRESULT get_NumeratorTransitionField(BSTR* pVal) override;
  HRESULT put_NumeratorTransitionField(BSTR newVal) override;
  HRESULT get_NumeratorTransitionFieldFromValues(BSTR* pVal) override;
  HRESULT put_NumeratorTransitionFieldFromValues(BSTR newVal) override;
  HRESULT get_NumeratorTransitionFieldToValues(BSTR* pVal) override;
  HRESULT put_NumeratorTransitionFieldToValues(BSTR newVal) override;
  HRESULT get_NumeratorTransitionPeriod(BSTR* pVal) override;
  HRESULT put_NumeratorTransitionPeriod(BSTR newVal) override;
  HRESULT get_DenominatorFunctionName(BSTR* pVal) override;
  HRESULT put_DenominatorFunctionName(BSTR newVal) override;
  HRESULT get_DenominatorFunctionSumField(BSTR* pVal) override;
  HRESULT put_DenominatorFunctionSumField(BSTR newVal) override;
  HRESULT get_DenominatorFilter(BSTR* pVal) override;
  HRESULT put_DenominatorFilter(BSTR newVal) override;
  HRESULT get_DenominatorTransitionField(BSTR* pVal) override;
  HRESULT put_DenominatorTransitionField(BSTR newVal) override;
  HRESULT get_DenominatorTransitionFieldFromValues(BSTR* pVal) override;
  HRESULT put_DenominatorTransitionFieldFromValues(BSTR newVal) override;
  HRESULT get_DenominatorTransitionFieldToValues(BSTR* pVal) override;
  HRESULT put_DenominatorTransitionFieldToValues(BSTR newVal) override;
  HRESULT get_KPIBetterWhenHigher(VARIANT_BOOL* pVal) override;
  HRESULT put_KPIBetterWhenHigher(VARIANT_BOOL newVal) override;
  HRESULT get_DenominatorTransitionPeriod(BSTR* pVal) override;
  HRESULT put_DenominatorTransitionPeriod(BSTR newVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT get_Deleted(VARIANT_BOOL* pVal) override;
  // Without the template check (the server refuses what may not go).
  HRESULT put_Deleted(VARIANT_BOOL newVal) override;
  HRESULT get_New(VARIANT_BOOL* pVal) override;
  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_DefaultTolerance(DOUBLE* pVal) override;
  // 9205 for a value below 0.
  HRESULT put_DefaultTolerance(DOUBLE newVal) override;
  // A new collection of this type's breakdown types (breakdown_types_section.h).
  HRESULT get_BreakdownTypes(ICustomizationBreakdownTypes** pVal) override;
  // Asks the server ("IsKPITypeReferencedByAKpi" with KPIT_ID) through the link of the project's
  // KPI-types section: TRUE when KPI_TYPE_REFERENCED begins with 'Y' or 'y'.
  HRESULT get_IsReferenced(VARIANT_BOOL* pVal) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;

  // ICustomizationKPITypeInternal
  HRESULT SetDeleted(VARIANT_BOOL deleted) override;
  // Its record (AddChangesRecord), null when it has no change.
  HRESULT GetChangesText(BSTR* text) override;

 private:
  HRESULT GetText(const char* method, CBstr KPITypeData::*member, BSTR* out);
  HRESULT PutText(const char* method, CBstr KPITypeData::*member, BSTR value);
  HRESULT GetFlag(const char* method, bool KPITypeData::*member, VARIANT_BOOL* out);
  // Under the object's lock: 9207 for a template type (the error published), else stores.
  template <class Store>
  HRESULT PutChecked(const char* method, Store&& store);

  KPITypeData data_;
};
