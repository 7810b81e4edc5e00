// Classes made from the descriptions of the class-description test library: a creatable class
// with two dual interfaces (one reached late-bound only) and two classes on a two-level template
// chain. None writes a map, a registry text, an error-information list or an object-map row.
#pragma once

#include "KxDescribedLib.h"
#include "kx/bstr.h"
#include "kx/com/coclass.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/com/x_multi_dual_impl.h"
#include "support/com_text.h"

namespace kxtest_described {

using kxtest::HandText;

// Here the description, not the base list, decides what QueryInterface answers: IPaint is a base
// like IShape2, yet asking for it gives E_NOINTERFACE, and Paint is reached by name through
// IDispatch.
class CDescribedShape : public XMultiDualImpl,
                        public IDispatchImpl<IShape2>,
                        public IDispatchImpl<IPaint>,
                        public KxSupportErrorInfoOf<CDescribedShape>,
                        public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CDescribedShape> {
  KX_COCLASS(CDescribedShape, DescribedShape)

  HRESULT get_Name(BSTR* name) override { return HandText(u"shape", name); }
  // The result depends on both arguments, so a swapped or lost one shows: unit "cm" and scale 7
  // give 2 * 7 = 14. A null unit has length 0 and gives 0.
  HRESULT Area(BSTR unit, LONG scale, LONG* area) override {
    *area = scale * static_cast<LONG>(SysStringLen(unit));
    return S_OK;
  }
  HRESULT Grow(LONG by, LONG* size) override {
    *size = 10 + by;
    return S_OK;
  }
  // Echoes the argument to prove it arrived; a null BSTR is a valid empty string, so it is
  // replaced before the copy.
  HRESULT Paint(BSTR colour, BSTR* painted) override { return HandText(colour ? colour : u"", painted); }
};

// The root level of the chain: the primary dispatch part, its own dual and internal interfaces.
struct RootLevelDescription {
  // Entry order matters: the tests compare it, and a class's own entries are asked before these,
  // which lets CChainedPart refuse _IRootInternal although it is listed here.
  typedef KxMapEntries<KxMapEntry<IRootPart>, KxMapDispatch<>, KxMapEntry<_IRootInternal>> Map;
  typedef KxLateBound<IRootPart> LateBound;
  // kAdds joins this list to those of the other levels, unless the class brings a complete list of
  // its own.
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds, IRootPart> ErrorInfo;
};

template <class T>
class CRootLevel : public XMultiDualImpl,
                   public IDispatchImpl<IRootPart>,
                   public _IRootInternal,
                   public CComObjectRootEx<CComMultiThreadModel> {
  KX_COM_LEVEL(CRootLevel, RootLevelDescription)

  HRESULT Root(LONG* value) override {
    *value = 1;
    return S_OK;
  }
  // Reached through _IRootInternal, which the LateBound list above leaves out.
  HRESULT Secret(LONG* value) override {
    *value = 42;
    return S_OK;
  }
};

struct MiddleLevelDescription {
  typedef KxMapEntries<KxMapEntry<IMiddlePart>> Map;
  // Registered after the root level's interface, so it has index 1 and Middle's DISPID is 0x10000
  // + 2 = 0x10002.
  typedef KxLateBound<IMiddlePart> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds, IMiddlePart> ErrorInfo;
};

template <class T>
class CMiddleLevel : public CRootLevel<T>, public IDispatchImpl<IMiddlePart> {
  KX_COM_LEVEL_ON(CMiddleLevel, MiddleLevelDescription, CRootLevel<T>)

  HRESULT Middle(LONG* value) override {
    *value = 2;
    return S_OK;
  }
};

// Its own interfaces follow both levels in late binding: IOwnPart has index 2 and IFurtherPart
// index 3, so Further is 0x30001. Its identity is its own first map entry, IOwnPart, not the
// root's.
class CChainedPart : public CMiddleLevel<CChainedPart>,
                     public IDispatchImpl<IOwnPart>,
                     public IDispatchImpl<IFurtherPart>,
                     public KxSupportErrorInfoOf<CChainedPart>,
                     public CComCoClass<CChainedPart> {
  KX_COCLASS_ON(CChainedPart, ChainedPart, CMiddleLevel<CChainedPart>)

  HRESULT get_Name(BSTR* name) override { return HandText(u"chained", name); }
  HRESULT Own(LONG* value) override {
    *value = 3;
    return S_OK;
  }
  HRESULT Further(LONG* value) override {
    *value = 4;
    return S_OK;
  }
};

// The counterpart to CChainedPart: it does not refuse _IRootInternal, so the root's entry answers,
// and its error list of IFurtherPart alone replaces those of the levels.
class CChainedOwnList : public CMiddleLevel<CChainedOwnList>,
                        public IDispatchImpl<IFurtherPart>,
                        public KxSupportErrorInfoOf<CChainedOwnList>,
                        public CComCoClass<CChainedOwnList> {
  KX_COCLASS_ON(CChainedOwnList, ChainedOwnList, CMiddleLevel<CChainedOwnList>)

  HRESULT get_Name(BSTR* name) override { return HandText(u"own list", name); }
  HRESULT Further(LONG* value) override {
    *value = 5;
    return S_OK;
  }
};

}  // namespace kxtest_described
