/*
 * Prepares a validated transport object with an advised recording sink before each test and
 * releases it afterwards. Initialise and LogIn pass the fixture's object, its server and a fresh
 * record to shared helpers.
 */
#include "quillon_test_fixture.h"

#include "kx/com/comptr.h"
#include "support/kx_record.h"
#include "support/registry_settings.h"

namespace kxtest {

void QuillonTest::SetUp() {
  // No keep-alive thread unless a test asks for one.
  WriteKxRegistryString(u"WEB", u"PING_ENABLE", u"N");
  object_ = TTestQuillonObject::Make();
  ASSERT_TRUE(object_);
  sink_ = TRecordingSink::Make();
  // The sink derives from two COM interfaces, each with its own IUnknown base, so the cast picks
  // one and avoids an ambiguous conversion.
  ASSERT_NE(Advise(object_.get(), static_cast<IKxProgressNotify*>(sink_.get())), 0u);
}

void QuillonTest::TearDown() {
  // TearDown also runs when SetUp stopped at a failed assertion, so the object may be null here.
  if (object_) object_->KxapiRelease();
  object_ = nullptr;
}

std::u16string QuillonTest::InitRecord(const std::string& server, const std::u16string& extraName,
                                       const std::u16string& extraValue) {
  TKxRecord record;
  record.Add(u"SERVER", KxFromUtf8(server));
  if (!extraName.empty()) record.Add(extraName, extraValue);
  record.Add(u"client_machine", u"HOST");
  return record.GetText();
}

void QuillonTest::Initialise() { InitialiseWith(*object_, server_, InitRecord(ServerAddress())); }

void QuillonTest::LogIn(long long sessionId, const std::string& sessionText, long long pingInterval,
                        long long onlyPingTimeout) {
  LogInWith(*object_, server_, InitRecord(ServerAddress()),
            LoginAnswer(sessionId, sessionText, pingInterval, onlyPingTimeout));
}

}  // namespace kxtest
