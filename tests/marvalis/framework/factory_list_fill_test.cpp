// The fills of a new server-backed factory list from a ready-made server answer: the similar
// defects (BG_BUG_ID numbers), the created links (ID texts) and the conditions (CN_COND_ID
// numbers), their ratios and their refusals.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "factory_list_fixture.h"
#include "runtime/records/cfrec.h"
#include "support/error_text.h"

namespace {

using listfakes::Factory;
using listfakes::MakeList;

typedef std::vector<std::pair<std::u16string, std::u16string>> FillRecord;

// The record texts of an answer, one CFRec record each, in order.
std::u16string AnswerText(const std::vector<FillRecord>& records) {
  CFRec answer;
  for (const FillRecord& record : records) {
    for (const auto& [name, value] : record) answer.AddItem(name.c_str(), value.c_str());
    answer.WriteRecord();
  }
  return answer.Buffer();
}

class FactoryListFillTest : public ::testing::Test {
 protected:
  // A new server-backed list over the fake factory, and its list part.
  CBaseFactoryList<IFactoryList>& NewList() {
    list_ = MakeList(factory_, link_, {});
    auto* part = dynamic_cast<CBaseFactoryList<IFactoryList>*>(list_.p);
    EXPECT_NE(part, nullptr);
    return *part;
  }
  std::vector<_variant_t> Ids() {
    auto* part = dynamic_cast<CBaseFactoryList<IFactoryList>*>(list_.p);
    std::vector<_variant_t> ids;
    for (LONG i = 0; i < part->Items().size(); ++i) ids.push_back(part->Items().IdAt(i));
    return ids;
  }
  LONG Count() {
    LONG count = -1;
    EXPECT_EQ(list_->get_Count(&count), S_OK);
    return count;
  }
  // The ratio of a 1-based position, or none when the list answers S_FALSE.
  std::optional<LONG> Ratio(LONG index) {
    CComPtr<IFactoryList> factoryList = listfakes::As<IFactoryList>(list_);
    LONG ratio = -1;
    const HRESULT hr = factoryList->get_Ratio(index, &ratio);
    EXPECT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
    if (hr == S_FALSE) return std::nullopt;
    return ratio;
  }

  CComPtr<Factory> factory_ = kxtest::MakeFake<Factory>();
  CRemApiLinkXPtr link_;
  CComPtr<IList> list_;
};

TEST_F(FactoryListFillTest, EachFillTakesItsIdsInReplyOrderWithTheirRatios) {
  const struct {
    const char* name;
    const CReplyIdRule* rule;
    std::vector<FillRecord> records;
    std::vector<_variant_t> ids;
    std::vector<std::optional<LONG>> ratios;  // per position
  } cases[] = {
      {"similar defects",
       &kSimilarBugsReply,
       {{{u"BG_BUG_ID", u"12"}, {u"Ratio", u"90"}},
        {{u"Ratio", u"80"}, {u"BG_BUG_ID", u"7"}},
        {{u"BG_BUG_ID", u"30"}, {u"Ratio", u"75"}}},
       {_variant_t(12), _variant_t(7), _variant_t(30)},
       {90, 80, 75}},
      {"a ratio on two records of three",
       &kSimilarBugsReply,
       {{{u"BG_BUG_ID", u"12"}, {u"Ratio", u"90"}}, {{u"BG_BUG_ID", u"7"}}, {{u"BG_BUG_ID", u"30"}, {u"Ratio", u"75"}}},
       {_variant_t(12), _variant_t(7), _variant_t(30)},
       {std::nullopt, std::nullopt, std::nullopt}},
      {"created links, one without ID",
       &kCreatedLinksReply,
       {{{u"ID", u"77"}}, {{u"OTHER", u"x"}}, {{u"ID", u"78"}}},
       {_variant_t(u"77"), _variant_t(u""), _variant_t(u"78")},
       {std::nullopt, std::nullopt, std::nullopt}},
      {"conditions",
       &kConditionsReply,
       {{{u"CN_COND_ID", u"5"}}, {{u"CN_COND_ID", u"7"}, {u"CN_NAME", u"x"}}, {{u"cn_cond_id", u"9"}}},
       {_variant_t(5), _variant_t(7), _variant_t(9)},
       {std::nullopt, std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NewList().LoadFromReply(CBstr(AnswerText(c.records).c_str()), *c.rule), S_OK);
    EXPECT_EQ(Count(), static_cast<LONG>(c.ids.size()));
    EXPECT_EQ(Ids(), c.ids);
    for (size_t i = 0; i < c.ratios.size(); ++i) EXPECT_EQ(Ratio(static_cast<LONG>(i + 1)), c.ratios[i]) << i;
  }
}

TEST_F(FactoryListFillTest, AnEmptyAnswerGivesAnEmptyList) {
  for (const CReplyIdRule* rule : {&kSimilarBugsReply, &kCreatedLinksReply, &kConditionsReply}) {
    SCOPED_TRACE(KxToUtf8(rule->attribute));
    EXPECT_EQ(NewList().LoadFromReply(CBstr(), *rule), S_OK);
    EXPECT_EQ(Count(), 0);
  }
}

// A missing required id and a record that cannot be read refuse the whole answer: no item stays,
// neither those read before nor those the list held.
TEST_F(FactoryListFillTest, AMissingKeyOrAMalformedRecordFailsWithInvalidKeyValueAndNoItems) {
  const std::u16string first = AnswerText({{{u"BG_BUG_ID", u"12"}, {u"CN_COND_ID", u"12"}, {u"ID", u"12"}}});
  const std::u16string malformed = first + u"{BG_BUG_ID}";
  const std::u16string missing = first + AnswerText({{{u"Ratio", u"80"}}});
  const struct {
    const char* name;
    const CReplyIdRule* rule;
    std::u16string text;
  } cases[] = {
      {"defects, missing", &kSimilarBugsReply, missing},       {"conditions, missing", &kConditionsReply, missing},
      {"defects, malformed", &kSimilarBugsReply, malformed},   {"links, malformed", &kCreatedLinksReply, malformed},
      {"conditions, malformed", &kConditionsReply, malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CBaseFactoryList<IFactoryList>& list = NewList();
    list.Items().SetIds(std::vector<_variant_t>{_variant_t(1), _variant_t(2)}.data(), 2);
    EXPECT_EQ(list.LoadFromReply(CBstr(c.text.c_str()), *c.rule), static_cast<HRESULT>(0x800403F3u));
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Invalid key value.");
    EXPECT_EQ(Count(), 0);
  }
}

// The ratios read before the refused record stay, so Ratio answers for no position afterwards.
TEST_F(FactoryListFillTest, RatiosReadBeforeARefusedRecordStay) {
  CBaseFactoryList<IFactoryList>& list = NewList();
  const std::u16string text = AnswerText({{{u"BG_BUG_ID", u"12"}, {u"Ratio", u"90"}}, {{u"Ratio", u"80"}}});
  EXPECT_EQ(list.LoadFromReply(CBstr(text.c_str()), kSimilarBugsReply), static_cast<HRESULT>(0x800403F3u));
  // Two ratios, no item: a later fill's items would not line up with them.
  EXPECT_EQ(list.LoadFromReply(CBstr(AnswerText({{{u"BG_BUG_ID", u"5"}}}).c_str()), kSimilarBugsReply), S_OK);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Ratio(1), std::nullopt);
}

}  // namespace
