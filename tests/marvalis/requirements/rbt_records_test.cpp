// The risk-based testing records of a requirement over a new REQ entity of the fixture's project:
// the analysis result and setup records, their stored texts and failures, the effort of a policy
// cell, and the text round trip of every record.
#include <limits>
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


// Writes the items as one record in the order given. A value may itself be the text of another
// record, and the helpers below build their nested records by calling this again for the inner
// values.
std::u16string RecordText(const std::vector<std::pair<const char16_t*, std::u16string>>& items) {
  CFRec record;
  for (const auto& [name, value] : items) record.AddItem(name, value.c_str());
  return kxtest::Text(record.GetRecordString());
}

// The three cells of one risk level, from high to low FC level.
std::u16string Cells(const char16_t* high, const char16_t* medium, const char16_t* low) {
  return RecordText({{u"RBT_FC_HIGH", high}, {u"RBT_FC_MEDIUM", medium}, {u"RBT_FC_LOW", low}});
}

// A full analysis result text: scalars 1..6, cells 11..33 by risk and FC level.
std::u16string ResultText(bool withDistribution = true) {
  // Each scalar has a different value, so a getter that reads the wrong item is caught by the
  // number it returns.
  std::vector<std::pair<const char16_t*, std::u16string>> items = {
      {u"RBT_ANALYSIS_RESULT_ANALYZED_TESTING_EFFORTS_IN_HOURS", u"1"},
      {u"RBT_ANALYSIS_RESULT_CUSTOMIZED_TESTING_EFFORTS_IN_HOURS", u"2"},
      {u"RBT_ANALYSIS_AGG_RND_EFFORTS_IN_HOURS", u"3"},
      {u"RBT_ANALYSIS_COUNT_IGNORED_REQS", u"4"},
      {u"RBT_ANALYSIS_COUNT_CUSTOM_REQS", u"5"},
      {u"RBT_ANALYSIS_COUNT_UNANALIZABLE_REQS", u"6"}};
  // Leaving this item out gives a text that is still a well-formed record but lacks a required
  // attribute, which is the failure the broken text test needs.
  if (withDistribution)
    items.push_back({u"RBT_ANALYSIS_NONCUSTOMIZED_TL_OR_TE_DISTRIBUTION",
                     RecordText({{u"RBT_RISK_HIGH", Cells(u"11", u"12", u"13")},
                                 {u"RBT_RISK_MEDIUM", Cells(u"21", u"22", u"23")},
                                 {u"RBT_RISK_LOW", Cells(u"31", u"32", u"33")}})});
  return RecordText(items);
}

// Adds a way to read any of the record types as text. The tests reach a record by two ways:
// through the requirement's field, seeded with Put and read with FieldText, or directly through
// FromText and ToText without the field.
class RBTRecordsTest : public ReqEntityTest {
 protected:
  // Takes the common base of the result, setup and assessment records, so one helper serves them
  // all. A failing ToText is reported, but the test goes on with whatever text there is.
  static std::u16string TextOf(CFrecField& record) {
    CComBSTR text;
    EXPECT_EQ(record.ToText(&text), S_OK);
    return kxtest::Text(text);
  }
};

