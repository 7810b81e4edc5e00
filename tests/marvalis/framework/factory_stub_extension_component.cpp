/*
 * Plays a test's scripted answers back through a COM factory extension and records what it was
 * asked. Script and record are globals because the component is created by class id, out of the
 * test's direct reach. The provider names that class id for the served type codes, the registered
 * class object makes the component, and its methods note the call before Give turns the scripted
 * answer into a text, an HRESULT or an exception. Answers are read at call time, so a test can
 * change them between calls on a living component.
 */
#include "factory_stub_extension_component.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kx/com/activation.h"
#include "kx/com/object.h"
#include "kx/comerror.h"
#include "kx/errorinfo.h"
#include "kx/guid.h"
#include "support/aggregating_class_factory.h"
#include "support/com_text.h"
#include "support/fake_object.h"

namespace stubext {

Script g_script;
Calls g_calls;

// Counts whole entries only: "InitNewItem" does not match a data object's "data InitNewItem 5".
int Calls::Count(const std::string& method) const {
  return static_cast<int>(std::count(order.begin(), order.end(), method));
}

void Reset() {
  // Components may outlive a reset. With one alive, a zeroed count would fall to -1 when it is
  // destroyed.
  const int alive = g_calls.alive;
  g_script = Script();
  g_calls = Calls();
  g_calls.alive = alive;
}

namespace {

using kxtest::Text;

// The answer's HRESULT, its text put into `out` when it has one; a raising answer throws.
HRESULT Give(const Answer& answer, BSTR* out) {
  // Raising comes first and leaves `out` untouched. If no error object can be created, `info`
  // stays null and the exception carries the code alone.
  if (answer.raise) {
    ICreateErrorInfo* create = nullptr;
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
      create->SetDescription(const_cast<LPOLESTR>(answer.raisedText.c_str()));
      create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
      create->Release();
    }
    throw _com_error(answer.raised, info);
  }
  // `*out` must be null or a valid BSTR on entry, since the old string is freed before it is
  // replaced. An answer without text leaves it as it was.
  if (out && answer.hasText) {
    if (*out) SysFreeString(*out);
    *out = SysAllocString(answer.text.c_str());
  }
  return answer.hr;
}

class StubExtension : public CComObjectRootEx<CComMultiThreadModel>,
                      public IFactoryExtension,
                      public IChildFactoryStubExtension {
 public:
  // The blind entry is tried for interfaces not matched above it; its S_FALSE lets the query carry
  // on as if the entry were absent.
  BEGIN_COM_MAP(StubExtension)
  COM_INTERFACE_ENTRY(IFactoryExtension)
  COM_INTERFACE_ENTRY_FUNC_BLIND(0, ChildLevel)
  END_COM_MAP()

  StubExtension() { ++g_calls.alive; }
  ~StubExtension() { --g_calls.alive; }

  HRESULT AddItem(VARIANT, IDispatch** item) override {
    g_calls.order.push_back("AddItem");
    const HRESULT hr = Give(g_script.addItem, nullptr);
    // The caller gets a reference of its own, and the script keeps its one for further calls.
    if (item && SUCCEEDED(hr) && g_script.addedItem) {
      *item = g_script.addedItem;
      (*item)->AddRef();
    }
    return hr;
  }
  HRESULT DeleteSimpleKeyEntities(BSTR ids, BSTR* reply) override {
    g_calls.order.push_back("DeleteSimpleKeyEntities");
    g_calls.deletedIds.push_back(Text(ids));
    return Give(g_script.deletion, reply);
  }
  HRESULT PrepareFetchRequest(BSTR filterText, BSTR* request) override {
    g_calls.order.push_back("PrepareFetchRequest");
    g_calls.prepareFilters.push_back(Text(filterText));
    // Copied before Give runs, because Give frees the incoming request when it puts a new text in
    // its place.
    g_calls.prepareRequests.push_back(request ? Text(*request) : std::u16string());
    // The rewritten text is handed back whatever prepare.hr is. That code defaults to E_NOTIMPL,
    // so a test that wants its rewrite accepted as a success has to set it.
    if (g_script.rewrite && request) {
      Answer rewritten = Answer::Text(g_script.prepare.hr, g_script.rewrite(Text(*request)));
      return Give(rewritten, request);
    }
    return Give(g_script.prepare, request);
  }
  HRESULT GetCacheKeyContext(BSTR* text) override {
    g_calls.order.push_back("GetCacheKeyContext");
    return Give(g_script.cacheKey, text);
  }
  HRESULT IdToKey(VARIANT, BSTR* key) override {
    g_calls.order.push_back("IdToKey");
    return Give(g_script.idToKey, key);
  }
  HRESULT InitNewItem(IKxBaseFieldServices* entity, VARIANT itemData, IExtensionServiceProvider* services) override {
    g_calls.order.push_back("InitNewItem");
    ++g_calls.initNewItem;
    g_calls.initHadEntity = entity != nullptr;
    g_calls.initHadServices = services != nullptr;
    g_calls.initKeyType = itemData.vt;
    return E_FAIL;  // not examined
  }
  HRESULT GetFieldSet(LONG level, BSTR* selection) override {
    g_calls.order.push_back("GetFieldSet");
    g_calls.fieldSetLevels.push_back(level);
    // The level indexes an array of four answers. One out of range is refused, but it has already
    // been recorded.
    if (level < 0 || level > 3) return E_INVALIDARG;
    return Give(g_script.fieldSets[level], selection);
  }
  HRESULT GetNameField(BSTR* name) override {
    g_calls.order.push_back("GetNameField");
    ++g_calls.nameField;
    return Give(g_script.nameField, name);
  }

 private:
  static HRESULT ChildLevel(void* self, REFIID iid, void** out, DWORD_PTR) {
    if (!g_script.childLevel || iid != KxIidOf<IChildFactoryStubExtension>()) return S_FALSE;
    // `self` has to become a StubExtension pointer first: the child interface is the second
    // interface base, and only a cast from the class adjusts the address to it.
    auto* answer = static_cast<IChildFactoryStubExtension*>(static_cast<StubExtension*>(self));
    answer->AddRef();
    *out = answer;
    return S_OK;
  }
};

}  // namespace

