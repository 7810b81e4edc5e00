// Checks of a made class against a row of its class table: which interfaces it answers, the
// order in which it registers its late-bound interfaces, where a name resolves and what
// InterfaceSupportsErrorInfo answers. Tables of expected values name each interface, so that a
// failure says which one:
//
//   const kxtest::NamedIid mailable = KX_NAMED_IID(IMailableFactory);
//   EXPECT_EQ(kxtest::AnsweredOf(object, {mailable, ...}), kxtest::Names({mailable}));
//   EXPECT_EQ(kxtest::LateBoundOrder<CBugFactory>(), kxtest::Names({KX_NAMED_IID(IBugFactory2), ...}));
#pragma once

#include <string>
#include <vector>

#include "kx/com/coclass.h"
#include "kx/com/object.h"
#include "kx/windows.h"

namespace kxtest {

struct NamedIid {
  const char* name;
  IID iid;
};
#define KX_NAMED_IID(I) (::kxtest::NamedIid{#I, KxIidOf<I>()})

// The names of a list, in its order (what the checks below compare).
inline std::vector<std::string> Names(const std::vector<NamedIid>& list) {
  std::vector<std::string> names;
  for (const NamedIid& i : list) names.push_back(i.name);
  return names;
}

// A new object of class T, one reference held by the pointer; null when it cannot be made.
template <class T>
CComPtr<IUnknown> MakeClassObject() {
  CComPtr<T> made;
  if (FAILED(KxCreate<T>(&made))) return nullptr;
  return CComPtr<IUnknown>(made->GetUnknown());
}

// QueryInterface's answer for one id; the interface is released at once. A refusal must leave
// the out null: E_NOINTERFACE with anything else in it is reported as E_FAIL.
inline HRESULT AskInterface(IUnknown* object, REFIID iid) {
  void* answer = reinterpret_cast<void*>(1);
  const HRESULT hr = object->QueryInterface(iid, &answer);
  if (SUCCEEDED(hr)) {
    static_cast<IUnknown*>(answer)->Release();
    return hr;
  }
  return answer == nullptr ? hr : E_FAIL;
}

// The names of `candidates` the object answers, in the candidates' order.
inline std::vector<std::string> AnsweredOf(IUnknown* object, const std::vector<NamedIid>& candidates) {
  std::vector<std::string> answered;
  for (const NamedIid& c : candidates) {
    if (AskInterface(object, c.iid) == S_OK) answered.push_back(c.name);
  }
  return answered;
}

// The names of `candidates` for which InterfaceSupportsErrorInfo answers S_OK (an object without
// ISupportErrorInfo answers none).
inline std::vector<std::string> ErrorInfoOf(IUnknown* object, const std::vector<NamedIid>& candidates) {
  std::vector<std::string> listed;
  CComPtr<ISupportErrorInfo> info;
  if (FAILED(object->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&info)))) return listed;
  for (const NamedIid& c : candidates) {
    if (info->InterfaceSupportsErrorInfo(c.iid) == S_OK) listed.push_back(c.name);
  }
  return listed;
}

// The position (the DISPID's high word) of the registered part a name resolves to through the
// object's IDispatch; -1 when the name is unknown or the object has no IDispatch.
inline int LateBoundPosition(IUnknown* object, const char16_t* name) {
  CComPtr<IDispatch> dispatch;
  if (FAILED(object->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)))) return -1;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  if (FAILED(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id))) return -1;
  return static_cast<int>(static_cast<unsigned>(id) >> 16);
}

namespace class_conformance_detail {
template <class List>
struct Ids;
template <class... I>
struct Ids<KxLateBound<I...>> {
  static std::vector<IID> Get() { return {KxIidOf<I>()...}; }
};
}  // namespace class_conformance_detail

// The interfaces class T registers for late binding, in registration order (its levels' first,
// then its own), as the names of `known` give them; an id missing from `known` shows as "?".
template <class T>
std::vector<std::string> LateBoundOrder(const std::vector<NamedIid>& known) {
  typedef typename kx_com_detail::JoinLists<typename T::KxChainLateBound,
                                            typename T::KxOwnDescription::LateBound>::type Order;
  std::vector<std::string> names;
  for (const IID& iid : class_conformance_detail::Ids<Order>::Get()) {
    std::string name = "?";
    for (const NamedIid& k : known) {
      if (k.iid == iid) name = k.name;
    }
    names.push_back(name);
  }
  return names;
}

}  // namespace kxtest
