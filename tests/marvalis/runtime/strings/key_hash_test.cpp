#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_set>

#include "runtime/strings/cbstr.h"
#include "runtime/strings/key_hash.h"

namespace {

CBstr KeyOf(int id) {
  const std::string text = "DOMAIN:DEFAULT~PROJECT:BENCH~TYPE:BUG~ID:" + std::to_string(id);
  return CBstr(std::u16string(text.begin(), text.end()).c_str());
}

TEST(KeyHash, KeysThatDifferOnlyInCaseShareTheirHash) {
  const cbstr_key_hash hash;
  const char16_t* pairs[][2] = {{u"Bug", u"BUG"}, {u"domain:d~project:p~type:bug~id:7", u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:7"},
                                {u"", u""}, {u"\u00e9t\u00e9", u"\u00c9T\u00c9"}};
  for (const auto& pair : pairs) EXPECT_EQ(hash(CBstr(pair[0])), hash(CBstr(pair[1]))) << "pair";
  EXPECT_NE(hash(CBstr(u"ab")), hash(CBstr(u"ba")));
}

TEST(KeyHash, KeysThatDifferInTheirDecimalTailSpreadOverTheBuckets) {
  // cbstr_hash gives these 10,000 keys about 1,600 values; the key hash gives each its own, and a
  // set of them sized to its count leaves no bucket with more than a few.
  const cbstr_key_hash hash;
  const cbstr_hash specified;
  std::set<size_t> values;
  std::set<size_t> specifiedValues;
  std::unordered_set<CBstr, cbstr_key_hash, cbstr_is_equal> keys;
  for (int id = 1; id <= 10000; ++id) {
    values.insert(hash(KeyOf(id)));
    specifiedValues.insert(specified(KeyOf(id)));
    keys.insert(KeyOf(id));
  }
  EXPECT_LT(specifiedValues.size(), 2000u);
  EXPECT_EQ(values.size(), 10000u);
  size_t longest = 0;
  for (size_t bucket = 0; bucket < keys.bucket_count(); ++bucket) longest = std::max(longest, keys.bucket_size(bucket));
  EXPECT_LE(longest, 8u);
}

}  // namespace
