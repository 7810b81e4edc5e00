// The fixture of the test-instance tests: the test-lab fixture's project with the TESTCYCL fields a
// test instance reads (those of its test and configuration delivered with it), the test-instance factory of test set 3, a test factory
// double of the link answering Item for tests 5 and 6 only, and helpers over the scripted server
// ("PostTSTest", "GetTSTestValue", "DeleteTSTest").
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "test_lab_fixture.h"
#include "testlab/test_instance.h"
#include "testlab/test_instance_factory.h"

namespace labtest {

// The connection's item events, with the added items counted.
class InstanceEventsConnection : public fieldvalues::RecordingConnection {
 public:
  void Fire_OnAddItem(BSTR, VARIANT) override { ++added; }
  int added = 0;
};

class TestInstanceTest : public TestLabTest {
 protected:
  static constexpr LONG kTestSet = 3;

  fieldtest::Definitions Fields() const override;
  void SetUp() override;
  void TearDown() override;

  // A new test-instance factory bound to test set `testSet`.
  CComPtr<CTSTestFactory> InstanceFactory(LONG testSet = kTestSet);
  static CComPtr<IBaseFactory> Base(CTSTestFactory* factory);
  CTSTestFactory& Instances() { return *instances_; }
  // Item(key) of the factory of test set 3, and AddItem(Null) there.
  CComPtr<ITSTest4> Instance(const _variant_t& key);
  CComPtr<ITSTest4> NewInstance();
  static CKxBaseTSTest& InstanceData(IUnknown* instance);
  // Every GetTSTestValue call answered with these records (ID, FIELDS).
  void AnswerInstances(const std::vector<std::pair<LONG, FieldItems>>& records);
  // The tests the test factory double was asked for.
  static std::vector<LONG> AskedTests();

  CComPtr<CTSTestFactory> instances_;
  // The link's connection for the test: its item events.
  InstanceEventsConnection events_;
};

}  // namespace labtest
