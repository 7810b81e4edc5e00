// Must not compile: the class's description leaves out an interface its level answers. Built by a
// test that expects the level-lists check to fail, naming the interface (see CMakeLists.txt).
#include "kx/com/coclass.h"
#include "test_interfaces.h"

struct UnlistedLevelDescription {
  typedef KxMapEntries<KxMapEntry<IKxTestA>> Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

template <class T>
class CUnlistedLevel : public IKxTestA, public CComObjectRootEx<CComSingleThreadModel> {
  KX_COM_LEVEL(CUnlistedLevel, UnlistedLevelDescription)
  HRESULT GetA(LONG* v) override { return *v = 1, S_OK; }
};

inline constexpr CLSID CLSID_Unlisted = {0x6a1f0500, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x60, 0, 0, 0, 0, 1}};
struct KxClass_Unlisted {
  static constexpr const char16_t* kName = u"Unlisted";
  static constexpr const CLSID* kClsid = &CLSID_Unlisted;
  static const CLSID& Clsid() { return CLSID_Unlisted; }
  static const IID& DefaultInterface() { return IID_IKxTestB; }
  static constexpr const char16_t* kProgId = nullptr;
  static const KxClassRegistration* Registration() { return nullptr; }
  static constexpr bool kCreatable = false;
  static constexpr bool kAggregatable = false;
  typedef KxMapEntries<KxMapEntry<IKxTestB>> Map;  // IKxTestA missing
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

class CUnlisted : public CUnlistedLevel<CUnlisted>, public IKxTestB, public CComCoClass<CUnlisted> {
  KX_COCLASS_ON(CUnlisted, Unlisted, CUnlistedLevel<CUnlisted>)
  HRESULT GetB(LONG* v) override { return *v = 2, S_OK; }
};
