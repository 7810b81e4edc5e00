// Post of a factory list: the changes of all its entities in one request, the releases of the
// unchanged entities' server locks in one more.
//
//   1. an empty list answers S_FALSE;
//   2. every item (a server-backed list makes each entity) builds its post record: a failure ends
//      Post before anything is sent; a changed entity's record joins the batch; an unchanged one
//      that still holds its server lock gives its unlock request;
//   3. the unlock requests go in one "ObjectUnlock", then each of those entities is told it is
//      unlocked; a failing request ends Post and no entity is told;
//   4. without changes: S_FALSE;
//   5. the first item sends the batch, whether it changed or not (its kind chooses the server
//      function);
//   6. the factory drops its cached lists, whose contents may have changed;
//   7. the reply's records, one per changed entity in list order, are applied to them; a
//      server-backed list then stores each entity's id again, so that a new one is found by its
//      new id;
//   8. the answer is the send's, or the last failure of step 7.
//
// A reply with fewer records than changed entities leaves the rest without their record and
// answers E_UNEXPECTED naming both counts. An item of a server-backed list that is no entity is
// E_INVALIDARG; in an object-mode list it ends Post with S_FALSE.
#include <vector>

#include "connection/server_link.h"
#include "ferrant_api_raising.h"
#include "framework/factory_list_base.h"
#include "framework/list_method.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "runtime/containers/list_items.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {

const WCHAR kUnlockNotice[] = u"UNLOCK_LIST_ENTITIES";


// One item as Post sees it.
struct PostItem {
  LONG position;
  _variant_t item;
  CComPtr<_IBaseField> entity;
  bool changed = false;
};

// The entity's three post steps through its internal interface (the entity posts itself as the
// item; the batch goes with the list's own flags, none).
HRESULT BeforePost(PostItem& post, CBstr& record) {
  CComBSTR text;
  const HRESULT hr = post.entity->_BeforePost_(&text);
  record = CBstr(text.View().data(), static_cast<int>(text.View().size()));
  return hr;
}

HRESULT DoPost(PostItem& post, const CBstr& batch, CBstr& reply) {
  CComBSTR text;
  const HRESULT hr = post.entity->_DoPost_(KxComBstr(batch), &text, 0);
  reply = CBstr(text.View().data(), static_cast<int>(text.View().size()));
  return hr;
}

HRESULT AfterPost(_IBaseField* entity, const CBstr& reply) { return entity->_AfterPost_(KxComBstr(reply)); }

}  // namespace

template <class IMain>
HRESULT CBaseFactoryList<IMain>::Post() {
  return ListMethod<IMain>(this, "Post", [&]() -> HRESULT {
    _vector& items = this->Items();
    const bool serverBacked = items.IsServerBacked();
    // Read item by item: the list may change meanwhile, and its end is asked each time.
    std::vector<PostItem> posts;
    for (LONG position = 0; position < items.size(); ++position) {
      PostItem post{position, items.at(position), nullptr};
      post.entity = Global::ListItemAs<_IBaseField>(post.item);
      if (!post.entity) {
        if (!serverBacked) return S_FALSE;
        return this->MakeError(E_INVALIDARG, CBstr(u"An item of the list is not an entity."), GUID_NULL,
                               KxIidOf<IMain>());
      }
      posts.push_back(post);
    }
    if (posts.empty()) return S_FALSE;

    CBstr batch;
    CBstr unlock;
    std::vector<size_t> unlocked;
    size_t changed = 0;
    for (size_t i = 0; i < posts.size(); ++i) {
      CBstr record;
      const HRESULT hr = BeforePost(posts[i], record);
      if (FAILED(hr)) return hr;
      if (hr == S_OK) {
        posts[i].changed = true;
        ++changed;
        batch += record;
      } else if (!record.IsEmpty()) {
        unlock += record;
        unlocked.push_back(i);
      }
    }

    if (!unlock.IsEmpty()) {
      try {
        CComBSTR reply;
        KxRaising<IKxServerApi>(this->Link().operator->()).ObjectUnlock(KxComBstr(unlock), &reply);
      } catch (const _com_error& error) {
        return this->MakeKxErrorFromComError(error);
      }
      for (size_t i : unlocked) AfterPost(posts[i].entity, CBstr(kUnlockNotice));
    }
    if (changed == 0) return S_FALSE;

    CBstr reply;
    const HRESULT sent = DoPost(posts.front(), batch, reply);
    if (FAILED(sent)) return sent;
    (void)items.RemoveEmptyCachedList();  // a factory without cached lists has nothing to drop

    HRESULT result = sent;
    CFRec records;
    records.Open(reply);
    size_t applied = 0;
    for (PostItem& post : posts) {
      if (!post.changed) continue;
      if (records.ReadRecord() != 1) break;
      ++applied;
      const HRESULT hr = AfterPost(post.entity, records.GetRecordString());
      if (FAILED(hr)) result = hr;
      if (!serverBacked) continue;
      CComPtr<IBaseField> entity = Global::ListItemAs<IBaseField>(post.item);
      if (!entity) return S_FALSE;
      _variant_t id;
      const HRESULT idResult = entity->get_ID(id.GetAddress());
      if (FAILED(idResult)) return idResult;
      items.SetIdAt(post.position, id);
    }
    if (applied < changed) {
      const CBstr text = CBstr(u"The server answered ") + CBstr(static_cast<int>(applied)) +
                         u" records for " + CBstr(static_cast<int>(changed)) + u" posted entities.";
      return this->MakeError(E_UNEXPECTED, text, GUID_NULL, KxIidOf<IMain>());
    }
    return result;
  });
}

template HRESULT CBaseFactoryList<IFactoryList>::Post();
template HRESULT CBaseFactoryList<IHierarchySupportList>::Post();
