/*
 * Exercises the wrapper that exported functions run their bodies in. RunExport passes the held
 * connection object to the body and returns the body's result, or 1 when no object is held and 2
 * when the body throws, leaving the message in the shared last error. RunExportOr takes a second
 * callable, which answers instead of the body while the old-server switch is set.
 */
#include "frame/export_boundary.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "frame/late_bound.h"
#include "kx/comerror.h"
#include "log/api_call_logger.h"
#include "support/brisquet/fake_connection.h"
#include "support/brisquet/fresh_flat_api.h"
#include "text/exceptions.h"

namespace {

class ExportBoundaryTest : public kxtest::FreshFlatApi {
 protected:
  kxtest::FakeConnection connection{std::make_shared<kxtest::LateJournal>()};
  // Tests that need the body to run call this first; without it RunExport answers 1.
  void Hold() { State().connection = _variant_t(static_cast<IDispatch*>(connection.object)); }
};

TEST_F(ExportBoundaryTest, WithoutAConnectionObjectTheAnswerIsOneAndTheBodyDoesNotRun) {
  State().lastError = u"earlier";
  bool ran = false;
  EXPECT_EQ(RunExport(ExportCourse{}, [&](IDispatch*) { ran = true; return 0; }), 1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(State().lastError, u"");

  // A variant holding text counts as no connection, just like an empty one. The course's own text
  // then becomes the last error, where the default course left it empty.
  State().connection = _variant_t(u"not an object");
  EXPECT_EQ(RunExport(ExportCourse{.noConnectionText = u"No Marvalis connection"}, [&](IDispatch*) { return 0; }), 1);
  EXPECT_EQ(State().lastError, u"No Marvalis connection");
}

TEST_F(ExportBoundaryTest, TheBodyGetsTheConnectionAndAnExportThatKeepsTheTextKeepsIt) {
  Hold();
  State().lastError = u"kept";
  IDispatch* seen = nullptr;
  EXPECT_EQ(RunExport(ExportCourse{.clearsLastError = false}, [&](IDispatch* c) { seen = c; return 7; }), 7);
  EXPECT_EQ(seen, static_cast<IDispatch*>(connection.object));
  EXPECT_EQ(State().lastError, u"kept");
  EXPECT_EQ(RunExport(ExportCourse{}, [&](IDispatch*) { return 0; }), 0);
  EXPECT_EQ(State().lastError, u"");
}

// Every kind of failure becomes result 2 and its message.
TEST_F(ExportBoundaryTest, EveryFailureIsCaughtWithItsMessage) {
  Hold();
  // Makes reading Connected fail, which the first case below uses to raise an automation error
  // that carries a description.
  connection.object->Fail(u"Connected", 0x80040418, u"The server is down");
  const struct {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so each case receives the
    // connection as its argument.
    void (*raise)(IDispatch*);
    std::u16string expected;
  } cases[] = {
      {"automation error with a description",
       [](IDispatch* c) { LateGet(c, u"Connected"); }, u"The server is down"},
      {"automation error without one", [](IDispatch*) { throw _com_error(E_OUTOFMEMORY); }, u""},
      {"shared units' exception", [](IDispatch*) { throw Exception(u"bad field"); }, u"bad field"},
      {"log failure", [](IDispatch*) { throw ApiCall::EApiCallLogError(u"log not written", 5); }, u"log not written"},
      {"standard exception", [](IDispatch*) { throw std::runtime_error("r\xC3\xA9sum\xC3\xA9"); }, u"r\u00E9sum\u00E9"},
      {"anything", [](IDispatch*) { throw 42; }, u"Unknown failure."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunExport(ExportCourse{}, [&](IDispatch* object) { c.raise(object); return 0; }), 2);
    // An empty expectation marks the error without a description, where the system's message for
    // the code is used instead. The second check makes sure the comparison was not between two
    // empty texts.
    if (c.expected.empty()) {
      EXPECT_EQ(State().lastError, _com_error(E_OUTOFMEMORY).ErrorMessage());
      EXPECT_FALSE(State().lastError.empty());
    } else {
      EXPECT_EQ(State().lastError, c.expected);
    }
  }
}

// Overrides a single member, so a call to another one, such as KxServerInitInstance, falls through
// to the base class and its "not supported" answer.
class RecordingBackEnd : public OldServerBackEnd {
 public:
  int32_t KxCheckServer() override {
    ++checks;
    return 5;
  }
  int checks = 0;
};

TEST_F(ExportBoundaryTest, WithTheSwitchSetTheBackEndAnswersAndAMemberNotServedGives556) {
  auto backEnd = std::make_unique<RecordingBackEnd>();
  // Taken before the move hands ownership over, so that the counter can still be read afterwards.
  RecordingBackEnd* recording = backEnd.get();
  SetOldServerBackEnd(std::move(backEnd));
  State().oldServer = true;
  bool ran = false;
  // No connection is held here, yet the answer is 5 and not 1: with the switch set, a missing
  // connection does not matter.
  EXPECT_EQ(RunExportOr(ExportCourse{}, [](OldServerBackEnd& old) { return old.KxCheckServer(); },
                        [&](IDispatch*) { ran = true; return 0; }),
            5);
  EXPECT_EQ(recording->checks, 1);
  EXPECT_EQ(RunExportOr(ExportCourse{}, [](OldServerBackEnd& old) { return old.KxServerInitInstance("a", "b"); },
                        [&](IDispatch*) { ran = true; return 0; }),
            556);
  EXPECT_EQ(State().lastError, u"KxServerInitInstance is not supported by the old-server back end.");
  EXPECT_FALSE(ran);
}

}  // namespace
