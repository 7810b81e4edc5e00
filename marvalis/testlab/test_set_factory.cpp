// CTestSetFactory: the folder binding, items, adding, the list fetch and deletion. The graphs are
// in test_set_factory_graphs.cpp.
#include "testlab/test_set_factory.h"

#include "connection/event_refusal.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "framework/entity_data_creators.h"
#include "framework/factory_adding_scope.h"
#include "framework/factory_entity_items.h"
#include "kx/com/combstr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kTestSetNotCreatedText = 218;  // "Server failed to create requested object"
constexpr WCHAR kTestSetArrayCountText[] = u"Wrong number of array elements.";
// The five characters are backslash, caret, comma, double quote and asterisk. CreateOnServer also
// puts this string into its refusal message, so the check and the text change together.
constexpr WCHAR kTestSetForbiddenCharacters[] = u"\\^,\"*";
constexpr WCHAR kTestSetRemoveDefaultText[] = u"Failed to remove 'default' test set";

// The VARIANT a by-reference VARIANT points at; the value itself otherwise.
const VARIANT& TestSetItemData(const VARIANT& data) {
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal ? *data.pvarVal : data;
}

// Compares each character of the text with each forbidden one. The text must not be null; an empty
// one holds nothing forbidden.
bool HoldsTestSetForbidden(const WCHAR* text) {
  for (; *text; ++text)
    for (const WCHAR* c = kTestSetForbiddenCharacters; *c; ++c)
      if (*text == *c) return true;
  return false;
}

// The name and folder AddItem sends.
struct NewTestSet {
  CBstr name;
  LONG folder = CKxBaseTestSet::kNoFolder;
};

}  // namespace

// A key that is not VT_I4 is turned into text first and its number read from that. A key with no
// text form gives -1, which means bound to no folder.
LONG CTestSetFactory::FolderOfKey(const VARIANT& key) {
  if (key.vt == VT_I4) return key.lVal;
  _variant_t text;
  if (FAILED(VariantChangeType(&text, &key, 0, VT_BSTR))) return CKxBaseTestSet::kNoFolder;
  return CExtensibleID::ParseNumericId(KxBstrText(text.bstrVal));
}

// Returns a copy and leaves the lock at once, so callers can go on to the server or to an entity
// without holding it.
LONG CTestSetFactory::FolderId() {
  LockGuard lock(*this);
  return folderId_;
}

HRESULT CTestSetFactory::InitializeFactory(LONG ownerType, const VARIANT& ownerId, bool ownerVirtual,
                                           const CRemApiLinkXPtr& link) {
  {
    // The block ends the lock before the generic initialisation runs. The folder id is already in
    // place by then.
    LockGuard lock(*this);
    folderId_ = FolderOfKey(ownerId);
  }
  return KxImplements_TestSetFactory<CTestSetFactory>::InitializeFactory(ownerType, ownerId, ownerVirtual, link);
}

HRESULT CTestSetFactory::BindToFolder(const VARIANT& folderKey, const CRemApiLinkXPtr& link) {
  return InitializeFactory(kFolderOwnerType, folderKey, false, link);
}

// The id passed in is ignored; the factory's folder takes its place. An unbound factory passes -1,
// which CKxBaseTestSet::InitNewItem takes as no known folder, so CY_FOLDER_ID is not preset.
HRESULT CTestSetFactory::InitNewItem(CKxBaseField* entity, const VARIANT&, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  VARIANT folder;
  folder.vt = VT_I4;
  folder.lVal = FolderId();
  return entity->InitNewItem(folder, link);
}

HRESULT CTestSetFactory::get_Item(const VARIANT& id, IDispatch** item) {
  return KxFactoryItemDispatch(*this, id, item);
}

HRESULT CTestSetFactory::CreateItemData(RefPtr<CKxBaseField>& entity) {
  return KxCreateFactoryEntity<CTestSet, KxRegisteredEntityData<u"CKxBaseTestSet">>(*this, entity);
}

