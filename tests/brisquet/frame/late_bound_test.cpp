/*
 * Tests the helpers that call automation objects by member name and convert the variants they
 * answer with. A fake object runs a handler for each registered member and notes the calls in a
 * journal, so a test can check what reached the object as well as what came back.
 */
#include "frame/late_bound.h"

#include <gtest/gtest.h>

#include "kx/comerror.h"
#include "support/brisquet/late_object.h"

namespace {

using kxtest::LateCall;

TEST(LateBoundTest, ConversionsOfAnswers) {
  EXPECT_EQ(LateText(_variant_t(42L)), u"42");
  // An empty variant converts to the neutral value of each type: empty text, 0 or a null object.
  // Text that is no number, or is no object, throws instead.
  EXPECT_EQ(LateText(_variant_t()), u"");
  EXPECT_EQ(LateInt(_variant_t(u"17")), 17);
  EXPECT_EQ(LateInt(_variant_t()), 0);
  EXPECT_TRUE(LateTruth(_variant_t(true)));
  EXPECT_TRUE(LateTruth(_variant_t(2L)));
  EXPECT_FALSE(LateTruth(_variant_t(0L)));
  EXPECT_EQ(LateObjectOf(_variant_t()), nullptr);
  EXPECT_THROW(LateInt(_variant_t(u"seven")), _com_error);
  EXPECT_THROW(LateObjectOf(_variant_t(u"text")), _com_error);
}

TEST(LateBoundTest, CallsGoByNameWithTheirArgumentsAndByReferenceValuesComeBack) {
  auto journal = std::make_shared<kxtest::LateJournal>();
  CComPtr<kxtest::LateObject> object = kxtest::LateObject::Make(u"Obj", journal);
  // Handlers number the arguments from 0 in the order the caller wrote them. Here 10 arrives as
  // argument 0, and 10 / 2 = 5 goes back through argument 1.
  object->OnMethod(u"Split", [](LateCall& call) {
           call.SetRef(1, _variant_t(call.Int(0) / 2));
           call.SetRef(2, _variant_t(u"half"));
           return _variant_t(true);
         })
      .OnPut(u"Field", [](LateCall&) {})
      .OnGet(u"Field", [](LateCall& call) { return _variant_t(call.Text(0).c_str()); });
  // These locals receive what the call writes back, so they must outlive it.
  LateInt32 half;
  LateTextRef name(u"before");
  EXPECT_TRUE(LateTruth(LateMethod(object, u"Split", {LateArg(10), half.Arg(), name.Arg()})));
  EXPECT_EQ(half.Value(), 5);
  EXPECT_EQ(name.Value(), u"half");
  LatePut(object, u"Field", LateTruthArg(true), {LateArg(u"TS_NAME")});
  // The get handler returns its own argument, so this shows that the index arrived, not that the
  // put stored anything.
  EXPECT_EQ(LateText(LateGet(object, u"Field", {LateArg(u"TS_NAME")})), u"TS_NAME");
  // The journal shows the by-reference arguments as they were on entry, 0 and "before", not the 5
  // and "half" written later.
  EXPECT_EQ(journal->Calls(), (std::vector<std::string>{"Obj.Split(10, 0, before)", "Obj.Field[TS_NAME]=true",
                                                        "Obj.Field[TS_NAME]"}));
  try {
    LateGet(nullptr, u"Field");
    ADD_FAILURE() << "no failure";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_POINTER);
  }
}

// The object model declares members such as ZnVersion (three outs) and Item as properties with
// arguments; a call written as a method reaches them, and a member that is both answers as a method.
TEST(LateBoundTest, AMethodCallReachesAPropertyWithArguments) {
  auto journal = std::make_shared<kxtest::LateJournal>();
  CComPtr<kxtest::LateObject> object = kxtest::LateObject::Make(u"Info", journal);
  // Registered as a property only, so the LateMethod call below succeeds only if it can also reach
  // property gets.
  object->OnGet(u"ZnVersion", [](LateCall& call) {
           call.SetRef(0, _variant_t(12L));
           call.SetRef(1, _variant_t(5L));
           return _variant_t();
         })
      .OnGet(u"Both", [](LateCall&) { return _variant_t(u"get"); })
      .OnMethod(u"Both", [](LateCall&) { return _variant_t(u"method"); });
  LateInt32 major, minor;
  LateMethod(object, u"ZnVersion", {major.Arg(), minor.Arg()});
  EXPECT_EQ(major.Value(), 12);
  EXPECT_EQ(minor.Value(), 5);
  EXPECT_EQ(LateText(LateMethod(object, u"Both")), u"method");
}

}  // namespace
