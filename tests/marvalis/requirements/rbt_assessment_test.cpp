// The assessment record of a requirement over a new REQ entity, with the customization's risk
// section of the fixture: two Business Criticality questions (7: answers 71 weight 3, 72 weight 6;
// 9: 91 weight 1, 92 and 93 weight 5), thresholds A 10, B 5; the risk of a Business Criticality
// and a Failure Probability level is the Failure Probability level, C for level C.
#include <string>
#include <vector>

#include "framework/kx_base_field.h"
#include "kx/com/combstr.h"
#include "kx/com/comvariant.h"
#include "req_fixture.h"
#include "requirements/rbt_records.h"
#include "runtime/records/cfrec.h"
#include "support/com_text.h"

namespace reqtest {
namespace {

// Adds nothing to the shared fixture and only gives these tests their own suite name. They work on
// its entity_ and item_, seed stored fields with Put and read results back with FieldText. The
// first argument of the assessment calls picks the kind: 0 goes with the business impact fields
// and 1 with the failure probability fields.
class RBTAssessmentTest : public ReqEntityTest {};

TEST_F(RBTAssessmentTest, ALevelIsAssessedOnlyWhenEveryQuestionOfItsKindIsAnswered) {
  // Seeds a level first, so that the empty field seen below proves that the call cleared it and
  // not that it was never set.
  Put(u"RQ_RBT_BSNS_IMPACT", u"B");
  CRBTAssessmentData assessment(*entity_);
  ASSERT_EQ(assessment.put_ChosenAnswerForQuestion(0, 7, 72, item_, ServerLink()), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  // An incomplete assessment is reported as S_FALSE, which is a success code, and the old level is
  // removed because it no longer follows from the answers.
  EXPECT_EQ(assessment.AssessLevel(0, item_, ServerLink()), S_FALSE);
  EXPECT_EQ(FieldText(u"RQ_RBT_BSNS_IMPACT"), u"") << "one of two questions answered";

  // The weights of the two answers are added and held against the thresholds 10 and 5: 6 + 5 = 11
  // gives A, 3 + 5 = 8 gives B, and 3 + 1 = 4 reaches neither, which leaves C. No case lands
  // exactly on a threshold.
  const struct {
    LONG answer7, answer9;
    const char16_t* level;
  } cases[] = {{72, 92, u"A"}, {71, 92, u"B"}, {71, 91, u"C"}};  // 11, 8, 4
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.level));
    // The same assessment object serves all the cases, so each put has to replace the answer that
    // an earlier case left for the question.
    ASSERT_EQ(assessment.put_ChosenAnswerForQuestion(0, 7, c.answer7, item_, ServerLink()), S_OK);
    ASSERT_EQ(assessment.put_ChosenAnswerForQuestion(0, 9, c.answer9, item_, ServerLink()), S_OK);
    EXPECT_EQ(assessment.AssessLevel(0, item_, ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(FieldText(u"RQ_RBT_BSNS_IMPACT"), c.level);
  }
}

TEST_F(RBTAssessmentTest, AChosenAnswerIsReadSetAndRemoved) {
  CRBTAssessmentData assessment(*entity_);
  // Starts at a value other than -1, so that the -1 below must have been written by the getter.
  LONG answer = 0;
  // A known question without an answer gives S_FALSE and -1. A caller that tests only for success
  // would take the -1 for an answer.
  EXPECT_EQ(assessment.get_ChosenAnswerForQuestion(0, 9, item_, ServerLink(), &answer), S_FALSE);
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(assessment.get_ChosenAnswerForQuestion(0, 99, item_, ServerLink(), &answer), kInvalidParam);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The specified RBQM customization question does not exist.");
  // The question must belong to the kind asked for, not merely exist: 7 is found under kind 0 but
  // refused under kind 1.
  EXPECT_EQ(assessment.get_ChosenAnswerForQuestion(1, 7, item_, ServerLink(), &answer), kInvalidParam)
      << "question 7 is of business criticality";

  ASSERT_EQ(assessment.put_ChosenAnswerForQuestion(0, 9, 93, item_, ServerLink()), S_OK);
  EXPECT_EQ(assessment.get_ChosenAnswerForQuestion(0, 9, item_, ServerLink(), &answer), S_OK);
  EXPECT_EQ(answer, 93);
  EXPECT_EQ(assessment.put_ChosenAnswerForQuestion(0, 9, 71, item_, ServerLink()), kInvalidParam)
      << "71 answers another question";
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The specified RBQM customization answer does not exist for this question.");
  EXPECT_EQ(assessment.get_ChosenAnswerForQuestion(0, 9, item_, ServerLink(), &answer), S_OK);
  EXPECT_EQ(answer, 93) << "a refused answer stores nothing";

  // Putting -1 removes the answer, the same value the getter reports when there is none.
  ASSERT_EQ(assessment.put_ChosenAnswerForQuestion(0, 9, -1, item_, ServerLink()), S_OK);
  EXPECT_EQ(assessment.get_ChosenAnswerForQuestion(0, 9, item_, ServerLink(), &answer), S_FALSE);
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(assessment.put_ChosenAnswerForQuestion(0, 9, -1, item_, ServerLink()), S_OK) << "none to remove";
  EXPECT_EQ(assessment.get_ChosenAnswerForQuestion(0, 9, item_, ServerLink(), nullptr), E_POINTER);
}

TEST_F(RBTAssessmentTest, AStoredAnswerOfAQuestionTheCustomizationLacksIsDroppedSilently) {
  // A stored answer is a small record of a question Q and its answer A, and a list of answers is
  // such records one after another. Question 99 is not in the customization.
  CFRec pair71, pair99;
  pair71.AddLong(u"Q", 7);
  pair71.AddLong(u"A", 71);
  pair99.AddLong(u"Q", 99);
  pair99.AddLong(u"A", 5);
  CFRec record;
  record.AddItem(u"RBT_REQ_ANSWERS_BI",
                 (kxtest::Text(pair71.GetRecordString()) + kxtest::Text(pair99.GetRecordString())).c_str());
  record.AddItem(u"RBT_REQ_ANSWERS_FP", u"");
  record.AddItem(u"RBT_REQ_ANSWERS_FC", u"");
  Put(u"RQ_RBT_ASSESSMENT_DATA", kxtest::Text(record.GetRecordString()));

  CRBTAssessmentData assessment(*entity_);
  LONG answer = 0;
  ASSERT_EQ(assessment.get_ChosenAnswerForQuestion(0, 7, item_, ServerLink(), &answer), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(answer, 71);
  // This put writes the whole record back to the field, which shows what the load kept: had the
  // pair for question 99 survived, it would be written again beside 7 and 9.
  ASSERT_EQ(assessment.put_ChosenAnswerForQuestion(0, 9, 91, item_, ServerLink()), S_OK);
  const std::u16string saved = FieldText(u"RQ_RBT_ASSESSMENT_DATA");
  CFRec reread(saved.c_str());
  ASSERT_EQ(reread.ReadRecord(), 1);
  CFRec pairs(reread.GetValue(u"RBT_REQ_ANSWERS_BI"));
  // ReadRecord gives 1 for each pair it reads, and the loop ends on the first other result. The
  // expected list also fixes the order, question 7 before question 9.
  std::vector<std::pair<LONG, LONG>> read;
  while (pairs.ReadRecord() == 1) read.emplace_back(pairs.GetLongValue(u"Q"), pairs.GetLongValue(u"A"));
  EXPECT_EQ(read, (std::vector<std::pair<LONG, LONG>>{{7, 71}, {9, 91}}));

  Put(u"RQ_RBT_ASSESSMENT_DATA", u"no record");
  // A new object is used so that its first read meets the broken text, as the other one has
  // already loaded a good record.
  CRBTAssessmentData broken(*entity_);
  EXPECT_EQ(broken.get_ChosenAnswerForQuestion(0, 7, item_, ServerLink(), &answer), E_FAIL);
}

TEST_F(RBTAssessmentTest, TheEffectiveLevelIsTheCustomOneOnlyForAnExactY) {
  Put(u"RQ_RBT_FAIL_PROB", u"2");
  Put(u"RQ_RBT_CUSTOM_FAIL_PROB", u"1");
  CRBTAssessmentData assessment(*entity_);
  // The calculated level is 2 and the custom one is 1, so the result tells which was taken. The
  // flag must match in case and in length: "y" and "Yes" both fall back to 2.
  const struct {
    const char16_t* flag;
    const char16_t* effective;
  } cases[] = {{u"y", u"2"}, {u"Y", u"1"}, {u"N", u"2"}, {u"", u"2"}, {u"Yes", u"2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.flag));
    // The flag changes in the field while the assessment object stays the same, so each update has
    // to look at the field's current value.
    Put(u"RQ_RBT_USE_CUSTOM_FAIL_PROB", c.flag);
    EXPECT_EQ(assessment.UpdateEffectiveLevel(1, item_, ServerLink()), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(FieldText(u"RQ_RBT_EFFECTIVE_FAIL_PROB"), c.effective);
  }
  // A kind out of range gives E_INVALIDARG, not the kInvalidParam that unknown questions and
  // answers get.
  EXPECT_EQ(assessment.UpdateEffectiveLevel(4, item_, ServerLink()), E_INVALIDARG);
}

TEST_F(RBTAssessmentTest, TheRiskComesFromTheEffectiveLevelsAndIsEmptiedWithoutOne) {
  CRBTAssessmentData assessment(*entity_);
  // Failure level 1 stands for A and 3 for C, so B with 3 gives C. C with 1 also gives C, because
  // a business level of C decides alone. If either level is empty, the risk is empty.
  const struct {
    const char16_t* business;
    const char16_t* failure;
    const char16_t* risk;
  } cases[] = {{u"A", u"1", u"A"}, {u"B", u"3", u"C"}, {u"C", u"1", u"C"}, {u"A", u"", u""}, {u"", u"2", u""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.business) + "/" + KxToUtf8(c.failure));
    // A marker that no case expects, so a call that left the field alone would fail even where the
    // expected risk is empty.
    Put(u"RQ_RBT_RISK", u"X");
    // The effective fields are written directly, which keeps UpdateEffectiveLevel and the custom
    // flags out of this test.
    Put(u"RQ_RBT_EFFECTIVE_BSNS_IMPACT", c.business);
    Put(u"RQ_RBT_EFFECTIVE_FAIL_PROB", c.failure);
    EXPECT_EQ(assessment.CalculateRisk(item_, ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(FieldText(u"RQ_RBT_RISK"), c.risk);
  }
  // An empty level is a normal state and gives S_OK, but a name that is no level is an error.
  Put(u"RQ_RBT_EFFECTIVE_BSNS_IMPACT", u"Q");
  Put(u"RQ_RBT_EFFECTIVE_FAIL_PROB", u"1");
  EXPECT_EQ(assessment.CalculateRisk(item_, ServerLink()), kInvalidParam) << "no such level name";
}

}  // namespace
}  // namespace reqtest
