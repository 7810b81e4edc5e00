// CTestFactory: the subject binding, items, adding, the list fetch, deletion, versions,
// searchability, the repository storage and the data-hiding switch. The graphs are in
// test_factory_graphs.cpp.
#include "testplan/test_factory.h"

#include <cwchar>

#include "connection/link_services.h"
#include "connection/login_info.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "framework/entity_data_creators.h"
#include "framework/base_factory_related.h"
#include "framework/factory_adding_scope.h"
#include "framework/factory_list.h"
#include "connection/event_refusal.h"
#include "kx/com/combstr.h"
#include "kx/safearray.h"
#include "metadata/object_type_manager.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/helpers/extended_storage.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

// The owner type BindToFolder passes to InitializeFactory when a folder becomes the factory's
// owner.
constexpr LONG kTestFolderKind = 1;
// Tied to the switch in CreateOnServer: name, type, designer, subject. Its default branch takes
// index 3 and anything above, so a larger limit without new cases would let a fifth element
// overwrite the subject.
constexpr LONG kMaxArrayElements = 4;
constexpr WCHAR kLegacyClientText[] =
    u"You cannot create a test or business component from Drumlin in Tarnwell 11.0 or later.";
constexpr WCHAR kArrayCountText[] = u"Wrong number of array elements.";
constexpr WCHAR kRootSubjectText[] = u"Cannot add\\move test directly to the root subject.";
// Serves both as the set CreateOnServer tests a name against and as part of the error text shown
// to the caller, so an edit here changes the rule and the message together.
constexpr WCHAR kForbiddenCharacters[] = u"\\/:\"?'<>|*%";
constexpr WCHAR kCreateFailedText[] = u"Server failed to create requested object";
constexpr WCHAR kTestFactoryNoPermissionText[] = u"You do not have the required permissions to execute this action.";
// The names the server sends with a test beside the fields of its table, in this order.
constexpr const WCHAR* kExtraFieldNames[] = {u"TEST_COVER_COUNT", u"TEST_EXEC_DATE", u"TEST_EXEC_TIME",
                                             u"TEST_VCS_INFO", u"TEST_ORG_FULL_PATH", u"TS_STEP_PARAMS_DATA",
                                             u"ALERT_DATA", u"HAS_LINKAGE", u"HAS_TEST_PARAMS", u"TS_CLASS_NAME"};

// The VARIANT a by-reference VARIANT points at; the value itself otherwise.
const VARIANT& GivenFactoryValue(const VARIANT& data) {
  // Unwraps one level only, and a by-reference VARIANT with a null pointer comes back as it is.
  // The result refers into the caller's value without a copy, so that value must outlive it.
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal ? *data.pvarVal : data;
}

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

// Narrows a pair of pointers from both ends, so inner blanks stay: "  Log in " becomes "Log in". A
// text of blanks only ends with begin == end and gives an empty string, which CreateOnServer
// refuses.
CBstr Trimmed(const CBstr& text) {
  const WCHAR* begin = text.GetString();
  const WCHAR* end = begin + text.GetLength();
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
  return CBstr(std::u16string(begin, end).c_str());
}

bool HoldsAnyOf(const WCHAR* text, const WCHAR* characters) {
  for (; *text; ++text)
    for (const WCHAR* c = characters; *c; ++c)
      if (*text == *c) return true;
  return false;
}

// What AddItem sends for a test made at once.
struct NewTest {
  CBstr name;
  CBstr type;
  CBstr designer;
  // -1 means no subject is known; CreateOnServer then leaves SUBJECT out of the request.
  LONG subject = -1;
};

}  // namespace

// Accepts a number as it is and parses a text key for its numeric id. Any other VARIANT type gives
// -1, the value that FetchList and CreateOnServer read as "no subject".
LONG CTestFactory::SubjectOfKey(const VARIANT& key) {
  if (key.vt == VT_I4) return key.lVal;
  if (key.vt == VT_BSTR) return CExtensibleID::ParseNumericId(KxBstrText(key.bstrVal));
  return -1;
}

LONG CTestFactory::SubjectId() {
  LockGuard lock(*this);
  return subjectId_;
}

