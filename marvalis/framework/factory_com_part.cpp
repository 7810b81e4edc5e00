/*
 * Answers the COM members shared by factory classes by handing each call to the factory's data
 * part, factory_, or to a Global helper. Most bodies run in a lambda under KxPartMethod, which
 * takes the call site and the logged member name. Inside it, out pointers are usually checked and
 * cleared first, null input strings are mostly turned into empty ones, and then the data part does
 * the work. owner_ is the COM object around that data part and is used where the outer object
 * itself must be asked or passed on. Members that cannot answer build an error text naming the
 * member and return it with error information.
 */
#include "framework/factory_com_part.h"

#include "framework/base_factory.h"
#include "framework/factory_batch_lock.h"
#include "runtime/errors/make_error.h"

namespace {

// Nulls the caller's out pointer before any work, so a later failure cannot leave a stale value
// there. It fails only for a null pointer, which is why callers can return E_POINTER without
// keeping its result.
template <class T>
HRESULT ClearOut(T** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return S_OK;
}

}  // namespace

HRESULT CFactoryComPart::NotAvailable(const WCHAR* member) const {
  CBstr text(member);
  text += u" is not available yet.";
  // GUID_NULL means the error information names the coclass but no particular interface.
  return Global::MakeError(E_NOTIMPL, text.GetString(), source_, GUID_NULL);
}

namespace Global {

HRESULT FactoryMemberLeftOpen(const CBaseFactory& factory, const WCHAR* member, const CLSID& source, REFIID iid) {
  CBstr text(member);
  const CBstr& table = factory.TableName();
  if (table.IsEmpty()) {
    text += u" of this factory";
  } else {
    text += u" of the ";
    text += table;
    text += u" factory";
  }
  text += u" is not available.";
  return MakeError(E_NOTIMPL, text.GetString(), source, iid);
}

}  // namespace Global

HRESULT CFactoryComPart::LeftOpen(const WCHAR* member) const {
  return Global::FactoryMemberLeftOpen(factory_, member, source_, GUID_NULL);
}

HRESULT CFactoryComPart::InitializeFactoryEx(VARIANT) {
  return KxPartMethod(site_, "InitializeFactory", [&]() -> HRESULT {
    // Current() is read inside the lambda because the record belongs to the method frame of this
    // call.
    KxMethodFrame::Current()->Record().AddMsg(u"refused: a factory is bound only by its connection");
    return Global::MakeError(E_INVALIDARG,
                             u"A factory is bound to its project by its connection; InitializeFactoryEx binds nothing.",
                             source_, KxIidOf<IBaseFactory3>());
  });
}

HRESULT CFactoryComPart::LockList(IList* entities) { return Global::LockListItems(factory_, entities); }


// ---- members of the CBaseFactory part ----

