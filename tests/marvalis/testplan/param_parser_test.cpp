// The parameter engine: the collection's parse, name index, evaluation and checks, and the same
// answers through a TextParser object once the test plan's engine is attached.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/bstr.h"
#include "kx/comutil.h"
#include "kx/variant.h"
#include "runtime/params/text_parser.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/seam_guard.h"
#include "testplan/params/param_check.h"
#include "testplan/params/param_collection.h"
#include "testplan/params/param_engine_impl.h"

namespace {

// A parameter by name or by position.
_variant_t Name(BSTR name) { return _variant_t(name); }
// The variant holds a LONG, which the lookup takes as a position; a text, even "0", is taken as a
// name.
_variant_t Position(LONG position) { return _variant_t(position); }

// The names of the collection's items in their order.
std::vector<std::u16string> ItemNames(const CParamParser& parser) {
  // This is the order in which the items were added, unlike ParamName, whose positions follow the
  // sorted name index.
  std::vector<std::u16string> names;
  for (LONG i = 0; i < parser.Count(); ++i) names.push_back(parser.Item(i).name);
  return names;
}

class ParamCollectionTest : public testing::Test {
 protected:
  // The arguments after the first are: strip the owner prefix in the index, the maximum name
  // length (-1 for no limit), the start and end markers, the separator between type and name, and
  // the default type. The HTML markers given here do not stop plain texts from being parsed, since
  // a parse picks the markers by its text.
  void SetUp() override { collection_.Initialize(94, false, -1, u"&lt;&lt;&lt;", u"&gt;&gt;&gt;", u"?", u"Text"); }
  // The plain form most tests need: no second text, unused items dropped, no owner prefix.
  void Parse(const std::u16string& text) { collection_.Parse(text, u"", false, u""); }
  // Gives the key of the sorted index, which is lower case, and not the name as the text spells
  // it.
  std::u16string NameAt(LONG position) {
    kxtest::OutBstr name;
    EXPECT_EQ(collection_.ParamName(position, &name), S_OK);
    return name.Text();
  }

