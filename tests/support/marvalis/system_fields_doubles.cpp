/*
 * Feeds scripted answers to the system fields through replaced makers and a programmable handler.
 * Tests fill the globals section and roots after Install, which empties them and puts three local
 * maker functions into the Global seams. Product code then asks those makers for objects, and the
 * objects answer from the globals at call time, except that a definition works on its own copy of
 * a row. The handler is separate from the seams: it turns each BSTR into a std::u16string, runs
 * the function the test set, and writes the in/out texts back.
 */
#include "system_fields_doubles.h"

#include <atomic>

#include "connection/extension_provider_maker.h"
#include "metadata/system_fields.h"
#include "support/com_text.h"
#include "support/counted.h"
#include "support/seam_guard.h"

namespace sf_doubles {

Section section;
Roots roots;

namespace {

// Both values are reset by Install but not by Uninstall, so the count can still be read after the
// makers are restored.
std::atomic<bool> providerFails{false};
std::atomic<int> providersMade{0};
kxtest::SeamGuards g_systemFieldsSeams;

using kxtest::Counted;

class DefinitionDouble : public Counted<IFieldDefinition> {
 public:
  // The row and the fails flag are fixed at creation, so later edits to section.rows don't reach
  // this object. The failure code is different: ReadColumn takes it from section at call time.
  DefinitionDouble(const Row& row, bool fails) : row_(row), fails_(fails) {}
  HRESULT ReadColumn(LONG index, CBstr& value) override {
    if (fails_) return section.readFailure;
    if (index < 0 || index >= CSystemFields::kColumnCount) return E_INVALIDARG;
    auto found = row_.columns.find(CSystemFields::Columns[index]);
    // A column the row doesn't set reads as an empty string with S_OK, so a test needs to list
    // just the columns it cares about.
    value = found == row_.columns.end() ? CBstr() : CBstr(found->second.c_str());
    return S_OK;
  }

 private:
  Row row_;
  bool fails_;
};

// Row's constructor writes this key, so at() finds it; were it erased, at() would throw instead of
// returning an error code.
std::u16string TableOf(const Row& row) { return row.columns.at(u"SF_TABLE_NAME"); }

class SectionDouble : public Counted<IFieldDefinitions> {
 public:
  HRESULT GetTableNames(std::vector<CBstr>& tables) override {
    if (FAILED(section.tablesResult)) return section.tablesResult;
    std::vector<std::u16string> seen;
    for (const Row& row : section.rows) {
      const std::u16string table = TableOf(row);
      // Repeated tables are skipped, so rows for BUG, TEST, BUG yield BUG, TEST. The linear search
      // keeps first-row order, which a sorted set would lose.
      if (std::find(seen.begin(), seen.end(), table) != seen.end()) continue;
      seen.push_back(table);
      tables.push_back(CBstr(table.c_str()));
    }
    return S_OK;
  }
  // The index i counts rows of the whole section, not of the requested table. With tables BUG,
  // TEST, BUG, a missingRow of 2 affects the second BUG field. A table without rows gives S_OK and
  // appends nothing.
  HRESULT GetFields(const CBstr& table, std::vector<CComPtr<IFieldDefinition>>& fields) override {
    if (FAILED(section.fieldsResult)) return section.fieldsResult;
    for (size_t i = 0; i < section.rows.size(); ++i) {
      if (TableOf(section.rows[i]) != std::u16string(table.GetString())) continue;
      // Tested before the read failure, so a row named by both settings becomes a null entry.
      if (static_cast<int>(i) == section.missingRow) {
        fields.push_back(nullptr);
        continue;
      }
      CComPtr<IFieldDefinition> field;
      // Attach takes over the reference the new object starts with; a plain assignment would add a
      // second one and upset the counts that tests check.
      field.Attach(new DefinitionDouble(section.rows[i], static_cast<int>(i) == section.readFailureRow));
      fields.push_back(field);
    }
    return S_OK;
  }
};

HRESULT MakeSection(const CRemApiLinkXPtr&, IFieldDefinitions** out) {
  if (FAILED(section.makerResult)) return section.makerResult;
  *out = new SectionDouble;
  return S_OK;
}

HRESULT MakeProvider(const CRemApiLinkXPtr&, IUnknown** out) {
  // A refused request returns before the increment, so the count covers successes only.
  if (providerFails) return E_ACCESSDENIED;
  ++providersMade;
  CComPtr<NodeDouble> provider = kxtest::MakeFake<NodeDouble>([](NodeDouble& n) { n.label = u"provider"; });
  // QueryInterface gives the caller its own reference, and the local pointer drops its one on
  // return.
  return provider->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
}

class RootsDouble : public Counted<IFieldRoots> {
 public:
  HRESULT ReleaseFolderRoot(IDispatch** node) override { return Answer(u"release folders", node); }
  HRESULT LibraryFolderRoot(IDispatch** node) override { return Answer(u"library folders", node); }
  HRESULT TestLabNode(LONG id, IDispatch** node) override { return Answer(u"test lab " + Number(id), node); }
  HRESULT TestPlanNode(LONG id, IDispatch** node) override { return Answer(u"test plan " + Number(id), node); }
  HRESULT CustomizationListRoot(LONG id, IDispatch** node) override { return Answer(u"list " + Number(id), node); }

