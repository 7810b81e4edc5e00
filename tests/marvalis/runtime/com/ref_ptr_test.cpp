/*
 * Exercises RefPtr through the holder its copies share, checking reference counts and the moment
 * an object is destroyed. Tracked reports destruction through a counter in the test, which covers
 * plain holders, null pointers, reassignment and Detach. ComObject exposes its own count instead,
 * so the last tests can see each copy of a COM-backed pointer take and return a COM reference.
 */
#include "runtime/com/ref_ptr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>

#include "kx/unknwn.h"

namespace {

// A heap object that counts its destructions.
struct Tracked {
  explicit Tracked(int* destroyed) : destroyed(destroyed) {}
  virtual ~Tracked() { ++*destroyed; }
  // Points at a local of the test, which must outlive the object because the destructor writes
  // through it.
  int* destroyed;
  int value = 7;
};

// Turns the outcome of a dereference into text to compare. Only xNullPtr is caught; another
// exception type would escape and fail the test.
std::string TextOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const xNullPtr& e) {
    return e.what();
  }
  return "no exception";
}

TEST(RefPtrTest, EmptyPointerRaisesOnDereferenceAndStaysUnchanged) {
  RefPtr<Tracked> empty;
  RefPtr<Tracked> fromNull(static_cast<Tracked*>(nullptr));
  for (RefPtr<Tracked>* p : {&empty, &fromNull}) {
    EXPECT_EQ(TextOf([&] { (void)(*p)->value; }), "NULL pointer is referenced (operator->)");
    EXPECT_EQ(TextOf([&] { (void)(**p).value; }), "NULL pointer is referenced (operator*)");
    EXPECT_TRUE(p->IsNull());
    // Even an empty pointer has a holder, and that holder is counted like one with an object.
    EXPECT_EQ(p->RefCount(), 1);
    EXPECT_NE(p->GetRef(), nullptr);
  }
  EXPECT_TRUE((std::is_base_of_v<std::exception, xNullPtr>));
}

TEST(RefPtrTest, CopiesShareOneHolderAndTheLastOneDeletes) {
  int destroyed = 0;
  {
    RefPtr<Tracked> a(new Tracked(&destroyed));
    {
      RefPtr<Tracked> b(a);
      RefPtr<Tracked> c;
      c = b;
      EXPECT_EQ(a.GetRef(), c.GetRef());
      // a, b and c each count once; when the inner scope ends, b and c give theirs back.
      EXPECT_EQ(a.RefCount(), 3);
      EXPECT_EQ(c->value, 7);
    }
    EXPECT_EQ(a.RefCount(), 1);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(RefPtrTest, AssigningToItselfOrToTheSameHolderChangesNothing) {
  int destroyed = 0;
  RefPtr<Tracked> a(new Tracked(&destroyed));
  RefPtr<Tracked> b(a);
  RefPtr<Tracked>& alias = a;
  a = alias;
  a = b;
  // Two copies exist throughout, so a reference lost or added by either assignment would show as 1
  // or 3.
  EXPECT_EQ(a.RefCount(), 2);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(a->value, 7);
}

TEST(RefPtrTest, AssigningARawPointerToTheLastCopyDeletesTheOldObjectAtOnce) {
  int destroyedOld = 0, destroyedNew = 0;
  RefPtr<Tracked> a(new Tracked(&destroyedOld));
  Tracked* fresh = new Tracked(&destroyedNew);
  a = fresh;
  EXPECT_EQ(destroyedOld, 1);
  EXPECT_EQ(a.Get(), fresh);
  EXPECT_EQ(a.RefCount(), 1);
  // Assigning the pointer it already holds must not delete it first.
  a = fresh;
  EXPECT_EQ(destroyedNew, 0);
  EXPECT_EQ(a->value, 7);
}

TEST(RefPtrTest, DetachLeavesCountZeroAndReleaseDeletesOnlyTheHolder) {
  int destroyed = 0;
  Tracked* object = new Tracked(&destroyed);
  RefPtr<Tracked>::Ref* holder = new RefPtr<Tracked>::CppRef(object);
  EXPECT_EQ(holder->Detach(), object);
  EXPECT_EQ(holder->RefCount(), 0);
  EXPECT_EQ(holder->Get(), nullptr);
  EXPECT_EQ(holder->Release(), 0);  // deletes the holder (ASan would report a leak otherwise)
  EXPECT_EQ(destroyed, 0);
  // Detach handed ownership back to the test, so the object has to be deleted here.
  delete object;
  EXPECT_EQ(destroyed, 1);
}

// A COM object with an entity data part inside it, as the object model builds them.
struct Entity {
  virtual ~Entity() = default;
  int value = 42;
};

class ComObject : public IUnknown {
 public:
  // The part leads back to its owner, so references taken for an Entity pointer can be counted on
  // the enclosing ComObject.
  struct Part : Entity {
    ComObject* owner;
    IUnknown* GetControllingUnknown() { return owner; }
  } part;

  ComObject() { part.owner = this; }
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count; }
  // Only counts and never deletes, since the tests keep the object on the stack and let the count
  // reach zero.
  ULONG Release() override { return --count; }
  ULONG count = 0;
};

TEST(RefPtrTest, ComHolderCountsOneComReferencePerCopyAndReportsTheComCount) {
  ComObject object;
  object.AddRef();  // a client's own reference
  {
    RefPtr<Entity> first = MakeComRefPtr<Entity>(&object.part);
    EXPECT_EQ(object.count, 2u);
    EXPECT_EQ(first->value, 42);
    {
      RefPtr<Entity> second(first);
      EXPECT_EQ(object.count, 3u);
      EXPECT_EQ(second.RefCount(), 3);  // the COM count, not the holder's 2
      EXPECT_EQ(object.count, 3u);      // reading it leaves the count as it was
    }
    EXPECT_EQ(object.count, 2u);
    EXPECT_EQ(first.RefCount(), 2);
  }
  EXPECT_EQ(object.count, 1u);
}

TEST(RefPtrTest, ComHolderAssignedOverAPlainHolderAndBack) {
  ComObject object;
  RefPtr<Entity> plain(new Entity);
  RefPtr<Entity> com = MakeComRefPtr<Entity>(&object.part);
  // The plain holder loses its only copy here, and plain joins com's holder, adding the second COM
  // reference.
  plain = com;
  EXPECT_EQ(object.count, 2u);
  com = RefPtr<Entity>();
  EXPECT_EQ(object.count, 1u);
  // The last COM-backed copy goes away; with no client reference taken in this test, the count
  // ends at 0.
  plain = RefPtr<Entity>();
  EXPECT_EQ(object.count, 0u);
}

}  // namespace