HRESULT CTestSetFactory::FillKxFields() {
  HRESULT hr = KxImplements_TestSetFactory<CTestSetFactory>::FillKxFields();
  if (FAILED(hr)) return hr;
  LockGuard lock(*this);
  // The generic fill has to succeed first, since the last field set is dereferenced here.
  fieldSets_[kFieldSetCount - 1]->Insert(CBstr(u"HAS_LINKAGE"));
  return S_OK;
}

HRESULT CTestSetFactory::FetchList(CFactoryFetchContext& context) {
  // The folder is read once, before the request is built, and the lock is not held while the
  // server answers.
  const LONG folder = FolderId();
  return FetchFilteredList(context, [&](CFRec& request) {
    // Only -1 leaves FOLDER out, so an unbound factory's list is not narrowed by folder. The
    // unattached folder, -2, is sent like any other.
    if (folder != CKxBaseTestSet::kNoFolder) request.AddItem(u"FOLDER", CBstr(std::to_string(folder).c_str()));
    request.AddItem(u"HAS_LINKAGE", CBstr());
    request.AddItem(u"INCLUDE_RELATED_DATA", CBstr());
    CComBSTR answer;
    Global::ServerCalls(Link()).GetTestSetValue(CComBSTR(request.GetRecordString().GetString()), &answer);
    return KxBstrText(answer);
  });
}

HRESULT CTestSetFactory::DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) {
  try {
    CBstr trimmed = ids;
    trimmed.Trim();
    if (!trimmed.IsEmpty()) {
      // The added commas make each id a whole item to search for. "10,0" becomes ",10,0," and
      // contains ",0,", so it is refused; "10,20" becomes ",10,20," and passes, although it has
      // zeros in it.
      CBstr listed(u",");
      listed += trimmed;
      listed += u",";
      if (wcsstr(listed.GetString(), u",0,"))
        return MakeKxErrorText(TESTSET_E_DELETE, CBstr(kTestSetRemoveDefaultText));
    }
    CFRec request;
    request.AddItem(u"IDS", ids.GetString());
    CComBSTR answer;
    Global::ServerCalls(Link()).DeleteTestSet(CComBSTR(request.GetRecordString().GetString()), &answer);
    record = KxBstrText(answer);
    // The deleted ids come from the server's reply and not from the request, so only what the
    // server reports is passed on as deleted.
    deletedIds = DeletedIdsOf(record);
    return S_OK;
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  } catch (...) {
    return MakeKxErrorCode(KxOLE_UNEXPECTED);
  }
}

HRESULT CTestSetFactory::AddItem(VARIANT itemData, IDispatch** item) {
  return KxPartMethod(KxImpl().Site(), "AddItem", [&]() -> HRESULT {
    if (!item) return E_POINTER;
    *item = nullptr;
    CFactoryAddingScope adding(*this);
    HRESULT hr = BeforeAddItem();
    if (FAILED(hr)) return hr;
    // Only VT_NULL asks for an unsaved test set. An empty VARIANT goes on to CreateOnServer, which
    // answers E_INVALIDARG.
    if (TestSetItemData(itemData).vt == VT_NULL) return KxImpl().OfferNewItem(item);
    return CreateOnServer(itemData, item);
  });
}

