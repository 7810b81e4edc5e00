// The hashed indexes behind name resolution and DISPID lookup over dispatch tables: they answer
// exactly what a scan of the members in chain order answers, for any name and any table size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KxTestLib.h"
#include "kx/text.h"
#include "support/platform/table_builder.h"

namespace {

using Member = TableBuilder::Member;

// The rules a scan applies, written out: a name matches when its characters lower-case to the
// same characters one by one; the first member in chain order wins.
bool SameNameByScan(const std::u16string& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != 0; ++i)
    if (KxCharLower(a[i]) != KxCharLower(b[i])) return false;
  return i == a.size() && b[i] == 0;
}
const KxDispMember* FindByScan(const KxDispTable& table, const char16_t* name) {
  for (const KxDispTable* t = &table; t != nullptr; t = t->base)
    for (UINT m = 0; m < t->memberCount; ++m)
      if (SameNameByScan(t->members[m].name, name)) return &t->members[m];
  return nullptr;
}

DISPID Resolve(const KxDispTable& table, const char16_t* name, HRESULT* hr) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = -7;
  *hr = KxGetIDsOfNamesFromTable(table, names, 1, &id);
  return id;
}

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST(NameIndexTest, NamesFoldCharacterByCharacterAsTheScanDoes) {
  // Each name is spelled differently by the queries below; some spellings only look alike.
  TableBuilder built({
      {u"Count", 1},
      {u"\u00C4ndern", 2},              // Ä
      {u"\u0418\u043C\u044F", 3},       // Cyrillic
      {u"Gr\u00F6\u00DFe", 4},          // ö, ß
      {u"\u03A3\u03C5\u03BD", 5},       // Greek capital sigma first
      {u"Kelvin", 6},
      {u"count2", 7},
  });
  const KxDispTable& table = built.table();
  const char16_t* queries[] = {
      u"count", u"COUNT", u"cOuNt", u"Coun", u"Counts", u"count2", u"COUNT2",
      u"\u00E4NDERN", u"\u00C4NDERN",               // ä / Ä
      u"\u0438\u041C\u042F",                        // other case, Cyrillic
      u"GR\u00D6\u00DFE", u"gr\u00F6\u1E9Ee",       // capital sharp s folds to ß
      u"GR\u00D6SSE",                               // no expansion of ß
      u"\u03C3\u03C5\u03BD", u"\u03C2\u03C5\u03BD", // σ matches Σ, final ς does not
      u"\u212Aelvin",                               // Kelvin sign lower-cases to k
      u"", u"Count\u0000x",
  };
  for (const char16_t* q : queries) {
    const KxDispMember* expected = FindByScan(table, q);
    HRESULT hr;
    DISPID id = Resolve(table, q, &hr);
    std::u16string query(q);
    if (expected != nullptr) {
      EXPECT_EQ(hr, S_OK) << Narrow(query);
      EXPECT_EQ(id, expected->dispid) << Narrow(query);
    } else {
      EXPECT_EQ(hr, DISP_E_UNKNOWNNAME) << Narrow(query);
      EXPECT_EQ(id, DISPID_UNKNOWN) << Narrow(query);
    }
  }
  // The cases that matter for the fold itself, stated outright.
  HRESULT hr;
  EXPECT_EQ(Resolve(table, u"gr\u00F6\u1E9Ee", &hr), 4);
  EXPECT_EQ(Resolve(table, u"\u212Aelvin", &hr), 6);
  Resolve(table, u"GR\u00D6SSE", &hr);
  EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
  Resolve(table, u"\u03C2\u03C5\u03BD", &hr);
  EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
}

TEST(NameIndexTest, TheFirstMemberInChainOrderWins) {
  TableBuilder base({{u"Shared", 1}, {u"OnlyBase", 2}, {u"Value", 3, DISPATCH_PROPERTYGET}});
  TableBuilder derived({{u"SHARED", 10}, {u"Value", 11, DISPATCH_PROPERTYPUT, {u"v"}}, {u"shared", 12}},
                       &base.table());
  struct Case {
    const char16_t* name;
    DISPID id;
  } cases[] = {{u"shared", 10}, {u"onlybase", 2}, {u"VALUE", 11}};
  for (const Case& c : cases) {
    HRESULT hr;
    EXPECT_EQ(Resolve(derived.table(), c.name, &hr), c.id);
    EXPECT_EQ(hr, S_OK);
  }
}

