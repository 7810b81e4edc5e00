/*
 * Routes the makers of the tree manager, the release, cycle and baseline factories and the entity
 * factories to doubles that note each request in the shared script and take their answers or
 * failures from it. Nodes, conversions and baselines come out as labelled NodeDouble objects, and
 * Describe reads the label back, so a test can tell which request produced a value. The
 * customization root is real, but loads from section texts composed here and a queued server
 * answer. Install must run before Customize, which reloads the root that Install loaded; Uninstall
 * drops the root, puts the makers back and clears the script.
 */
#include "system_fields_convert_doubles.h"

#include <gtest/gtest.h>

#include "connection/factory_by_type_name.h"
#include "connection/tree_manager_seam.h"
#include "customization/section_text.h"
#include "framework/list.h"
#include "kx/codepage.h"
#include "metadata/baseline_factory_seam.h"
#include "metadata/release_factories_seam.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/cfrec_items.h"
#include "support/com_text.h"
#include "support/counted.h"
#include "support/link_answers.h"
#include "support/marvalis/real_customization.h"
#include "support/marvalis/system_fields_doubles.h"
#include "support/seam_guard.h"
#include "support/server/fields_section.h"

namespace convert_doubles {

// The doubles read it at call time, so a failure or node set after Install takes effect with the
// next call.
Script script;

namespace {

using kxtest::Counted;


// A marked object: a NodeDouble whose label tells what it stands for.
void HandMarked(const std::u16string& label, IDispatch** object) {
  CComPtr<sf_doubles::NodeDouble> node = kxtest::MakeFake<sf_doubles::NodeDouble>();
  node->label = label;
  *object = kxtest::Hand<IDispatch>(std::move(node));
}

// Treats the target as uninitialized: whatever the VARIANT held is overwritten, not released.
// Afterwards it owns the object's reference, which VariantClear gives back.
void SetMarked(const std::u16string& label, VARIANT* value) {
  VariantInit(value);
  value->vt = VT_DISPATCH;
  HandMarked(label, &value->pdispVal);
}

// ---- Customization ----

// The root of the running test; its loads are numbered for the digests.
CComPtr<ICustomization> g_customization;
int g_loads = 0;

// After Install the count is 1, giving "f-1" and "tb-1"; the first Customize then gives "f-2" and
// "tb-2". Widening char by char is enough for decimal digits.
std::u16string Digest(const char16_t* prefix) {
  const std::string number = std::to_string(g_loads);
  return prefix + std::u16string(number.begin(), number.end());
}

// The Tables section (one row per labelled table) and the Fields section without rows, whose load
// asks the server for the by-code values; the server's answer to that is queued.
kxtest::CustomizationSectionTexts Sections(kxtest::ProtocolServer& server, const Labels& labels, const Codes& codes) {
  // Counted before either digest is built, so both sections of one load carry the same number and
  // no load since Install shares it.
  ++g_loads;
  // The leading record gives each column its own name as value; the label rows follow it. Without
  // labels it is the whole text.
  std::u16string rows =
      kx::test::WriteWithCFRec({{u"TB_TABLE_NAME", u"TB_TABLE_NAME"}, {u"TB_USER_LABEL", u"TB_USER_LABEL"}});
  for (const auto& [name, label] : labels) rows += kx::test::WriteWithCFRec({{u"TB_TABLE_NAME", name}, {u"TB_USER_LABEL", label}});
  std::string byCode;
  // The records of all columns go into one answer, because a single GetByCodeValue reply is queued
  // per load. Without codes an empty reply is still queued.
  for (const auto& [column, entries] : codes) byCode += kxtest::ByCodeAnswerRecord(column.first, column.second, entries);
  server.Enqueue("GetByCodeValue", kxtest::TextAnswer(byCode));
  return {{u"Fields", KxFromUtf8(kxtest::FieldsSectionText(KxToUtf8(Digest(u"f-")), {}))},
          {u"Tables", Global::MakeSectionText(Digest(u"tb-").c_str(), rows.c_str()).GetString()}};
}

// ---- Tree manager ----

class NodeOfTree : public Counted<ITestPlanNodeSeam> {
 public:
  explicit NodeOfTree(std::u16string name) : name_(std::move(name)) {}
  TreeNodeKind Kind() override { return TreeNodeKind::Subject; }
  HRESULT Name(CBstr& name) override {
    name = CBstr(name_.c_str());
    return S_OK;
  }
  // The members a conversion has no use for answer E_NOTIMPL, so code that starts to call one
  // meets a failure, not invented data.
  HRESULT NodeID(LONG&) override { return E_NOTIMPL; }
  HRESULT TestFilter(CBstr&) override { return E_NOTIMPL; }
  HRESULT SetTestFilter(const CBstr&) override { return E_NOTIMPL; }
  HRESULT FindChildNode(const CBstr&, ITestPlanNodeSeam**) override { return E_NOTIMPL; }
  HRESULT FindChildrenExact(const CBstr&, bool, const CBstr&, std::vector<CComPtr<ITestPlanNodeSeam>>&) override {
    return E_NOTIMPL;
  }
  HRESULT Refresh() override { return E_NOTIMPL; }
  // Each call makes a new object, so compare labels, not pointers: a node scripted as "Login"
  // gives "node Login" every time.
  HRESULT Object(IDispatch** object) override {
    HandMarked(u"node " + name_, object);
    return S_OK;
  }

