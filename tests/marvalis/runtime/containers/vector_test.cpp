// The item store of lists, in plain and server-backed mode, over a fake factory.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "kx/comerror.h"
#include "kx/errorinfo.h"
#include "runtime/containers/vector.h"
#include "support/marvalis/framework_fakes.h"

namespace {

// Turns a thrown _com_error into its HRESULT, so a failing call and a passing one can be compared
// the same way. S_OK means that nothing was thrown; an exception of another type is not caught
// here and fails the test.
HRESULT RaisedBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

// Asks the entity itself for its ID through IBaseField, so a result shows which entity was fetched
// and not just that one was. The object must offer IBaseField and have a VT_I4 ID, since lVal is
// returned as it stands. A value of another type or a null pointer gives -1, which no test here
// uses as an ID.
LONG IdOf(const _variant_t& value) {
  EXPECT_EQ(value.vt, VT_DISPATCH);
  if (value.vt != VT_DISPATCH || !value.pdispVal) return -1;
  CComPtr<IBaseField> entity;
  value.pdispVal->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity));
  _variant_t id;
  entity->get_ID(id.GetAddress());
  return id.lVal;
}

class VectorTest : public ::testing::Test {
 protected:
  // Both pointers refer to one factory: factory_ has the fake's own type, for scripting answers
  // and reading the records, while factoryRef_ is the interface that the store accepts.
  void SetUp() override {
    factory_ = fakes::MakeFake<fakes::Factory>();
    factoryRef_ = factory_;
  }
  // The mode is set before the pushes, so the numbers go in as ids. Position i then holds id i +
  // 1, a shift that the expectations below rely on. A count of 0 just switches an empty store to
  // server-backed mode.
  void ServerBackedWithIds(int count) {
    store_.SetServerList(factoryRef_, true);
    for (int i = 1; i <= count; ++i) store_.push_back(_variant_t(i));
  }

  CComPtr<fakes::Factory> factory_;
  CComPtr<IBaseFactory> factoryRef_;
  _vector store_;
};

TEST_F(VectorTest, PlainModeHoldsCopiesOfItems) {
  store_.push_back(_variant_t(u"a"));
  store_.push_back(_variant_t(2));
  store_.insert(0, _variant_t(u"first"));
  // Index 3 equals the size at this point, so the insert appends. The store now holds first, a, 2,
  // last.
  store_.insert(3, _variant_t(u"last"));
  ASSERT_EQ(store_.size(), 4);
  EXPECT_EQ(store_.at(0), _variant_t(u"first"));
  EXPECT_EQ(store_.at(3), _variant_t(u"last"));
  store_.swap(0, 3);
  EXPECT_EQ(store_.at(0), _variant_t(u"last"));
  // After the swap the order is last, a, 2, first. Erasing position 1 drops "a" and moves 2 down
  // from position 2 to 1.
  store_.erase(1);
  EXPECT_EQ(store_.size(), 3);
  EXPECT_EQ(store_.at(1), _variant_t(2));
  // at hands out a copy: changing it leaves the store alone.
  _variant_t copy = store_.at(1);
  copy = 99;
  EXPECT_EQ(store_.at(1), _variant_t(2));
  EXPECT_EQ(store_.end().index, 3);
  EXPECT_EQ(store_.begin().index, 0);
  store_.reserve(100);
  store_.clear();
  EXPECT_EQ(store_.size(), 0);
  EXPECT_EQ(store_.begin(), store_.end());
}

TEST_F(VectorTest, BadIndexesRaiseClearErrors) {
  store_.push_back(_variant_t(1));
  // With one item, 0 is the sole valid index for reading, erasing and swapping, but insert also
  // takes 1, which appends. That is why the insert case uses 2. Reading with a bad index raises
  // another code than the changing calls do.
  struct Case {
    std::function<void()> call;
    HRESULT expected;
  } cases[] = {
      {[&] { store_.at(-1); }, KX_HR(0x80070585u)},
      {[&] { store_.at(1); }, KX_HR(0x80070585u)},
      {[&] { store_.erase(1); }, E_INVALIDARG},
      {[&] { store_.erase(-1); }, E_INVALIDARG},
      {[&] { store_.insert(2, _variant_t(5)); }, E_INVALIDARG},
      {[&] { store_.insert(-1, _variant_t(5)); }, E_INVALIDARG},
      {[&] { store_.swap(0, 1); }, E_INVALIDARG},
  };
  for (const auto& c : cases) EXPECT_EQ(RaisedBy(c.call), c.expected);
  // None of the refused calls may have changed the store on its way to the error.
  EXPECT_EQ(store_.size(), 1);
}

