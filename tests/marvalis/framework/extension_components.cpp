/*
 * Provides COM extension classes whose answers a test can steer and whose start-up calls it can
 * read back. A data provider names a class id for a purpose and type code, the registered class
 * factory makes the matching component, and the component logs each start-up call and answers from
 * its tag's behaviour. Log and behaviours are globals shared by all components, so tests reset
 * them between runs. Classes can be created only while a RegisteredComponents object for their
 * tags exists.
 */
#include "extension_components.h"

#include "kx/com/activation.h"
#include "support/aggregating_class_factory.h"

namespace extcomp {

Log g_log;

namespace {

// A tag without an entry gets the default behaviour on first use, because BehaviourOf looks it up
// with operator[].
std::map<char, Behaviour> g_behaviours;

// The tag is a template argument, so each letter is a separate C++ class with its own class
// factory, while log and behaviour are looked up by that letter.
template <char Tag>
class Component : public CComObjectRootEx<CComMultiThreadModel>,
                  public KxNotImplemented<IEntityExtensionInit>,
                  public KxNotImplemented<IEntityExtensionNotify>,
                  public KxNotImplemented<IFactoryExtensionInit>,
                  public KxNotImplemented<IExtensionSystemFields>,
                  public KxNotImplemented<ISystemFieldService, IDispatchImpl<ISystemFieldService>>,
                  public KxNotImplemented<ISubtypedEntity, IDispatchImpl<ISubtypedEntity>> {
 public:
  // The first three interfaces are always answered. The blind entry at the end passes every id not
  // matched before it to Optional, which decides by the tag's behaviour.
  BEGIN_COM_MAP(Component)
  COM_INTERFACE_ENTRY(IEntityExtensionInit)
  COM_INTERFACE_ENTRY(IEntityExtensionNotify)
  COM_INTERFACE_ENTRY(IExtensionSystemFields)
  COM_INTERFACE_ENTRY_FUNC_BLIND(0, Optional)
  END_COM_MAP()

  Component() { ++g_log.alive[Tag]; }
  // Pairs with the constructor's count. ResetComponents leaves these counts alone, so an object
  // that outlives a reset still brings its own back down.
  ~Component() { --g_log.alive[Tag]; }

  HRESULT Initialize(IExtensionServiceProvider* services, IKxBaseFieldServices* entityData) override {
    Call call{Tag, "entity init"};
    call.hadServices = services != nullptr;
    call.hadEntityData = entityData != nullptr;
    g_log.calls.push_back(call);
    return BehaviourOf(Tag).initResult;
  }
  HRESULT OnEntityInitialize(IExtensionServiceProvider* services, VARIANT_BOOL newItem, VARIANT_BOOL createdByAddItem,
                             VARIANT_BOOL ownerVirtual, VARIANT itemKey) override {
    Call call{Tag, "notify"};
    call.hadServices = services != nullptr;
    call.flags[0] = newItem;
    call.flags[1] = createdByAddItem;
    call.flags[2] = ownerVirtual;
    call.keyType = itemKey.vt;
    g_log.calls.push_back(call);
    // The notification shares initResult with both Initialize members, so a failure set for a tag
    // applies to whichever of the three is called.
    return BehaviourOf(Tag).initResult;
  }
  HRESULT Initialize(LONG ownerType, VARIANT ownerKey, VARIANT_BOOL ownerVirtual,
                     IExtensionServiceProvider* services) override {
    Call call{Tag, "factory init"};
    call.hadServices = services != nullptr;
    call.flags[2] = ownerVirtual;
    call.ownerType = ownerType;
    call.keyType = ownerKey.vt;
    // The probe runs inside the start-up call, before control returns to the factory, so it sees
    // the field sets as they are at that moment.
    if (g_log.fieldSetsProbe) call.fieldSetsFilled = g_log.fieldSetsProbe();
    g_log.calls.push_back(call);
    return BehaviourOf(Tag).initResult;
  }
  // The interface every component answers: its tag as its class id text.
  HRESULT GetSystemFieldsClassId(BSTR* classId) override {
    const char16_t text[2] = {static_cast<char16_t>(Tag), 0};
    *classId = SysAllocString(text);
    return S_OK;
  }
  // Beside ISystemFieldService's members: "TypeName", which entities have too, and "WideMember",
  // whose DISPID does not fit in 16 bits.
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    if (count >= 1 && names && names[0]) {
      const std::u16string name(names[0]);
      if (name == u"TypeName") return ids[0] = 77, S_OK;
      // 0x10001 is 65537; cut to 16 bits it would become 1, so a caller that narrows the id ends
      // up with a different member.
      if (name == u"WideMember") return ids[0] = 0x10001, S_OK;
    }
    return IDispatchImpl<ISystemFieldService>::GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT FieldProperty(BSTR field, BSTR property, BSTR* value) override {
    *value = SysAllocString((std::u16string(1, static_cast<char16_t>(Tag)) + u":" + field + u"." + property).c_str());
    return S_OK;
  }

 private:
  // Reads the behaviour at each query, not at creation, so a change made later affects living
  // objects. The casts pick the base whose vtable belongs to the interface; IDispatch is answered
  // with ISystemFieldService's.
  static HRESULT Optional(void* self, REFIID iid, void** out, DWORD_PTR) {
    auto* me = static_cast<Component*>(self);
    const Behaviour& behaviour = BehaviourOf(Tag);
    IUnknown* answer = nullptr;
    if (behaviour.dispatch && (iid == IID_IDispatch || iid == KxIidOf<ISystemFieldService>()))
      answer = static_cast<ISystemFieldService*>(me);
    else if (behaviour.factoryInit && iid == KxIidOf<IFactoryExtensionInit>())
      answer = static_cast<IFactoryExtensionInit*>(me);
    else if (behaviour.subtyped && iid == KxIidOf<ISubtypedEntity>())
      answer = static_cast<ISubtypedEntity*>(me);
    // S_FALSE tells the interface map to go on past this entry, which then ends in E_NOINTERFACE.
    if (!answer) return S_FALSE;
    answer->AddRef();
    *out = answer;
    return S_OK;
  }
};

template <char Tag>
DWORD Register() {
  CComPtr<kxtest::AggregatingClassFactory<Component<Tag>>> factory =
      kxtest::MakeFake<kxtest::AggregatingClassFactory<Component<Tag>>>();
  DWORD cookie = 0;
  // COM keeps its own reference to the class factory, so the local pointer may go.
  // REGCLS_MULTIPLEUSE lets one registration serve any number of creations.
  EXPECT_EQ(CoRegisterClassObject(ClassOf(Tag), static_cast<IClassFactory*>(factory.p), CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  return cookie;
}

// Turns a run-time letter into a template argument, which needs a case per class; a new component
// letter must be added here.
DWORD RegisterTag(char tag) {
  switch (tag) {
    case 'A':
      return Register<'A'>();
    case 'B':
      return Register<'B'>();
    case 'C':
      return Register<'C'>();
    case 'D':
      return Register<'D'>();
    case 'E':
      return Register<'E'>();
    case 'F':
      return Register<'F'>();
    default:
      ADD_FAILURE() << "no component " << tag;
      return 0;
  }
}

class SFalseRoot : public kxtest::FakeRoot, public KxNotImplemented<IExtensionSystemFields> {
 public:
  BEGIN_COM_MAP(SFalseRoot)
  COM_INTERFACE_ENTRY(IExtensionSystemFields)
  END_COM_MAP()
};

// IUnknown is answered normally, so the object can be held and identified. Any other id gets
// S_FALSE with a null pointer, which passes a SUCCEEDED check, so callers have to test the pointer
// as well. The counter belongs to the caller and must outlive the object.
class SFalseExtension : public CComObject<SFalseRoot> {
 public:
  explicit SFalseExtension(int* asked) : asked_(asked) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown) return CComObject<SFalseRoot>::QueryInterface(iid, out);
    ++*asked_;
    *out = nullptr;
    return S_FALSE;
  }

 private:
  int* asked_;
};

}  // namespace

CComPtr<IUnknown> MakeSFalseExtension(int* asked) {
  auto* made = new SFalseExtension(asked);
  if (FAILED(kx_com_detail::InitializeObject(made, nullptr))) {
    // The object has no reference yet, so a failed initialisation must delete it directly.
    delete made;
    ADD_FAILURE() << "the S_FALSE extension could not be made";
    return nullptr;
  }
  return CComPtr<IUnknown>(made->GetUnknown());
}

Behaviour& BehaviourOf(char tag) { return g_behaviours[tag]; }

// Erases the behaviours, so a reference obtained from BehaviourOf before this call must not be
// used after it.
void ResetComponents() {
  g_behaviours.clear();
  g_log.calls.clear();
  g_log.fieldSetsProbe = nullptr;
}

// Each id is parsed once and kept; map entries do not move, so the returned reference stays valid.
// The tag becomes the last digit, 'A' giving a final group of 00000000000A, and must therefore be
// a hexadecimal digit.
const CLSID& ClassOf(char tag) {
  static std::map<char, CLSID> classes;
  CLSID& clsid = classes[tag];
  if (clsid == GUID_NULL) {
    const std::u16string text =
        std::u16string(u"{5A1B7C30-0D4E-4F6A-8B2C-00000000000") + static_cast<char16_t>(tag) + u"}";
    EXPECT_EQ(CLSIDFromString(text.c_str(), &clsid), S_OK);
  }
  return clsid;
}

// '9' is a valid hexadecimal digit, so the id parses, but RegisterTag has no case for it.
const CLSID& UnregisteredClass() { return ClassOf('9'); }

RegisteredComponents::RegisteredComponents(const std::string& tags) {
  for (char tag : tags) cookies_.push_back(RegisterTag(tag));
}

RegisteredComponents::~RegisteredComponents() {
  for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
}

HRESULT DataProvider::get_Name(BSTR* out) {
  *out = SysAllocString(name.c_str());
  return S_OK;
}

// The returned pointer leads into the provider's own map: the caller must not free it, and a later
// Offer for the same purpose and code changes what it points to. An offer made with another answer
// than S_OK still returns its class id along with that answer.
HRESULT DataProvider::Answer(Purpose purpose, LONG typeCode, CLSID** clsid) {
  *clsid = nullptr;
  auto found = classes_.find({purpose, typeCode});
  if (found == classes_.end()) return S_FALSE;
  *clsid = &found->second.first;
  return found->second.second;
}

}  // namespace extcomp
