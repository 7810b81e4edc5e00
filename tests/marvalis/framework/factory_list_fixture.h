// Factory lists made as a factory makes them, over the fake factory and entities.
#pragma once

#include <vector>

#include "factory_list_fakes.h"
#include "framework/factory_list.h"

namespace listfakes {

// The entity kind the lists of these tests hold; TestHost is the kind whose list is the hosts'.
struct TestEntity {};
struct TestHost {};

inline std::vector<_variant_t> IdValues(const std::vector<LONG>& ids) {
  return std::vector<_variant_t>(ids.begin(), ids.end());
}

// A list of factory over ids (server-backed unless objectMode; hierarchical with flags).
template <class T = TestEntity>
CComPtr<IList> MakeList(Factory* factory, const CRemApiLinkXPtr& link, const std::vector<LONG>& ids,
                        bool objectMode = false, const std::vector<bool>* flags = nullptr, LONG total = -1) {
  const std::vector<_variant_t> values = IdValues(ids);
  FactoryListArguments arguments;
  arguments.link = &link;
  arguments.tableName = u"BUG";
  arguments.filterText = u"[Filter]{\r\nTABLE_NAME:BUG\r\n}\r\n";
  arguments.factory = factory;
  arguments.ids = values.data();
  arguments.idCount = static_cast<LONG>(values.size());
  arguments.hierarchical = flags != nullptr;
  if (flags) arguments.inFilter = *flags;
  arguments.serverBacked = !objectMode;
  arguments.totalCount = total;
  CComPtr<IList> list;
  EXPECT_EQ(CreateFactoryList<T>(arguments, &list), S_OK);
  return list;
}

template <class I>
CComPtr<I> As(IUnknown* object) {
  CComPtr<I> answer;
  if (object) object->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&answer));
  return answer;
}

inline _variant_t ObjectValue(IUnknown* object) {
  CComPtr<IDispatch> dispatch = As<IDispatch>(object);
  return _variant_t(dispatch.get(), true);
}

}  // namespace listfakes

template <>
struct KxFactoryListOfHosts<listfakes::TestHost> : std::true_type {};