TEST_F(RBTRecordsTest, AnEmptyResultFieldIsNotAnalyzedAndEveryValueIsUnset) {
  CRBTAnalysisResultData result(*entity_);
  // Starts as true, so the false expected below must have been written by the call.
  VARIANT_BOOL analyzed = VARIANT_TRUE;
  ASSERT_EQ(result.IsAnalyzed(item_, ServerLink(), &analyzed), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(analyzed, VARIANT_FALSE);
  using Getter = HRESULT (CRBTAnalysisResultData::*)(IDispatch*, const CRemApiLinkXPtr&, LONG*);
  // These getters share one signature and can be called through a table. The count by risk and FC
  // level takes two more arguments and is checked on its own below.
  const Getter getters[] = {&CRBTAnalysisResultData::AnalysisResultAnalyzedDurationInHours,
                            &CRBTAnalysisResultData::AnalysisResultCustomizedDurationInHours,
                            &CRBTAnalysisResultData::AnalysisResultAggregatedRNDEffortsInHours,
                            &CRBTAnalysisResultData::AnalysisResultCountIgnoredRequirements,
                            &CRBTAnalysisResultData::AnalysisResultCountCustomizedRequirements,
                            &CRBTAnalysisResultData::AnalysisResultCountUnanalyzableRequirements};
  for (const Getter getter : getters) {
    LONG value = 0;
    EXPECT_EQ((result.*getter)(item_, ServerLink(), &value), S_OK);
    // An unset value is reported with S_OK, so a caller can tell it from a real number only by
    // comparing with -66666.
    EXPECT_EQ(value, -66666);
    EXPECT_EQ((result.*getter)(item_, ServerLink(), nullptr), E_POINTER);
  }
  // Both levels count from 1 to 3, and each of the nine cells must be unset.
  for (LONG risk = 1; risk <= 3; ++risk) {
    for (LONG fc = 1; fc <= 3; ++fc) {
      LONG value = 0;
      EXPECT_EQ(result.AnalysisResultCountNonCustomizedRequirements(risk, fc, item_, ServerLink(), &value), S_OK);
      EXPECT_EQ(value, -66666);
    }
  }
}

TEST_F(RBTRecordsTest, AStoredResultGivesItsValuesAndALevelOutsideItsRangeFails) {
  Put(u"RQ_RBT_ANALYSIS_RESULT_DATA", ResultText());
  CRBTAnalysisResultData result(*entity_);
  VARIANT_BOOL analyzed = VARIANT_FALSE;
  ASSERT_EQ(result.IsAnalyzed(item_, ServerLink(), &analyzed), S_OK);
  EXPECT_EQ(analyzed, VARIANT_TRUE);
  LONG value = 0;
  EXPECT_EQ(result.AnalysisResultCountUnanalyzableRequirements(item_, ServerLink(), &value), S_OK);
  EXPECT_EQ(value, 6);
  EXPECT_EQ(result.AnalysisResultCountNonCustomizedRequirements(2, 3, item_, ServerLink(), &value), S_OK);
  // Risk 2 is the medium row and FC level 3 its low cell, which ResultText fills with 23. Swapped
  // arguments would give 32.
  EXPECT_EQ(value, 23);
  // Each case puts one of the two levels just outside 1 to 3 and keeps the other valid, so both
  // bounds of both levels are checked.
  const struct {
    LONG risk, fc;
  } outside[] = {{4, 1}, {0, 1}, {1, 4}, {1, 0}};
  for (const auto& c : outside) {
    // Reset for each case, to show that the call writes the unset value even when it fails.
    value = 0;
    EXPECT_EQ(result.AnalysisResultCountNonCustomizedRequirements(c.risk, c.fc, item_, ServerLink(), &value),
              kInvalidParam);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"The specified level does not exist.");
    EXPECT_EQ(value, -66666);
  }
  ASSERT_EQ(result.SetAnalyzedDuration(40, item_, ServerLink()), S_OK);
  // A second object has to load the record from the field, so it shows what was stored and not
  // what the first object holds in memory.
  CRBTAnalysisResultData reread(*entity_);
  EXPECT_EQ(reread.AnalysisResultAnalyzedDurationInHours(item_, ServerLink(), &value), S_OK);
  EXPECT_EQ(value, 40) << "saved into the field";
}

TEST_F(RBTRecordsTest, ABrokenResultTextFailsAndKeepsWhatWasReadBefore) {
  CRBTAnalysisResultData result(*entity_);
  // The text is given to the record directly. The six scalars come before the missing
  // distribution, and the checks below rely on them having been read by the time the error is
  // found.
  EXPECT_EQ(result.FromText(ResultText(false).c_str()), kUnexpected);
  EXPECT_EQ(kxtest::TakeErrorDescription(),
            u"Frec is missing a must attribute <RBT_ANALYSIS_NONCUSTOMIZED_TL_OR_TE_DISTRIBUTION>");
  const std::u16string kept = TextOf(result);
  CFRec record(kept.c_str());
  ASSERT_EQ(record.ReadRecord(), 1);
  EXPECT_EQ(record.GetLongValue(u"RBT_ANALYSIS_COUNT_IGNORED_REQS"), 4) << "the scalars read before stay";
  CFRec distribution(record.GetValue(u"RBT_ANALYSIS_NONCUSTOMIZED_TL_OR_TE_DISTRIBUTION"));
  ASSERT_EQ(distribution.ReadRecord(), 1);
  CFRec high(distribution.GetValue(u"RBT_RISK_HIGH"));
  ASSERT_EQ(high.ReadRecord(), 1);
  // The distribution is still written in full after the failure, with its cells at the unset
  // value, because it was the part that could not be read.
  EXPECT_EQ(high.GetLongValue(u"RBT_FC_HIGH"), -66666);

  // A text that is no record at all has its own error code, different from the one for a record
  // that lacks an attribute.
  EXPECT_EQ(result.FromText(u"not a record"), kDataCorruption);
  EXPECT_EQ(kxtest::TakeErrorDescription(),
            u"The data in the Frec is corrupted , most likely invalid data was inserted in the open operation");

  // Through the field: the getter answers the reading's error.
  Put(u"RQ_RBT_ANALYSIS_RESULT_DATA", ResultText(false));
  LONG value = 0;
  EXPECT_EQ(result.AnalysisResultCountIgnoredRequirements(item_, ServerLink(), &value), kUnexpected);
}

