// A risk-based testing section made as the root makes it, and the section texts its tests load:
// policy, mapping, thresholds BI 10/5/0, FP 20/10/0, FC 30/15/0, time units "Hours", two Business
// Criticality questions of equal order (ids 7 and 9), one Failure Probability question (id 3,
// answers "Low" 11 and "High" 12) and one Functional Complexity question (id 5, answers "One" 21
// and "Two" 22).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "customization/rbt_section.h"
#include "customization/section_maker.h"
#include "customization/section_text.h"
#include "framework/list.h"
#include "framework_seams.h"
#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/records/cfrec.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/seam_guard.h"
#include "support/string_text.h"

namespace rbttest {

// Filled by brace lists in member order, so {71, u"Some", 3} is id 71 with weight 3; moving a
// member changes the meaning of every such list.
struct Answer {
  LONG id;
  std::u16string text;
  LONG weight;
};

// Also filled in member order. The number in kind is 1 for Business Criticality, 2 for Failure
// Probability and 3 for Functional Complexity, the same numbers FindQuestion takes.
struct Question {
  LONG id;
  std::u16string text;
  LONG order;
  LONG kind;
  std::vector<Answer> answers;
};

// Items are written in the order given. A nested record is passed as text already made by another
// RecordOf call, so the innermost records have to be built first.
inline CBstr RecordOf(const std::vector<std::pair<const char16_t*, std::u16string>>& items) {
  CFRec record;
  for (const auto& [name, value] : items) record.AddItem(name, value.c_str());
  return record.GetRecordString();
}

using kxtest::Text;

inline std::u16string Num(LONG value) { return KxFromUtf8(std::to_string(value)); }

// Question records follow one another with no separator, and so do the answer records inside each.
// An empty vector gives an empty text, which tests use for a list without questions or a question
// without answers.
inline std::u16string QuestionsText(const std::vector<Question>& questions) {
  std::u16string text;
  for (const Question& q : questions) {
    std::u16string answers;
    for (const Answer& a : q.answers)
      answers += Text(RecordOf({{u"RBT_ANSWER_ID", Num(a.id)},
                                {u"RBT_ANSWER_TEXT", a.text},
                                {u"RBT_ANSWER_WEIGHT", Num(a.weight)}}));
    text += Text(RecordOf({{u"RBT_QUESTION_ID", Num(q.id)},
                           {u"RBT_QUESTION_TEXT", q.text},
                           {u"RBT_QUESTION_DESCR", u"about " + q.text},
                           {u"RBT_QUESTION_ORDER", Num(q.order)},
                           {u"RBT_QUESTION_RISK_KIND", Num(q.kind)},
                           {u"RBT_QUESTION_ANSWERS", answers}}));
  }
  return text;
}

inline std::u16string PolicyText() {
  CRBTTestingPolicy policy;
  // Row 1 becomes 1, 2, 3 and rows 2 and 3 become 4, 4, 4. The table is not symmetric, so a test
  // can tell a swapped row and column: (1, 3) holds 3 but (3, 1) holds 4.
  for (LONG risk = 1; risk <= 3; ++risk)
    for (LONG fc = 1; fc <= 3; ++fc) policy.SetMatrix(risk, fc, risk == 1 ? fc : 4);
  // Gives 100, 75, 50 and 25 for levels 1 to 4; the efforts below come to 8, 16 and 24 hours.
  for (LONG level = 1; level <= 4; ++level) policy.SetPercentage(level, 100 - 25 * (level - 1));
  for (LONG fc = 1; fc <= 3; ++fc) policy.SetEffortHours(fc, 8 * fc);
  return Text(policy.ToText());
}

inline std::u16string MappingText() {
  CRBTRiskMapping mapping;
  // Rows 1 and 2 become 1, 2, 3 and row 3 becomes 3, 3, 3, so (1, 2) holds 2 while (2, 1) holds 1.
  for (LONG bi = 1; bi <= 3; ++bi)
    for (LONG fp = 1; fp <= 3; ++fp) mapping.SetMatrix(bi, fp, bi == 3 ? 3 : fp);
  return Text(mapping.ToText());
}

// Both questions share order 1, and answers 92 and 93 share weight 5, so the tests can see how
// ties are broken. Being static, the list outlives the call that returns it.
inline const std::vector<Question>& BIQuestions() {
  static const std::vector<Question> questions = {
      {7, u"Revenue", 1, 1, {{71, u"Some", 3}, {72, u"Much", 6}}},
      {9, u"Users", 1, 1, {{91, u"Few", 1}, {92, u"Many", 5}, {93, u"All", 5}}},
  };
  return questions;
}

// The section text; `skip` leaves out one nested record of "RBT_SETUP" (or "RBT_Q_AND_A").
inline CBstr SectionText(const std::u16string& digest = u"D1", const std::u16string& skip = u"",
                         const std::vector<Question>& fp = {{3, u"Changes", 0, 2, {{11, u"Low", 1}, {12, u"High", 4}}}},
                         const std::vector<Question>& fc = {{5, u"Size", 0, 3, {{21, u"One", 1}, {22, u"Two", 2}}}}) {
  std::vector<std::pair<const char16_t*, std::u16string>> setup = {
      {u"RBT_POLICY_DATA", PolicyText()},
      {u"RBT_RISK_MAPPING_DATA", MappingText()},
      {u"RBT_THRESH_DATA",
       Text(RecordOf({{u"RBT_FP_LOW_THRESHOLD", Text(RecordOf({{u"RBT_FP_HIGH", u"20"}, {u"RBT_FP_MEDIUM", u"10"}, {u"RBT_FP_LOW", u"0"}}))},
                      {u"RBT_BI_LOW_THRESHOLD", Text(RecordOf({{u"RBT_BI_A", u"10"}, {u"RBT_BI_B", u"5"}, {u"RBT_BI_C", u"0"}}))},
                      {u"RBT_FC_LOW_THRESHOLD", Text(RecordOf({{u"RBT_FC_HIGH", u"30"}, {u"RBT_FC_MEDIUM", u"15"}, {u"RBT_FC_LOW", u"0"}}))}}))},
      {u"RBT_DISPLAY_TIMEUNITS_DATA", Text(RecordOf({{u"RBT_DISPLAY_TIMEUNITS_KIND", u"Hours"}}))},
  };
  // The default empty skip equals no item name and removes nothing. A name from the inner list is
  // dropped here, one of the two outer names further down, so one parameter serves both levels.
  std::erase_if(setup, [&](const auto& item) { return item.first == skip; });
  std::vector<std::pair<const char16_t*, std::u16string>> data = {
      {u"RBT_SETUP", Text(RecordOf(setup))},
      {u"RBT_Q_AND_A", Text(RecordOf({{u"RBT_BI_QUESTIONS_LIST", QuestionsText(BIQuestions())},
                                       {u"RBT_FP_QUESTIONS_LIST", QuestionsText(fp)},
                                       {u"RBT_FC_QUESTIONS_LIST", QuestionsText(fc)}}))},
  };
  std::erase_if(data, [&](const auto& item) { return item.first == skip; });
  return Global::MakeSectionText(digest.c_str(), RecordOf(data).GetString());
}

// A section as the root makes it: created, then initialised without a link.
class RBTSection : public testing::Test {
 protected:
  void SetUp() override {
    // The list maker is installed before the section is made, so that it is in place for the lists
    // the section hands out.
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    // Both pointers come back for one object: object_ carries the reference that TearDown
    // releases, while section_ and the rbt_ cast from it are plain views of the same object.
    ASSERT_EQ(MakeCustomizationSection<CCustomizationRBT>(&object_, &section_), S_OK);
    rbt_ = static_cast<CCustomizationRBT*>(section_);
    ASSERT_EQ(section_->InitializeSection(CRemApiLinkXPtr(), CBstr(u"P")), S_OK);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so object_ may still be null
    // here.
    if (object_) object_->Release();
  }