TEST_F(VectorTest, FindComparesTypeAndValue) {
  CComPtr<IBaseField> entity;
  entity = fakes::MakeEntity(_variant_t(5));
  CComPtr<IBaseField> twin;
  // The twin has the same ID as the entity but is another object. In plain mode objects match by
  // identity, so it must not be found; in server-backed mode the ID decides.
  twin = fakes::MakeEntity(_variant_t(5));
  store_.push_back(_variant_t(u"5"));
  store_.push_back(_variant_t(static_cast<short>(5)));
  store_.push_back(_variant_t(5));
  // The literal runs on past a NUL, yet the lookup of "ab" below must hit this item at position 3.
  store_.push_back(_variant_t(u"ab\0c"));
  store_.push_back(fakes::DispatchValue(entity));
  store_.push_back(_variant_t());
  // Six items are stored, so index 6 is the end position and means not found. The three kinds of 5
  // sit at positions 0 to 2 and differ in type alone, so a lookup that converted between types
  // would stop at the wrong one.
  struct Case {
    _variant_t value;
    LONG index;
  } cases[] = {
      {_variant_t(5), 2},
      {_variant_t(static_cast<short>(5)), 1},
      {_variant_t(u"5"), 0},
      {_variant_t(5.0), 6},                  // no double 5
      {_variant_t(u"ab"), 3},
      {_variant_t(u"AB"), 6},                // texts exactly
      {fakes::DispatchValue(entity), 4},     // the same object
      {fakes::DispatchValue(twin), 6},       // an equal-looking other object is not found
      {_variant_t(), 5},
  };
  for (const auto& c : cases) EXPECT_EQ(store_.find(c.value).index, c.index);
}

TEST_F(VectorTest, ServerBackedStoresIdsAndFindsByEntityId) {
  store_.SetServerList(factoryRef_, true);
  CComPtr<IBaseField> entity;
  entity = fakes::MakeEntity(_variant_t(42));
  store_.push_back(fakes::DispatchValue(entity));  // stored as its ID
  store_.push_back(_variant_t(7));
  store_.insert(0, _variant_t(3));
  ASSERT_EQ(store_.size(), 3);
  // The ids are now 3, 42, 7. The entity is looked up by its ID 42, so passing the object or the
  // bare number gives the same position.
  EXPECT_EQ(store_.find(fakes::DispatchValue(entity)).index, 1);
  EXPECT_EQ(store_.find(_variant_t(42)).index, 1);
  EXPECT_EQ(store_.find(_variant_t(7)).index, 2);
  EXPECT_EQ(store_.find(_variant_t(static_cast<short>(7))).index, 3);  // another type: not found
  // An object that is no entity has no ID: refused, never taken for something else.
  CComPtr<IProjectProperties> other;
  other = fakes::MakeFake<fakes::Plain>();
  EXPECT_EQ(RaisedBy([&] { store_.push_back(fakes::DispatchValue(other)); }), E_INVALIDARG);
  // Index 3 is the end here: the refused push left three ids, and a lookup with such an object
  // reports not found instead of raising.
  EXPECT_EQ(store_.find(fakes::DispatchValue(other)).index, 3);
  // A boolean shares bits with the object type, but is a value.
  _variant_t flag(true);
  // VT_BOOL is 11 and VT_DISPATCH is 9, and 11 & 9 is 9. A bit test for the object type would
  // therefore take the boolean for an object, so the type has to be compared as a whole.
  store_.push_back(flag);
  // The same index 3 now means found, because the push made the size 4 and moved the end to 4.
  EXPECT_EQ(store_.find(flag).index, 3);
}

TEST_F(VectorTest, TheCreatorsIdsReplaceTheIdsAndAreReadAndWrittenByPosition) {
  ServerBackedWithIds(5);
  const _variant_t ids[] = {_variant_t(8), _variant_t(u"9")};
  // The five earlier ids are dropped, not merged. Ids may differ in type: the number stays a
  // number and the text stays a BSTR, as IdAt shows by handing back the stored id instead of an
  // entity.
  store_.SetIds(ids, 2);
  ASSERT_EQ(store_.size(), 2);
  EXPECT_EQ(store_.IdAt(0).lVal, 8);
  EXPECT_EQ(store_.IdAt(1).vt, VT_BSTR);
  EXPECT_EQ(IdOf(store_.at(0)), 8);  // the factory is asked for the new id
  store_.SetIdAt(1, _variant_t(10));
  EXPECT_EQ(store_.IdAt(1).lVal, 10);
  EXPECT_EQ(RaisedBy([&] { store_.IdAt(2); }), static_cast<HRESULT>(0x80070585u));
  EXPECT_EQ(RaisedBy([&] { store_.IdAt(-1); }), static_cast<HRESULT>(0x80070585u));
  // A bad position gives E_INVALIDARG when writing, unlike the index error of the two reads above.
  // Position 2 equals the size, so SetIdAt cannot be used to append.
  EXPECT_EQ(RaisedBy([&] { store_.SetIdAt(2, _variant_t(1)); }), E_INVALIDARG);
  // A null array counts as no ids whatever the count says, so the list ends up empty and the
  // pointer is not read.
  store_.SetIds(nullptr, 3);
  EXPECT_EQ(store_.size(), 0);
}

