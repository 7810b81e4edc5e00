// RefPtr<T>: a reference-counting pointer that never counts by itself. It points to a holder
// that decides what owning means: a CppRef owns a plain heap object and deletes it with the last
// reference; a COMRef holds an object that lives inside a COM object and keeps that COM object
// alive with one COM reference per holder reference.
//
// Holder counts are atomic: the project's object caches hand copies of their references to
// callers on other threads, and a sweep drops the cache's own copy while a caller drops its one.
// Copying costs one virtual call; only construction from a raw pointer (or default construction)
// allocates a holder.
#pragma once

#include <atomic>

#include "kx/types.h"
#include "runtime/com/x_null_ptr.h"

template <class T>
class RefPtr {
 public:
  // The abstract holder. Virtual operations in this order: Release, AddRef, Detach, Get,
  // RefCount, destructor.
  class Ref {
   public:
    explicit Ref(T* object) : object_(object) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    // Lowers a positive count; at 0 the holder deletes itself. Returns the remaining count.
    virtual LONG Release() {
      LONG count = count_.load();
      while (count > 0 && !count_.compare_exchange_weak(count, count - 1)) {
      }
      if (count <= 1) {
        delete this;
        return 0;
      }
      return count - 1;
    }
    virtual Ref* AddRef() {
      ++count_;
      return this;
    }
    // Hands the object to the caller: lowers a positive count and forgets the object, but keeps
    // the holder (a later Release at count 0 deletes it).
    virtual T* Detach() {
      LONG count = count_.load();
      while (count > 0 && !count_.compare_exchange_weak(count, count - 1)) {
      }
      T* object = object_;
      object_ = nullptr;
      return object;
    }
    virtual T* Get() { return object_; }
    virtual LONG RefCount() = 0;
    virtual ~Ref() = default;

   protected:
    T* object_;
    std::atomic<LONG> count_{1};
  };

  // Owns a plain heap object.
  class CppRef : public Ref {
   public:
    explicit CppRef(T* object) : Ref(object) {}
    LONG RefCount() override { return this->count_.load(); }
    ~CppRef() override { delete this->object_; }
  };

  // Holds an object E (derived from T) that lives inside a COM object, reached through
  // E::GetControllingUnknown(). One COM reference is taken when the holder is made and one per
  // holder AddRef; each holder Release gives one back. RefCount reports the COM object's count.
  template <class E>
  class COMRef : public Ref {
   public:
    explicit COMRef(E* entity) : Ref(entity), entity_(entity) { entity_->GetControllingUnknown()->AddRef(); }
    LONG Release() override {
      entity_->GetControllingUnknown()->Release();
      return Ref::Release();
    }
    Ref* AddRef() override {
      Ref::AddRef();
      entity_->GetControllingUnknown()->AddRef();
      return this;
    }
    LONG RefCount() override {
      auto* unknown = entity_->GetControllingUnknown();
      ULONG count = unknown->AddRef();
      unknown->Release();
      return static_cast<LONG>(count) - 1;
    }
    // The COM object governs the life of the entity.
    ~COMRef() override = default;

   private:
    E* entity_;
  };

  RefPtr() : RefPtr(static_cast<T*>(nullptr)) {}
  RefPtr(T* object) : holder_(new CppRef(object)), object_(object) {}  // NOLINT: adopts like the original
  // Adopts a holder made with count 1 (a COMRef, for one).
  explicit RefPtr(Ref* holder) : holder_(holder), object_(holder->Get()) {}
  RefPtr(const RefPtr& other) : holder_(other.holder_->AddRef()), object_(other.object_) {}
  ~RefPtr() { holder_->Release(); }

  RefPtr& operator=(const RefPtr& other) {
    if (holder_ == other.holder_) return *this;
    Ref* old = holder_;
    holder_ = other.holder_->AddRef();
    object_ = other.object_;
    old->Release();
    return *this;
  }
  // Releases the old holder (which may delete the old object), then adopts the new object.
  // Assigning the object this pointer already holds changes nothing: releasing first would
  // delete the very object about to be adopted.
  RefPtr& operator=(T* object) {
    if (object != nullptr && object == object_) return *this;
    Ref* fresh = new CppRef(object);
    holder_->Release();
    holder_ = fresh;
    object_ = object;
    return *this;
  }

  T* operator->() const {
    if (object_ == nullptr) throw xNullPtr("(operator->)");
    return object_;
  }
  T& operator*() const {
    if (object_ == nullptr) throw xNullPtr("(operator*)");
    return *object_;
  }

  T* Get() const { return object_; }
  bool IsNull() const { return object_ == nullptr; }
  Ref* GetRef() const { return holder_; }
  // What the holder reports: its own count (CppRef) or the COM object's count (COMRef).
  LONG RefCount() const { return holder_->RefCount(); }

 private:
  Ref* holder_;  // never null
  T* object_;    // the holder's object as read when the holder was taken
};

// Hands out an object that lives inside a COM object as RefPtr<T>: a COMRef holder with count
// 1 and one COM reference on the object's controlling IUnknown.
template <class T, class E>
RefPtr<T> MakeComRefPtr(E* entity) {
  return RefPtr<T>(new typename RefPtr<T>::template COMRef<E>(entity));
}
