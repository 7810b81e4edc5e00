// CKxBasePlanTest: the most derived test data class until the business-process tests come: it
// runs the test's notification and after-post steps as its handlers. Its objects are made
// extensible (ExtensibleEntityBase<CKxBasePlanTest>), whose critical section is the entity lock.
// The business-process tests replace the creator of type 10 with their own class, which runs the
// same two steps.
#pragma once

#include "testplan/test_data.h"

class CKxBasePlanTest : public CKxBaseTest {
 public:
  // The test type's descriptor from the object types (the data class is default-constructible).
  CKxBasePlanTest();

  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) override { return OnNotifyStep(payload, link); }
  HRESULT _AfterPost_(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link) override {
    return AfterPostStep(reply, item, link);
  }
};