TEST(NameIndexTest, EveryMemberOfALargeTableResolvesToItsOwnDispid) {
  // Names that share long prefixes and differ in length, so a weak hash or a prefix compare
  // would mix them up.
  std::vector<Member> members;
  for (int i = 0; i < 2000; ++i) {
    std::u16string name = u"Member";
    for (char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
    members.push_back({name, 100 + i});
  }
  TableBuilder built(members);
  for (int i = 0; i < 2000; ++i) {
    std::u16string upper = u"MEMBER";
    for (char c : std::to_string(i)) upper.push_back(static_cast<char16_t>(c));
    HRESULT hr;
    ASSERT_EQ(Resolve(built.table(), upper.c_str(), &hr), 100 + i) << i;
    ASSERT_EQ(hr, S_OK);
  }
  for (const char16_t* unknown : {u"Member2000", u"Member01", u"Membe", u"Member-1", u"Member19999"}) {
    HRESULT hr;
    EXPECT_EQ(Resolve(built.table(), unknown, &hr), DISPID_UNKNOWN);
    EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
  }
}

TEST(NameIndexTest, ArgumentNamesAreLookedUpInEveryAccessorOfTheProperty) {
  TableBuilder built({
      {u"Item", 4, DISPATCH_PROPERTYGET, {u"index"}},
      {u"Item", 4, DISPATCH_PROPERTYPUT, {u"index", u"NewValue"}},
      {u"Other", 5, DISPATCH_METHOD, {u"value"}},
  });
  struct Case {
    std::vector<const char16_t*> names;
    HRESULT hr;
    std::vector<DISPID> ids;
  } cases[] = {
      {{u"item", u"INDEX"}, S_OK, {4, 0}},
      {{u"Item", u"newvalue", u"Index"}, S_OK, {4, 1, 0}},  // the put accessor's own parameter
      {{u"Item", u"value"}, DISP_E_UNKNOWNNAME, {4, DISPID_UNKNOWN}},  // Other's, not Item's
      {{u"Item", nullptr}, DISP_E_UNKNOWNNAME, {4, DISPID_UNKNOWN}},
      {{u"Nothing", u"index"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN, DISPID_UNKNOWN}},
  };
  for (Case& c : cases) {
    std::vector<LPOLESTR> names;
    for (const char16_t* n : c.names) names.push_back(const_cast<LPOLESTR>(n));
    std::vector<DISPID> ids(names.size(), -7);
    EXPECT_EQ(KxGetIDsOfNamesFromTable(built.table(), names.data(), static_cast<UINT>(names.size()), ids.data()),
              c.hr);
    EXPECT_EQ(ids, c.ids);
  }
  DISPID id = -7;
  LPOLESTR none[] = {nullptr};
  EXPECT_EQ(KxGetIDsOfNamesFromTable(built.table(), none, 1, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  EXPECT_EQ(KxGetIDsOfNamesFromTable(built.table(), nullptr, 1, &id), E_INVALIDARG);
  EXPECT_EQ(KxGetIDsOfNamesFromTable(built.table(), none, 0, &id), E_INVALIDARG);
}

TEST(NameIndexTest, AListResolvesThroughTheFirstTableThatKnowsTheName) {
  TableBuilder a({{u"Shared", 3}, {u"OnlyA", 4}});
  TableBuilder b({{u"shared", 9}, {u"OnlyB", 5}, {u"Find", 6, DISPATCH_METHOD, {u"limit"}}});
  TableBuilder c({{u"Find", 7, DISPATCH_METHOD, {u"text"}}});
  const KxDispTable* list[] = {&a.table(), nullptr, &b.table(), &c.table()};
  const KxDispNameIndex* index = KxDispNameIndexOf(list, 4);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(KxDispNameIndexOf(list, 4), index);  // built once, shared
  const KxDispTable* reversed[] = {&c.table(), &b.table(), nullptr, &a.table()};
  EXPECT_NE(KxDispNameIndexOf(reversed, 4), index);

  struct Case {
    const KxDispNameIndex* index;
    std::vector<const char16_t*> names;
    HRESULT hr;
    size_t position;
    std::vector<DISPID> ids;
  } cases[] = {
      {index, {u"SHARED"}, S_OK, 0, {3}},
      {index, {u"onlyb"}, S_OK, 2, {5}},
      {index, {u"find", u"limit"}, S_OK, 2, {6, 0}},
      // The first table that knows the member decides, whether or not it knows the argument.
      {index, {u"find", u"text"}, DISP_E_UNKNOWNNAME, 2, {6, DISPID_UNKNOWN}},
      {index, {u"Nobody"}, DISP_E_UNKNOWNNAME, 4, {DISPID_UNKNOWN}},
      {KxDispNameIndexOf(reversed, 4), {u"Shared"}, S_OK, 1, {9}},
      {KxDispNameIndexOf(reversed, 4), {u"find", u"text"}, S_OK, 0, {7, 0}},
  };
  for (Case& k : cases) {
    std::vector<LPOLESTR> names;
    for (const char16_t* n : k.names) names.push_back(const_cast<LPOLESTR>(n));
    std::vector<DISPID> ids(names.size(), -7);
    size_t position = 99;
    EXPECT_EQ(KxGetIDsOfNamesFromIndex(*k.index, names.data(), static_cast<UINT>(names.size()), ids.data(), &position),
              k.hr);
    EXPECT_EQ(position, k.position);
    EXPECT_EQ(ids, k.ids);
  }
}

// KxFindDispMember through the index answers what a scan in chain order does, for every DISPID
// of the generated test library's chain and every combination of invoke kinds.
TEST(NameIndexTest, DispidLookupAgreesWithAScanOfTheChain) {
  auto scan = [](const KxDispTable& table, DISPID dispid, WORD flags, void** object) -> const KxDispMember* {
    for (WORD kind : {DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF}) {
      if ((flags & kind) == 0) continue;
      void* current = *object;
      for (const KxDispTable* t = &table; t != nullptr; t = t->base) {
        for (UINT m = 0; m < t->memberCount; ++m)
          if (t->members[m].dispid == dispid && t->members[m].invokeKind == kind) {
            *object = current;
            return &t->members[m];
          }
        if (t->base != nullptr && t->toBase != nullptr) current = t->toBase(current);
      }
    }
    return nullptr;
  };
  TableBuilder base({{u"Count", 1, DISPATCH_PROPERTYGET}, {u"Run", 2}, {u"Run2", 2, DISPATCH_PROPERTYGET}});
  TableBuilder derived({{u"Run", 2, DISPATCH_PROPERTYPUT, {u"v"}}, {u"Other", 3, DISPATCH_PROPERTYPUTREF, {u"v"}}},
                       &base.table());
  const KxDispTable* tables[] = {&KxDispTableOf<ISample>(), &KxDispTableOf<ITestOther>(), &derived.table()};
  int object = 0;
  for (const KxDispTable* table : tables) {
    std::vector<DISPID> dispids = {DISPID_UNKNOWN, 0x7FFF};
    for (const KxDispTable* t = table; t != nullptr; t = t->base)
      for (UINT m = 0; m < t->memberCount; ++m) dispids.push_back(t->members[m].dispid);
    for (DISPID dispid : dispids) {
      for (WORD flags = 0; flags < 16; ++flags) {
        void* expectedObject = &object;
        void* foundObject = &object;
        const KxDispMember* expected = scan(*table, dispid, flags, &expectedObject);
        EXPECT_EQ(KxFindDispMember(*table, dispid, flags, &foundObject), expected)
            << Narrow(table->name) << " " << dispid << " " << flags;
        EXPECT_EQ(foundObject, expectedObject);
      }
    }
  }
}

// A call with more arguments than the invoke path keeps on its stack, positional and named.
TEST(NameIndexTest, ManyArgumentsReachTheirParameters) {
  std::vector<std::u16string> params;
  for (int i = 0; i < 12; ++i) params.push_back(u"p" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
  TableBuilder built({{u"Wide", 1, DISPATCH_METHOD, params}});
  std::vector<VARIANT> args(12);
  LONG expected = 0;
  for (int i = 0; i < 12; ++i) {  // reversed: rgvarg[11] is the first argument
    VariantInit(&args[11 - i]);
    args[11 - i].vt = VT_I4;
    args[11 - i].lVal = 100 + i;
    expected += (i + 1) * (100 + i);
  }
  DISPPARAMS positional = {args.data(), nullptr, 12, 0};
  VARIANT result;
  VariantInit(&result);
  int object = 0;
  ASSERT_EQ(KxInvokeFromTable(built.table(), &object, 1, DISPATCH_METHOD, &positional, &result, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result.lVal, expected);

  // The same values named in call order: rgvarg[i] is named by rgdispidNamedArgs[i].
  std::vector<VARIANT> named(12);
  std::vector<DISPID> ids(12);
  for (int i = 0; i < 12; ++i) {
    named[i] = args[11 - i];
    ids[i] = i;
  }
  DISPPARAMS byName = {named.data(), ids.data(), 12, 12};
  ASSERT_EQ(KxInvokeFromTable(built.table(), &object, 1, DISPATCH_METHOD, &byName, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.lVal, expected);
}

}  // namespace