 private:
  static std::u16string Number(LONG id) {
    // Decimal digits and a minus sign are ASCII, so widening them char by char is exact.
    const std::string digits = std::to_string(id);
    return std::u16string(digits.begin(), digits.end());
  }
  static HRESULT Answer(const std::u16string& call, IDispatch** node) {
    // Recorded before the failure check, so failing calls appear in the list too. The same text
    // labels the node: TestPlanNode(7) records "test plan 7" and returns a node with that label.
    roots.calls.push_back(call);
    if (FAILED(roots.failure)) return roots.failure;
    CComPtr<NodeDouble> made = kxtest::MakeFake<NodeDouble>([&](NodeDouble& n) { n.label = call; });
    *node = kxtest::Hand<IDispatch>(std::move(made));
    return S_OK;
  }
};

HRESULT MakeRoots(const CRemApiLinkXPtr&, IFieldRoots** out) {
  *out = new RootsDouble;
  return S_OK;
}

}  // namespace

Row::Row(std::u16string name, std::u16string table, std::map<std::u16string, std::u16string> values)
    : columns(std::move(values)) {
  // Written after the map is moved in, so the two arguments win over entries of the same name in
  // values.
  columns[u"SF_COLUMN_NAME"] = std::move(name);
  columns[u"SF_TABLE_NAME"] = std::move(table);
}

void Install() {
  section = Section();
  roots = Roots();
  providerFails = false;
  providersMade = 0;
  // Undoes an earlier Install first, so that calling Install twice still leads back to the makers
  // that were there before the doubles.
  g_systemFieldsSeams.Restore();
  g_systemFieldsSeams.Install(&Global::SetFieldDefinitionsMaker, &MakeSection);
  g_systemFieldsSeams.Install(&Global::SetExtensionServiceProviderMaker, &MakeProvider);
  g_systemFieldsSeams.Install(&Global::SetFieldRootsMaker, &MakeRoots);
}

void Uninstall() { g_systemFieldsSeams.Restore(); }

void SetProviderFails(bool fails) { providerFails = fails; }
int ProvidersMade() { return providersMade; }

// ---- NodeDouble ----

HRESULT NodeDouble::GetTypeInfoCount(UINT* count) {
  *count = 0;
  return S_OK;
}

// ---- HandlerDouble ----

namespace {


// Replaces an in/out BSTR: the old string is freed here (null is accepted) and the caller owns the
// new one. Allocation by length keeps embedded null characters.
void Put(BSTR* out, const std::u16string& text) {
  SysFreeString(*out);
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

}  // namespace

HRESULT HandlerDouble::Initialize(IUnknown*) {
  ++calls["Initialize"];
  return S_OK;
}

HRESULT HandlerDouble::GetName(BSTR* out) {
  ++calls["GetName"];
  *out = SysAllocString(name.c_str());
  return S_OK;
}

// Without a function the three strings stay untouched. With one, they are written back even when
// it returns a failure, so a test can combine changed texts with an error code.
HRESULT HandlerDouble::PreGetFieldProperty(BSTR* field, BSTR* property, BSTR* value, LONG* code) {
  ++calls["PreGetFieldProperty"];
  if (!preProperty) return S_OK;
  std::u16string f = kxtest::Text(*field), p = kxtest::Text(*property), v = kxtest::Text(*value);
  HRESULT hr = preProperty(f, p, v, *code);
  Put(field, f);
  Put(property, p);
  Put(value, v);
  return hr;
}

HRESULT HandlerDouble::PostGetFieldProperty(BSTR field, BSTR property, BSTR* value, LONG* code) {
  ++calls["PostGetFieldProperty"];
  if (!postProperty) return S_OK;
  std::u16string v = kxtest::Text(*value);
  HRESULT hr = postProperty(kxtest::Text(field), kxtest::Text(property), v, *code);
  Put(value, v);
  return hr;
}

HRESULT HandlerDouble::GetFieldRoot(BSTR* field, IUnknown* provider, LONG* code, IDispatch** root) {
  ++calls["GetFieldRoot"];
  // Stored before the function runs, since that may change the code.
  rootCodesSeen.push_back(*code);
  // Cleared by one call without a provider and never set again here, so it sums up all calls so
  // far.
  if (!provider) providerAlwaysGiven = false;
  if (!fieldRoot) return S_OK;
  std::u16string f = kxtest::Text(*field);
  HRESULT hr = fieldRoot(f, *code, root);
  Put(field, f);
  return hr;
}

HRESULT HandlerDouble::PreGetFieldList(BSTR* selection, IUnknown* provider, LONG* code, BSTR* list) {
  ++calls["PreGetFieldList"];
  if (!provider) providerAlwaysGiven = false;
  if (!preList) return S_OK;
  std::u16string s = kxtest::Text(*selection), l = kxtest::Text(*list);
  HRESULT hr = preList(s, *code, l);
  Put(selection, s);
  Put(list, l);
  return hr;
}

HRESULT HandlerDouble::PostGetFieldList(BSTR selection, IUnknown* provider, LONG* code, BSTR* list) {
  ++calls["PostGetFieldList"];
  if (!provider) providerAlwaysGiven = false;
  if (!postList) return S_OK;
  std::u16string l = kxtest::Text(*list);
  HRESULT hr = postList(kxtest::Text(selection), *code, l);
  Put(list, l);
  return hr;
}

HRESULT HandlerDouble::GetFieldIList(BSTR* table, IUnknown* provider, LONG* code, BSTR* selection) {
  ++calls["GetFieldIList"];
  if (!provider) providerAlwaysGiven = false;
  if (!fieldIList) return S_OK;
  std::u16string t = kxtest::Text(*table), s = kxtest::Text(*selection);
  HRESULT hr = fieldIList(t, *code, s);
  Put(table, t);
  Put(selection, s);
  return hr;
}

HRESULT HandlerDouble::ValueToCode(BSTR, BSTR, VARIANT, LONG*, VARIANT*) { return S_OK; }
HRESULT HandlerDouble::GetCorespondingNode(LONG rootId, VARIANT, BSTR field, BSTR label, VARIANT_BOOL* verify,
                                           VARIANT_BOOL, IUnknown* serviceProvider, LONG* code, IDispatch** node) {
  ++calls["GetCorespondingNode"];
  if (!serviceProvider) providerAlwaysGiven = false;
  // The scripted function gets no node parameter, so the caller receives null whatever the
  // function returns.
  if (node) *node = nullptr;
  if (!correspondingNode) return S_OK;
  // A null verify counts as false, and a nonzero value as true. The write-back normalizes it: 1
  // comes in as true and, if unchanged, goes out as VARIANT_TRUE, which is -1.
  bool flag = verify && *verify != VARIANT_FALSE;
  HRESULT hr = correspondingNode(rootId, kxtest::Text(field), kxtest::Text(label), flag, *code);
  if (verify) *verify = flag ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

}  // namespace sf_doubles
