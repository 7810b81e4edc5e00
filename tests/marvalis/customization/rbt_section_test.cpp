// The risk-based testing section over section texts: unset values, the display orders, levels
// from weights, the matrices, the level checks, new ids, the changes text, the validation, the
// loads that fail or change nothing, and the marks made through questions and answers.
#include "rbt_fixture.h"

#include "KxAPIOLELib_fwd.h"
#include "customization/rbt_records.h"

namespace rbttest {
namespace {

// Levels out of range and unknown ids share this code, so the tests tell the failures apart by
// their description text.
constexpr HRESULT kInvalidParam = KX_HR(0x800413ECu);

// The fixture has initialised the section but loaded nothing, so every getter must still succeed
// and report kRBTUnset instead of failing or giving zero.
TEST_F(RBTSection, BeforeAnyLoadEveryValueIsUnset) {
  LONG value = 0;
  for (LONG level = 1; level <= 3; ++level) {
    ASSERT_EQ(rbt_->get_BILevelRiskLowerThreshold(static_cast<KxAPI_RBT_BI_LEVELS>(level), &value), S_OK);
    EXPECT_EQ(value, Global::kRBTUnset);
    ASSERT_EQ(rbt_->get_FPLevelRiskLowerThreshold(static_cast<KxAPI_RBT_FP_LEVELS>(level), &value), S_OK);
    EXPECT_EQ(value, Global::kRBTUnset);
    ASSERT_EQ(rbt_->get_FCLevelRiskLowerThreshold(static_cast<KxAPI_RBT_FC_LEVELS>(level), &value), S_OK);
    EXPECT_EQ(value, Global::kRBTUnset);
    ASSERT_EQ(rbt_->get_TestingEffortForFCLevel(static_cast<KxAPI_RBT_FC_LEVELS>(level), &value), S_OK);
    EXPECT_EQ(value, Global::kRBTUnset);
  }
  KxAPI_RBT_TESTING_LEVELS testing{};
  ASSERT_EQ(rbt_->get_TestingPolicyMatrix(RBT_RISK_LEVEL_LOW, RBT_FC_LEVEL_3, &testing), S_OK);
  // kRBTUnset is compared as a plain number because the out parameter is an enum type, and the
  // cast avoids needing an enumerator for the unset value.
  EXPECT_EQ(static_cast<LONG>(testing), Global::kRBTUnset);
  KxAPI_RBT_RISK_LEVELS risk{};
  ASSERT_EQ(rbt_->get_RiskCalculationMatrix(RBT_BI_LEVEL_B, RBT_FP_LEVEL_2, &risk), S_OK);
  EXPECT_EQ(static_cast<LONG>(risk), Global::kRBTUnset);
  ASSERT_EQ(rbt_->get_TestingLevelPercentage(RBT_TESTING_LEVEL_NONE, &value), S_OK);
  EXPECT_EQ(value, Global::kRBTUnset);
  KxAPI_RBT_BI_LEVELS level{};
  // A threshold is an inclusive lower bound, so an unset weight set against unset thresholds
  // already reaches the first level tried, which is A.
  ASSERT_EQ(rbt_->CalcBILevelByAnswersWeight(Global::kRBTUnset, &level), S_OK);
  EXPECT_EQ(level, RBT_BI_LEVEL_A);
  // Starts with the opposite of the expected value, so a getter that returns S_OK without writing
  // its result would be noticed.
  VARIANT_BOOL updated = VARIANT_TRUE;
  ASSERT_EQ(rbt_->get_Updated(&updated), S_OK);
  EXPECT_EQ(updated, VARIANT_FALSE);
  // Effort in hours per Failure Probability level is not implemented in either direction; the
  // effort that can be read is the one per Functional Complexity level.
  EXPECT_EQ(rbt_->get_FPLevelTestingEffortInHours(RBT_FP_LEVEL_1, &value), E_NOTIMPL);
  EXPECT_EQ(rbt_->put_FPLevelTestingEffortInHours(RBT_FP_LEVEL_1, 3), E_NOTIMPL);
}

// Reads one loaded text through the getters, with numbers chosen so that a wrong sort, a wrong
// bound or swapped matrix indexes changes the result.
TEST_F(RBTSection, ALoadedSectionListsInDisplayOrderAndReadsItsLevels) {
  ASSERT_EQ(Load(SectionText()), S_OK);
  EXPECT_EQ(Text(rbt_->GetDigest()), u"D1");
  CComPtr<IList> questions;
  ASSERT_EQ(rbt_->get_BIQuestions(&questions), S_OK);
  // Equal orders: the higher id first.
  EXPECT_EQ(Ids<ICustomizationRBTQuestion>(questions), (std::vector<LONG>{9, 7}));
  CComPtr<IList> answers;
  ASSERT_EQ(FindQuestion(1, 9)->get_Answers(&answers), S_OK);
  // Descending weights; equal weights by ascending id.
  EXPECT_EQ(Ids<ICustomizationRBTAnswer>(answers), (std::vector<LONG>{92, 93, 91}));

  // With thresholds 10, 5 and 0, a weight equal to a threshold reaches that level: 10 gives A and
  // 5 gives B, while 4 falls to C. The last level has no floor, so -7 is still C although it lies
  // below 0.
  const struct {
    LONG weight;
    KxAPI_RBT_BI_LEVELS level;
  } weights[] = {{10, RBT_BI_LEVEL_A}, {11, RBT_BI_LEVEL_A}, {5, RBT_BI_LEVEL_B}, {4, RBT_BI_LEVEL_C}, {-7, RBT_BI_LEVEL_C}};
  for (const auto& c : weights) {
    KxAPI_RBT_BI_LEVELS level{};
    ASSERT_EQ(rbt_->CalcBILevelByAnswersWeight(c.weight, &level), S_OK);
    EXPECT_EQ(level, c.level) << c.weight;
  }
  KxAPI_RBT_FP_LEVELS fp{};
  // 19 misses the level 1 threshold of 20 but reaches the 10 of level 2.
  ASSERT_EQ(rbt_->CalcFPLevelByAnswersWeight(19, &fp), S_OK);
  EXPECT_EQ(fp, RBT_FP_LEVEL_2);
  KxAPI_RBT_FC_LEVELS fc{};
  // 30 meets the level 1 threshold exactly, which shows that the bound is inclusive for this kind
  // too.
  ASSERT_EQ(rbt_->CalcFCLevelByAnswersWeight(30, &fc), S_OK);
  EXPECT_EQ(fc, RBT_FC_LEVEL_1);

  // Row first: the policy's risk-1 row holds its column's number, the other rows 4; the mapping's
  // row C holds 3, the other rows their column's number.
  KxAPI_RBT_TESTING_LEVELS testing{};
  // Cell (1, 3) holds 3; with the indexes swapped, (3, 1) would give 4.
  ASSERT_EQ(rbt_->get_TestingPolicyMatrix(RBT_RISK_LEVEL_HIGH, RBT_FC_LEVEL_3, &testing), S_OK);
  EXPECT_EQ(testing, RBT_TESTING_LEVEL_SANITY);
  KxAPI_RBT_RISK_LEVELS risk{};
  ASSERT_EQ(rbt_->get_RiskCalculationMatrix(RBT_BI_LEVEL_C, RBT_FP_LEVEL_1, &risk), S_OK);
  EXPECT_EQ(risk, RBT_RISK_LEVEL_LOW);
  // This is the mapping cell that shows a swap: (1, 2) holds 2, but (2, 1) holds 1. The row C
  // check above can't, because (3, 1) and (1, 3) both hold 3.
  ASSERT_EQ(rbt_->get_RiskCalculationMatrix(RBT_BI_LEVEL_A, RBT_FP_LEVEL_2, &risk), S_OK);
  EXPECT_EQ(risk, RBT_RISK_LEVEL_MEDIUM);
  LONG hours = 0;
  ASSERT_EQ(rbt_->get_TestingEffortForFCLevel(RBT_FC_LEVEL_2, &hours), S_OK);
  EXPECT_EQ(hours, 16);
  BSTR units = nullptr;
  ASSERT_EQ(rbt_->get_DisplayedTimeUnits(&units), S_OK);
  EXPECT_EQ(kxtest::TakeText(units), u"Hours");
}

// Starts with two translations that succeed, one of them from a lower case level name, and then
// runs a table of calls that must all fail with kInvalidParam and a text of their own.
TEST_F(RBTSection, LevelsAndIdsOutsideTheirRangeFailWithTheirTexts) {
  ASSERT_EQ(Load(SectionText()), S_OK);
  KxAPI_RBT_BI_LEVELS bi{};
  ASSERT_EQ(rbt_->TranslateBILevelDBNameToEnum(kxtest::Bstr(u"b"), &bi), S_OK);
  EXPECT_EQ(bi, RBT_BI_LEVEL_B);
  BSTR name = nullptr;
  ASSERT_EQ(rbt_->TranslateTestingLevel(RBT_TESTING_LEVEL_SANITY, &name), S_OK);
  EXPECT_EQ(kxtest::TakeText(name), u"3-Basic");

  const std::u16string k465 = u"The specified RBQM customization question does not exist.";
  const std::u16string k467 = u"The specified Business Criticality level does not exist.";
  const std::u16string k468 = u"The specified Failure Probability level does not exist.";
  const std::u16string k469 = u"The specified testing level does not exist.";
  // These outputs are declared outside the table because its lambdas capture them by reference and
  // run later, in the loop.
  LONG value = 0;
  BSTR text = nullptr;
  CComPtr<IDispatch> question;
  KxAPI_RBT_FP_LEVELS fp{};
  CComPtr<ICustomizationRBTQuestionInternal> internal;
  // SetRiskKind belongs to the question's internal interface, so the question has to be queried
  // for it first.
  ASSERT_EQ(FindQuestion(1, 7)->QueryInterface(KxIidOf<ICustomizationRBTQuestionInternal>(), reinterpret_cast<void**>(&internal)), S_OK);
  // Each call is stored as a function so that it runs right before its error text is read; run
  // together, they would leave just the last text to check. DeleteFPQuestion(7) fails although id
  // 7 is loaded, because that question is in the Business Criticality list and ids are looked up
  // within one kind.
  const struct {
    const char* call;
    std::function<HRESULT()> run;
    std::u16string text;
  } cases[] = {
      {"TranslateFPLevel(4)", [&] { return rbt_->TranslateFPLevel(static_cast<KxAPI_RBT_FP_LEVELS>(4), &text); }, k467},
      {"TranslateFPLevelDBNameToEnum(4)", [&] { return rbt_->TranslateFPLevelDBNameToEnum(kxtest::Bstr(u"4"), &fp); }, k467},
      {"TestingLevelPercentage(5)", [&] { return rbt_->get_TestingLevelPercentage(static_cast<KxAPI_RBT_TESTING_LEVELS>(5), &value); }, k469},
      {"TestingPolicyMatrix(0, 1)", [&] { return rbt_->put_TestingPolicyMatrix(static_cast<KxAPI_RBT_RISK_LEVELS>(0), RBT_FC_LEVEL_1, RBT_TESTING_LEVEL_FULL); }, k467},
      {"TestingEffortForFCLevel(4)", [&] { return rbt_->get_TestingEffortForFCLevel(static_cast<KxAPI_RBT_FC_LEVELS>(4), &value); }, k468},
      {"FPLevelRiskLowerThreshold(4)", [&] { return rbt_->put_FPLevelRiskLowerThreshold(static_cast<KxAPI_RBT_FP_LEVELS>(4), 1); }, k468},
      {"FCLevelRiskLowerThreshold(0)", [&] { return rbt_->get_FCLevelRiskLowerThreshold(static_cast<KxAPI_RBT_FC_LEVELS>(0), &value); },
       u"The specified Functional Complexity level does not exist."},
      {"FCQuestionByID(99)", [&] { return rbt_->get_FCQuestionByID(99, &question); }, k465},
      {"DeleteFPQuestion(7)", [&] { return rbt_->DeleteFPQuestion(7); }, k465},
      {"AnswerByID(99)", [&] { return FindQuestion(1, 7)->get_AnswerByID(99, &question); },
       u"The specified RBQM customization answer does not exist for this question."},
      {"SetRiskKind(4)", [&] { return internal->SetRiskKind(4); }, u"The specified RBQM Risk Kind does not exist."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.run(), kInvalidParam) << c.call;
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.text) << c.call;
  }
}

// Every question and answer made takes an id, also those a text then loads.
TEST_F(RBTSection, LoadedQuestionsTakeIdsFromTheCounter) {
  CComPtr<IDispatch> first;
  ASSERT_EQ(rbt_->AddBIQuestion(&first), S_OK);
  CComPtr<ICustomizationRBTQuestion> question;
  first->QueryInterface(KxIidOf<ICustomizationRBTQuestion>(), reinterpret_cast<void**>(&question));
  LONG n = 0;
  question->get_ID(&n);
  // New ids are negative, which keeps them apart from the positive ids in the loaded texts. The
  // value is read and not assumed, because questions made earlier in the same process may have
  // moved the counter.
  EXPECT_LT(n, -99);
  // Both loaded questions use up a counter value although their records carry the ids 7 and 9.
  ASSERT_EQ(Load(SectionText(u"D1", u"", {}, {})), S_OK);  // the two Business Criticality questions
  CComPtr<IDispatch> next;
  ASSERT_EQ(rbt_->AddBIQuestion(&next), S_OK);
  // The pointer has to be emptied before its address is passed again, or the reference it holds
  // would be overwritten without being released.
  question.Release();
  next->QueryInterface(KxIidOf<ICustomizationRBTQuestion>(), reinterpret_cast<void**>(&question));
  LONG id = 0;
  question->get_ID(&id);
  // If the first question got -100, the load takes -101 and -102 and the next one gets -103. The
  // five answers loaded with them don't move this number, so answers are not counted together with
  // questions.
  EXPECT_EQ(id, n - 3);
}

// Follows one edit from the changed mark through the text to a second section. One changed
// threshold is enough to write out all the settings, and the item order is pinned at each level of
// nesting.
TEST_F(RBTSection, TheChangesTextIsTheWholeSettingsAndReadsBackEqual) {
  ASSERT_EQ(Load(SectionText()), S_OK);
  CBstr changes;
  ASSERT_EQ(section_->GetChangesText(changes), S_OK);
  // An unchanged section succeeds with an empty text, so a caller has to test the text and not the
  // result code to learn whether there is anything to send.
  EXPECT_TRUE(changes.IsEmpty());
  // Replaces the loaded 10, so that finding 12 in the second section proves the edit travelled in
  // the text.
  ASSERT_EQ(rbt_->put_FPLevelRiskLowerThreshold(RBT_FP_LEVEL_2, 12), S_OK);
  bool changed = false;
  ASSERT_EQ(section_->IsSectionChanged(changed), S_OK);
  EXPECT_TRUE(changed);
  ASSERT_EQ(section_->GetChangesText(changes), S_OK);

  CFRec record(changes);
  ASSERT_EQ(record.ReadRecord(), 1);
  ASSERT_EQ(record.GetNumberOfAttributes(), 2);
  EXPECT_EQ(std::u16string(record.GetAttributeName(0)), u"RBT_SETUP");
  EXPECT_EQ(std::u16string(record.GetAttributeName(1)), u"RBT_Q_AND_A");
  CFRec setup, lists, thresholds;
  Global::OpenRequiredRecord(record, u"RBT_SETUP", setup);
  Global::OpenRequiredRecord(record, u"RBT_Q_AND_A", lists);
  Global::OpenRequiredRecord(setup, u"RBT_THRESH_DATA", thresholds);
  // The loaded text lists the thresholds as FP, BI, FC, but the section writes FP, FC, BI. The
  // order comes from the writer, while loading accepts either one.
  const std::vector<std::u16string> setupOrder = {u"RBT_POLICY_DATA", u"RBT_RISK_MAPPING_DATA", u"RBT_THRESH_DATA",
                                                  u"RBT_DISPLAY_TIMEUNITS_DATA"};
  const std::vector<std::u16string> thresholdOrder = {u"RBT_FP_LOW_THRESHOLD", u"RBT_FC_LOW_THRESHOLD",
                                                      u"RBT_BI_LOW_THRESHOLD"};
  const std::vector<std::u16string> listOrder = {u"RBT_FP_QUESTIONS_LIST", u"RBT_FC_QUESTIONS_LIST",
                                                 u"RBT_BI_QUESTIONS_LIST"};
  const auto names = [](const CFRec& r) {
    std::vector<std::u16string> out;
    for (int i = 0; i < r.GetNumberOfAttributes(); ++i) out.push_back(r.GetAttributeName(i));
    return out;
  };
  EXPECT_EQ(names(setup), setupOrder);
  EXPECT_EQ(names(thresholds), thresholdOrder);
  EXPECT_EQ(names(lists), listOrder);
  // The list holds its question records one after another, so a single ReadRecord gives the first
  // of them.
  CFRec question(lists.GetValue(u"RBT_BI_QUESTIONS_LIST"));
  ASSERT_EQ(question.ReadRecord(), 1);
  EXPECT_EQ(names(question), (std::vector<std::u16string>{u"RBT_QUESTION_ID", u"RBT_QUESTION_TEXT", u"RBT_QUESTION_DESCR",
                                                          u"RBT_QUESTION_RISK_KIND", u"RBT_QUESTION_ORDER",
                                                          u"RBT_QUESTION_ANSWERS"}));
  // The display list starts with 9 for these two questions; the text is sorted by id and ignores
  // the display order.
  EXPECT_EQ(std::u16string(question.GetValue(u"RBT_QUESTION_ID")), u"7");  // ascending ids

  // A second section reads the text back equal.
  IUnknown* otherObject = nullptr;
  CCustomizationSection* otherSection = nullptr;
  ASSERT_EQ(MakeCustomizationSection<CCustomizationRBT>(&otherObject, &otherSection), S_OK);
  auto* other = static_cast<CCustomizationRBT*>(otherSection);
  // The changes text has the shape of a loadable section body and just needs a digest put in
  // front. This call takes the text directly, unlike the fixture's Load, which wraps it in a
  // VARIANT.
  ASSERT_EQ(otherSection->LoadSection(Global::MakeSectionText(u"D2", changes.GetString())), S_OK);
  LONG threshold = 0;
  ASSERT_EQ(other->get_FPLevelRiskLowerThreshold(RBT_FP_LEVEL_2, &threshold), S_OK);
  EXPECT_EQ(threshold, 12);
  ASSERT_EQ(other->put_FPLevelRiskLowerThreshold(RBT_FP_LEVEL_3, 0), S_OK);  // marks it, the value as it was
  // The texts match although one section was loaded as D1 and the other as D2, so the digest is no
  // part of the changes text.
  EXPECT_EQ(Text(other->ChangesText()), Text(changes));
  BSTR mine = nullptr;
  BSTR theirs = nullptr;
  ASSERT_EQ(rbt_->GetTestingPolicyText(&mine), S_OK);
  ASSERT_EQ(other->GetTestingPolicyText(&theirs), S_OK);
  EXPECT_EQ(kxtest::TakeText(mine), kxtest::TakeText(theirs));
  // The test owns this reference; other and otherSection point to the same object and must not be
  // used after this line.
  otherObject->Release();
}

TEST_F(RBTSection, ValidationLooksForAnswerlessQuestionsFirstThenDuplicates) {
  // "Low" and "low" count as duplicates, so answer texts are compared without regard to case.
  const std::vector<Question> duplicates = {{3, u"Changes", 0, 2, {{11, u"Low", 1}, {12, u"low", 4}}}};
  // The first row breaks both rules at once: question 3 has duplicates and question 5 has no
  // answers. The answerless error must win although it is in a different list, so the search for
  // missing answers covers all the lists before duplicates are looked for. The second row gives
  // question 5 an answer, and the duplicates come to light.
  const struct {
    const char* name;
    std::vector<Question> fc;
    HRESULT expected;
    std::u16string text;
  } cases[] = {
      {"answerless", {{5, u"Size", 0, 3, {}}}, KX_HR(0x80040690u),
       u"The Functional Complexity criterion \"Size\" has not been assigned any values."},
      {"duplicates", {{5, u"Size", 0, 3, {{21, u"One", 1}}}}, KX_HR(0x80040691u),
       u"The Failure Probability criterion \"Changes\" has duplicate values."},
  };
  for (const auto& c : cases) {
    // Each load replaces the settings of the row before, so the rows don't affect one another.
    ASSERT_EQ(Load(SectionText(u"D1", u"", duplicates, c.fc)), S_OK) << c.name;
    // Preset to the wrong value, to prove that a failing validation still writes VARIANT_FALSE.
    VARIANT_BOOL valid = VARIANT_TRUE;
    EXPECT_EQ(rbt_->ValidateForCommit(&valid), c.expected) << c.name;
    EXPECT_EQ(valid, VARIANT_FALSE) << c.name;
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.text) << c.name;
  }
  ASSERT_EQ(Load(SectionText()), S_OK);
  VARIANT_BOOL valid = VARIANT_FALSE;
  EXPECT_EQ(rbt_->ValidateForCommit(&valid), S_OK);
  EXPECT_EQ(valid, VARIANT_TRUE);
}