  HRESULT Load(const CBstr& text) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text.GetString());
    // The string is freed right after this call, so the section can't go on using the caller's
    // buffer.
    const HRESULT hr = rbt_->LoadSection(value);
    VariantClear(&value);
    return hr;
  }
  CComPtr<ICustomizationRBTQuestion> FindQuestion(LONG kind, LONG id) {
    CComPtr<IDispatch> found;
    HRESULT hr = kind == 1 ? rbt_->get_BIQuestionByID(id, &found)
                 : kind == 2 ? rbt_->get_FPQuestionByID(id, &found)
                             : rbt_->get_FCQuestionByID(id, &found);
    CComPtr<ICustomizationRBTQuestion> question;
    // A failed lookup skips the query and returns a null pointer, which tests compare with nullptr
    // to show that a question is gone.
    if (SUCCEEDED(hr)) found->QueryInterface(KxIidOf<ICustomizationRBTQuestion>(), reinterpret_cast<void**>(&question));
    return question;
  }
  // The ids of a list's questions or answers, in list order.
  template <class Item>
  std::vector<LONG> Ids(IList* list) {
    std::vector<LONG> ids;
    LONG count = 0;
    list->get_Count(&count);
    // Positions in an IList start at 1, so the loop runs up to and including the count.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      list->get_Item(i, &item);
      CComPtr<Item> typed;
      item.pdispVal->QueryInterface(KxIidOf<Item>(), reinterpret_cast<void**>(&typed));
      LONG id = 0;
      typed->get_ID(&id);
      ids.push_back(id);
      VariantClear(&item);
    }
    return ids;
  }

  // As a member it lives until the fixture is destroyed, which comes after TearDown has released
  // the section.
  kxtest::SeamGuards seams_;
  IUnknown* object_ = nullptr;
  CCustomizationSection* section_ = nullptr;
  CCustomizationRBT* rbt_ = nullptr;
};

}  // namespace rbttest
