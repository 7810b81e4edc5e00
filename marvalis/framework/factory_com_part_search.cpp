// CFactoryComPart: the text search of a factory ("TextSearch") and the members of
// ISearchableFactory.
//
// The request is sent without the factory's lock; the reply is read into the factory's caches
// under it, as a list fetch does; the list is made and the other tables' records are handed on
// after it was left. A search neither consults nor fills the list cache: every call asks the
// server and makes a new list.
#include <memory>
#include <vector>

#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "framework/base_factory.h"
#include "framework/factory_com_part.h"
#include "framework/factory_list.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "metadata/search_options.h"
#include "metadata_search_options.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {

constexpr int kPatternLimit = 255;
constexpr UINT kPatternTooLongText = 455;  // "Cannot search for strings longer than 255 characters"

}  // namespace

HRESULT CFactoryComPart::Search(BSTR query, IDispatch* options, IList** list) {
  return Search(query, options, factory_.SearchLimit(), list);
}

HRESULT CFactoryComPart::Search(BSTR query, IDispatch* options, LONG limit, IList** list) {
  return KxPartMethod(site_, "Search", [&]() -> HRESULT {
    if (!list) return E_POINTER;
    *list = nullptr;
    if (!makeList_) return NotAvailable(u"Search");
    const CBstr pattern(query ? query : u"");
    if (pattern.GetLength() > kPatternLimit) {
      return Global::MakeKxError(E_INVALIDARG, kPatternTooLongText, source_, KxIidOf<ISearchableFactory>());
    }
    CFRec request;
    request.AddItem(u"TableName", factory_.GetSearchTableName(options).GetString());
    request.AddItem(u"PATTERN", pattern.GetString());
    CBstr fieldNames;
    factory_.GetFieldNamesText(fieldNames);
    request.AddItem(u"FIELDS", fieldNames.GetString() ? fieldNames.GetString() : u"");
    request.AddLong(u"LIMIT", limit);
    if (options) {
      // Refused without error information: nothing is sent.
      CComPtr<ISearchOptions> search;
      if (FAILED(options->QueryInterface(KxIidOf<ISearchOptions>(), reinterpret_cast<void**>(&search))) || !search)
        return E_INVALIDARG;
      CComBSTR text;
      static_cast<void>(search->get_Text(&text));  // a failing Text sends empty options
      request.AddItem(u"Options", text.View().data() ? text.View().data() : u"");
    }

    CComBSTR answer;
    Global::ServerCalls(factory_.Link())
        .TextSearch(CComBSTR(request.GetRecordString().GetString()), &answer);
    const CBstr reply = KxBstrText(answer);

    std::vector<_variant_t> ids;
    std::vector<bool> inFilter;
    LONG total = -1;
    IBaseFactory* source = nullptr;  // the factory's own, not counted: the list takes its own
    CFactoryFetchContext fetch;
    fetch.filter = std::addressof(pattern);
    fetch.fieldNames = std::addressof(fieldNames);
    fetch.ids = &ids;
    fetch.inFilter = &inFilter;
    fetch.owner = &source;
    fetch.totalCount = &total;
    HRESULT hr = S_OK;
    {
      // The reply's records go into the factory's caches under its lock.
      CBaseFactory::LockGuard lock(factory_);
      hr = factory_.ParseFetchReply(fetch, reply, false, CGroupingMap());
    }
    if (SUCCEEDED(hr)) {
      // The list is made after the lock was left: reading a list's items takes the list's lock
      // and then the factory's.
      CComPtr<IBaseFactory> held(source);
      if (!held) hr = owner_->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&held));
      if (SUCCEEDED(hr)) {
        FactoryListArguments arguments;
        arguments.link = &factory_.Link();
        arguments.tableName = factory_.TableName();
        arguments.filterText = pattern;
        arguments.factory = held;
        arguments.ids = ids.data();
        arguments.idCount = static_cast<LONG>(ids.size());
        arguments.inFilter = inFilter;
        arguments.serverBacked = true;
        arguments.totalCount = -1;
        hr = makeList_(arguments, list);
      }
    }
    const HRESULT forwarded = factory_.ForwardOtherTableRecords(fetch.otherTableRecords);
    if (FAILED(forwarded))
      KxMethodFrame::Current()->Record().AddError(forwarded, u"Records of another table were not passed on.");
    return hr;
  });
}

HRESULT CFactoryComPart::CreateSearchOptions(IDispatch** options) {
  return KxPartMethod(site_, "CreateSearchOptions", [&]() -> HRESULT {
    if (!options) return E_POINTER;
    return KxCreate<CSearchOptions>(options, factory_.Link());
  });
}

HRESULT CFactoryComPart::IsSearchable(VARIANT_BOOL* searchable) {
  return KxPartMethod(site_, "IsSearchable", [&]() -> HRESULT {
    if (!searchable) return E_POINTER;
    const CKxUserSession* session = factory_.Link().UserSession();  // none without context
    *searchable = session && session->IsSearchableTable(factory_.TableName()) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}