// A load parses into new settings published with their digest only when the whole text was read.
TEST_F(RBTSection, AFailedEmptyOrNonTextLoadLeavesTheSectionAsItWas) {
  ASSERT_EQ(Load(SectionText()), S_OK);
  // An unsaved edit from 5 to 4 serves as the witness: a load that replaced the settings would
  // bring back 5 and clear the updated mark.
  ASSERT_EQ(rbt_->put_BILevelRiskLowerThreshold(RBT_BI_LEVEL_B, 4), S_OK);
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 1;
  // A VARIANT that doesn't hold a string is refused before any text is read.
  EXPECT_EQ(rbt_->LoadSection(number), E_INVALIDARG);
  // S_FALSE is a success code, so a caller that tests with SUCCEEDED won't notice that an empty
  // text loaded nothing.
  EXPECT_EQ(Load(CBstr(u"")), S_FALSE);
  // These texts carry the digest D9, so a load that published its digest before failing would be
  // caught by the D1 check below.
  EXPECT_EQ(Load(SectionText(u"D9", u"RBT_THRESH_DATA")), KX_HR(0x80041388u));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Frec is missing a must attribute <RBT_THRESH_DATA>");
  EXPECT_EQ(Load(SectionText(u"D9", u"RBT_Q_AND_A")), KX_HR(0x80041388u));
  // Text that holds no record at all fails with the same code as a missing item but with a
  // different description.
  EXPECT_EQ(Load(CBstr(u"no record")), KX_HR(0x80041388u));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Unexpected empty parameter.");

  // From here on, the digest, the edited threshold, a loaded question and the updated mark must
  // all be as they were before the failed loads.
  EXPECT_EQ(Text(rbt_->GetDigest()), u"D1");
  LONG threshold = 0;
  ASSERT_EQ(rbt_->get_BILevelRiskLowerThreshold(RBT_BI_LEVEL_B, &threshold), S_OK);
  EXPECT_EQ(threshold, 4);
  EXPECT_NE(FindQuestion(1, 7), nullptr);
  VARIANT_BOOL updated = VARIANT_FALSE;
  ASSERT_EQ(rbt_->get_Updated(&updated), S_OK);
  EXPECT_EQ(updated, VARIANT_TRUE);
  // A new link keeps the settings.
  section_->SetSectionLink(CRemApiLinkXPtr(), CBstr(u"P"));
  EXPECT_NE(FindQuestion(2, 3), nullptr);
}