HRESULT CTestFactory::InitializeFactory(LONG ownerType, const VARIANT& ownerId, bool ownerVirtual,
                                        const CRemApiLinkXPtr& link) {
  {
    // The inner block ends the lock before the generic binding runs, so the base class is not
    // called with it held.
    LockGuard lock(*this);
    subjectId_ = SubjectOfKey(ownerId);
  }
  return CBaseFactory::InitializeFactory(ownerType, ownerId, ownerVirtual, link);
}

HRESULT CTestFactory::InitializeFactory(LONG ownerKind, const VARIANT& ownerKey, VARIANT_BOOL newOwner,
                                        const CRemApiLinkXPtr& link) {
  return KxPartMethod(KxImpl().Site(), "InitializeFactory", [&]() -> HRESULT {
    // The comparison yields a bool, which selects the overload above rather than this VARIANT_BOOL
    // one. Passing newOwner on unchanged would make the method call itself without end.
    return InitializeFactory(ownerKind, ownerKey, newOwner != VARIANT_FALSE, link);
  });
}

HRESULT CTestFactory::ReadListReply(const CBstr& reply) { return Global::ReadRelatedRecord(*this, reply); }

// Turns a server reply into a list object in three steps: the reply is parsed into ids under the
// lock, records of other tables are forwarded, and a list of CTest items is built over the ids. On
// success the VARIANT holds one reference that the caller must release.
HRESULT CTestFactory::ListFromReply(const CBstr& reply, const CBstr& filter, VARIANT* list) {
  if (!list) return E_POINTER;
  // Initialises without releasing earlier contents, so the caller must not pass a VARIANT that
  // still owns something. On every later failure it stays VT_EMPTY.
  VariantInit(list);
  try {
    std::vector<_variant_t> ids;
    CFactoryReplyContext context;
    // The context only points at the reply, the filter and the local id vector, so it must not be
    // used after this call returns.
    context.reply = &reply;
    context.filter = &filter;
    context.ids = &ids;
    HRESULT hr = S_OK;
    {
      LockGuard lock(*this);
      hr = ParseListReply(context);
    }
    // Outside the factory's lock; they are a help for the other factories' caches only.
    static_cast<void>(ForwardOtherTableRecords(context.otherTableRecords));
    // The parse result is tested only here, so records of other tables collected before a failed
    // parse are still forwarded.
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFactory> self;
    hr = GetUnknown()->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&self));
    if (FAILED(hr)) return hr;
    FactoryListArguments arguments;
    arguments.link = &Link();
    arguments.tableName = TableName();
    arguments.filterText = filter;
    arguments.factory = self;
    // Points into the local vector; ids must not be changed or destroyed before CreateFactoryList
    // has returned.
    arguments.ids = ids.data();
    arguments.idCount = static_cast<LONG>(ids.size());
    arguments.serverBacked = true;
    CComPtr<IList> made;
    hr = CreateFactoryList<CTest>(arguments, &made);
    if (FAILED(hr)) return hr;
    IDispatch* dispatch = nullptr;
    // QueryInterface adds the reference that the VARIANT takes over below, while made gives up its
    // own at the end of the block.
    if (!made || FAILED(made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch))) || !dispatch)
      return E_NOINTERFACE;
    list->vt = VT_DISPATCH;
    list->pdispVal = dispatch;
    return S_OK;
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  } catch (...) {
    return MakeKxErrorCode(KxOLE_UNEXPECTED);
  }
}

HRESULT CTestFactory::BindToFolder(const VARIANT& folderKey, const CRemApiLinkXPtr& link) {
  // The literal false is a bool, so this picks the bool overload and does not pass through the
  // KxPartMethod wrapper of the other one.
  return InitializeFactory(kTestFolderKind, folderKey, false, link);
}

// The VARIANT given by the caller is ignored: a new item takes the subject this factory is bound
// to, or -1 when it has none.
HRESULT CTestFactory::InitNewItem(CKxBaseField* entity, const VARIANT&, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  VARIANT subject;
  subject.vt = VT_I4;
  subject.lVal = SubjectId();
  return entity->InitNewItem(subject, link);
}

