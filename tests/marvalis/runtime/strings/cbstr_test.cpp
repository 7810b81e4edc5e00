/*
 * Exercises CBstr, a text that can keep a cached BSTR beside it, together with its list, hash and
 * comparison helpers. Converting to BSTR fills the cache, and SyncToBstr hands out its address for
 * calls that read and write it. A BSTR stored through the object's address reaches the text only
 * when SyncFromBstr runs afterwards. Cached BSTRs belong to the object, while those from
 * AllocSysString and CopyBstrOut belong to the caller.
 */
#include <gtest/gtest.h>

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"
#include "support/string_text.h"

namespace {

// The lookup test further down relies on 7 and 350 being here and on 8 being absent.
const KxStringResource kStrings[] = {{350, u"The data in the Frec is corrupted"}, {7, u"seven"}};
KX_MODULE_STRING_TABLE(kStrings);

TEST(CBstr, VariantTexts) {
  struct Case {
    VARIANT value;
    std::u16string expected;
  };
  VARIANT i4;
  VariantInit(&i4);
  i4.vt = VT_I4;
  i4.lVal = -7;
  VARIANT boolean;
  VariantInit(&boolean);
  boolean.vt = VT_BOOL;
  boolean.boolVal = VARIANT_TRUE;
  VARIANT empty;
  VariantInit(&empty);
  VARIANT null;
  VariantInit(&null);
  null.vt = VT_NULL;
  VARIANT r8;
  VariantInit(&r8);
  r8.vt = VT_R8;
  r8.dblVal = 0.5;
  // VARIANT_TRUE is stored as -1, which is why the boolean gives that text. Empty and null
  // variants both give an empty text and no error.
  Case cases[] = {{i4, u"-7"}, {boolean, u"-1"}, {empty, u""}, {null, u""}, {r8, u"0.5"}};
  for (const auto& c : cases) {
    EXPECT_EQ(kxtest::Text(CBstr(c.value)), c.expected) << c.value.vt;
    // Starting from old shows that assignment replaces the text, also when the new value is empty.
    CBstr assigned(u"old");
    assigned = c.value;
    EXPECT_EQ(kxtest::Text(assigned), c.expected) << c.value.vt;
  }
  // The variant only points at this BSTR, so CBstr copies the text and the test still has to free
  // the string.
  BSTR inner = SysAllocString(u"by ref");
  VARIANT byref;
  VariantInit(&byref);
  byref.vt = VT_BSTR | VT_BYREF;
  byref.pbstrVal = &inner;
  EXPECT_EQ(kxtest::Text(CBstr(byref)), u"by ref");
  SysFreeString(inner);
}

TEST(CBstr, BstrWithEmbeddedNulGivesTheTextBeforeIt) {
  const OLECHAR raw[] = {u'a', u'b', 0, u'c'};
  // The BSTR carries its length and holds all four units, but CBstr takes the text up to the first
  // NUL, which leaves ab.
  BSTR b = SysAllocStringLen(raw, 4);
  EXPECT_EQ(kxtest::Text(CBstr(b)), u"ab");  // borrowed copy
  CBstr assigned;
  // Passing true copies and leaves b with the caller, so it is still valid for the owning
  // constructor at the end. That one takes b over, so freeing it here as well would be a double
  // free.
  assigned.Assign(b, true);
  EXPECT_EQ(kxtest::Text(assigned), u"ab");
  CBstr received(u"abc");
  *&received = SysAllocStringLen(raw, 4);
  received.SyncFromBstr();
  EXPECT_EQ(kxtest::Text(received), u"ab");
  CBstr owning(b, false);  // takes the BSTR and frees it
  EXPECT_EQ(kxtest::Text(owning), u"ab");
}

// A null and an empty BSTR both leave the existing text as it was, so a callee cannot clear the
// text this way. A BSTR with content replaces the text and leaves the cache empty.
TEST(CBstr, ReceivingAnOutBstr) {
  CBstr keeps(u"abc");
  *&keeps = nullptr;
  keeps.SyncFromBstr();
  EXPECT_EQ(kxtest::Text(keeps), u"abc");
  *&keeps = SysAllocString(u"");
  keeps.SyncFromBstr();
  EXPECT_EQ(kxtest::Text(keeps), u"abc");
  EXPECT_NE(keeps.CachedBstr(), nullptr);  // the empty BSTR stays cached until freed

  CBstr takes(u"abc");
  *&takes = SysAllocString(u"xy");
  takes.SyncFromBstr();
  EXPECT_EQ(kxtest::Text(takes), u"xy");
  EXPECT_EQ(takes.CachedBstr(), nullptr);

  CBstr fresh;
  *&fresh = nullptr;
  fresh.SyncFromBstr();
  EXPECT_TRUE(fresh.IsEmpty());
}

// The conversions differ for an empty text. The plain BSTR conversion and CopyTo give a null
// pointer, while SyncToBstr, _bstr_t and _variant_t give an allocated BSTR of length zero.
TEST(CBstr, EmptyTextConversions) {
  CBstr empty;
  EXPECT_EQ(static_cast<BSTR>(empty), nullptr);
  VARIANT v;
  VariantInit(&v);
  empty.CopyTo(&v);
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(v.bstrVal, nullptr);
  BSTR* inOut = empty.SyncToBstr();
  ASSERT_NE(*inOut, nullptr);
  EXPECT_EQ(SysStringLen(*inOut), 0u);
  _bstr_t b = static_cast<_bstr_t>(empty);
  EXPECT_NE(b.GetBSTR(), nullptr);
  _variant_t var = static_cast<_variant_t>(empty);
  EXPECT_EQ(var.vt, VT_BSTR);
  EXPECT_NE(var.bstrVal, nullptr);
}

TEST(CBstr, ConversionToBstrIsCachedAndReplaced) {
  CBstr s(u"text");
  // The pointer belongs to s and lasts only until the next conversion after a change, so first
  // must not be read once second has been made.
  BSTR first = s;
  EXPECT_EQ(SysStringLen(first), 4u);
  EXPECT_EQ(std::u16string(first), u"text");
  s += u"!";
  BSTR second = s;  // frees the first one
  EXPECT_EQ(std::u16string(second), u"text!");
  // This is a separate allocation, so it outlives ReleaseBstr and has to be freed by the test.
  BSTR owned = s.AllocSysString();
  s.ReleaseBstr();
  EXPECT_EQ(s.CachedBstr(), nullptr);
  EXPECT_EQ(std::u16string(owned), u"text!");
  SysFreeString(owned);
}

TEST(CBstr, SplitAndJoin) {
  CBstrList items;
  // A delimiter at the very end starts no further item, but the empty piece between two delimiters
  // is kept: a, empty, b.
  EXPECT_EQ(CBstr(u"a,,b,").Split(&items, u','), 3);
  std::vector<std::u16string> got;
  for (const auto& i : items) got.push_back(kxtest::Text(i));
  EXPECT_EQ(got, (std::vector<std::u16string>{u"a", u"", u"b"}));

  EXPECT_EQ(CBstr(u",a").Split(&items, u','), 2);
  // The front item would still be the earlier a if Split appended to the list instead of replacing
  // its contents.
  EXPECT_TRUE(items.front().IsEmpty());
  EXPECT_EQ(kxtest::Text(CBstr(items, u',')), u"a");  // leading empty items add nothing

  EXPECT_EQ(CBstr(u"").Split(&items, u','), 0);
  EXPECT_EQ(CBstr(u"x").Split(nullptr, u','), 0);

  // Joining writes a separator only once there is text before it. The first empty item adds
  // nothing, and the later one leaves the doubled comma in a,,b. Splitting and joining is
  // therefore no exact round trip.
  CBstrList joined{CBstr(), CBstr(u"a"), CBstr(), CBstr(u"b")};
  EXPECT_EQ(kxtest::Text(CBstr(joined, u',')), u"a,,b");
  EXPECT_NE(CBstrList::Find(joined, u"b"), joined.end());
  EXPECT_EQ(CBstrList::Find(joined, u"B"), joined.end());
}

TEST(CBstr, SearchBlankAndCut) {
  CBstr abc(u"abc");
  EXPECT_EQ(abc.Find(u""), 0);
  // An empty search text is found at 0 in a text with content but nowhere in an empty one.
  EXPECT_EQ(CBstr().Find(u""), -1);
  EXPECT_EQ(abc.Find(static_cast<const WCHAR*>(nullptr), 0), -1);
  EXPECT_EQ(abc.Find(u"c", 3), -1);
  EXPECT_EQ(abc.Find(u'b', 0), 1);
  EXPECT_TRUE(CBstr(u"   ").IsBlank());
  EXPECT_TRUE(CBstr().IsBlank());
  // Only spaces count as blank here, so a tab does not.
  EXPECT_FALSE(CBstr(u"\t").IsBlank());
  CBstr cut(u"abcdef");
  // Cutting two from the left leaves cdef, and one from the right then leaves cde.
  cut.CutLeft(2);
  cut.CutRight(1);
  EXPECT_EQ(kxtest::Text(cut), u"cde");
}

TEST(CBstr, ConcatenationAndComparison) {
  CBstr a(u"ab");
  EXPECT_EQ(kxtest::Text(a + CBstr(u"c")), u"abc");
  EXPECT_EQ(kxtest::Text(u"<" + a), u"<ab");
  EXPECT_EQ(kxtest::Text(a + u'!'), u"ab!");
  EXPECT_EQ(kxtest::Text('x' + a), u"xab");
  EXPECT_TRUE(CBstr(u"Ab") != a);
  EXPECT_TRUE(CBstr(u"ab") == a);
  // Neither text is less than the other, so an ordered container treats them as one key, although
  // operator!= above does tell case apart.
  EXPECT_FALSE(CBstrLessNoCase()(CBstr(u"AB"), a));
  EXPECT_FALSE(CBstrLessNoCase()(a, CBstr(u"AB")));
  // Keys that the predicate calls equal must hash alike, or a hash container would miss entries
  // that it holds.
  EXPECT_EQ(cbstr_hash()(CBstr(u"Bug")), cbstr_hash()(CBstr(u"BUG")));
  EXPECT_TRUE(cbstr_is_equal()(CBstr(u"Bug"), CBstr(u"BUG")));
  // The hash is c + 5 * h over the upper-cased text.
  EXPECT_EQ(cbstr_hash()(CBstr(u"ab")), static_cast<size_t>(u'B' + 5 * u'A'));
  EXPECT_EQ(cbstr_hash()(CBstr(u"\u00E9t\u00E9")), cbstr_hash()(CBstr(u"\u00C9T\u00C9")));
  // Every unit counts, those after an embedded NUL too.
  EXPECT_EQ(cbstr_hash()(CBstr(u"a\0b", 3)), static_cast<size_t>(u'B' + 5 * (0 + 5 * u'A')));
  VARIANT n;
  VariantInit(&n);
  n.vt = VT_I4;
  n.lVal = 5;
  a += n;
  EXPECT_EQ(kxtest::Text(a), u"ab5");
}

TEST(CBstr, SmallPointerLoadsTheModulesString) {
  // The id travels as a small pointer value, so the constructor has to recognize it before reading
  // it as text. An id without a string gives an empty text.
  CBstr loaded(MAKEINTRESOURCEW(7));
  EXPECT_EQ(kxtest::Text(loaded), u"seven");
  CBstr missing(MAKEINTRESOURCEW(8));
  EXPECT_TRUE(missing.IsEmpty());
  CBstr formatted;
  formatted.Format(350u);
  EXPECT_EQ(kxtest::Text(formatted), u"The data in the Frec is corrupted");
}

TEST(CBstr, NarrowAssignmentIsUtf8AndNumbersAreDecimal) {
  CBstr s;
  // The two bytes C3 A9 are one character in UTF-8, so five bytes become four units.
  s = "caf\xc3\xa9";
  EXPECT_EQ(kxtest::Text(s), u"caf\u00e9");
  // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
  EXPECT_EQ(kxtest::Text(CBstr(-2147483647 - 1)), u"-2147483648");
  BSTR out = nullptr;
  EXPECT_EQ(Global::CopyBstrOut(s, nullptr), E_POINTER);
  EXPECT_EQ(Global::CopyBstrOut(s, &out), S_OK);
  EXPECT_EQ(std::u16string(out), u"caf\u00e9");
  SysFreeString(out);
}

}  // namespace