TEST_F(VectorTest, RingKeepsTheTenLastFetchedEntities) {
  ServerBackedWithIds(12);
  // The local entity is released at the end of each pass. From then on the ring's reference is
  // what keeps the object alive, so the destroyed flags below show what the ring has let go.
  for (LONG i = 0; i < 10; ++i) {
    _variant_t entity = store_.at(i);
    EXPECT_EQ(IdOf(entity), i + 1);
  }
  EXPECT_FALSE(factory_->Destroyed(1));  // still held by the ring
  EXPECT_EQ(IdOf(store_.at(10)), 11);
  EXPECT_TRUE(factory_->Destroyed(1));   // the eleventh fetch released the first
  EXPECT_FALSE(factory_->Destroyed(2));
  EXPECT_EQ(IdOf(store_.at(11)), 12);
  EXPECT_TRUE(factory_->Destroyed(2));
  // Reading a position again asks the factory again.
  EXPECT_EQ(IdOf(store_.at(0)), 1);
  // Ten fetches in the loop, then positions 10, 11 and 0 make 13 requests. The ring keeps entities
  // alive but does not serve repeated reads, and dropping an entity from it takes no id out of the
  // store.
  EXPECT_EQ(factory_->itemRequests.size(), 13u);
  EXPECT_EQ(store_.size(), 12);
}

TEST_F(VectorTest, FetchedEntitiesLearnTheirPlace) {
  ServerBackedWithIds(3);
  _variant_t value = store_.at(2);
  CComPtr<IBaseField> field;
  value.pdispVal->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&field));
  // The downcast relies on the factory being the fake one, whose entities are fakes::Entity
  // objects. It gives access to the recorded place, which IBaseField does not expose.
  auto* entity = static_cast<fakes::Entity*>(field.get());
  EXPECT_EQ(entity->neighborhoodIndex, 2);
  // The entity receives the ids of the whole list along with its own position: index 2 among the
  // ids 1, 2, 3.
  ASSERT_EQ(entity->neighborhoodIds.size(), 3u);
  EXPECT_EQ(entity->neighborhoodIds[0], _variant_t(1));
  EXPECT_EQ(entity->neighborhoodIds[2], _variant_t(3));
}

TEST_F(VectorTest, FactoryWithoutAnEntityGivesAnEmptySlot) {
  ServerBackedWithIds(2);
  factory_->returnNoEntity = true;
  _variant_t none = store_.at(0);
  // The type is still VT_DISPATCH and nothing is raised, so a caller of at must check the pointer
  // as well as the type before using the object.
  EXPECT_EQ(none.vt, VT_DISPATCH);
  EXPECT_EQ(none.pdispVal, nullptr);
}

TEST_F(VectorTest, RefreshOfAPlainListSendsItsIds) {
  store_.SetServerList(factoryRef_, false);
  CComPtr<IBaseField> entity;
  entity = fakes::MakeEntity(_variant_t(9));
  store_.push_back(_variant_t(5));
  store_.push_back(_variant_t(7));
  factory_->refreshIds = {_variant_t(5), _variant_t(7)};
  // A plain list builds the request from its own items, joined by commas, and does not send the
  // text passed in. On success it becomes server-backed with the answered ids, so at(1) then
  // fetches an entity where the number 7 was stored before.
  ASSERT_EQ(store_.Refresh(u"ignored"), S_OK);
  ASSERT_EQ(factory_->refreshTexts.size(), 1u);
  EXPECT_EQ(factory_->refreshTexts[0], u"5,7");
  EXPECT_TRUE(store_.IsServerBacked());
  EXPECT_EQ(store_.size(), 2);
  EXPECT_EQ(IdOf(store_.at(1)), 7);

  // Entities contribute their IDs.
  _vector other;
  other.SetServerList(factoryRef_, false);
  other.push_back(fakes::DispatchValue(entity));
  other.push_back(_variant_t(u"11"));
  factory_->refreshIds = {_variant_t(9), _variant_t(11)};
  // Null is accepted as the text, since a plain list does not use it. The entity's ID 9 and the
  // text "11" are both written out, giving "9,11".
  ASSERT_EQ(other.Refresh(nullptr), S_OK);
  // Both lists share one factory, so the second request is at index 1 of its record.
  EXPECT_EQ(factory_->refreshTexts[1], u"9,11");
}

