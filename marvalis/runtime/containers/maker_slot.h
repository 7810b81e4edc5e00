// One installable maker: the place where a higher layer puts the function that makes an object
// this layer only knows by interface (plain lists, system fields, the customization root, ...).
// Until a maker is installed, making fails with E_NOTIMPL and the slot's clear error text, never
// with an object that only looks real.
//
//   constinit CMakerSlot<IList> g_lists(u"Plain lists are not available.");
//   PlainListMaker SetPlainListMaker(PlainListMaker maker) { return g_lists.Install(maker); }
//   HRESULT CreatePlainList(IList** list) { return g_lists.Make(list); }
//
// The constructor is constexpr: a slot declared constinit at namespace scope is ready before any
// code runs, whatever the order of static initialisation.
#pragma once

#include <atomic>

#include "runtime/errors/make_error.h"

template <class Out, class... Args>
class CMakerSlot {
 public:
  typedef HRESULT (*Maker)(Args... args, Out** out);

  explicit constexpr CMakerSlot(const WCHAR* missing) : missing_(missing) {}
  CMakerSlot(const CMakerSlot&) = delete;
  CMakerSlot& operator=(const CMakerSlot&) = delete;

  // Installs the maker (null removes it). Returns the one installed before.
  Maker Install(Maker maker) { return maker_.exchange(maker); }

  // S_OK while a maker is installed; else E_NOTIMPL with the slot's error information (for a
  // caller that must answer the missing maker before its own steps).
  HRESULT Check() const {
    if (!maker_.load()) return Global::MakeError(E_NOTIMPL, missing_, GUID_NULL, GUID_NULL);
    return S_OK;
  }

  // E_POINTER for a null output; E_NOTIMPL with the slot's error information while no maker is
  // installed; else the maker's answer (its exceptions pass). The output is null on entry.
  HRESULT Make(Args... args, Out** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    const Maker maker = maker_.load();
    if (!maker) return Global::MakeError(E_NOTIMPL, missing_, GUID_NULL, GUID_NULL);
    return maker(args..., out);
  }

 private:
  std::atomic<Maker> maker_{nullptr};
  const WCHAR* missing_;
};
