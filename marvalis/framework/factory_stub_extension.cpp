// The extensible factories' steps through their factory extension objects.
#include "framework/factory_stub_extension.h"

#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "framework/base_factory.h"
#include "framework/com_object_parts.h"
#include "framework/extension_service_provider.h"
#include "framework/first_answering_extension.h"
#include "framework/kx_base_field.h"
#include "framework_extensions.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "kx/errorinfo.h"
#include "metadata/object_type_manager.h"
#include "metadata_extension_services.h"
#include "runtime/com/method_boundary.h"
#include "runtime/constants/module_values.h"
#include "runtime/records/cfrec.h"
#include "runtime/small_records/object_type_info.h"
#include "runtime/strings/bstr_text.h"

namespace {

// The first extension answering I, without a reference (the factory aggregates it).
template <class I>
I* FirstAnswering(CExtensionsAggregator& extensions) {
  return static_cast<I*>(Global::FirstAnsweringExtension(extensions, KxIidOf<I>()));
}

// A failed rewrite of the request: the extension's error as the factory's error information.
void KeepRewriteError(CBaseFactory& factory, HRESULT hr) {
  // E_NOTIMPL means that the extension declines to rewrite, which is no error to record.
  if (hr == E_NOTIMPL) return;
  // GetErrorInfo hands over the thread's error object with a reference. The _com_error takes that
  // reference over, so there is no Release here.
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
  static_cast<void>(factory.MakeKxErrorFromComError(_com_error(hr, info)));
}

}  // namespace

void CFactoryStubExtensions::AttachFactoryLevel(CExtensionsAggregator& extensions) {
  factory_.store(FirstAnswering<IFactoryExtension>(extensions));
}

bool CFactoryStubExtensions::AttachChildLevel(CExtensionsAggregator& extensions) {
  child_.store(FirstAnswering<IChildFactoryStubExtension>(extensions));
  return child_.load() != nullptr;
}

// Asks the child extension at most once and keeps the answer. Null means no extension, a failed or
// empty answer, or a question still under way in another call. AttachChildLevel has to come first:
// a call without a child extension also sets nameAsked_, and an extension attached later is not
// asked any more.
const WCHAR* CFactoryStubExtensions::NameField() {
  if (nameAsked_.load(std::memory_order_acquire)) return name_.load(std::memory_order_acquire);
  IChildFactoryStubExtension* child = child_.load();
  bool expected = false;
  // The first caller asks; a caller meanwhile finds no name yet.
  if (!nameAsked_.compare_exchange_strong(expected, true)) return name_.load(std::memory_order_acquire);
  if (!child) return nullptr;
  try {
    CComBSTR name;
    const HRESULT hr = child->GetNameField(&name);
    if (SUCCEEDED(hr) && !name.IsEmpty()) {
      nameText_ = KxBstrText(name);
      // Published only after nameText_ is complete; the release store pairs with the acquire
      // loads, so a reader that sees the pointer also sees the text.
      name_.store(nameText_.GetString(), std::memory_order_release);
    }
  } catch (const _com_error&) {
    // The name stays unknown.
  }
  // Drops any error object the extension left on the thread, so that it isn't taken for the error
  // of a later call.
  SetErrorInfo(0, nullptr);
  return name_.load(std::memory_order_acquire);
}