HRESULT CTestFactory::get_Item(const VARIANT& id, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  // Holds the data object only for the length of the call. The caller's reference comes from the
  // QueryInterface on the controlling COM object at the end.
  RefPtr<CKxBaseField> entity;
  HRESULT hr = GetItem(id, &entity);
  if (FAILED(hr)) return hr;
  IUnknown* owner = entity.IsNull() ? nullptr : entity->GetControllingUnknown();
  if (!owner) return E_UNEXPECTED;
  return owner->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(item));
}

HRESULT CTestFactory::CreateItemData(RefPtr<CKxBaseField>& entity) {
  const CObjectTypeInfo* type = TypeDescriptor();
  // A factory without a type descriptor of its own falls back to the registered type of its table.
  if (!type) type = Global::GetObjectTypeManager().FindByTableName(TableName().GetString());
  if (!type) return E_UNEXPECTED;
  RefPtr<CKxBaseField> data;
  HRESULT hr = Global::CreateEntityData(type, u"CKxBaseTest", data);
  if (FAILED(hr)) return hr;
  if (data.IsNull()) return E_POINTER;
  // A creator that binds its own COM object (the business-process tests') hands it over as it is.
  if (!data->GetControllingUnknown()) {
    // CTest is made only around a CKxBaseTest; other unbound data objects are refused before a COM
    // object is created for them.
    if (!dynamic_cast<CKxBaseTest*>(data.Get()))
      return Global::MakeError(E_NOTIMPL, u"CTest is not available.", GetObjectCLSID(), KxIidOf<IBaseFactory>());
    CComPtr<CTest> made;
    hr = KxCreate<CTest>(&made);
    if (FAILED(hr)) return hr;
    hr = Global::BindEntityData(made->GetUnknown(), Link(), data);
    if (FAILED(hr)) return hr;
    // The holder counts the COM object, which owns the data object.
    entity = MakeComRefPtr<CKxBaseField>(data.Get());
    return S_OK;
  }
  entity = data;
  return S_OK;
}

HRESULT CTestFactory::FillKxFields() {
  HRESULT hr = KxImplements_TestFactory<CTestFactory>::FillKxFields();
  if (FAILED(hr)) return hr;
  // Taken only after the generic fill has returned; from here on the field sets are changed under
  // it.
  LockGuard lock(*this);
  CFieldSet& set = *fieldSets_[0];
  for (const WCHAR* name : kExtraFieldNames) set.Insert(CBstr(name));
  // The mark comes after the extra names are in, and it is set on all sets although only the first
  // one receives those names.
  for (const RefPtr<CFieldSet>& each : fieldSets_) each->MarkFilled();
  return S_OK;
}

HRESULT CTestFactory::FetchList(CFactoryFetchContext& context) {
  LONG subject = -1;
  bool ignoreHiding = false;
  {
    // Copies both settings under the lock and lets it go before the server call, so a slow fetch
    // does not block other users of the factory. A change made meanwhile counts from the next
    // fetch.
    LockGuard lock(*this);
    subject = subjectId_;
    ignoreHiding = ignoreDataHiding_;
  }
  // The lambda adds the test's own items to the request it is handed and returns the reply text. A
  // factory bound to subject 12 sends SUBJECT_ID "12"; an unbound one sends no SUBJECT_ID, so the
  // request is not limited to a folder.
  return FetchFilteredList(context, [&](CFRec& request) {
    if (subject != -1) request.AddItem(u"SUBJECT_ID", CBstr(std::to_string(subject).c_str()));
    if (ignoreHiding) request.AddItem(u"HIDING", u"Y");
    request.AddItem(u"HAS_LINKAGE", CBstr());
    CComBSTR answer;
    Global::ServerCalls(Link()).GetTestValue(CComBSTR(request.GetRecordString().GetString()), &answer);
    return KxBstrText(answer);
  });
}

HRESULT CTestFactory::DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) {
  try {
    CFRec request;
    request.AddItem(u"IDS", ids.GetString());
    CComBSTR answer;
    Global::ServerCalls(Link()).DeleteTest(CComBSTR(request.GetRecordString().GetString()), &answer);
    record = KxBstrText(answer);
    // Read from the server's reply rather than from the ids asked for, so the caller learns what
    // the server reported as deleted.
    deletedIds = DeletedIdsOf(record);
    return S_OK;
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  } catch (...) {
    return MakeKxErrorCode(KxOLE_UNEXPECTED);
  }
}