TEST_F(RBTRecordsTest, SettingAPolicyCellOnAnEmptySetupStartsFromTheProjectsDefaultPolicy) {
  // Counted before the put, so that any call to the server made by the put or by its loading of
  // the defaults shows up as a difference.
  const size_t calls = Server().Calls().size();
  CRBTAnalysisSetupData setup(*entity_);
  ASSERT_EQ(setup.put_TestingPolicyMatrix(1, 2, 3, item_, ServerLink()), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(Server().Calls().size(), calls) << "nothing sent: the change waits for the requirement's post";

  CFRec record(FieldText(u"RQ_RBT_ANALYSIS_SETUP_DATA").c_str());
  ASSERT_EQ(record.ReadRecord(), 1);
  // The put of one cell stores a complete setup: an empty filter and 0 hours are written along
  // with the policy.
  EXPECT_EQ(kxtest::Text(record.GetValue(u"RBT_ANALYSIS_SETUP_FILTER")), u"");
  EXPECT_EQ(kxtest::Text(record.GetValue(u"RBT_ANALYSIS_SETUP_AVAILABLE_TIME_IN_HOURS")), u"0");
  // Reads the nested policy text back into a policy object, so that the checks can ask for single
  // cells without depending on how the text is laid out.
  CRBTTestingPolicy stored;
  stored.FromText(record.GetValue(u"RBT_ANALYSIS_SETUP_POLICY"));
  // The default for this cell would be 2, the number of its FC level, so the 3 can only come from
  // the put.
  EXPECT_EQ(stored.Matrix(1, 2), 3);
  // The rest is the customization's default: row 1 by FC level, the others none; 100, 75, 50, 25
  // per cent; 8, 16, 24 hours.
  EXPECT_EQ(stored.Matrix(1, 1), 1);
  EXPECT_EQ(stored.Matrix(1, 3), 3);
  // Level 4 is the testing level that stands for none. It is a valid level with a percentage of
  // its own, which is why level 5 is the first one refused below.
  EXPECT_EQ(stored.Matrix(2, 2), 4);
  EXPECT_EQ(stored.Percentage(2), 75);
  EXPECT_EQ(stored.EffortHours(3), 24);

  LONG level = 0;
  CRBTAnalysisSetupData reread(*entity_);
  EXPECT_EQ(reread.get_TestingPolicyMatrix(1, 2, item_, ServerLink(), &level), S_OK);
  EXPECT_EQ(level, 3);
  // The first index of the matrix is checked as a Business Criticality level, and the error names
  // it so.
  EXPECT_EQ(reread.get_TestingPolicyMatrix(4, 2, item_, ServerLink(), &level), kInvalidParam);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The specified Business Criticality level does not exist.");
  EXPECT_EQ(reread.get_TestingLevelPercentage(5, item_, ServerLink(), &level), kInvalidParam);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The specified testing level does not exist.");
}

TEST_F(RBTRecordsTest, ALowerCaseTestingLevelInAStoredPolicyFails) {
  CRBTTestingPolicy policy;
  // Fills all the cells, percentages and hours, so that the changed name further down is the only
  // thing wrong with the text.
  for (LONG risk = 1; risk <= 3; ++risk)
    for (LONG fc = 1; fc <= 3; ++fc) policy.SetMatrix(risk, fc, 1);
  for (LONG level = 1; level <= 4; ++level) policy.SetPercentage(level, 10);
  for (LONG fc = 1; fc <= 3; ++fc) policy.SetEffortHours(fc, 1);
  std::u16string text = kxtest::Text(policy.ToText());
  // The search starts at the matrix, so the name found is that of a cell and not one that stands
  // earlier in the text. If either name is missing the result is npos, which the next line
  // catches.
  const size_t at = text.find(u"RBT_TL_FULL", text.find(u"RBT_TESTING_POLICY_MATRIX"));
  ASSERT_NE(at, std::u16string::npos);
  // The name has 11 characters and so has its replacement. Only the case changes, and the length
  // of the text stays as it was.
  text.replace(at, 11, u"rbt_tl_full");
  // The filter and the hours are valid here, which leaves the policy as the cause of the failure.
  Put(u"RQ_RBT_ANALYSIS_SETUP_DATA", RecordText({{u"RBT_ANALYSIS_SETUP_FILTER", u"f"},
                                                 {u"RBT_ANALYSIS_SETUP_AVAILABLE_TIME_IN_HOURS", u"5"},
                                                 {u"RBT_ANALYSIS_SETUP_POLICY", text}}));
  CRBTAnalysisSetupData setup(*entity_);
  LONG level = 0;
  EXPECT_EQ(setup.get_TestingPolicyMatrix(1, 1, item_, ServerLink(), &level), kInvalidParam);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The specified testing level does not exist.");
  // A load that fails leaves the record unloaded, and Save then refuses, so a setup that could not
  // be read does not overwrite the stored one.
  EXPECT_FALSE(setup.Loaded());
  EXPECT_EQ(setup.Save(item_, ServerLink()), E_FAIL) << "never loaded";
}

TEST_F(RBTRecordsTest, TheEffortOfAPolicyCellIsTheHoursShareOfItsTestingLevel) {
  // The effort is hours times percentage over 100, rounded: 10 at 33 is 3.3 and gives 3, 5 at 50
  // is 2.5 and gives 3. A share between 0 and 1 becomes 1, so 1 at 40 and 3 at 10 both give 1,
  // while 0 hours stay 0. The last case comes to 4 * 10^16 and is held at the largest LONG.
  const struct {
    LONG hours, percentage, effort;
  } cases[] = {
      {10, 33, 3},
      {1, 40, 1},  // between 0 and 1
      {5, 50, 3},  // half rounds up
      {0, 50, 0},
      {3, 10, 1},
      {2000000000, 2000000000, std::numeric_limits<LONG>::max()},  // a product past 32 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hours) + " hours at " + std::to_string(c.percentage));
    // The object is new for each case but the entity is not, so it starts from the setup the case
    // before stored. That is harmless here because each case sets both numbers again and none
    // touches the matrix.
    CRBTAnalysisSetupData setup(*entity_);
    // Cell (1, 1) of the default policy is the full testing level.
    ASSERT_EQ(setup.put_TestingEffortForFCLevel(1, c.hours, item_, ServerLink()), S_OK);
    ASSERT_EQ(setup.put_TestingLevelPercentage(1, c.percentage, item_, ServerLink()), S_OK);
    // Starts at -1, so that the case expecting 0 also shows that the value was written.
    LONG effort = -1;
    EXPECT_EQ(setup.get_TestingEffortInHoursFromPolicyMatrix(1, 1, item_, ServerLink(), &effort), S_OK);
    EXPECT_EQ(effort, c.effort);
  }
}

TEST_F(RBTRecordsTest, TheSetupsFilterAndHoursAreKeptAndTheSetupTextIsTheRecord) {
  CRBTAnalysisSetupData setup(*entity_);
  // The filter holds quotes, brackets and a space, which must come back unchanged from the text of
  // the record.
  ASSERT_EQ(setup.put_AnalysisFilter(CComBSTR(u"RQ_REQ_NAME[\"a b\"]"), item_, ServerLink()), S_OK);
  ASSERT_EQ(setup.put_AvailableTimeInHours(12, item_, ServerLink()), S_OK);
  CRBTAnalysisSetupData reread(*entity_);
  CComBSTR filter;
  ASSERT_EQ(reread.get_AnalysisFilter(item_, ServerLink(), &filter), S_OK);
  EXPECT_EQ(kxtest::Text(filter), u"RQ_REQ_NAME[\"a b\"]");
  LONG hours = 0;
  ASSERT_EQ(reread.get_AvailableTimeInHours(item_, ServerLink(), &hours), S_OK);
  EXPECT_EQ(hours, 12);
  CComBSTR text;
  ASSERT_EQ(reread.SetupText(item_, ServerLink(), &text), S_OK);
  // The field keeps the record (the stored text loses its closing line break).
  EXPECT_EQ(kxtest::Text(text).substr(0, FieldText(u"RQ_RBT_ANALYSIS_SETUP_DATA").size()),
            FieldText(u"RQ_RBT_ANALYSIS_SETUP_DATA"));
  // Needed beside the comparison above, which would also pass if the field were empty, since it
  // would then compare two empty texts.
  EXPECT_FALSE(FieldText(u"RQ_RBT_ANALYSIS_SETUP_DATA").empty());

  // Back to the customization's policy, the filter and hours kept.
  ASSERT_EQ(reread.put_TestingPolicyMatrix(3, 3, 2, item_, ServerLink()), S_OK);
  ASSERT_EQ(reread.ResetPolicyToDefaults(item_, ServerLink()), S_OK);
  LONG level = 0;
  ASSERT_EQ(reread.get_TestingPolicyMatrix(3, 3, item_, ServerLink(), &level), S_OK);
  // The default for cell (3, 3) is 4, so the 2 put just before is gone.
  EXPECT_EQ(level, 4);
  ASSERT_EQ(reread.get_AvailableTimeInHours(item_, ServerLink(), &hours), S_OK);
  EXPECT_EQ(hours, 12);
}

TEST_F(RBTRecordsTest, EveryRecordReadsBackTheTextItWrites) {
  CRBTAnalysisResultData result(*entity_), resultCopy(*entity_);
  ASSERT_EQ(result.FromText(ResultText().c_str()), S_OK);
  // The copy is filled only from the text the first record wrote, so anything lost in writing or
  // in reading shows as a difference between the two texts.
  ASSERT_EQ(resultCopy.FromText(TextOf(result).c_str()), S_OK);
  EXPECT_EQ(TextOf(resultCopy), TextOf(result));

  CRBTAnalysisSetupData setup(*entity_), setupCopy(*entity_);
  ASSERT_EQ(setup.put_AvailableTimeInHours(7, item_, ServerLink()), S_OK);
  ASSERT_EQ(setup.put_AnalysisFilter(CComBSTR(u"x"), item_, ServerLink()), S_OK);
  const std::u16string setupText = TextOf(setup);
  ASSERT_EQ(setupCopy.FromText(setupText.c_str()), S_OK);
  EXPECT_EQ(TextOf(setupCopy), setupText);
  // The policies are compared as objects too, not only through their texts.
  EXPECT_EQ(setupCopy.Policy(), setup.Policy());

  CRBTAssessmentData assessment(*entity_), assessmentCopy(*entity_);
  // Question 9 is answered before question 7 on purpose: the order of the stored pairs is checked
  // at the end and must not follow the order of the puts.
  ASSERT_EQ(assessment.put_ChosenAnswerForQuestion(0, 9, 92, item_, ServerLink()), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(assessment.put_ChosenAnswerForQuestion(0, 7, 71, item_, ServerLink()), S_OK);
  ASSERT_EQ(assessment.put_ChosenAnswerForQuestion(2, 5, 22, item_, ServerLink()), S_OK);
  ASSERT_EQ(assessmentCopy.Load(item_, ServerLink(), false), S_OK);
  const std::u16string assessmentText = TextOf(assessment);
  ASSERT_EQ(assessmentCopy.FromText(assessmentText.c_str()), S_OK);
  EXPECT_EQ(TextOf(assessmentCopy), assessmentText);
  CFRec record(assessmentText.c_str());
  ASSERT_EQ(record.ReadRecord(), 1);
  const std::u16string pairs = kxtest::Text(record.GetValue(u"RBT_REQ_ANSWERS_BI"));
  // Answer 71 belongs to question 7 and 92 to question 9, so their places in the text show the
  // order of the questions.
  EXPECT_LT(pairs.find(u"71"), pairs.find(u"92")) << "in ascending question order";
  // No question of kind 1 was answered, and its list reads as empty.
  EXPECT_EQ(kxtest::Text(record.GetValue(u"RBT_REQ_ANSWERS_FP")), u"");
}

TEST_F(RBTRecordsTest, SaveBeforeALoadFails) {
  CRBTAnalysisResultData result(*entity_);
  CRBTAnalysisSetupData setup(*entity_);
  CRBTAssessmentData assessment(*entity_);
  // The three records are taken through their common base, as the rule is the same for each: Save
  // needs a load first, and without one it fails and leaves the field empty.
  for (CFrecField* record : std::vector<CFrecField*>{&result, &setup, &assessment}) {
    SCOPED_TRACE(KxToUtf8(record->FieldName().GetString()));
    EXPECT_EQ(record->Save(item_, ServerLink()), E_FAIL);
    EXPECT_EQ(FieldText(record->FieldName().GetString()), u"") << "nothing written";
  }
}

}  // namespace
}  // namespace reqtest