HRESULT StubProvider::get_Name(BSTR* name) {
  *name = SysAllocString(u"stubs");
  return S_OK;
}

HRESULT StubProvider::GetEntityExtensionClass(LONG, CLSID** clsid) {
  *clsid = nullptr;
  return S_FALSE;
}

HRESULT StubProvider::GetEntityDataExtensionClass(LONG, CLSID** clsid) {
  *clsid = nullptr;
  return S_FALSE;
}

HRESULT StubProvider::GetFactoryExtensionClass(LONG typeCode, CLSID** clsid) {
  // The caller receives a pointer to this storage, so it must outlive the call and must not be
  // freed by the caller.
  static CLSID named;
  *clsid = nullptr;
  if (!served.count(typeCode)) return S_FALSE;
  named = StubExtensionClass();
  *clsid = &named;
  return S_OK;
}

const CLSID& StubExtensionClass() {
  static const CLSID clsid = [] {
    CLSID made{};
    EXPECT_EQ(CLSIDFromString(u"{5A1B7C30-0D4E-4F6A-8B2C-0000000056A1}", &made), S_OK);
    return made;
  }();
  return clsid;
}

RegisteredStubExtension::RegisteredStubExtension() {
  CComPtr<kxtest::AggregatingClassFactory<StubExtension>> factory =
      kxtest::MakeFake<kxtest::AggregatingClassFactory<StubExtension>>();
  // COM holds its own reference to the class object until it is revoked, so the local pointer may
  // go. Multiple use lets one registration serve every factory made in the scope.
  EXPECT_EQ(CoRegisterClassObject(StubExtensionClass(), static_cast<IClassFactory*>(factory.p), CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie_),
            S_OK);
}

RegisteredStubExtension::~RegisteredStubExtension() { CoRevokeClassObject(cookie_); }

}  // namespace stubext