HRESULT CTestFactory::AddItem(VARIANT itemData, IDispatch** item) {
  return KxPartMethod(KxImpl().Site(), "AddItem", [&]() -> HRESULT {
    // Cleared before any check, so each refusal below leaves the caller with a null item. The
    // legacy client test also comes before the null pointer test and therefore answers first.
    if (item) *item = nullptr;
    CLoginInfo* login = Link().LoginInfo();
    if (login && login->IsLegacyTestToolClient()) return KxMethodError(Global::KxCodeToHResult(TEST_E_CREATE), kLegacyClientText);
    if (!item) return E_POINTER;
    // A named local, so that the scope lasts through BeforeAddItem and the creation and ends on
    // every return path.
    CFactoryAddingScope adding(*this);
    HRESULT hr = BeforeAddItem();
    if (FAILED(hr)) return hr;
    const VARIANT& given = GivenFactoryValue(itemData);
    if (given.vt == VT_EMPTY) return E_INVALIDARG;
    // VT_NULL asks for a new item that is not posted here, while other values, VT_EMPTY apart, go
    // to CreateOnServer and are posted at once.
    if (given.vt == VT_NULL) return KxImpl().OfferNewItem(item);
    // Passes the original argument, not the unwrapped one, because the adding event hands the
    // caller's own VARIANT to its listeners.
    return CreateOnServer(itemData, item);
  });
}

