/*
 * Plays two COM extension classes whose behaviour a test sets at run time. A test fills the shared
 * script, keeps a registration object in scope so that the class id can be activated, and lists
 * type codes in a LevelDataProvider, which maps them to that class id. The objects made this way
 * answer from the script and write what they were asked back into it. Script and live-object
 * counts are globals shared by the instances of a class, so they carry over between tests: the
 * reset functions clear the script and its records but leave the live counts alone.
 */
#include "stub_extension_double.h"

#include "kx/com/activation.h"
#include "kx/comerror.h"
#include "support/aggregating_class_factory.h"

namespace stubtest {
namespace {

// The texts in here are bare pointers that the script doesn't own, so they must outlive the calls
// that read them; string literals do.
LevelScript g_script;
int g_alive = 0;

// A null text becomes a null BSTR, which is how a script says "no text". Otherwise the receiver
// owns the new string and must free it.
BSTR Alloc(const char16_t* text) { return text ? SysAllocString(text) : nullptr; }

class LevelExtension : public CComObjectRootEx<CComMultiThreadModel>,
                       public IFieldStubExtension,
                       public ISimpleKeyFieldStubExtension,
                       public IOwnedFieldStubExtension,
                       public IDependentFieldStubExtension,
                       public IChildFieldStubExtension,
                       public IChildParentTableExtension,
                       public ITreeFieldStubExtension,
                       public IEntityVersionControlService {
 public:
  // The blind entry sends interface queries to Levels whatever their id, so the set of interfaces
  // is decided at query time. Changing the script's levels therefore affects an object that
  // already exists.
  BEGIN_COM_MAP(LevelExtension)
  COM_INTERFACE_ENTRY_FUNC_BLIND(0, Levels)
  END_COM_MAP()

  LevelExtension() { ++g_alive; }
  ~LevelExtension() { --g_alive; }

  // ---- IFieldStubExtension ----
  HRESULT DoPost(IExtensionServiceProvider* services, BSTR, BSTR* reply) override {
    Enter("DoPost", services);
    // Text and HRESULT are scripted separately: a script may pair a failure code with a text, and
    // both reach the caller.
    return Answer(g_script.doPost, reply);
  }
  HRESULT BeforePost(IExtensionServiceProvider* services, BSTR* request, IDispatch*, LONG* flow) override {
    Enter("BeforePost", services);
    if (g_script.beforePostRecord) {
      // The request is an in/out BSTR: the old string must be freed before its pointer is
      // overwritten, or it leaks. The caller owns the replacement.
      SysFreeString(*request);
      *request = SysAllocString(g_script.beforePostRecord);
    }
    *flow = g_script.beforePostFlow;
    return g_script.beforePost;
  }
  HRESULT AfterPost(IExtensionServiceProvider* services, BSTR, IDispatch*, LONG* flow) override {
    Enter("AfterPost", services);
    *flow = g_script.afterPostFlow;
    return g_script.afterPost;
  }
  HRESULT FetchEntity(IExtensionServiceProvider* services, BSTR request, BSTR* reply) override {
    Enter("FetchEntity", services);
    // A null request is logged too, so the list gains one entry for each call that gets past
    // Enter.
    g_script.fetchRequests.emplace_back(request ? request : u"");
    return Answer(g_script.fetch, reply);
  }
  HRESULT ApplyPostReply(IExtensionServiceProvider* services, BSTR) override {
    Enter("ApplyPostReply", services);
    return g_script.applyPostReply;
  }
  HRESULT GetFieldValue(IExtensionServiceProvider* services, BSTR name, VARIANT* value, IDispatch*,
                        VARIANT_BOOL typed) override {
    Enter("GetFieldValue", services);
    g_script.askedFields.emplace_back(name ? name : u"");
    g_script.typedFlags.push_back(typed);
    // Without a scripted value the caller's VARIANT stays as it came in, whatever HRESULT is
    // returned.
    if (g_script.fieldValue) {
      value->vt = VT_BSTR;
      value->bstrVal = SysAllocString(g_script.fieldValue);
    }
    return g_script.getField;
  }
  HRESULT PutFieldValue(IExtensionServiceProvider* services, BSTR name, VARIANT value, IDispatch*) override {
    Enter("PutFieldValue", services);
    g_script.askedFields.emplace_back(name ? name : u"");
    // A value that isn't a BSTR, or is a null one, is logged as the placeholder: a VT_I4 of 5
    // gives "<not a text>". GetFieldValue also adds to askedFields but not to putValues, so after
    // one get and one put the lists hold two names and one value, and their indexes no longer
    // match.
    g_script.putValues.emplace_back(value.vt == VT_BSTR && value.bstrVal ? value.bstrVal : u"<not a text>");
    return g_script.putField;
  }
  HRESULT OnNotify(IExtensionServiceProvider*, LONG, BSTR* text, LONG* flow) override {
    // The false keeps a null provider here out of the withoutServices tally.
    Enter("OnNotify", nullptr, false);
    // Logged before the replacement below, so the record shows the text the caller sent.
    g_script.notifyTexts.emplace_back(*text ? *text : u"");
    if (g_script.notifyText) {
      SysFreeString(*text);
      *text = SysAllocString(g_script.notifyText);
    }
    *flow = g_script.notifyFlow;
    return g_script.notify;
  }
  HRESULT GetNewItemValues(IExtensionServiceProvider* services, BSTR* record) override {
    Enter("GetNewItemValues", services);
    return Answer(g_script.newItemValues, record);
  }
  // ---- the keyed levels ----
  HRESULT GetKeyFieldNames(BSTR* names) override { return Text("GetKeyFieldNames", g_script.keyFieldNames, names); }
  HRESULT GetOwnerKeyFields(BSTR* fields) override {
    return Text("GetOwnerKeyFields", g_script.ownerKeyFields, fields);
  }
  HRESULT GetOwnerIdField(BSTR* name) override { return Text("GetOwnerIdField", g_script.ownerIdField, name); }
  HRESULT GetOwnerFactory(IExtensionServiceProvider* services, IDispatch*, IUnknown** factory) override {
    Enter("GetOwnerFactory", services);
    *factory = g_script.ownerFactoryObject;
    // The script holds its factory pointer without a reference; this one belongs to the caller,
    // who releases it. The test must keep the object alive for as long as the script names it.
    if (*factory) (*factory)->AddRef();
    return g_script.ownerFactory;
  }
  HRESULT GetOwnerTypeField(BSTR* name) override { return Text("GetOwnerTypeField", g_script.ownerTypeField, name); }
  HRESULT GetOwnerTable(BSTR* table) override { return Text("GetOwnerTable", g_script.ownerTable, table); }
  HRESULT GetNameField(BSTR* name) override { return Text("GetNameField", g_script.nameField, name); }
  HRESULT GetParentTable(BSTR* table) override { return Text("GetParentTable", g_script.parentTable, table); }
  HRESULT GetColumnPrefix(BSTR* prefix) override { return Text("GetColumnPrefix", g_script.columnPrefix, prefix); }
  HRESULT GetChildFactoryCount(ULONG* count) override {
    Enter("GetChildFactoryCount", nullptr, false);
    *count = g_script.count;
    return g_script.childCount;
  }
  HRESULT GetChildFactory(ULONG index, IDispatch*, IExtensionServiceProvider* services, IUnknown** factory) override {
    Enter("GetChildFactory", services);
    *factory = nullptr;
    // No AddRef is made here, unlike GetOwnerFactory: the scripted function must hand back a
    // pointer that already carries the caller's reference. With no function set, the null stored
    // above stands beside E_NOTIMPL.
    return g_script.childFactory ? g_script.childFactory(index, factory) : E_NOTIMPL;
  }

 private:
  // Comes first in the scripted methods. The call is counted before anything is raised, so a
  // raising call still shows in calls, but the arguments that its method would log afterwards do
  // not.
  static void Enter(const std::string& method, IExtensionServiceProvider* services, bool takesServices = true) {
    ++g_script.calls[method];
    if (takesServices && !services) ++g_script.withoutServices;
    if (g_script.raiseIn == method) _com_issue_error(g_script.raised);
  }
  static HRESULT Answer(const TextAnswer& answer, BSTR* text) {
    *text = Alloc(answer.text);
    return answer.hr;
  }
  // Shared path of the methods that only return a text. They take no service provider, hence the
  // false.
  static HRESULT Text(const std::string& method, const TextAnswer& answer, BSTR* text) {
    Enter(method, nullptr, false);
    return Answer(answer, text);
  }
  // Picks the base subobject for an id, provided its level bit is set. With levels = kField |
  // kOwned = 5, IOwnedFieldStubExtension passes (5 & 4 is 4) while ISimpleKeyFieldStubExtension is
  // refused (5 & 2 is 0). The default of 127 lacks bit 128, so IEntityVersionControlService must
  // be switched on explicitly.
  static HRESULT Levels(void* self, REFIID iid, void** out, DWORD_PTR) {
    auto* me = static_cast<LevelExtension*>(self);
    const unsigned levels = g_script.levels;
    // Typed as IUnknown only to share the AddRef below. Each cast first selects the base with the
    // vtable the caller asked for, so a new interface needs its own cast.
    IUnknown* answer = nullptr;
    if ((levels & kField) && iid == KxIidOf<IFieldStubExtension>())
      answer = static_cast<IFieldStubExtension*>(me);
    else if ((levels & kSimpleKey) && iid == KxIidOf<ISimpleKeyFieldStubExtension>())
      answer = static_cast<ISimpleKeyFieldStubExtension*>(me);
    else if ((levels & kOwned) && iid == KxIidOf<IOwnedFieldStubExtension>())
      answer = static_cast<IOwnedFieldStubExtension*>(me);
    else if ((levels & kDependent) && iid == KxIidOf<IDependentFieldStubExtension>())
      answer = static_cast<IDependentFieldStubExtension*>(me);
    else if ((levels & kChild) && iid == KxIidOf<IChildFieldStubExtension>())
      answer = static_cast<IChildFieldStubExtension*>(me);
    else if ((levels & kParentTable) && iid == KxIidOf<IChildParentTableExtension>())
      answer = static_cast<IChildParentTableExtension*>(me);
    else if ((levels & kTree) && iid == KxIidOf<ITreeFieldStubExtension>())
      answer = static_cast<ITreeFieldStubExtension*>(me);
    else if ((levels & kVersionControl) && iid == KxIidOf<IEntityVersionControlService>())
      answer = static_cast<IEntityVersionControlService*>(me);
    if (!answer) return E_NOINTERFACE;
    answer->AddRef();
    *out = answer;
    return S_OK;
  }
};

EntityFormScript g_entityScript;
int g_entityAlive = 0;

// IDispatch is reached through IStringRepresentation, so one pointer serves both ids. Calls are
// tallied in g_entityScript, and Ids decides which further ids are accepted.
class EntityFormExtension : public CComObjectRootEx<CComMultiThreadModel>, public IStringRepresentation {
 public:
  BEGIN_COM_MAP(EntityFormExtension)
  COM_INTERFACE_ENTRY_FUNC_BLIND(0, Ids)
  END_COM_MAP()

