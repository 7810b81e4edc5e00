#include "translate/replace_title.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplaceTitle, ReplacesATitleOnlyAsAWord) {
  TKxReplaceTitleObject replacer;
  replacer.AddPair(u"Alpha", u"Beta");
  replacer.AddPair(u"Gamma", u"Delta");
  const struct {
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {u"Alpha: log", u"Beta: log"},
      {u"Alpha", u"Beta"},
      {u"Alpha and Alpha@x", u"Beta and Beta@x"},
      {u"Alpha\tAlpha\nAlpha\r", u"Beta\tBeta\nBeta\r"},
      {u"Alphas", u"Alphas"},                  // a letter follows
      {u"Alpha[", u"Alpha["},                  // 91 is above the at sign
      {u"Beta and Alpha", u"Beta and Alpha"},  // the replacement is already there
      {u"Delta and Alpha", u"Delta and Alpha"},  // so is its partner's
      {u"Gamma 1", u"Delta 1"},
      {u"xAlpha ", u"xBeta "},                   // the character before is not looked at
      {u"Alphas and Alpha", u"Alphas and Alpha"},  // only the first occurrence is tested
      {u"Alpha and Alphas", u"Beta and Alphas"},   // replacing stops at the first that does not count
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(replacer.Replace(c.text), c.expected) << std::u16string(c.text).size();
}

TEST(ReplaceTitle, AnEmptyReplacerChangesNothing) {
  TKxReplaceTitleObject replacer;
  EXPECT_TRUE(replacer.Empty());
  EXPECT_EQ(replacer.Replace(u"Alpha: log"), u"Alpha: log");
  replacer.AddPair(u"Alpha", u"Beta");
  EXPECT_FALSE(replacer.Empty());
  replacer.Clear();
  EXPECT_EQ(replacer.Replace(u"Alpha: log"), u"Alpha: log");
}

TEST(ReplaceTitle, PairsArePartnersTwoByTwo) {
  TKxReplaceTitleObject replacer;
  replacer.AddPair(u"One", u"Uno");    // 0, partner 1
  replacer.AddPair(u"Two", u"Dos");    // 1, partner 0
  replacer.AddPair(u"Three", u"Tres"); // 2, partner 3 (none)
  EXPECT_EQ(replacer.Replace(u"One Two Three"), u"Uno Dos Tres");
  EXPECT_EQ(replacer.Replace(u"Dos One Three"), u"Dos One Tres");
  EXPECT_EQ(replacer.Replace(u"Uno Two Three"), u"Uno Two Tres");
  EXPECT_EQ(replacer.Replace(u"Tres Three"), u"Tres Three");
}

TEST(ReplaceTitle, HoldsTitleAsWordLooksAtTheFirstOccurrence) {
  EXPECT_TRUE(HoldsTitleAsWord(u"Alpha", u"Alpha"));
  EXPECT_TRUE(HoldsTitleAsWord(u"Alpha 9", u"Alpha"));
  EXPECT_FALSE(HoldsTitleAsWord(u"AlphaBet Alpha", u"Alpha"));
  EXPECT_FALSE(HoldsTitleAsWord(u"Alpha", u""));
  EXPECT_FALSE(HoldsTitleAsWord(u"", u"Alpha"));
}

}  // namespace