  CParamCollection collection_;
};

// The nearest start marker before an end marker counts, so "<<<x<<<y>>>" gives y. The first "?"
// splits type from name and later ones belong to the name: "Number?n?m" is the type Number and the
// name n?m. Blanks around a name are cut, and an empty name gives no item, with or without a type.
// An opening <html> or a closing </HTML> followed by blanks makes the text HTML, where plain
// markers are ignored.
TEST_F(ParamCollectionTest, ParseFindsTheParametersBetweenMarkers) {
  const struct {
    const char16_t* text;
    std::vector<std::u16string> names;
    std::vector<std::u16string> types;
  } cases[] = {
      {u"a <<<x<<<y>>> b", {u"y"}, {u""}},
      {u"<<<Text?city>>>", {u"city"}, {u"Text"}},
      {u"<<<x", {}, {}},
      {u"x>>> <<<", {}, {}},
      {u"<<< >>> <<<?>>> <<<T?>>>", {}, {}},
      {u"  <<< a >>> <<<b>>> <<<A>>>", {u"a", u"b"}, {u"", u""}},
      {u"<<<Number?n?m>>>", {u"n?m"}, {u"Number"}},
      {u"<html>&lt;&lt;&lt;h&gt;&gt;&gt; <<<plain>>></html>", {u"h"}, {u""}},
      {u"<p>&lt;&lt;&lt;h&gt;&gt;&gt; <<<plain>>></P></HTML>  ", {u"h"}, {u""}},
      {u"<<<[Current Time]>>>", {u"[Current Time]"}, {u""}},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh Initialize, so an item left by an earlier case cannot keep its
    // type or spelling.
    SetUp();
    Parse(c.text);
    EXPECT_EQ(ItemNames(collection_), c.names) << kxtest::Utf8(kxtest::Bstr(c.text));
    // Both bounds are needed: when the names differ, the check above reports it and this loop must
    // not read past the items that exist.
    for (size_t i = 0; i < c.types.size() && i < static_cast<size_t>(collection_.Count()); ++i) {
      EXPECT_EQ(collection_.Item(i).type, c.types[i]);
    }
  }
  // No SetUp here: the item of the last case is dropped by this parse because the text does not
  // use it. The three markers, in either case, are counted on one item.
  Parse(u"<<<a>>> <<<a>>> <<<A>>>");
  ASSERT_EQ(collection_.Count(), 1);
  EXPECT_EQ(collection_.Item(0).referenceCount, 3);
}

TEST_F(ParamCollectionTest, ParseSetsTheMarkersOfItsText) {
  // The braces are given to show that they have no effect, neither on the parse nor on the
  // evaluation after it.
  collection_.Initialize(94, false, -1, u"{", u"}", u"?", u"Text");
  Parse(u"plain {x} text");
  EXPECT_EQ(collection_.Count(), 0) << "a plain text is read with the triple markers whatever Initialize gave";
  // The parse found nothing, so this call is what adds x for the evaluation.
  collection_.SetValue(u"x", u"1");
  std::u16string text = u"{x} <<<x>>>";
  EXPECT_TRUE(collection_.Evaluate(text, u""));
  EXPECT_EQ(text, u"{x} <1>") << "the parse's markers stay for the evaluation";
}

// The third argument of Parse keeps items the new texts do not use, and the second is a further
// text whose names count as used. With x, y and z held, parsing "<<<Y>>>" together with "<<<z>>>"
// drops only x, and y keeps its first spelling.
TEST_F(ParamCollectionTest, ParseDropsUnusedItemsUnlessTheyAreKept) {
  Parse(u"<<<x>>> <<<y>>>");
  EXPECT_FALSE(collection_.ParametersRemoved());
  collection_.Parse(u"<<<z>>>", u"", true, u"");
  EXPECT_EQ(ItemNames(collection_), (std::vector<std::u16string>{u"x", u"y", u"z"}));
  collection_.Parse(u"<<<Y>>>", u"<<<z>>>", false, u"");
  EXPECT_EQ(ItemNames(collection_), (std::vector<std::u16string>{u"y", u"z"}));
  EXPECT_TRUE(collection_.ParametersRemoved());
  // Initialize also resets the flag that tells of removed items.
  collection_.Initialize(94, false, -1, u"<<<", u">>>", u"?", u"Text");
  EXPECT_FALSE(collection_.ParametersRemoved());
}

TEST_F(ParamCollectionTest, OwnerPrefixAndMaximumLength) {
  // Prefix stripping is on and names are limited to 5 characters, so abc passes and abcdef, with
  // 6, does not.
  collection_.Initialize(8, true, 5, u"<<<", u">>>", u"?", u"Text");
  collection_.Parse(u"<<<abc>>> <<<abcdef>>>", u"", false, u"7");
  EXPECT_EQ(ItemNames(collection_), (std::vector<std::u16string>{u"7~abc"})) << "a name over the maximum length is skipped";
  // Keeping unused items leaves 7~abc in place next to the new names, which have no prefix because
  // the owner text is empty.
  collection_.Parse(u"<<<Zed>>> <<<ab>>> <<<[Current Day]>>>", u"", true, u"");
  // The name has 13 characters against a limit of 5, so it is added directly and the index checks
  // below do not depend on the parse.
  collection_.AddParam(u"[Current Day]", u"");
  // "[" sorts before the lower-case letters, so a predefined name comes first.
  EXPECT_EQ(NameAt(0), u"[current day]");
  EXPECT_EQ(NameAt(1), u"ab");
  EXPECT_EQ(NameAt(2), u"abc") << "the index strips the prefix up to the first ~";
  EXPECT_EQ(NameAt(3), u"zed");
  // SetValue takes the item's whole name with its prefix, while the variant lookup below goes
  // through the index and finds the same item by the stripped key, in any case.
  collection_.SetValue(u"7~abc", u"v");
  kxtest::OutBstr value;
  EXPECT_EQ(collection_.GetParamValue(Name(kxtest::Bstr(u"ABC")), &value), S_OK);
  EXPECT_EQ(value.Text(), u"v");
  // The owner passed to Evaluate is put before each name, so <<<abc>>> is looked up as 7~abc.
  std::u16string text = u"<<<abc>>> <<<abcdef>>>";
  EXPECT_TRUE(collection_.Evaluate(text, u"7")) << "a name over the limit stays and is not counted";
  EXPECT_EQ(text, u"<v> <<<abcdef>>>");

  // The same kind of names again with stripping off, where the prefix stays part of the key.
  collection_.Initialize(8, false, -1, u"<<<", u">>>", u"?", u"Text");
  collection_.Parse(u"<<<b>>> <<<[current time]>>>", u"", false, u"3");
  EXPECT_EQ(ItemNames(collection_), (std::vector<std::u16string>{u"3~b", u"[current time]"}))
      << "a predefined name takes no prefix";
  EXPECT_EQ(NameAt(0), u"3~b") << "without stripping the key is the whole name";
}

TEST_F(ParamCollectionTest, NameIndexIsSortedAndLowerCase) {
  Parse(u"<<<zeta>>> <<<City>>> <<<alpha>>> <<<Beta>>>");
  EXPECT_EQ(NameAt(0), u"alpha");
  EXPECT_EQ(NameAt(1), u"beta");
  EXPECT_EQ(NameAt(2), u"city");
  EXPECT_EQ(NameAt(3), u"zeta");
  kxtest::OutBstr name;
  // Four items make 0 to 3 the valid positions, so 4 is the first one past the end.
  EXPECT_EQ(collection_.ParamName(4, &name), E_INVALIDARG);
  EXPECT_EQ(collection_.ParamName(-1, &name), E_INVALIDARG);
  collection_.SetValue(u"city", u"Paris");
  kxtest::Bstr upper(u"CITY");
  kxtest::OutBstr value;
  EXPECT_EQ(collection_.GetParamValue(Name(upper), &value), S_OK);
  EXPECT_EQ(value.Text(), u"Paris");
  // Positions count in the sorted index: City stands second in the text but is at position 2,
  // after alpha and beta.
  EXPECT_EQ(collection_.GetParamValue(Position(2), &value), S_OK);
  EXPECT_EQ(value.Text(), u"Paris");
  // City is in both texts, so its item survives the parse with its value, while its position moves
  // from 2 to 1 as the others go.
  Parse(u"<<<aaa>>> <<<City>>>");
  EXPECT_EQ(NameAt(0), u"aaa") << "the index follows a change of the items";
  EXPECT_EQ(collection_.GetParamValue(Position(1), &value), S_OK);
  EXPECT_EQ(value.Text(), u"Paris");
}

TEST_F(ParamCollectionTest, LookupRefusesWhatItCannotFind) {
  Parse(u"<<<a>>>");
  kxtest::Bstr unknown(u"b");
  VARIANT empty;
  VariantInit(&empty);
  // With one item only position 0 exists, so these are one below, one above and a name that is not
  // there.
  const _variant_t bad[] = {Position(-1), Position(1), Name(unknown)};
  for (const VARIANT& param : bad) {
    // A pointer that is neither null nor valid shows that Lookup itself sets the result to null on
    // failure; it is never followed.
    ParamItem* item = reinterpret_cast<ParamItem*>(1);
    EXPECT_EQ(collection_.Lookup(param, &item), E_INVALIDARG);
    EXPECT_EQ(item, nullptr);
  }
  kxtest::OutBstr value;
  EXPECT_EQ(collection_.GetParamValue(Position(-1), &value), E_INVALIDARG);
  // The position is valid here, so the missing output pointer alone causes the refusal.
  EXPECT_EQ(collection_.GetParamValue(Position(0), nullptr), E_POINTER);
  LONG type = 0;
  EXPECT_EQ(collection_.Type(Position(1), &type), E_INVALIDARG);
  ParamItem* item = nullptr;
  EXPECT_EQ(collection_.Lookup(Position(0), &item), S_OK);
  kxtest::Bstr zero(u"0");
  VARIANT byReference;
  VariantInit(&byReference);
  byReference.vt = VT_VARIANT | VT_BYREF;
  _variant_t inner = Position(0);
  // The outer variant borrows inner without owning it, so inner has to live until the lookup is
  // done.
  byReference.pvarVal = &inner;
  EXPECT_EQ(collection_.Lookup(byReference, &item), S_OK) << "a reference is read as its value";
  EXPECT_EQ(collection_.Lookup(Name(zero), &item), E_INVALIDARG) << "a text is always a name";
}

TEST_F(ParamCollectionTest, ValuesTypesAndStates) {
  Parse(u"<<<Number?n>>> <<<t>>> <<<[Current Time]>>>");
  kxtest::Bstr n(u"n"), t(u"t"), now(u"[current time]");
  kxtest::OutBstr text;
  // The parsed item itself holds an empty type; the default given to Initialize is filled in only
  // when the type is asked for.
  EXPECT_EQ(collection_.GetParamType(Name(t), &text), S_OK);
  EXPECT_EQ(text.Text(), u"Text") << "the default type";
  EXPECT_EQ(collection_.GetParamType(Name(n), &text), S_OK);
  EXPECT_EQ(text.Text(), u"Number");
  kxtest::Bstr date(u"Date");
  EXPECT_EQ(collection_.PutParamType(Name(t), date), S_OK);
  EXPECT_EQ(collection_.GetParamType(Name(t), &text), S_OK);
  EXPECT_EQ(text.Text(), u"Date");

  // The states asked for below are 1 for a predefined name, 2 for an item without any value, 4 for
  // one with only a base value and 3 for one with a value of its own.
  LONG type = 0;
  EXPECT_EQ(collection_.Type(Name(now), &type), S_OK);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(collection_.Type(Name(n), &type), S_OK);
  EXPECT_EQ(type, 2);
  // The base value is written straight into the item, since the test has no stored values to load
  // it from.
  collection_.Find(u"n")->hasBaseValue = true;
  collection_.Find(u"n")->baseValue = u"base";
  EXPECT_EQ(collection_.Type(Name(n), &type), S_OK);
  EXPECT_EQ(type, 4);
  VARIANT_BOOL hasBase = VARIANT_FALSE;
  EXPECT_EQ(collection_.BaseValue(Name(n), &hasBase, &text), S_OK);
  EXPECT_EQ(hasBase, VARIANT_TRUE);
  EXPECT_EQ(text.Text(), u"base");
  EXPECT_EQ(collection_.BaseValue(Name(n), nullptr, &text), E_POINTER);

  // The base value is still there, so going from 4 to 3 shows that an item's own value comes
  // before it.
  kxtest::Bstr five(u"5");
  EXPECT_EQ(collection_.PutParamValue(Name(n), five), S_OK);
  EXPECT_EQ(collection_.Type(Name(n), &type), S_OK);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(collection_.GetParamValue(Name(t), &text), S_OK);
  EXPECT_EQ(text.Text(kxtest::kNull), kxtest::kNull) << "a null item's value is a null BSTR";

  // The reference is held across the following calls, none of which adds or removes an item.
  ParamItem& item = *collection_.Find(u"t");
  // The flag is put back by hand before a step so that what follows shows the effect of that step
  // alone.
  item.modified = false;
  collection_.SetValue(u"T", u"Abc");
  EXPECT_TRUE(item.modified);
  item.modified = false;
  collection_.SetValue(u"t", u"aBC");
  EXPECT_FALSE(item.modified) << "a value that differs only in case is no change";
  // The stored spelling stays as well: setting aBC over Abc is skipped and does not rewrite the
  // value.
  EXPECT_EQ(item.value, u"Abc");
  // Clearing empties the value and marks the item null, and counts as a change.
  EXPECT_EQ(collection_.ClearParam(Name(t)), S_OK);
  EXPECT_TRUE(item.isNull);
  EXPECT_TRUE(item.modified);
  EXPECT_EQ(item.value, u"");

  // A deleted item is still found, and asking for its value gives S_FALSE with a null text, not an
  // error.
  item.deleted = true;
  EXPECT_EQ(collection_.GetParamValue(Name(t), &text), S_FALSE) << "a deleted item";
  EXPECT_EQ(text.Text(kxtest::kNull), kxtest::kNull);
  // Setting a value brings the deleted item back with a reference count of 1.
  collection_.SetValue(u"t", u"back");
  EXPECT_FALSE(item.deleted);
  EXPECT_EQ(item.referenceCount, 1);

  VARIANT_BOOL exists = VARIANT_FALSE;
  EXPECT_EQ(collection_.ParamExist(u"N", &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);
  EXPECT_EQ(collection_.ParamExist(u"m", &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  collection_.SetValue(u"new", u"1");
  EXPECT_EQ(collection_.Count(), 4) << "a value for an unknown name adds the item";
}

// A new item starts null and modified, with -1 for both row ids because no row stands behind it
// yet. Adding the name again, in any case, returns the same item and counts up; a type is taken
// only while the item has none.
TEST_F(ParamCollectionTest, AddParamRestoresAndCounts) {
  ParamItem& item = collection_.AddParam(u"p", u"");
  EXPECT_EQ(item.referenceCount, 1);
  EXPECT_TRUE(item.isNull);
  EXPECT_TRUE(item.modified);
  EXPECT_EQ(item.valueRowId, -1);
  EXPECT_EQ(item.testParameterId, -1);
  item.modified = false;
  EXPECT_EQ(&collection_.AddParam(u"P", u"Number"), &item);
  EXPECT_EQ(item.referenceCount, 2);
  EXPECT_EQ(item.type, u"Number");
  EXPECT_TRUE(item.modified) << "an empty type filled in";
  collection_.AddParam(u"p", u"Text");
  EXPECT_EQ(item.type, u"Number") << "a type already there stays";
  // The item had been added three times by now. Restoring it starts the count again at 1 and does
  // not go on from the old number.
  item.deleted = true;
  item.modified = false;
  collection_.AddParam(u"p", u"");
  EXPECT_FALSE(item.deleted);
  EXPECT_EQ(item.referenceCount, 1);
  EXPECT_TRUE(item.modified);
}

// x has a value and n has none, so n evaluates to the empty text and still counts as resolved.
// Evaluate returns false for a complete pair of markers whose name is empty or not held, leaves
// that pair as it is and still replaces the others. A start marker without its full end marker is
// plain text and does not count.
TEST_F(ParamCollectionTest, EvaluatePutsTheValuesIn) {
  Parse(u"<<<x>>> <<<n>>>");
  collection_.SetValue(u"x", u"1");
  // With whole false, one character of each marker stays around the value, so <<<x>>> becomes <1>;
  // with whole true the markers go entirely and leave 1.
  const struct {
    bool whole;
    const char16_t* text;
    const char16_t* evaluated;
    bool resolved;
  } cases[] = {
      {false, u"<<<x>>>", u"<1>", true},
      {true, u"<<<x>>>", u"1", true},
      {false, u"a <<<T?X>>> b <<<x>>>", u"a <1> b <1>", true},
      {false, u"<<<n>>>|<<<x>>>", u"<>|<1>", true},
      {true, u"<<<n>>><<<x>>>", u"1", true},
      {false, u"<<<unknown>>> <<<x>>>", u"<<<unknown>>> <1>", false},
      {false, u"<<<>>>", u"<<<>>>", false},
      {false, u"<<<x", u"<<<x", true},
      {false, u"<<<x>>", u"<<<x>>", true},
  };
  for (const auto& c : cases) {
    collection_.SetReplaceWholeMarkerGroup(c.whole);
    // Evaluate rewrites the text in place, so each case works on its own copy.
    std::u16string text = c.text;
    EXPECT_EQ(collection_.Evaluate(text, u""), c.resolved) << kxtest::Utf8(kxtest::Bstr(c.text));
    EXPECT_EQ(text, c.evaluated);
  }
  collection_.SetReplaceWholeMarkerGroup(false);
  // SetValue on the collection accepts markers in a value, unlike put_ParamValue on the parser.
  // One pass puts the value between the two marker characters that stay, which gives four on each
  // side.
  collection_.SetValue(u"x", u"<<<x>>>");
  std::u16string text = u"<<<x>>>";
  EXPECT_TRUE(collection_.Evaluate(text, u"")) << "a value holding markers is not evaluated again";
  EXPECT_EQ(text, u"<<<<x>>>>");
}

// The limit is 250 characters, and an empty text passes. A single "<" or ">" is refused at once,
// while in the HTML spelling only the full triple is: "&lt;&lt;" passes and "&lt;&lt;&lt;" does
// not.
TEST(ParamCheckTest, LengthAndCharacters) {
  const std::u16string tooLong = u"Parameter length is too long.";
  const std::u16string characters =
      u"Parameter name or value cannot contain any of the following characters: <<< >>> ~ ? ' < > ";
  const struct {
    std::u16string text;
    // Null stands for a text that passes; otherwise it points at the message expected.
    const std::u16string* error;
  } cases[] = {
      {std::u16string(250, u'a'), nullptr},
      {std::u16string(251, u'a'), &tooLong},
      {u"", nullptr},
      {u"plain & text; &lt;&lt;", nullptr},
      {u"a~b", &characters},
      {u"a?b", &characters},
      {u"it's", &characters},
      {u"<", &characters},
      {u">", &characters},
      {u"x&lt;&lt;&lt;", &characters},
      {u"&gt;&gt;&gt;", &characters},
  };
  for (const auto& c : cases) {
    // Clears the thread's error object so that the message read below comes from this call and not
    // from an earlier case.
    SetErrorInfo(0, nullptr);
    const HRESULT hr = Global::CheckParamText(c.text.c_str());
    if (!c.error) {
      EXPECT_EQ(hr, S_OK) << kxtest::Utf8(kxtest::Bstr(c.text));
      continue;
    }
    EXPECT_EQ(hr, KX_HR(0x80040057u)) << kxtest::Utf8(kxtest::Bstr(c.text));
    EXPECT_EQ(kxtest::TakeErrorDescription(), *c.error);
  }
  // A null text is accepted just as an empty one is.
  EXPECT_EQ(Global::CheckParamText(nullptr), S_OK);
}

// TextParser with the test plan's engine attached.
class TextParserEngineTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CTextParser::CreateInstance(&parser_), S_OK); }
  void TearDown() override {
    // TearDown also runs when SetUp failed, and then there may be no parser to release.
    if (parser_) parser_->Release();
  }
  void PutText(std::u16string_view text) { ASSERT_EQ(parser_->put_Text(kxtest::Bstr(text)), S_OK); }
  // The count starts at -1, so a call that failed without setting it cannot pass for an empty
  // collection.
  LONG Count() {
    LONG count = -1;
    EXPECT_EQ(parser_->get_Count(&count), S_OK);
    return count;
  }

  // As a member it is built before SetUp creates the parser and destroyed after TearDown releases
  // it, so the engine is attached for the parser's whole life.
  kxtest::SeamGuard<ParamEngineFactory> engine_{&Global::SetParamEngineFactory, &Global::MakeTestPlanParamEngine};
  ITextParser* parser_ = nullptr;
};

TEST_F(TextParserEngineTest, ParsesNamesAndTypes) {
  PutText(u"a <<<x<<<y>>> b");
  EXPECT_EQ(Count(), 1);
  VARIANT_BOOL exists = VARIANT_FALSE;
  EXPECT_EQ(parser_->get_ParamExist(kxtest::Bstr(u"y"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);

  PutText(u"<<<Text?city>>> <<<Untyped>>>");
  kxtest::OutBstr text;
  EXPECT_EQ(parser_->get_ParamType(Name(kxtest::Bstr(u"city")), &text), S_OK);
  EXPECT_EQ(text.Text(), u"Text");
  // The parser's Initialize takes the markers, the separator, the maximum length and the default
  // type; it has no argument for prefix stripping.
  ASSERT_EQ(parser_->Initialize(kxtest::Bstr(u"<<<"), kxtest::Bstr(u">>>"), kxtest::Bstr(u"?"), -1,
                                kxtest::Bstr(u"Number")),
            S_OK);
  EXPECT_EQ(Count(), 0) << "Initialize empties the collection";
  PutText(u"<<<Text?city>>> <<<Untyped>>>");
  EXPECT_EQ(parser_->get_ParamType(Name(kxtest::Bstr(u"untyped")), &text), S_OK);
  EXPECT_EQ(text.Text(), u"Number") << "an untyped parameter has the default type";

  PutText(u"<<<x");
  EXPECT_EQ(Count(), 0);
  ASSERT_EQ(parser_->Initialize(kxtest::Bstr(u"{"), kxtest::Bstr(u"}"), kxtest::Bstr(u"?"), -1, kxtest::Bstr(u"Text")),
            S_OK);
  // The braces were accepted by Initialize, but a plain text is still parsed with the triple
  // markers, so nothing is found.
  PutText(u"go {x}");
  EXPECT_EQ(Count(), 0);
}

// After the second text the sorted names are b and city, so position 1 is the item set through the
// name CITY. The value reaches it whichever way it is addressed.
TEST_F(TextParserEngineTest, SecondTextDropsAndNamesAreSorted) {
  PutText(u"<<<x>>> <<<City>>> <<<b>>>");
  PutText(u"<<<City>>> <<<b>>>");
  EXPECT_EQ(Count(), 2);
  VARIANT_BOOL exists = VARIANT_TRUE;
  EXPECT_EQ(parser_->get_ParamExist(kxtest::Bstr(u"x"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  kxtest::OutBstr name;
  EXPECT_EQ(parser_->get_ParamName(0, &name), S_OK);
  EXPECT_EQ(name.Text(), u"b");
  EXPECT_EQ(parser_->get_ParamName(1, &name), S_OK);
  EXPECT_EQ(name.Text(), u"city");
  EXPECT_EQ(parser_->put_ParamValue(Name(kxtest::Bstr(u"CITY")), kxtest::Bstr(u"Rome")), S_OK);
  kxtest::OutBstr value;
  EXPECT_EQ(parser_->get_ParamValue(Position(1), &value), S_OK);
  EXPECT_EQ(value.Text(), u"Rome");
  EXPECT_EQ(parser_->get_ParamValue(Position(-1), &value), E_INVALIDARG);
}

TEST_F(TextParserEngineTest, EvaluatesItsText) {
  PutText(u"<<<x>>>");
  EXPECT_EQ(parser_->put_ParamValue(Name(kxtest::Bstr(u"x")), kxtest::Bstr(u"1")), S_OK);
  // The result replaces the parser's own text, which is why get_Text returns it afterwards.
  EXPECT_EQ(parser_->EvaluateText(), S_OK);
  kxtest::OutBstr text;
  EXPECT_EQ(parser_->get_Text(&text), S_OK);
  EXPECT_EQ(text.Text(), u"<1>");

  // x is used by the old and the new text, so it keeps its item and the value 1.
  PutText(u"<<<x>>> <<<y>>>");
  EXPECT_EQ(parser_->EvaluateText(), S_OK) << "y has no value: it becomes the empty text";
  EXPECT_EQ(parser_->get_Text(&text), S_OK);
  EXPECT_EQ(text.Text(), u"<1> <>");

  PutText(u"<<<x>>> and <<<unknown>>>");
  ASSERT_EQ(parser_->Initialize(kxtest::Bstr(u"<<<"), kxtest::Bstr(u">>>"), kxtest::Bstr(u"?"), -1,
                                kxtest::Bstr(u"Text")),
            S_OK);
  EXPECT_EQ(Count(), 0) << "Initialize empties the collection and keeps the text";
  // S_FALSE is a success code, so a caller that tests only for failure does not notice the names
  // left unresolved.
  EXPECT_EQ(parser_->EvaluateText(), S_FALSE);
  EXPECT_EQ(parser_->get_Text(&text), S_OK);
  EXPECT_EQ(text.Text(), u"<<<x>>> and <<<unknown>>>") << "a name the collection does not hold stays";
}

TEST_F(TextParserEngineTest, ValuesAreChecked) {
  PutText(u"<<<x>>>");
  // The accepted value comes first on purpose: the two refused ones follow it, and the read after
  // the loop must still find the 250 characters.
  const struct {
    std::u16string value;
    HRESULT hr;
    const char16_t* description;
  } cases[] = {
      {std::u16string(250, u'v'), S_OK, u""},
      {std::u16string(251, u'v'), KX_HR(0x80040057u), u"Parameter length is too long."},
      {u"a~b", KX_HR(0x80040057u),
       u"Parameter name or value cannot contain any of the following characters: <<< >>> ~ ? ' < > "},
  };
  for (const auto& c : cases) {
    // Without this a message left over from before could be taken for the one this call gives.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(parser_->put_ParamValue(Name(kxtest::Bstr(u"x")), kxtest::Bstr(c.value)), c.hr);
    if (FAILED(c.hr)) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), c.description);
    }
  }
  kxtest::OutBstr value;
  EXPECT_EQ(parser_->get_ParamValue(Name(kxtest::Bstr(u"x")), &value), S_OK);
  EXPECT_EQ(value.Text(), std::u16string(250, u'v')) << "a refused value changes nothing";
}

}  // namespace