namespace Global {

// Lets the extension replace the request text. A failure or an empty result leaves the request as
// it was; the failure is only recorded in the factory, and the caller goes on with the old text.
void PrepareStubRequestText(CBaseFactory& factory, IFactoryExtension* extension, const CBstr& filter,
                            CBstr& request) {
  if (!extension) return;
  try {
    CComBSTR filterText(filter.GetString());
    CComBSTR text(request.GetString());
    // The extension may free this string and put another in its place, so the wrapper gives up
    // ownership for the call; otherwise it would keep a pointer that is already freed.
    BSTR raw = text.Detach();
    HRESULT hr = S_OK;
    try {
      hr = extension->PrepareFetchRequest(filterText, &raw);
    } catch (...) {
      // Takes back whatever string raw holds now, so that it is freed on the way out.
      text.Attach(raw);
      throw;
    }
    text.Attach(raw);
    if (FAILED(hr)) return KeepRewriteError(factory, hr);
    if (!text.IsEmpty()) request = KxBstrText(text);
  } catch (const _com_error& error) {
    static_cast<void>(factory.MakeKxErrorFromComError(error));
  }
}

void PrepareStubRequest(CBaseFactory& factory, IFactoryExtension* extension, const CBstr& filter, CFRec& request) {
  if (!extension) return;
  CBstr text = request.GetRecordString();
  PrepareStubRequestText(factory, extension, filter, text);
  // The record is parsed again even when the text did not change, and ReadRecord makes its values
  // readable for the caller.
  request.Open(text);
  request.ReadRecord();
}

// Hands the ids to the extension and splits its reply: the whole text goes to record, its IDS item
// to deletedIds. When the extension answers with a failure, both stay untouched.
HRESULT DeleteByStubExtension(CBaseFactory& factory, IFactoryExtension* extension, const CBstr& ids,
                              CBstr& deletedIds, CBstr& record) {
  if (!extension) return E_NOTIMPL;
  return KxDataPartComCall(factory, [&]() -> HRESULT {
    CComBSTR given(ids.IsEmpty() ? nullptr : ids.GetString());
    CComBSTR reply;
    const HRESULT hr = extension->DeleteSimpleKeyEntities(given, &reply);
    if (FAILED(hr)) return hr;
    record = KxBstrText(reply);
    CFRec read(record);
    // A reply without a record or without IDS still counts as success and leaves deletedIds empty.
    const WCHAR* deleted = read.ReadRecord() == 1 ? read.GetValue(u"IDS") : nullptr;
    deletedIds = deleted ? CBstr(deleted) : CBstr();
    return hr;
  });
}

// E_NOTIMPL, from the extension or for want of one, leaves the key as the caller passed it. After
// any other answer, a failed one included, the key is the returned text, and a raised COM error
// empties it.
HRESULT IdToKeyByStubExtension(CBaseFactory& factory, IFactoryExtension* extension, const VARIANT& id, CBstr& key) {
  if (!extension) return E_NOTIMPL;
  try {
    CComBSTR text;
    const HRESULT hr = extension->IdToKey(id, &text);
    if (hr != E_NOTIMPL) key = KxBstrText(text);
    return hr;
  } catch (const _com_error& error) {
    key = CBstr();
    return factory.MakeKxErrorFromComError(error);
  }
}

// Treats the prefix as IdToKeyByStubExtension treats the key: untouched on E_NOTIMPL, emptied on a
// raised COM error.
HRESULT CacheKeyPrefixByStubExtension(CBaseFactory& factory, IFactoryExtension* extension, CBstr& prefix) {
  if (!extension) return E_NOTIMPL;
  try {
    CComBSTR text;
    const HRESULT hr = extension->GetCacheKeyContext(&text);
    if (hr != E_NOTIMPL) prefix = KxBstrText(text);
    return hr;
  } catch (const _com_error& error) {
    prefix = CBstr();
    return factory.MakeKxErrorFromComError(error);
  }
}

// Asks for the field sets of levels 0 to 3, going on to the next level after a failure. Each level
// sets the result anew, so the answer is that of level 3.
HRESULT FillFieldSetsByStubExtension(CBaseFactory& factory, IFactoryExtension* extension) {
  if (!extension) return S_OK;
  HRESULT last = S_OK;
  for (LONG level = 0; level < 4; ++level) {
    try {
      CComBSTR selection;
      last = extension->GetFieldSet(level, &selection);
      // Tests for a null string only: an empty but allocated selection is still filled in.
      if (!!selection) {
        const HRESULT filled = factory.FillKxFieldsAt(static_cast<int>(level), KxBstrText(selection));
        // A failed fill counts only where the extension itself succeeded; its own failure code
        // takes precedence.
        if (FAILED(filled) && SUCCEEDED(last)) last = filled;
      }
    } catch (const _com_error& error) {
      last = factory.MakeKxErrorFromComError(error);
    }
  }
  // A level the extension declines keeps the built-in set, which was filled.
  return last == E_NOTIMPL ? S_OK : last;
}

// Unlike the other steps, which return a bare E_NOTIMPL without an extension, this one also makes
// a factory error with a text.
HRESULT AddItemByStubExtension(CBaseFactory& factory, IFactoryExtension* extension, const VARIANT& itemData,
                               IDispatch** item) {
  if (item) *item = nullptr;
  if (!extension) {
    return factory.MakeError(E_NOTIMPL, CBstr(u"AddItem is not available."), GUID_NULL, GUID_NULL);
  }
  return KxDataPartComCall(factory, [&]() -> HRESULT {
    return extension->AddItem(itemData, item);
  });
}

// Returns nothing, so a data object that offers no services is silently left without the
// extension's initialisation.
void InitNewItemByStubExtension(IFactoryExtension* extension, CKxBaseField* data, const VARIANT& key,
                                const CRemApiLinkXPtr& link) {
  if (!extension || !data) return;
  CComPtr<IKxBaseFieldServices> services;
  if (FAILED(data->GetEntityServices(&services)) || !services) return;
  CComPtr<IExtensionServiceProvider> provider = Global::ExtensionServiceProviderOf(link);
  try {
    static_cast<void>(extension->InitNewItem(services, key, provider));
  } catch (const _com_error&) {
    // Not examined, as a failed answer is not.
  }
}

// The positive range of the type registered for DESSTEPS wins: 200 there gives 200, while 0 or an
// unregistered type gives the module's value.
LONG StubFetchLimit() {
  const CObjectTypeInfo* steps = GetObjectTypeManager().FindByTableName(u"DESSTEPS");
  if (steps && steps->fetchRange_ > 0) return steps->fetchRange_;
  return GetModuleValues().fetchRange;
}

// Builds the request, lets the extension rewrite it, sends it and parses the answer into the
// context. The grouping result and map of the build are kept for ParseFetchReply, which needs them
// to read the answer.
HRESULT FetchStubList(CBaseFactory& factory, IFactoryExtension* extension, CFactoryFetchContext& context) {
  const CBstr filter = context.filter ? *context.filter : CBstr();
  CFRec request;
  CGroupingMap groupingMap;
  const bool grouping = factory.BuildFetchRequest(context, StubFetchLimit(), request, groupingMap);
  // Added before the text is taken, so the extension sees the table name and can change it too.
  request.AddItem(u"TABLE_NAME", factory.TableName().GetString());
  CBstr text = request.GetRecordString();
  PrepareStubRequestText(factory, extension, filter, text);
  return KxDataPartComCall(factory, [&]() -> HRESULT {
    CComBSTR answer;
    ServerCalls(factory.Link()).GenericFRecCall(CComBSTR(u"GetSimpleKeyEntity"), CComBSTR(text.GetString()), &answer);
    return factory.ParseFetchReply(context, KxBstrText(answer), grouping, groupingMap);
  });
}

}  // namespace Global
