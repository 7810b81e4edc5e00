// GetAncestors: the ancestors of one item of the factory's table in one "GetAncestors" request,
// read as a list reply of the factory and handed out as a plain list of the factory's entities.
#include <memory>
#include <vector>

#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "framework/base_factory.h"
#include "framework/factory_com_part.h"
#include "framework/factory_list.h"
#include "kx/com/combstr.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {

// The request: the list request of no filter with the factory's field names, its TABLE_NAME and
// the item's ID, without LIMIT. Removing LIMIT moves the last item into its place, so a factory
// with field names sends IDS, FIELDS, ID, TABLE_NAME and one without IDS, TABLE_NAME, ID.
CBstr AncestorsRequest(CBaseFactory& factory, const CBstr& fieldNames, BSTR ancestorId) {
  CFRec request;
  CGroupingMap groupingMap;
  static_cast<void>(factory.BuildFilterRequest(CBstr(), fieldNames, 0, request, groupingMap));
  request.AddItem(u"TABLE_NAME", factory.TableName().GetString());
  request.AddItem(u"ID", ancestorId ? ancestorId : u"");
  request.RemoveItem(u"LIMIT");
  return request.GetRecordString();
}

}  // namespace

HRESULT CFactoryComPart::GetAncestors(BSTR ancestorId, IList** list) {
  return KxPartMethod(site_, "GetAncestors", [&]() -> HRESULT {
    if (!list) return E_POINTER;
    *list = nullptr;
    if (!makeList_) return NotAvailable(u"GetAncestors");
    CBstr fieldNames;
    factory_.GetFieldNamesText(fieldNames);
    const CBstr request = AncestorsRequest(factory_, fieldNames, ancestorId);

    // The request runs without the factory's lock.
    CComBSTR answer;
    Global::ServerCalls(factory_.Link())
        .GenericFRecCall(CComBSTR(u"GetAncestors"), CComBSTR(request.GetString()), &answer);
    const CBstr reply = KxBstrText(answer);

    std::vector<_variant_t> ids;
    std::vector<bool> inFilter;
    LONG total = -1;
    CFactoryFetchContext fetch;
    HRESULT hr = S_OK;
    {
      // The reply's records go into the caches, the list is made and its items read under the
      // factory's lock; the lock is left on every way out, exceptions included.
      CBaseFactory::LockGuard lock(factory_);
      IBaseFactory* source = nullptr;  // the factory's own, not counted: the list takes its own
      const CBstr noFilter;
      fetch.filter = std::addressof(noFilter);
      fetch.fieldNames = std::addressof(fieldNames);
      fetch.ids = &ids;
      fetch.inFilter = &inFilter;
      fetch.owner = &source;
      fetch.totalCount = &total;
      hr = factory_.ParseFetchReply(fetch, reply, false, CGroupingMap());
      if (SUCCEEDED(hr)) {
        if (!source &&
            SUCCEEDED(owner_->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&source))) && source)
          source->Release();
        FactoryListArguments arguments;
        arguments.link = &factory_.Link();
        arguments.tableName = factory_.TableName();
        arguments.factory = source;
        arguments.ids = ids.data();
        arguments.idCount = static_cast<LONG>(ids.size());
        arguments.inFilter = inFilter;
        arguments.serverBacked = true;
        arguments.totalCount = total;
        CComPtr<IList> made;
        hr = makeList_(arguments, &made);
        if (SUCCEEDED(hr)) hr = CopyItemsToPlainList(made, list);
      }
    }
    // Outside the factory's lock: the other tables' factories read these under their own.
    const HRESULT forwarded = factory_.ForwardOtherTableRecords(fetch.otherTableRecords);
    if (FAILED(forwarded))
      KxMethodFrame::Current()->Record().AddError(forwarded, u"Records of another table were not passed on.");
    return hr;
  });
}