HRESULT CTestSetFactory::CreateOnServer(const VARIANT& itemData, IDispatch** item) {
  CComBSTR table(TableName().GetString());
  // The event comes before any check of the data, so a handler sees the item data as the caller
  // gave it and can veto it.
  if (Link().Fire_OnAddingItem(table, itemData) == VARIANT_FALSE)
    return Global::EventRefusalError(GetObjectCLSID(), KxIidOf<IBaseFactory>());
  NewTestSet testSet;
  testSet.folder = FolderId();
  const VARIANT& given = TestSetItemData(itemData);
  if (given.vt == VT_BSTR) {
    testSet.name = KxBstrText(given.bstrVal);
  } else if ((given.vt & VT_ARRAY) != 0 && (given.vt & VT_TYPEMASK) == VT_VARIANT) {
    // The array still belongs to the caller and is not destroyed here.
    SAFEARRAY* array = (given.vt & VT_BYREF) != 0 ? (given.pparray ? *given.pparray : nullptr) : given.parray;
    if (!array) return E_INVALIDARG;
    LONG lower = 0, upper = -1;
    HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
    if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &upper);
    if (FAILED(hr)) return hr;
    // Counting from the bounds accepts any lower bound: 0 to 1 and 1 to 2 both give 2 elements. An
    // empty array, 0 to -1, gives 0 and is refused.
    const LONG count = upper - lower + 1;
    if (count != 1 && count != 2)
      return KxMethodError(Global::KxCodeToHResult(TEST_E_CREATE), kTestSetArrayCountText);
    for (LONG i = 0; i < count; ++i) {
      LONG index = lower + i;
      // SafeArrayGetElement writes a copy, so each pass needs a fresh variable, which frees that
      // copy at the end of the pass.
      _variant_t element;
      hr = SafeArrayGetElement(array, &index, &element);
      if (FAILED(hr)) return hr;
      const VARIANT& value = TestSetItemData(element);
      if (i == 0) {
        _variant_t text;
        if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return E_INVALIDARG;
        testSet.name = KxBstrText(text.bstrVal);
      } else {
        _variant_t number;
        // The second element overrides the factory's folder. The text "37" gives 37, and an empty
        // element gives 0, which becomes -2 below.
        if (FAILED(VariantChangeType(&number, &value, 0, VT_I4))) return E_INVALIDARG;
        testSet.folder = number.lVal;
      }
    }
  } else {
    return E_INVALIDARG;
  }
  // The trimmed copy is what the server receives. A name of blanks only is empty after the trim
  // and is refused.
  CBstr name = testSet.name;
  name.Trim();
  if (name.IsEmpty()) return E_INVALIDARG;
  if (testSet.folder < 1) testSet.folder = CKxBaseTestSet::kUnattachedFolder;
  if (HoldsTestSetForbidden(testSet.name.GetString())) {
    CBstr text(u"The characters ");
    text += kTestSetForbiddenCharacters;
    text += u" are not allowed.";
    return KxMethodError(Global::KxCodeToHResult(KxOLE_INVALID_PARAM), text.GetString());
  }
  if (testSet.name.CompareNoCase(u"DEFAULT") == 0)
    return KxMethodError(Global::KxCodeToHResult(KxOLE_INVALID_PARAM), CKxBaseTestSet::kDefaultNameText);

  CFRec request;
  request.AddItem(u"FOLDER", CBstr(std::to_string(testSet.folder).c_str()));
  // In this request ID carries the new test set's name; in the reply the same field carries its
  // number.
  request.AddItem(u"ID", name);
  CComBSTR answer;
  Global::ServerCalls(Link()).PostTestSet(CComBSTR(request.GetRecordString().GetString()), &answer);
  CFRec reply(KxBstrText(answer));
  // Anything but exactly one record read counts as id 0, which the next line treats as a failure
  // along with -1.
  const LONG id = reply.ReadRecord() == 1 ? reply.GetLongValue(u"ID") : 0;
  if (id == 0 || id == -1) return MakeKxErrorId(KxOLE_UNEXPECTED, kTestSetNotCreatedText);
  VARIANT key;
  key.vt = VT_I4;
  key.lVal = id;
  CComPtr<IDispatch> made;
  const HRESULT hr = get_Item(key, &made);
  if (FAILED(hr)) return hr;
  // This VARIANT borrows the reference held by made and is not cleared. Detach must therefore wait
  // until the event is over; it then hands that one reference to the caller.
  VARIANT added;
  added.vt = VT_DISPATCH;
  added.pdispVal = made;
  Link().Fire_OnAddItem(table, added);
  *item = made.Detach();
  return S_OK;
}