// Creates the test on the server in one call: ask the listeners, set defaults, overlay the
// caller's values, check name and subject, post, then load the new test by its id. Nothing reaches
// PostTest until the checks have passed.
HRESULT CTestFactory::CreateOnServer(const VARIANT& itemData, IDispatch** item) {
  CComBSTR table(TableName().GetString());
  if (Link().Fire_OnAddingItem(table, itemData) == VARIANT_FALSE)
    return Global::EventRefusalError(GetObjectCLSID(), KxIidOf<IBaseFactory>());
  NewTest test;
  // Type, designer and subject get defaults first, so a plain name or a short array is enough. An
  // array of two elements sets name and type and keeps the session's user and the factory's
  // subject.
  HRESULT hr = GetDefaultSubtypeId(Link(), test.type);
  if (FAILED(hr)) return hr;
  CKxUserSession* session = Link().UserSession();
  if (!session) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  test.designer = session->UserName();
  test.subject = SubjectId();

  const VARIANT& given = GivenFactoryValue(itemData);
  if ((given.vt & VT_ARRAY) != 0) {
    // An array by reference carries a pointer to the array pointer, and either may be null; both
    // cases end as E_INVALIDARG below.
    SAFEARRAY* array = (given.vt & VT_BYREF) != 0 ? (given.pparray ? *given.pparray : nullptr) : given.parray;
    if (!array || (given.vt & VT_TYPEMASK) != VT_VARIANT) return E_INVALIDARG;
    LONG lower = 0, upper = -1;
    hr = SafeArrayGetLBound(array, 1, &lower);
    if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &upper);
    if (FAILED(hr)) return hr;
    // Counts from the array's own bounds, which need not start at 0: bounds 1 to 3 give 3
    // elements, read at indexes 1, 2 and 3. An empty array gives 0, leaves the name empty and is
    // refused further down.
    const LONG count = upper - lower + 1;
    if (count > kMaxArrayElements) return KxMethodError(Global::KxCodeToHResult(TEST_E_CREATE), kArrayCountText);
    for (LONG i = 0; i < count; ++i) {
      LONG index = lower + i;
      _variant_t element;
      hr = SafeArrayGetElement(array, &index, &element);
      if (FAILED(hr)) return hr;
      // An element can itself be a by-reference VARIANT, so it is unwrapped like the argument.
      const VARIANT& value = GivenFactoryValue(element);
      switch (i) {
        case 0: test.name = CBstr(value); break;
        case 1: test.type = CBstr(value); break;
        case 2: test.designer = CBstr(value); break;
        default: {
          _variant_t number;
          hr = VariantChangeType(&number, &value, 0, VT_I4);
          if (FAILED(hr)) return E_INVALIDARG;
          test.subject = number.lVal;
          break;
        }
      }
    }
  } else {
    test.name = CBstr(given);
  }
  // The checks and the request use the trimmed name, so " Login " is posted as "Login".
  const CBstr name = Trimmed(test.name);
  if (name.IsEmpty()) return E_INVALIDARG;
  if (HoldsAnyOf(name.GetString(), kForbiddenCharacters)) {
    CBstr text(u"The characters ");
    text += kForbiddenCharacters;
    text += u" are not allowed.";
    return KxMethodError(Global::KxCodeToHResult(KxOLE_INVALID_PARAM), text.GetString());
  }
  const ProjectDataRef& project = ProjectData();
  // Compares the final subject, whether it came from the array or from the factory. Without
  // project data the root is not known here and the check is skipped.
  if (!project.IsNull() && test.subject == project->Settings().SubjectId())
    return KxMethodError(Global::KxCodeToHResult(KxOLE_INVALID_PARAM), kRootSubjectText);

  CFRec request;
  request.AddItem(u"NAME", name);
  request.AddItem(u"TYPE", test.type);
  request.AddItem(u"TESTER", test.designer);
  if (test.subject != -1) request.AddItem(u"SUBJECT", CBstr(std::to_string(test.subject).c_str()));
  CComBSTR answer;
  HRESULT exists = S_OK;
  CBstr existsText;
  try {
    Global::ServerCalls(Link()).PostTest(CComBSTR(request.GetRecordString().GetString()), &answer);
  } catch (const _com_error& error) {
    // The low 16 bits of the HRESULT carry the error code. Only "test exists" is held back for
    // later; any other error leaves this method as an exception.
    if ((error.Error() & 0xFFFF) != KxOLE_TEST_EXISTS) throw;
    exists = error.Error();
    // Copied now because the error object is gone once the handler ends, while the text is needed
    // for the final return.
    existsText = CBstr(error.Description().length() ? static_cast<const WCHAR*>(error.Description()) : u"");
  }
  CFRec reply(KxBstrText(answer));
  const LONG id = reply.ReadRecord() == 1 ? reply.GetLongValue(u"ID") : 0;
  // Without an "exists" error, a reply that has no record or an id of 0 or -1 counts as a failed
  // creation.
  if ((id == 0 || id == -1) && exists == S_OK)
    return KxMethodError(Global::KxCodeToHResult(KxOLE_UNEXPECTED), kCreateFailedText);
  VARIANT key;
  key.vt = VT_I4;
  key.lVal = id;
  CComPtr<IDispatch> made;
  hr = get_Item(key, &made);
  if (FAILED(hr)) return hr;
  VARIANT added;
  // Borrows the reference held by made, so this VARIANT must not be cleared; the reference goes to
  // the caller through Detach after the event.
  added.vt = VT_DISPATCH;
  added.pdispVal = made;
  Link().Fire_OnAddItem(table, added);
  *item = made.Detach();
  // The "exists" error is reported last, after the item has been handed out, so here a failure
  // code comes with a set item that the caller has to release.
  if (exists != S_OK) return KxMethodError(exists, existsText.GetString());
  return S_OK;
}

HRESULT CTestFactory::ViewVersion(VARIANT itemKey, LONG versionNumber, IDispatch** item) {
  return KxPartMethod(KxImpl().Site(), "ViewVersion", [&]() -> HRESULT {
    if (!item) return E_POINTER;
    *item = nullptr;
    CKxUserSession* session = Link().UserSession();
    if (!session) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    _variant_t number;
    // Converts the key, so a numeric text such as "42" works as well as a number; a key that does
    // not convert gives E_INVALIDARG.
    const HRESULT hr = VariantChangeType(&number, &GivenFactoryValue(itemKey), 0, VT_I4);
    if (FAILED(hr)) return E_INVALIDARG;
    // Builds a key from domain, project, id, table and version, and get_Item then looks the item
    // up by its text form, as it does any other key.
    const CVersionedID id(session->DomainName(), session->ProjectName(), number.lVal, TableName(), versionNumber);
    _variant_t text(id.ToString().GetString());
    return get_Item(text, item);
  });
}