// The question and its answer are fetched before any change and held to the end, so the last row
// can edit a question the section no longer lists.
TEST_F(RBTSection, QuestionsAndAnswersMarkTheSectionEvenOnceRemoved) {
  ASSERT_EQ(Load(SectionText()), S_OK);
  CComPtr<ICustomizationRBTQuestion> question = FindQuestion(1, 7);
  CComPtr<IDispatch> answerObject;
  ASSERT_EQ(question->get_AnswerByID(72, &answerObject), S_OK);
  CComPtr<ICustomizationRBTAnswer> answer;
  answerObject->QueryInterface(KxIidOf<ICustomizationRBTAnswer>(), reinterpret_cast<void**>(&answer));
  const auto updated = [&] {
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(rbt_->get_Updated(&flag), S_OK);
    return flag == VARIANT_TRUE;
  };
  // The order of the rows matters. DeleteAnswer removes 71 and leaves the held answer 72 alone,
  // DeleteBIQuestion comes after the edits that need question 7 in its list, and the last row
  // needs it already removed.
  const struct {
    const char* change;
    std::function<HRESULT()> run;
  } changes[] = {
      {"AnswerWeight", [&] { return answer->put_AnswerWeight(9); }},
      {"AnswerText", [&] { return answer->put_AnswerText(kxtest::Bstr(u"Plenty")); }},
      {"QuestionText", [&] { return question->put_QuestionText(kxtest::Bstr(u"Income")); }},
      {"QuestionOrder", [&] { return question->put_QuestionOrder(4); }},
      {"DeleteAnswer", [&] { return question->DeleteAnswer(71); }},
      {"DeleteBIQuestion", [&] { return rbt_->DeleteBIQuestion(7); }},
      {"removed question's text", [&] { return question->put_QuestionDescription(kxtest::Bstr(u"gone")); }},
  };
  for (const auto& c : changes) {
    // Cleared before each change; otherwise the mark left by the first row would let all the later
    // ones pass.
    ASSERT_EQ(rbt_->SetUpdated(VARIANT_FALSE), S_OK);
    EXPECT_EQ(c.run(), S_OK) << c.change;
    EXPECT_TRUE(updated()) << c.change;
  }
  EXPECT_EQ(FindQuestion(1, 7), nullptr);
  // The removed question is absent from the changes text.
  EXPECT_EQ(Text(rbt_->ChangesText()).find(u"Income"), std::u16string::npos);
  // Question 9 must still be there, which shows that the absence of "Income", the text given to
  // question 7 above, is not due to an empty result.
  EXPECT_NE(Text(rbt_->ChangesText()).find(u"Users"), std::u16string::npos);
}

}  // namespace
}  // namespace rbttest
