// The version members of a stub entity bound to a data object whose extension supplies the
// version-control service: the service's failure is the member's answer, before anything is
// logged; once it answers, the member runs and logs (the project is not under version control).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instances/stub_entities.h"
#include "kx/codepage.h"
#include "stub_data_fixture.h"
#include "support/marvalis/log_capture.h"

// Named apart: the test files of the target may be compiled together in one unit.
namespace stub_child_version_control_test {
namespace {

using namespace stubtest;

struct VersionMember {
  const char* log;
  HRESULT (*call)(IVersionedEntity& entity);
};

const VersionMember kMembers[] = {
    {"get_VersionNumber",
     [](IVersionedEntity& e) {
       LONG number = -1;
       return e.get_VersionNumber(&number);
     }},
    {"get_VC",
     [](IVersionedEntity& e) {
       CComPtr<IDispatch> vc;
       return e.get_VC(&vc);
     }},
    {"get_VersionData",
     [](IVersionedEntity& e) {
       CComPtr<IDispatch> data;
       return e.get_VersionData(&data);
     }},
};

TEST_F(StubDataTest, TheVersionControlServicesFailureIsTheVersionMembersAnswerUnlogged) {
  const struct {
    const char* name;
    TextAnswer prefix;
    HRESULT expected;
    bool logged;
  } cases[] = {
      {"refused", {E_ACCESSDENIED, u"XX"}, E_ACCESSDENIED, false},
      {"a prefix", {S_OK, u"RQ"}, S_FALSE, true},
      {"an empty prefix", {S_OK, u""}, S_FALSE, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScript();
    Script().levels = kAllLevels | kVersionControl;
    Script().columnPrefix = c.prefix;
    CComPtr<IUnknown> entity = Bound<KxChildFieldStub>(Made<ExtensibleChildFieldStubData>());
    ASSERT_NE(entity, nullptr);
    CComPtr<IVersionedEntity> versioned;
    ASSERT_EQ(entity->QueryInterface(KxIidOf<IVersionedEntity>(), reinterpret_cast<void**>(&versioned)), S_OK);
    for (const VersionMember& m : kMembers) {
      SCOPED_TRACE(m.log);
      const int asked = Script().calls["GetColumnPrefix"];
      kxtest::LogCapture log;
      EXPECT_EQ(m.call(*versioned), c.expected);
      EXPECT_EQ(Script().calls["GetColumnPrefix"], asked + 1) << "the service is asked first, each time";
      const std::vector<std::u16string> logged = log.Methods();
      if (c.logged) {
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(KxToUtf8(logged[0]), m.log);
      } else {
        EXPECT_TRUE(logged.empty());
      }
    }
  }
}

}  // namespace
}  // namespace stub_child_version_control_test
