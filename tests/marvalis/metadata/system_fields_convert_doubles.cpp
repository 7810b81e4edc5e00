#include "customization_fields_doubles.h"
#include "system_fields_convert_doubles.h"

#include "connection/customization_maker.h"
#include "connection/factory_by_type_name.h"
#include "connection/tree_manager_seam.h"
#include "customization_fields.h"
#include "metadata/baseline_factory_seam.h"
#include "metadata/release_factories_seam.h"
#include "metadata/table_properties.h"
#include "metadata_tables.h"
#include "support/com_text.h"
#include "support/counted.h"
#include "support/seam_guard.h"
#include "support/marvalis/system_fields_doubles.h"

namespace convert_doubles {

Script script;

namespace {

using kxtest::Counted;


// A marked object: a NodeDouble whose label tells what it stands for.
void HandMarked(const std::u16string& label, IDispatch** object) {
  CComPtr<sf_doubles::NodeDouble> node = kxtest::MakeFake<sf_doubles::NodeDouble>();
  node->label = label;
  *object = kxtest::Hand<IDispatch>(std::move(node));
}

void SetMarked(const std::u16string& label, VARIANT* value) {
  VariantInit(value);
  value->vt = VT_DISPATCH;
  HandMarked(label, &value->pdispVal);
}

// ---- Customization ----

class FieldsDouble : public kxtest::FakeRoot,
                     public KxNotImplemented<ICustomizationFields, IDispatchImpl<ICustomizationFields>>,
                     public KxNotImplemented<IByCodeCustomization> {
 public:
  BEGIN_COM_MAP(FieldsDouble)
    COM_INTERFACE_ENTRY(ICustomizationFields)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationFields)
    COM_INTERFACE_ENTRY_FUNC(KxIidOf<IByCodeCustomization>(), 0, OfferByCode)
  END_COM_MAP()
  static HRESULT OfferByCode(void* self, REFIID, void** out, DWORD_PTR) {
    *out = nullptr;
    if (!script.fieldsOfferByCode) return E_NOINTERFACE;
    FieldsDouble* fields = static_cast<FieldsDouble*>(self);
    IByCodeCustomization* byCode = fields;
    byCode->AddRef();
    *out = byCode;
    return S_OK;
  }

  HRESULT CodeToValue(BSTR table, BSTR column, LONG code, VARIANT* value) override {
    if (!value) return E_POINTER;
    auto found = script.codes.find({kxtest::Text(table), kxtest::Text(column)});
    if (found == script.codes.end()) return E_FAIL;
    auto entry = found->second.find(code);
    if (entry == found->second.end()) return E_FAIL;
    VariantInit(value);
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(entry->second.c_str());
    return S_OK;
  }
  HRESULT ValueToCode(BSTR table, BSTR column, VARIANT value, LONG* code) override {
    if (!code) return E_POINTER;
    auto found = script.codes.find({kxtest::Text(table), kxtest::Text(column)});
    if (found == script.codes.end() || value.vt != VT_BSTR) return E_FAIL;
    for (const auto& [number, text] : found->second) {
      if (text == kxtest::Text(value.bstrVal)) {
        *code = number;
        return S_OK;
      }
    }
    return E_FAIL;
  }
};

class RootDouble : public kxtest::FakeRoot,
                   public kxtest::CustomizationFake,
                   public ICustomizationSupportedEntitiesInternal {
 public:
  BEGIN_COM_MAP(RootDouble)
    COM_INTERFACE_ENTRY(ICustomization)
    COM_INTERFACE_ENTRY(ICustomization7)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomization7)
    COM_INTERFACE_ENTRY(ICustomizationSupportedEntitiesInternal)
  END_COM_MAP()
  HRESULT get_Fields(ICustomizationFields** fields) override {
    if (!fields) return E_POINTER;
    return kxtest::MakeFake<FieldsDouble>().QueryInterface(fields);
  }
  HRESULT GetTablesByProperty(BSTR property, BSTR wanted, VARIANT* tables) override {
    if (!tables) return E_POINTER;
    VariantInit(tables);
    CComPtr<fakes::List> list = kxtest::MakeFake<fakes::List>();
    const bool byName = kxtest::Text(property) == u"TB_TABLE_NAME";
    for (const auto& [name, label] : script.labels) {
      if (lstrcmpiW(byName ? name.c_str() : label.c_str(), kxtest::Text(wanted).c_str()) != 0) continue;
      CComPtr<ITableProperties> properties;
      HRESULT hr = Global::CreateTableProperties(name.c_str(), label.c_str(), &properties);
      if (FAILED(hr)) return hr;
      _variant_t item(static_cast<IDispatch*>(properties.p), true);
      list->items.push_back(item);
    }
    tables->vt = VT_DISPATCH;
    return list.QueryInterface(&tables->pdispVal);
  }
};

