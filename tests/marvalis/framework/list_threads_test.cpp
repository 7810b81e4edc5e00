// Lists used by several threads: an enumerator sees items appended while it runs, and reading
// ids by position while other threads remove and add ids stays within live memory (run under
// the sanitizers).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/list.h"
#include "kx/com/comptr.h"
#include "kx/com/ocidl.h"
#include "kx/variant.h"
#include "support/marvalis/framework_fakes.h"

namespace {

template <class I>
CComPtr<I> As(IUnknown* object) {
  CComPtr<I> answer;
  EXPECT_EQ(object->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&answer)), S_OK);
  return answer;
}

}  // namespace

TEST(PlainListThreadsTest, EnumeratorVisitsItemsAppendedWhileItRuns) {
  CComPtr<IList> list;
  ASSERT_EQ(CBaseListImpl::CreatePlainList(&list), S_OK);
  ASSERT_EQ(list->Add(_variant_t(LONG{0})), S_OK);
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(list->get__NewEnum(&unknown), S_OK);
  CComPtr<IEnumVARIANT> items = As<IEnumVARIANT>(unknown);

  const LONG kAppended = 200;
  std::atomic<LONG> visited{0};
  std::atomic<bool> appending{true};
  std::thread appender([&] {
    for (LONG i = 1; i <= kAppended; ++i) EXPECT_EQ(list->Add(_variant_t(i)), S_OK);
    appending = false;
  });
  // Reads until the appender is done and the end is reached; every value comes in order.
  LONG expected = 0;
  for (;;) {
    _variant_t item;
    const HRESULT hr = items->Next(1, item.GetAddress(), nullptr);
    if (hr == S_OK) {
      EXPECT_EQ(item.lVal, expected++);
      ++visited;
    } else if (!appending) {
      if (items->Next(1, item.GetAddress(), nullptr) != S_OK) break;
      EXPECT_EQ(item.lVal, expected++);
      ++visited;
    } else {
      std::this_thread::yield();
    }
  }
  appender.join();
  EXPECT_EQ(visited.load(), kAppended + 1);
}

TEST(PlainListThreadsTest, IdsReadByPositionWhileOthersRemoveAndAdd) {
  CComObject<CList<tagVARIANT>>* made = nullptr;
  ASSERT_EQ(CComObject<CList<tagVARIANT>>::CreateInstance(&made), S_OK);
  CComPtr<IList> list(static_cast<IList*>(made));
  CComPtr<fakes::Factory> factory = kxtest::MakeFake<fakes::Factory>();
  _vector& store = made->Items();
  store.SetServerList(factory, true);
  std::vector<_variant_t> ids;
  for (LONG i = 0; i < 64; ++i) ids.emplace_back(_bstr_t(std::u16string(40, static_cast<char16_t>(u'a' + i % 26)).c_str()));
  store.SetIds(reinterpret_cast<const VARIANT*>(ids.data()), static_cast<LONG>(ids.size()));

  std::atomic<bool> stop{false};
  std::thread changer([&] {
    for (int round = 0; round < 3000; ++round) {
      store.erase(0);
      store.push_back(_variant_t(_bstr_t(u"a fairly long id text that lives on the heap")));
    }
    stop = true;
  });
  LONG reads = 0;
  while (!stop) {
    for (LONG i = 0; i < 64; ++i) {
      try {
        const _variant_t id = store.IdAt(i);
        ASSERT_EQ(id.vt, VT_BSTR);
        ASSERT_GT(SysStringLen(id.bstrVal), 0u);
        ++reads;
      } catch (const _com_error& error) {
        ASSERT_EQ(error.Error(), KX_HR(0x80070585u));  // the list was one shorter for a moment
      }
    }
  }
  changer.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(store.size(), 64);
}
