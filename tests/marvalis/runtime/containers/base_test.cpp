// The root of the entity classes: its error builders (HRESULT and published description), the
// delayed error, the ignored notification and the debug dump with the run-time class name.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KxAPIOLELib_fwd.h"
#include "kx/comerror.h"
#include "marvalis/runtime/errors/published_error.h"
#include "runtime/containers/lockable.h"
#include "support/debug_output_capture.h"

namespace base_test {

// Named so that the dump's class name is predictable.
class CDumpedEntity : public CLockable {};

}  // namespace base_test

namespace {

using base_test::CDumpedEntity;

// The code goes into the low 16 bits under 0x8004: 1234 is 0x04D2 and gives 0x800404D2, while
// 0x12345 loses its leading 1 and gives 0x80042345. MakeError and MakeKxErrorFromComError pass an
// HRESULT through as it is.
TEST(BaseTest, ErrorBuildersPublishTheirTextAndAnswerTheirCode) {
  CDumpedEntity entity;
  CBase& base = entity;
  struct Case {
    const char* name;
    // Each case holds a call and not a result, so the error is published inside the loop, after
    // the previous one has been cleared.
    std::function<HRESULT()> build;
    HRESULT hr;
    std::u16string description;
  };
  const Case cases[] = {
      {"MakeKxErrorText", [&] { return base.MakeKxErrorText(1234, u"x"); }, KX_HR(0x800404D2u), u"x"},
      {"MakeKxErrorText keeps the low 16 bits", [&] { return base.MakeKxErrorText(0x12345, u"y"); },
       KX_HR(0x80042345u), u"y"},
      {"MakeKxErrorCode", [&] { return base.MakeKxErrorCode(KxOLE_DBNOTCONNECTED); }, KX_HR(0x800403FDu),
       u"Project is not connected."},
      {"MakeKxErrorId", [&] { return base.MakeKxErrorId(1234, 219); }, KX_HR(0x800404D2u),
       u"Invalid project data pointer."},
      {"MakeKxErrorId 457", [&] { return base.MakeKxErrorId(5, 457); }, KX_HR(0x80040005u),
       u"The specified subtype does not exist."},
      {"MakeFormatKxErrorText", [&] { return base.MakeFormatKxErrorText(7, u"a %s b %s", u"1", u"2"); },
       KX_HR(0x80040007u), u"a 1 b 2"},
      {"MakeFormatKxErrorId", [&] { return base.MakeFormatKxErrorId(7, 130, u"f.txt", u""); }, KX_HR(0x80040007u),
       u"Cannot open file f.txt"},
      {"MakeError keeps the HRESULT", [&] { return base.MakeError(E_ACCESSDENIED, u"no", GUID_NULL, GUID_NULL); },
       E_ACCESSDENIED, u"no"},
      {"MakeKxErrorFromComError", [&] { return base.MakeKxErrorFromComError(_com_error(E_INVALIDARG)); },
       E_INVALIDARG, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a builder that published nothing could pass on the error left by the case
    // before it.
    kx_test::ClearPublishedError();
    EXPECT_EQ(c.build(), c.hr);
    const auto error = kx_test::TakePublishedError();
    // An error must be present even where its description is empty, as in the _com_error case. A
    // failure here ends the whole test, so the cases after it do not run.
    ASSERT_TRUE(error.present);
    EXPECT_EQ(error.description, c.description);
  }
}

// A delayed error is only stored on the entity until it is cleared; clearing drops the text along
// with the flag.
TEST(BaseTest, DelayedErrorAndNotifications) {
  CDumpedEntity entity;
  EXPECT_FALSE(entity.HasDelayedError());
  EXPECT_EQ(entity.DelayedErrorCode(), 0);
  entity.SetDelayedError(1234, u"later");
  EXPECT_TRUE(entity.HasDelayedError());
  EXPECT_EQ(entity.DelayedErrorCode(), 1234);
  EXPECT_EQ(std::u16string(entity.DelayedErrorText().GetString()), u"later");
  entity.ClearDelayedError();
  EXPECT_FALSE(entity.HasDelayedError());
  EXPECT_TRUE(entity.DelayedErrorText().IsEmpty());

  CNotifyPayload payload{5, u"text"};
  // The base answers 0 whatever the payload, and accepts null as the second argument.
  EXPECT_EQ(entity.OnNotify(payload, nullptr), 0);
}

// The capture has to exist before the first dump. The call through a CBase reference still prints
// the derived class, with its namespace, so the name comes from the object's dynamic type.
TEST(BaseTest, DebugDumpWritesTheRunTimeClassName) {
  kx::test::DebugOutputCapture capture;
  CDumpedEntity entity;
  CBase& base = entity;
  base.DebugDump();
  CLockable plain;
  plain.DebugDump();
  const auto lines = capture.Lines();
  // Guards the two index accesses below, and shows that each dump is written as exactly one line.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], u"<CBase><![CDATA[base_test::CDumpedEntity]]></CBase>\r\n");
  EXPECT_EQ(lines[1], u"<CBase><![CDATA[CLockable]]></CBase>\r\n");
}

}  // namespace