  EntityFormExtension() { ++g_entityAlive; }
  ~EntityFormExtension() { --g_entityAlive; }

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    // Only a single name is resolved, with its case respected: "hello" fails, and so does "Hello"
    // followed by argument names.
    if (count != 1 || std::u16string(names[0]) != u"Hello") return DISP_E_UNKNOWNNAME;
    ids[0] = 0;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    // The invocation flags are ignored, so a method call and a property read of DISPID 0 give the
    // same answer.
    if (id != 0) return DISP_E_MEMBERNOTFOUND;
    ++g_entityScript.helloCalls;
    // A caller may pass no result; the call has been counted by then.
    if (result) {
      result->vt = VT_BSTR;
      result->bstrVal = SysAllocString(u"Hello from the extension");
    }
    return S_OK;
  }
  HRESULT ToString(BSTR* text) override {
    ++g_entityScript.toStringCalls;
    *text = SysAllocString(u"extension text");
    return S_OK;
  }

 private:
  static HRESULT Ids(void* self, REFIID iid, void** out, DWORD_PTR) {
    auto* me = static_cast<EntityFormExtension*>(self);
    // Logged before the decision, so refused ids appear in the list too.
    g_entityScript.asked.push_back(iid);
    IUnknown* answer = nullptr;
    if (iid == KxIidOf<IDispatch>() || iid == KxIidOf<IStringRepresentation>()) {
      answer = static_cast<IStringRepresentation*>(me);
    } else {
      for (const IID& listed : g_entityScript.alsoAnswers) {
        // The pointer is the IStringRepresentation part whatever the listed id promises, so its
        // vtable need not fit that interface. An id listed twice sets the same pointer again and
        // still costs one reference.
        if (listed == iid) answer = static_cast<IStringRepresentation*>(me);
      }
      // Kept for identity comparison only, and not set for the two built-in ids above.
      if (answer) g_entityScript.answered = answer;
    }
    if (!answer) return E_NOINTERFACE;
    answer->AddRef();
    *out = answer;
    return S_OK;
  }
};

}  // namespace