// The steps build on each other: store_ keeps its mode from one to the next, and the factory keeps
// its script, including the failure set further down.
TEST_F(VectorTest, RefreshCases) {
  // Plain, with a factory and no items: server-backed without a call.
  store_.SetServerList(factoryRef_, false);
  EXPECT_EQ(store_.Refresh(u"x"), S_OK);
  EXPECT_TRUE(store_.IsServerBacked());
  EXPECT_TRUE(factory_->refreshTexts.empty());

  // Server-backed: the text goes as it is; the answer's ids replace the old ones.
  factory_->refreshIds = {_variant_t(1), _variant_t(2), _variant_t(3)};
  EXPECT_EQ(store_.Refresh(u"[filter]"), S_OK);
  EXPECT_EQ(factory_->refreshTexts.back(), u"[filter]");
  EXPECT_EQ(store_.size(), 3);
  // The store still holds three ids here, so an empty answer has to clear them and may not be
  // taken for no change.
  factory_->refreshEmpty = true;  // VT_EMPTY: no ids
  EXPECT_EQ(store_.Refresh(u"[filter]"), S_OK);
  EXPECT_EQ(store_.size(), 0);
  factory_->refreshEmpty = false;
  factory_->refreshResult = E_ACCESSDENIED;
  EXPECT_EQ(store_.Refresh(u"[filter]"), E_ACCESSDENIED);
  EXPECT_EQ(store_.size(), 0);

  // Plain without a factory: nothing happens.
  _vector plain;
  plain.push_back(_variant_t(1));
  EXPECT_EQ(plain.Refresh(u"x"), S_OK);
  EXPECT_FALSE(plain.IsServerBacked());
  EXPECT_EQ(plain.size(), 1);

  // Plain with a factory whose refresh fails: stays plain with its items.
  _vector failing;
  failing.SetServerList(factoryRef_, false);
  failing.push_back(_variant_t(4));
  // The factory still answers E_ACCESSDENIED from the step above. The switch to server-backed mode
  // must wait for a successful answer, or the item 4 would be read as an id.
  EXPECT_EQ(failing.Refresh(u"x"), E_ACCESSDENIED);
  EXPECT_FALSE(failing.IsServerBacked());
  EXPECT_EQ(failing.at(0), _variant_t(4));
}

TEST_F(VectorTest, SetServerListWithoutAFactoryChangesNothing) {
  // With a null factory the flag is ignored too, because a server-backed store could not fetch any
  // entity without one.
  store_.SetServerList(nullptr, true);
  EXPECT_FALSE(store_.IsServerBacked());
  EXPECT_EQ(store_.RemoveEmptyCachedList(), S_FALSE);
  store_.SetServerList(factoryRef_, true);
  EXPECT_TRUE(store_.IsServerBacked());
  EXPECT_EQ(store_.RemoveEmptyCachedList(), S_OK);
  ASSERT_EQ(factory_->removedKeys.size(), 1u);
  EXPECT_EQ(factory_->removedKeys[0], u"[empty]");
}

TEST_F(VectorTest, GetFields) {
  IList* fields = nullptr;
  // The output pointer is checked first: the store has no factory yet, but the answer is E_POINTER
  // and not the connection error.
  EXPECT_EQ(store_.GetFields(nullptr), E_POINTER);
  EXPECT_EQ(store_.GetFields(&fields), KX_HR(0x800403FDu));
  IErrorInfo* info = nullptr;
  // GetErrorInfo hands over the thread's error record, so the caller releases it, and the
  // description it returns has to be freed as well.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR description = nullptr;
  info->GetDescription(&description);
  EXPECT_EQ(std::u16string(description), u"Project is not connected.");
  SysFreeString(description);
  info->Release();

  factory_->fields = fakes::MakeFake<fakes::List>();
  store_.SetServerList(factoryRef_, false);
  EXPECT_EQ(store_.GetFields(&fields), KX_HR(0x800403FDu));  // bound but plain
  store_.SetServerList(factoryRef_, true);
  // Success needs both a factory and server-backed mode. The caller gets its own reference to the
  // factory's list and must release it.
  ASSERT_EQ(store_.GetFields(&fields), S_OK);
  EXPECT_EQ(fields, factory_->fields.get());
  fields->Release();
}

TEST_F(VectorTest, SeveralThreadsShareOneStore) {
  ServerBackedWithIds(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 50; ++i) {
        // Ids differ between threads, for example 0 to 49 for thread 0 and 3000 to 3049 for thread
        // 3.
        store_.push_back(_variant_t(t * 1000 + i));
        LONG n = store_.size();
        // Other threads may push between the two calls, so this can be an item of theirs. The
        // position stays valid because nothing is removed, and for that reason the test checks the
        // type and not the ID.
        _variant_t entity = store_.at(n - 1);
        EXPECT_EQ(entity.vt, VT_DISPATCH);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(store_.size(), 200);
}

}  // namespace