namespace {

// Lets a null BSTR, which COM callers may pass for an empty string, reach the data part as empty
// text.
CBstr PartText(BSTR text) { return CBstr(text ? text : u""); }

// Hands out a newly allocated BSTR that the caller must free. When allocation fails, the out value
// is null.
HRESULT CopyOut(const CBstr& text, BSTR* out) {
  *out = SysAllocString(text.GetString());
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT CFactoryComPart::get_Item(VARIANT id, IDispatch** item) {
  return KxPartMethod(site_, "get_Item", [&]() -> HRESULT {
    if (FAILED(ClearOut(item))) return E_POINTER;
    return factory_.get_Item(id, item);
  });
}

HRESULT CFactoryComPart::get_Root(IDispatch** root) {
  return KxPartMethod(site_, "get_Root", [&]() -> HRESULT {
    if (FAILED(ClearOut(root))) return E_POINTER;
    // Through the factory object itself, so that a class answering Item of its own is asked.
    CComPtr<IBaseFactory> self;
    HRESULT hr = owner_->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&self));
    if (FAILED(hr)) return hr;
    // A VT_I4 variant owns no memory, so no return path needs VariantClear.
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = 1;
    hr = self->get_Item(id, root);
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT CFactoryComPart::get_Filter(IDispatch** filter) {
  return KxPartMethod(site_, "get_Filter", [&]() -> HRESULT {
    if (FAILED(ClearOut(filter))) return E_POINTER;
    return factory_.get_Filter(owner_, filter);
  });
}

HRESULT CFactoryComPart::get_History(IDispatch** history) {
  return KxPartMethod(site_, "get_History", [&]() -> HRESULT {
    if (FAILED(ClearOut(history))) return E_POINTER;
    return factory_.GetHistory(history);
  });
}

HRESULT CFactoryComPart::get_FetchLevel(BSTR name, SHORT* level) {
  return KxPartMethod(site_, "get_FetchLevel", [&]() -> HRESULT { return factory_.GetFetchLevel(PartText(name), level); });
}

HRESULT CFactoryComPart::put_FetchLevel(BSTR name, SHORT level) {
  return KxPartMethod(site_, "put_FetchLevel", [&]() -> HRESULT { return factory_.SetFetchLevel(PartText(name), level); });
}

HRESULT CFactoryComPart::get_GroupingSupported(VARIANT_BOOL* supported) {
  return KxPartMethod(site_, "get_GroupingSupported", [&]() -> HRESULT {
    if (!supported) return E_POINTER;
    return factory_.IsGroupingSupported(factory_.TableName(), supported);
  });
}

HRESULT CFactoryComPart::get_GroupingManager(IDispatch** manager) {
  return KxPartMethod(site_, "get_GroupingManager", [&]() -> HRESULT {
    VARIANT_BOOL supported = VARIANT_FALSE;
    // Support is tested before the out pointer is touched, so for an unsupported table *manager
    // keeps whatever the caller had in it.
    HRESULT hr = factory_.IsGroupingSupported(factory_.TableName(), &supported);
    if (FAILED(hr)) return hr;
    // Only the exact value VARIANT_TRUE (-1) passes; a plain 1 would count as unsupported.
    if (supported != VARIANT_TRUE) {
      CBstr text(u"Grouping is not supported for the ");
      text += factory_.TableName();
      text += u" table.";
      return Global::MakeError(E_NOTIMPL, text.GetString(), source_, KxIidOf<IBaseFactory2>());
    }
    if (FAILED(ClearOut(manager))) return E_POINTER;
    return factory_.get_GroupingManager(owner_, manager);
  });
}

// The unnamed mode and path arguments have no effect; the copy depends on the ids alone.
HRESULT CFactoryComPart::CopyToClipBoard(BSTR ids, LONG, BSTR, BSTR* clipboard) {
  return KxPartMethod(site_, "CopyToClipBoard", [&]() -> HRESULT {
    if (FAILED(ClearOut(clipboard))) return E_POINTER;
    return factory_.CopyToClipBoard(PartText(ids), clipboard);
  });
}

HRESULT CFactoryComPart::PasteFromClipBoard(BSTR clipboard, BSTR target, LONG mode, LONG) {
  return KxPartMethod(site_, "PasteFromClipBoard", [&]() -> HRESULT {
    CBstr answer;
    // The answer text is required by the shared paste call and dropped here; PasteFromClipBoardEx
    // is the variant that returns it. The clipboard text goes on as received, so a null stays
    // null, while a null target becomes empty.
    return factory_.PasteFromClipBoard(clipboard, PartText(target), mode, answer);
  });
}

HRESULT CFactoryComPart::PasteFromClipBoardEx(BSTR clipboard, BSTR target, LONG mode, LONG, BSTR* result) {
  return KxPartMethod(site_, "PasteFromClipBoardEx", [&]() -> HRESULT {
    if (FAILED(ClearOut(result))) return E_POINTER;
    CBstr answer;
    HRESULT hr = factory_.PasteFromClipBoard(clipboard, PartText(target), mode, answer);
    if (FAILED(hr)) return hr;
    HRESULT copied = CopyOut(answer, result);
    // The paste has already succeeded here, so E_OUTOFMEMORY means only that its answer could not
    // be returned, not that nothing was pasted. Otherwise the paste's own success code is kept:
    // S_FALSE stays S_FALSE.
    return FAILED(copied) ? copied : hr;
  });
}

HRESULT CFactoryComPart::PasteToCurrentProject(BSTR clipboard, VARIANT_BOOL* current) {
  return KxPartMethod(site_, "PasteToCurrentProject", [&]() -> HRESULT {
    if (!current) return E_POINTER;
    *current = VARIANT_FALSE;
    // Null and empty differ here: an empty but non-null BSTR goes on to the project test and ends
    // in S_OK.
    if (!clipboard) return S_FALSE;
    if (factory_.IsPasteToCurrentProject(PartText(clipboard))) *current = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT CFactoryComPart::ListRefresh(BSTR text, VARIANT* ids) {
  return KxPartMethod(site_, "ListRefresh", [&]() -> HRESULT {
    if (!ids) return E_POINTER;
    return factory_.QueryIds(PartText(text), ids, nullptr, nullptr, nullptr);
  });
}

HRESULT CFactoryComPart::RemoveCachedList(BSTR key) {
  return KxPartMethod(site_, "RemoveCachedList", [&]() -> HRESULT { return factory_.RemoveCachedLists(PartText(key)); });
}

HRESULT CFactoryComPart::PutCachedList(BSTR filter, IList* list) {
  // A null filter and an empty one give the same key text, here as in RemoveCachedList.
  return KxPartMethod(site_, "PutCachedList", [&]() -> HRESULT { return factory_.PutCachedList(PartText(filter), list); });
}