HRESULT CTestFactory::get_CheckedOutEntitiesCount(LONG* count) {
  return KxPartMethod(KxImpl().Site(), "get_CheckedOutEntitiesCount", [&]() -> HRESULT {
    if (!count) return E_POINTER;
    *count = 0;
    try {
      CFRec request;
      request.AddItem(u"OBJTYPE", CBstr(std::to_string(EntityType()).c_str()));
      request.AddItem(u"TABLE_NAME", TableName());
      CComBSTR answer;
      Global::ServerCalls(Link()).GenericFRecCall(CComBSTR(u"GetCheckedOutCount"),
                                                  CComBSTR(request.GetRecordString().GetString()), &answer);
      CFRec reply(KxBstrText(answer));
      // The count stays 0 with S_OK when the reply holds no record.
      if (reply.ReadRecord() == 1) *count = reply.GetLongValue(u"VC_CHECKED_OUT_COUNT");
      return S_OK;
    } catch (const _com_error& error) {
      return MakeKxErrorFromComError(error);
    } catch (...) {
      return MakeKxErrorCode(KxOLE_UNEXPECTED);
    }
  });
}

HRESULT CTestFactory::IsSearchable(VARIANT_BOOL* searchable) {
  return KxPartMethod(KxImpl().Site(), "IsSearchable", [&]() -> HRESULT {
    if (!searchable) return E_POINTER;
    *searchable = VARIANT_FALSE;
    CKxUserSession* session = Link().UserSession();
    // Either table is enough, the tests or their steps. Without a session the answer is
    // VARIANT_FALSE with S_OK, not an error.
    if (session && (session->IsSearchableTable(CBstr(u"TEST")) || session->IsSearchableTable(CBstr(u"DESSTEPS"))))
      *searchable = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT CTestFactory::get_RepositoryStorage(IDispatch** storage) {
  return KxPartMethod(KxImpl().Site(), "get_RepositoryStorage", [&]() -> HRESULT {
    if (!storage) return E_POINTER;
    *storage = nullptr;
    CKxUserSession* session = Link().UserSession();
    const ProjectDataRef& project = ProjectData();
    if (!session || project.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    // Builds cache folder, project folder and "Test": C:\Cache and P1 give C:\Cache\P1\Test. This
    // is the level under which GetTestStoragePath places the folders of plain test ids, so the two
    // must stay in step.
    CBstr client = CRemApiLinkXPtr::GetClientCacheFolder(Link());
    client += u"\\";
    client += session->ProjectFolderId();
    client += u"\\Test";
    CComPtr<_IKxServerLinkServices> services;
    const HRESULT hr = Global::CreateLinkServices(Link(), &services);
    if (FAILED(hr)) return hr;
    return Global::CreateExtendedStorage(services, client, project->Settings().TestRepository(), false, storage);
  });
}

HRESULT CTestFactory::get_IgnoreDataHiding(VARIANT_BOOL* ignore) {
  return KxPartMethod(KxImpl().Site(), "get_IgnoreDataHiding", [&]() -> HRESULT {
    // The right is checked before the pointer, so a caller without it gets the permission error
    // even for a null argument.
    if (!Global::IsTestPlanAdministrator(Link()))
      return KxMethodError(Global::KxCodeToHResult(FIELD_E_NO_PERMISSION), kTestFactoryNoPermissionText);
    if (!ignore) return E_POINTER;
    LockGuard lock(*this);
    *ignore = ignoreDataHiding_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CTestFactory::put_IgnoreDataHiding(VARIANT_BOOL ignore) {
  return KxPartMethod(KxImpl().Site(), "put_IgnoreDataHiding", [&]() -> HRESULT {
    if (!Global::IsTestPlanAdministrator(Link()))
      return KxMethodError(Global::KxCodeToHResult(FIELD_E_NO_PERMISSION), kTestFactoryNoPermissionText);
    LockGuard lock(*this);
    // Only VARIANT_TRUE (-1) switches the flag on; another nonzero value such as 1 switches it
    // off. Nothing is fetched here: the flag takes effect when FetchList next builds a request.
    ignoreDataHiding_ = ignore == VARIANT_TRUE;
    return S_OK;
  });
}
