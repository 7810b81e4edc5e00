// The column prefix of a stub entity from the version-control service an extension object of its
// data object supplies.
#include <gtest/gtest.h>

#include "framework/versioned_entity_support.h"
#include "stub_data_fixture.h"
#include "support/string_text.h"

namespace stubtest {
namespace {

TEST_F(StubDataTest, WithoutADataObjectOrAServiceTheCheckIsNotImplementedAndThePrefixStays) {
  CBstr prefix(u"KEPT");
  EXPECT_EQ(CVersionedEntitySupport::CheckVersionControl(nullptr, prefix), E_NOTIMPL);
  // An object exists here but the script's levels do not include kVersionControl, so the check
  // finds no service to ask.
  auto& without = Made<ExtensibleSimpleKeyFieldStubData>();
  EXPECT_EQ(CVersionedEntitySupport::CheckVersionControl(&without, prefix), E_NOTIMPL);
  // The prefix starts non-empty so that even clearing it would show as a change.
  EXPECT_EQ(kxtest::Text(prefix), u"KEPT");
  EXPECT_EQ(Script().calls["GetColumnPrefix"], 0);

  provider_->dataCodes.clear();
  auto& bare = Made<ExtensibleTreeFieldStubData>(false, 1);
  EXPECT_EQ(CVersionedEntitySupport::CheckVersionControl(&bare, prefix), E_NOTIMPL);
}

TEST_F(StubDataTest, TheServicesAnswerIsTheChecksAndOnlyANonEmptyTextIsTaken) {
  const struct {
    const char* name;
    TextAnswer answer;
    const char16_t* prefix;
  } cases[] = {
      {"a prefix", {S_OK, u"RQ"}, u"RQ"},
      {"refused", {E_ACCESSDENIED, u"XX"}, u""},
      {"empty", {S_OK, u""}, u""},
      {"none", {S_FALSE, nullptr}, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Also restarts the call counts, which makes the expected 1 below a count per case. Levels and
    // answer must follow the reset and precede Made.
    ResetScript();
    Script().levels = kAllLevels | kVersionControl;
    Script().columnPrefix = c.answer;
    auto& data = Made<ExtensibleSimpleKeyFieldStubData>();
    CBstr prefix;
    // The service's result is passed on as it is, S_FALSE included; the text XX that comes with
    // E_ACCESSDENIED is dropped.
    EXPECT_EQ(CVersionedEntitySupport::CheckVersionControl(&data, prefix), c.answer.hr);
    EXPECT_EQ(kxtest::Text(prefix), c.prefix);
    EXPECT_EQ(Script().calls["GetColumnPrefix"], 1);
  }
}

}  // namespace
}  // namespace stubtest
