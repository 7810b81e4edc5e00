// The test records that travel with the replies of the step and design-step factories: a reply
// record holding TEST is no step of the list but carries, as a field-record text, the records of
// the related test. The reply reader hands such a record on after the factory's lock was left
// (CBaseFactory::ForwardOtherTableRecords), whether or not it has an ID; each inner record goes to
// the test factory's internal face and then through the generic forwarding by table.
#pragma once

#include "framework/base_factory.h"

class CFRec;

namespace Global {

// True when the record holds TEST.
bool HoldsRelatedTest(const CFRec& record);
// The records of the TEST value, each handed to `factory`'s own NotifyRelatedChange; a record
// without TEST does nothing. Results are not used: always S_OK.
HRESULT HandleRelatedTestRecord(CBaseFactory& factory, const CRemApiLinkXPtr& link, const CBstr& record);
// The record read by the link's test factory (its IBaseFactoryInternal::ReadReply, asked only of a
// test factory that offers ITestFactoryInternal), then the generic forwarding of `factory`, whose
// result is answered. A test factory that cannot be had, or offers no internal face, skips the
// first step; nothing here leaves error information behind.
HRESULT NotifyRelatedTestChange(CBaseFactory& factory, const CRemApiLinkXPtr& link, const CBstr& record);

}  // namespace Global

// The pair of members over a factory level or skeleton.
template <class TBase>
class KxRelatedTestRecords : public TBase {
 public:
  bool IsOtherTable(const CFRec& record) override {
    return Global::HoldsRelatedTest(record) || TBase::IsOtherTable(record);
  }
  HRESULT OnOtherTableRecord(const CRemApiLinkXPtr& link, const CBstr& record) override {
    return Global::HandleRelatedTestRecord(*this, link, record);
  }
  HRESULT NotifyRelatedChange(const CRemApiLinkXPtr& link, const CBstr& record) override {
    return Global::NotifyRelatedTestChange(*this, link, record);
  }

 protected:
  using TBase::TBase;
};
