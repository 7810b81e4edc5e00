// How lock requests and answers name an entity: the number of an extensible id, else the id's
// own text; the key request record.
#include <gtest/gtest.h>

#include <string>

#include "connection/lock_key.h"
#include "kx/com/comvariant.h"
#include "support/cfrec_items.h"
#include "support/string_text.h"

namespace {

TEST(LockKeyTest, TheKeyIsTheExtensibleIdsNumberElseTheIdsText) {
  struct Case {
    const char* name;
    // A variant, because the key is made from numbers, texts and doubles alike.
    CComVariant id;
    std::u16string key;
  };
  // The sign belongs to the key, so -10 stays "-10". A version does not: ID:7 with VERSION:2 gives
  // "7". Where the text does not count as an extensible id, the whole text is the key.
  const Case cases[] = {
      {"number", CComVariant(LONG{12}), u"12"},
      {"negative virtual id", CComVariant(LONG{-10}), u"-10"},
      {"decimal text", CComVariant(u"17"), u"17"},
      {"extensible id", CComVariant(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:5"), u"5"},
      {"versioned id", CComVariant(u"DOMAIN:D~PROJECT:P~TYPE:REQ~ID:7~VERSION:2"), u"7"},
      {"extensible id of number -1", CComVariant(u"DOMAIN:$~PROJECT:$~TYPE:$~ID:-1"), u"-1"},
      {"an extensible id with an empty domain is only a text", CComVariant(u"DOMAIN:~PROJECT:P~TYPE:BUG~ID:5"),
       u"DOMAIN:~PROJECT:P~TYPE:BUG~ID:5"},
      {"a text id", CComVariant(u"REQ-A"), u"REQ-A"},
      {"a double", CComVariant(3.0), u"3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled beforehand, so a key that is appended to or not written is noticed.
    CBstr key = u"previous";
    ASSERT_TRUE(Global::LockKeyText(c.id, key));
    EXPECT_EQ(kxtest::Text(key), c.key);
  }
}

TEST(LockKeyTest, AnIdWithoutTextHasNoKeyAndNoRequest) {
  for (const CComVariant& id : {CComVariant(), CComVariant(u"")}) {
    CBstr key = u"previous";
    EXPECT_FALSE(Global::LockKeyText(id, key));
    // The two functions fail differently: LockKeyText empties its output, while LockKeyRequest
    // below leaves the previous text in place.
    EXPECT_TRUE(key.IsEmpty());
    CBstr request = u"previous";
    EXPECT_FALSE(Global::LockKeyRequest(u"BUG", id, request));
    EXPECT_EQ(kxtest::Text(request), u"previous");
  }
}

TEST(LockKeyTest, TheKeyRequestNamesTheTableAndTheKey) {
  CBstr request;
  ASSERT_TRUE(Global::LockKeyRequest(u"BUG", CComVariant(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:12"), request));
  // Compared as items read back from the record, so the test does not depend on the record's
  // spacing or line breaks.
  EXPECT_EQ(kx::test::ReadWithCFRec(kxtest::Text(request)), (kx::test::RecordItems{{u"TYPE", u"BUG"}, {u"KEY", u"12"}}));
}

}  // namespace