EntityFormScript& EntityScript() { return g_entityScript; }

void ResetEntityScript() { g_entityScript = EntityFormScript(); }

int EntityFormAlive() { return g_entityAlive; }

const CLSID& EntityFormExtensionClass() {
  // Differs from the level extension's id only in the last byte, 0x02 against 0x01, which lets
  // both classes be registered at once.
  static const CLSID clsid = {0x5a1b7c31, 0x0d4e, 0x4f6a, {0x8b, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x57, 0x02}};
  return clsid;
}

RegisteredEntityFormExtension::RegisteredEntityFormExtension() {
  CComPtr<kxtest::AggregatingClassFactory<EntityFormExtension>> factory =
      kxtest::MakeFake<kxtest::AggregatingClassFactory<EntityFormExtension>>();
  // The class table takes its own reference to the factory, so the local pointer may go out of
  // scope. EXPECT_EQ doesn't stop the constructor: a failed registration marks the test as failed
  // and carries on.
  EXPECT_EQ(CoRegisterClassObject(EntityFormExtensionClass(), static_cast<IClassFactory*>(factory.p),
                                  CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
            S_OK);
}

RegisteredEntityFormExtension::~RegisteredEntityFormExtension() { CoRevokeClassObject(cookie_); }

LevelScript& Script() { return g_script; }

// Assigning a fresh script restores the default answers and drops the recorded calls in one step.
void ResetScript() { g_script = LevelScript(); }

int Alive() { return g_alive; }

const CLSID& LevelExtensionClass() {
  static const CLSID clsid = {0x5a1b7c31, 0x0d4e, 0x4f6a, {0x8b, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x57, 0x01}};
  return clsid;
}

RegisteredLevelExtension::RegisteredLevelExtension() {
  CComPtr<kxtest::AggregatingClassFactory<LevelExtension>> factory =
      kxtest::MakeFake<kxtest::AggregatingClassFactory<LevelExtension>>();
  EXPECT_EQ(CoRegisterClassObject(LevelExtensionClass(), static_cast<IClassFactory*>(factory.p),
                                  CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
            S_OK);
}

// Ends activation of the class and drops the table's reference to the factory; extension objects
// already made live on until released.
RegisteredLevelExtension::~RegisteredLevelExtension() { CoRevokeClassObject(cookie_); }

HRESULT LevelDataProvider::get_Name(BSTR* name) {
  *name = SysAllocString(u"levels");
  return S_OK;
}

// With entityCodes = {43}, code 43 gives S_OK and a class id, while 44 gives S_FALSE and null.
// S_FALSE is a success code, so a FAILED check alone doesn't tell the two apart.
HRESULT LevelDataProvider::GetEntityExtensionClass(LONG typeCode, CLSID** clsid) {
  *clsid = nullptr;
  for (LONG code : entityCodes) {
    if (code != typeCode) continue;
    // Static because the caller receives its address, which must stay valid after the return and
    // must not be freed. It is a copy because the out parameter wants a non-const CLSID.
    static CLSID offered = EntityFormExtensionClass();
    *clsid = &offered;
    return S_OK;
  }
  return S_FALSE;
}

// Works like GetEntityExtensionClass but over dataCodes. The lists are independent: a code may be
// in both and then gets a different class from each method.
HRESULT LevelDataProvider::GetEntityDataExtensionClass(LONG typeCode, CLSID** clsid) {
  *clsid = nullptr;
  for (LONG code : dataCodes) {
    if (code != typeCode) continue;
    static CLSID offered = LevelExtensionClass();
    *clsid = &offered;
    return S_OK;
  }
  return S_FALSE;
}

HRESULT LevelDataProvider::GetFactoryExtensionClass(LONG, CLSID** clsid) {
  *clsid = nullptr;
  return S_FALSE;
}

}  // namespace stubtest