class ProjectCustomizationDouble : public Counted<IProjectCustomization> {
 public:
  HRESULT Initialize(const CRemApiLinkXPtr&) override { return S_OK; }
  HRESULT LoadFirst() override { return S_OK; }
  void SetServerLink(const CRemApiLinkXPtr&) override {}
  HRESULT GetDispatch(IDispatch** customization) override {
    if (!customization) return E_POINTER;
    return root_.QueryInterface(customization);
  }
  // One customization object for every connection: the double answers no user of its own.
  HRESULT GetDispatchForLink(const CRemApiLinkXPtr&, IDispatch** customization) override { return GetDispatch(customization); }
  HRESULT GetPermissions(IDispatch**) override { return E_NOTIMPL; }
  void CloseProject() override {}

 private:
  CComPtr<RootDouble> root_ = kxtest::MakeFake<RootDouble>();
};

HRESULT MakeCustomization(IProjectCustomization** customization) {
  *customization = new ProjectCustomizationDouble;
  return S_OK;
}

// ---- Tree manager ----

class NodeOfTree : public Counted<ISubjectTreeNode> {
 public:
  explicit NodeOfTree(std::u16string name) : name_(std::move(name)) {}
  TreeNodeKind Kind() override { return TreeNodeKind::Subject; }
  HRESULT Name(CBstr& name) override {
    name = CBstr(name_.c_str());
    return S_OK;
  }
  HRESULT NodeID(LONG&) override { return E_NOTIMPL; }
  HRESULT TestFilter(CBstr&) override { return E_NOTIMPL; }
  HRESULT SetTestFilter(const CBstr&) override { return E_NOTIMPL; }
  HRESULT FindChildNode(const CBstr&, ISubjectTreeNode**) override { return E_NOTIMPL; }
  HRESULT FindChildrenExact(const CBstr&, bool, const CBstr&, std::vector<CComPtr<ISubjectTreeNode>>&) override {
    return E_NOTIMPL;
  }
  HRESULT Refresh() override { return E_NOTIMPL; }
  HRESULT Object(IDispatch** object) override {
    HandMarked(u"node " + name_, object);
    return S_OK;
  }

 private:
  std::u16string name_;
};

class TreeManagerDouble : public Counted<ITreeManager> {
 public:
  HRESULT TreeRoot(const CBstr&, ISubjectTreeNode**) override { return E_NOTIMPL; }
  HRESULT NodeByPath(const CBstr&, ISubjectTreeNode**) override { return E_NOTIMPL; }
  HRESULT NodeById(LONG id, ISubjectTreeNode** node) override {
    script.nodeIdsAsked.push_back(id);
    *node = nullptr;
    if (FAILED(script.nodeFailure)) return script.nodeFailure;
    auto found = script.nodes.find(id);
    if (found == script.nodes.end()) return E_UNEXPECTED;
    *node = new NodeOfTree(found->second);
    return S_OK;
  }
  HRESULT NodeOfObject(IDispatch*, ISubjectTreeNode**) override { return E_NOTIMPL; }
  HRESULT Object(IDispatch** object) override {
    *object = nullptr;
    return E_NOTIMPL;
  }
};

HRESULT MakeTreeManager(const CRemApiLinkXPtr&, ITreeManager** manager) {
  *manager = new TreeManagerDouble;
  return S_OK;
}

// ---- Release, cycle and baseline factories ----

template <class I>
class ConversionDouble : public Counted<I> {
 public:
  explicit ConversionDouble(std::u16string kind) : kind_(std::move(kind)) {}
  HRESULT ConvertFieldValue(LONG dataType, const CBstr& text, VARIANT* value) override {
    const std::u16string given = std::u16string(CBstr(dataType).GetString()) + u" " + text.GetString();
    script.conversions.push_back(kind_ + u" " + given);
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

HRESULT MakeCycles(const CRemApiLinkXPtr&, ICycleFactoryInternal** factory) {
  *factory = new ConversionDouble<ICycleFactoryInternal>(u"cycles");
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
  script.factoryTables.push_back(table);
  CComPtr<fakes::Factory>& made = script.factories[table];
  if (!made) made = kxtest::MakeFake<fakes::Factory>();
  return made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(factory));
}

kxtest::SeamGuards g_convertSeams;

}  // namespace

void Install() {
  script = Script();
  g_convertSeams.Restore();
  g_convertSeams.Install(&Global::SetCustomizationMaker, &MakeCustomization);
  g_convertSeams.Install(&Global::SetTreeManagerMaker, &MakeTreeManager);
  g_convertSeams.Install(&Global::SetReleaseFactoryGetter, &MakeReleases);
  g_convertSeams.Install(&Global::SetCycleFactoryGetter, &MakeCycles);
  g_convertSeams.Install(&Global::SetBaselineFactoryGetter, &MakeBaselines);
  g_convertSeams.Install(&Global::SetFactoryByTypeNameGetter, &FactoryOf);
}

void Uninstall() {
  g_convertSeams.Restore();
  script = Script();
}

std::u16string Describe(const VARIANT& value) {
  if (value.vt != VT_DISPATCH || !value.pdispVal) return u"(no object)";
  auto* marked = dynamic_cast<sf_doubles::NodeDouble*>(value.pdispVal);
  return marked ? marked->label : u"(unmarked object)";
}

}  // namespace convert_doubles