 private:
  std::u16string name_;
};

class TreeManagerDouble : public Counted<ITestPlanTreeSeam> {
 public:
  HRESULT TreeRoot(const CBstr&, ITestPlanNodeSeam**) override { return E_NOTIMPL; }
  HRESULT NodeByPath(const CBstr&, ITestPlanNodeSeam**) override { return E_NOTIMPL; }
  HRESULT NodeById(LONG id, ITestPlanNodeSeam** node) override {
    // Noted before the failure checks, so refused and unknown ids show up as well.
    script.nodeIdsAsked.push_back(id);
    *node = nullptr;
    // Applies to every id, scripted or not; the node pointer is already null here.
    if (FAILED(script.nodeFailure)) return script.nodeFailure;
    auto found = script.nodes.find(id);
    if (found == script.nodes.end()) return E_UNEXPECTED;
    *node = new NodeOfTree(found->second);
    return S_OK;
  }
  HRESULT NodeOfObject(IDispatch*, ITestPlanNodeSeam**) override { return E_NOTIMPL; }
  HRESULT Object(IDispatch** object) override {
    *object = nullptr;
    return E_NOTIMPL;
  }
};

// A new double per call does no harm, since the state lives in the script and not in the double.
HRESULT MakeTreeManager(const CRemApiLinkXPtr&, ITestPlanTreeSeam** manager) {
  *manager = new TreeManagerDouble;
  return S_OK;
}

// ---- Release, cycle and baseline factories ----

template <class I>
class ConversionDouble : public Counted<I> {
 public:
  explicit ConversionDouble(std::u16string kind) : kind_(std::move(kind)) {}
  HRESULT ConvertFieldValue(LONG dataType, const CBstr& text, VARIANT* value) override {
    // For example, type 3 with text "12" asked of the releases is noted as "releases 3 12", and
    // the object handed out carries the same text as its label.
    const std::u16string given = std::u16string(CBstr(dataType).GetString()) + u" " + text.GetString();
    script.conversions.push_back(kind_ + u" " + given);
    // The caller's VARIANT stays untouched on this path.
    if (FAILED(script.conversionFailure)) return script.conversionFailure;
    SetMarked(kind_ + u" " + given, value);
    return S_OK;
  }

