/*
 * Passes test records nested in a reply on to the factories. HandleRelatedTestRecord unpacks the
 * TEST text and calls the factory's virtual NotifyRelatedChange for each inner record; the
 * KxRelatedTestRecords override leads that call to NotifyRelatedTestChange.
 */
#include "instances/related_test_records.h"

#include "connection/factory_getters.h"
#include "connection/factory_internal.h"
#include "connection/test_factory_internal.h"
#include "instances_factories.h"
#include "kx/com/comptr.h"
#include "kx/errorinfo.h"
#include "runtime/records/cfrec.h"

namespace Global {

bool HoldsRelatedTest(const CFRec& record) { return record.IsAttribute(u"TEST"); }

HRESULT HandleRelatedTestRecord(CBaseFactory& factory, const CRemApiLinkXPtr& link, const CBstr& record) {
  try {
    CFRec outer(record);
    if (outer.ReadRecord() != 1) return S_OK;
    const WCHAR* tests = outer.GetValue(u"TEST");
    if (!tests || !*tests) return S_OK;
    // The TEST value is field-record text itself, so it needs its own reader: two inner records
    // give two notifications.
    CFRec inner(tests);
    while (inner.ReadRecord() == 1) static_cast<void>(factory.NotifyRelatedChange(link, inner.GetRecordString()));
  } catch (...) {
    // An exception ends the walk, and the inner records after it are not handed on.
    SetErrorInfo(0, nullptr);
  }
  return S_OK;
}

HRESULT NotifyRelatedTestChange(CBaseFactory& factory, const CRemApiLinkXPtr& link, const CBstr& record) {
  try {
    CComPtr<IDispatch> tests;
    if (SUCCEEDED(LinkFactories::GetFactory(KxFactoryClass::kTest, link, &tests)) && tests) {
      CComPtr<ITestFactoryInternal> face = tests.try_as<ITestFactoryInternal>();
      CComPtr<IBaseFactoryInternal> reader = face ? tests.try_as<IBaseFactoryInternal>() : nullptr;
      if (reader) static_cast<void>(reader->ReadReply(record));
    }
  } catch (...) {
  }
  // The test record is only a help for the cache: its failures are not the caller's.
  SetErrorInfo(0, nullptr);
  // The qualified name bypasses the virtual override, which would call this function again without
  // end.
  return factory.CBaseFactory::NotifyRelatedChange(link, record);
}

}  // namespace Global
