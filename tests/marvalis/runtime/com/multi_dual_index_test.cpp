// XMultiDualImpl with entries registered together with their dispatch tables: names are found
// through one index over the tables, and the answers are those of asking the entries in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/com/x_multi_dual_impl.h"
#include "routed_entries.h"
#include "support/platform/table_builder.h"
#include "support/platform/test_object.h"

namespace {

using Member = TableBuilder::Member;

using IndexedObject = RoutingObject;

struct Answer {
  HRESULT hr;
  std::vector<DISPID> ids;
  bool operator==(const Answer&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Answer& a) {
  out << std::hex << "hr " << a.hr << " ids";
  for (DISPID id : a.ids) out << " " << id;
  return out;
}

Answer Ask(IDispatch& d, std::vector<const char16_t*> given, REFIID riid = GUID_NULL) {
  std::vector<LPOLESTR> names;
  for (const char16_t* n : given) names.push_back(const_cast<LPOLESTR>(n));
  Answer a{S_OK, std::vector<DISPID>(names.size(), -7)};
  a.hr = d.GetIDsOfNames(riid, names.data(), static_cast<UINT>(names.size()), 0, a.ids.data());
  return a;
}

// Five entries whose names overlap: the same member name in several of them, with different
// argument names, different case and non-ASCII spellings.
struct Entries {
  TableBuilder a{{{u"Shared", 3}, {u"OnlyA", 4}, {u"Find", 6, DISPATCH_METHOD, {u"text"}}}};
  TableBuilder b{{{u"shared", 20}, {u"OnlyB", 21}, {u"Late", 22}, {u"\u00C4nderung", 23}}};
  TableBuilder c{{{u"LATE", 8}, {u"Find", 9, DISPATCH_METHOD, {u"limit"}}, {u"\u00E4NDERUNG", 10}}};
  TableBuilder d{{{u"find", 11, DISPATCH_METHOD, {u"Text", u"limit"}}, {u"OnlyD", 12}}};
  TableBuilder e{{{u"Last", 13}, {u"onlyA", 14}}};
  TableDispatch parts[5] = {TableDispatch(a.table()), TableDispatch(b.table()), TableDispatch(c.table()),
                            TableDispatch(d.table()), TableDispatch(e.table())};
};

const std::vector<std::vector<const char16_t*>> kQueries = {
    {u"shared"}, {u"ONLYA"}, {u"onlyb"}, {u"late"}, {u"\u00E4nderung"}, {u"\u00C4NDERUNG"}, {u"OnlyD"},
    {u"last"}, {u"Nobody"}, {u""},
    {u"find", u"text"},            // the first entry knows both
    {u"find", u"LIMIT"},           // the first knows the member only: a later one answers
    {u"find", u"limit", u"text"},  // only the fourth knows both arguments
    {u"find", u"nothing"},         // nobody knows the argument
    {u"OnlyA", u"x"},
};

// Registration layouts: which entries give their table (1) and which do not (0).
const std::vector<std::vector<int>> kLayouts = {
    {1, 1, 1, 1, 1}, {0, 1, 0, 1, 0}, {1, 0, 1, 0, 1}, {0, 0, 0, 0, 1}, {1, 0, 0, 0, 0},
};

TEST(MultiDualIndexTest, EveryRegistrationAnswersAsAskingTheEntriesInTurn) {
  Entries entries;
  IndexedObject inTurn;  // no tables: the entries are asked one after the other
  for (TableDispatch& part : entries.parts) inTurn.AddInterface(&part);
  for (const std::vector<int>& layout : kLayouts) {
    IndexedObject indexed;
    for (int i = 0; i < 5; ++i) {
      if (layout[i] != 0)
        indexed.AddInterface(&entries.parts[i], entries.parts[i].table());
      else
        indexed.AddInterface(&entries.parts[i]);
    }
    for (const std::vector<const char16_t*>& query : kQueries) {
      Answer expected = Ask(inTurn, query);
      Answer got = Ask(indexed, query);
      EXPECT_EQ(got.hr, expected.hr) << "layout " << layout[0] << layout[1] << layout[2] << layout[3] << layout[4]
                                     << " query " << query.size() << " " << std::u16string(query[0]).size();
      if (SUCCEEDED(expected.hr)) {
        EXPECT_EQ(got, expected);
      }
    }
    EXPECT_EQ(Ask(indexed, {u"Shared"}, IID_IDispatch).hr, DISP_E_UNKNOWNNAME);
  }
}

TEST(MultiDualIndexTest, TheEntryIndexIsInTheHighWordOfTheMembersDispid) {
  Entries entries;
  IndexedObject o;
  for (TableDispatch& part : entries.parts) o.AddInterface(&part, part.table());
  struct Case {
    std::vector<const char16_t*> names;
    Answer answer;
  } cases[] = {
      {{u"SHARED"}, {S_OK, {3}}},
      {{u"onlyb"}, {S_OK, {0x10015}}},
      {{u"late"}, {S_OK, {0x10016}}},
      {{u"\u00E4NDERUNG"}, {S_OK, {0x10017}}},
      {{u"find", u"limit"}, {S_OK, {0x20009, 0}}},
      {{u"find", u"limit", u"text"}, {S_OK, {0x3000B, 1, 0}}},
      {{u"last"}, {S_OK, {0x4000D}}},
      {{u"Nobody"}, {DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(o, c.names), c.answer);

  // The DISPID handed out reaches the member of the entry that resolved it.
  Answer last = Ask(o, {u"Last"});
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(o.Invoke(last.ids[0], GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
}

TEST(MultiDualIndexTest, AnEntryAddedAfterALookupIsFound) {
  Entries entries;
  IndexedObject o;
  o.AddInterface(&entries.parts[0], entries.parts[0].table());
  EXPECT_EQ(Ask(o, {u"OnlyB"}).hr, DISP_E_UNKNOWNNAME);
  o.AddInterface(&entries.parts[1], entries.parts[1].table());
  EXPECT_EQ(Ask(o, {u"OnlyB"}), (Answer{S_OK, {0x10015}}));
  o.AddInterface(nullptr, entries.parts[2].table());  // ignored, as without a table
  o.AddInterface(&entries.parts[3]);
  EXPECT_EQ(Ask(o, {u"OnlyD"}), (Answer{S_OK, {0x2000C}}));
}

// The IDispatchImpl parts of a generated class registered with their tables answer names and
// calls as they do when asked in turn.
class TestParts : public XMultiDualImpl, public TestObject {
 public:
  explicit TestParts(bool withTables) {
    if (withTables) {
      AddInterface(static_cast<IDispatchImpl<ISample, &IID_ISample, &LIBID_KxTestLib>*>(this));
      AddInterface(static_cast<IDispatchImpl<ITestOther>*>(this));
    } else {
      AddInterface(AsTest());
      AddInterface(AsOther());
    }
  }
  HRESULT QueryInterface(REFIID iid, void** out) override { return TestObject::QueryInterface(iid, out); }
  ULONG AddRef() override { return TestObject::AddRef(); }
  ULONG Release() override { return TestObject::Release(); }
};

TEST(MultiDualIndexTest, GeneratedPartsRegisteredWithTheirTablesAnswerAsBefore) {
  TestParts inTurn(false), indexed(true);
  IDispatch& before = *static_cast<XMultiDualImpl*>(&inTurn);
  IDispatch& after = *static_cast<XMultiDualImpl*>(&indexed);
  const std::vector<std::vector<const char16_t*>> queries = {
      {u"count"}, {u"LABEL"}, {u"echo", u"value"}, {u"Add", u"b", u"A"}, {u"item", u"value"}, {u"_newenum"},
      {u"Far"}, {u"NoSuch"}, {u"Add", u"nothing"},
  };
  for (const std::vector<const char16_t*>& query : queries) {
    Answer expected = Ask(before, query);
    EXPECT_EQ(Ask(after, query), expected);
  }
  Answer add = Ask(after, {u"Add"});
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[0].vt = args[1].vt = VT_I4;
  args[0].lVal = 5;  // b
  args[1].lVal = 2;  // a
  DISPPARAMS params = {args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(after.Invoke(add.ids[0], GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.lVal, 7);
}

}  // namespace