 private:
  std::u16string kind_;
};

HRESULT MakeReleases(const CRemApiLinkXPtr&, IReleaseFactoryInternal** factory) {
  *factory = new ConversionDouble<IReleaseFactoryInternal>(u"releases");
  return S_OK;
}

// The conversion alone: the field reads ask no cycle for its release.
class CyclesDouble : public ConversionDouble<ICycleFactoryInternal> {
 public:
  // The kind keeps cycle entries apart from release entries in the one conversions list.
  CyclesDouble() : ConversionDouble<ICycleFactoryInternal>(u"cycles") {}
  HRESULT GetReleaseOfCycle(LONG, LONG*) override { return E_NOTIMPL; }
};

HRESULT MakeCycles(const CRemApiLinkXPtr&, ICycleFactoryInternal** factory) {
  *factory = new CyclesDouble;
  return S_OK;
}

class BaselinesDouble : public Counted<IBaselineItems> {
 public:
  HRESULT Item(const CBstr& id, IDispatch** baseline) override {
    script.baselinesAsked.push_back(id.GetString());
    if (FAILED(script.baselineFailure)) return script.baselineFailure;
    HandMarked(u"baseline " + std::u16string(id.GetString()), baseline);
    return S_OK;
  }
};

HRESULT MakeBaselines(const CRemApiLinkXPtr&, IBaselineItems** factory) {
  *factory = new BaselinesDouble;
  return S_OK;
}

// ---- Entity factories ----

HRESULT FactoryOf(const CRemApiLinkXPtr&, const WCHAR* table, IDispatch** factory) {
  // Repeated requests are noted each time, while the factories map keeps one entry per table.
  script.factoryTables.push_back(table);
  // A reference into the map: a table seen for the first time gets a null slot, filled on the next
  // line. A factory the test put there beforehand is used as it is.
  CComPtr<fakes::Factory>& made = script.factories[table];
  if (!made) made = kxtest::MakeFake<fakes::Factory>();
  return made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(factory));
}

kxtest::SeamGuards g_convertSeams;

}  // namespace

void Install(kxtest::ProtocolServer& server, const CRemApiLinkXPtr& link) {
  // A test has to set its nodes and failures after Install, because this discards earlier ones.
  script = Script();
  // Undoes an earlier Install that no Uninstall followed, so doubles are not installed on top of
  // doubles.
  g_convertSeams.Restore();
  g_convertSeams.Install(&Global::SetTreeManagerMaker, &MakeTreeManager);
  g_convertSeams.Install(&Global::SetReleaseFactoryGetter, &MakeReleases);
  g_convertSeams.Install(&Global::SetCycleFactoryGetter, &MakeCycles);
  g_convertSeams.Install(&Global::SetBaselineFactoryGetter, &MakeBaselines);
  g_convertSeams.Install(&Global::SetFactoryByTypeNameGetter, &FactoryOf);
  // The root's table questions answer plain lists.
  g_convertSeams.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
  // Must precede the Sections call below, which counts this load as number 1.
  g_loads = 0;
  kxtest::LoadRealCustomization(server, link, Sections(server, {}, {}), g_convertSeams, g_customization);
}

void Uninstall() {
  // The root goes first, while the makers it was loaded with are still in place.
  g_customization.Release();
  g_convertSeams.Restore();
  script = Script();
}

void Customize(kxtest::ProtocolServer& server, const Labels& labels, const Codes& codes) {
  // A failed assertion leaves only this function; the calling test carries on.
  ASSERT_TRUE(g_customization) << "Install loads the root first";
  kxtest::ReloadRealCustomization(server, g_customization, Sections(server, labels, codes));
}

std::u16string Describe(const VARIANT& value) {
  if (value.vt != VT_DISPATCH || !value.pdispVal) return u"(no object)";
  // The cast looks at the C++ object itself and takes no reference, so there is nothing to
  // release.
  auto* marked = dynamic_cast<sf_doubles::NodeDouble*>(value.pdispVal);
  return marked ? marked->label : u"(unmarked object)";
}

}  // namespace convert_doubles
