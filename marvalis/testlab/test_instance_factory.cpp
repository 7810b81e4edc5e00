// CTSTestFactory: the owner binding, item keys, adding, the list fetch and deletion.
#include "testlab/test_instance_factory.h"

#include <cwchar>
#include <initializer_list>
#include <string>
#include <vector>

#include "connection/event_refusal.h"
#include "connection/factory_getters.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "framework/entity_data_creators.h"
#include "framework/factory_adding_scope.h"
#include "framework/factory_entity_items.h"
#include "framework/factory_list.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/text.h"
#include "kx/safearray.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"
#include "testplan.h"

namespace {

// The numeric texts are looked up by id, while the literal texts below are passed on as they
// stand.
constexpr UINT kTestInstanceNotCreatedText = 218;  // "Server failed to create requested object"
constexpr WCHAR kTestInstanceArrayCountText[] = u"Wrong number of array elements.";
constexpr WCHAR kTestInstanceInvalidObjectText[] = u"Invalid object has been passed.";
constexpr WCHAR kTestInstanceTestMissingText[] = u"The test is not found.";
constexpr WCHAR kTestInstanceStepParamsPrefix[] = u"[include_step_params]";
// Must equal the length of the prefix above, because FetchList both compares and skips this many
// characters.
constexpr size_t kTestInstanceStepParamsLength = 21;
// The same event number with which the instance's data object takes over its test set id and
// TC_CYCLE_ID.
constexpr LONG kTestInstanceFactoryOwnerMoved = 9;
constexpr CReplyIdRule kTestInstancesAddedReply{u"ID", VT_I4, true};

// The VARIANT a by-reference VARIANT points at; the value itself otherwise.
const VARIANT& TestInstanceItemData(const VARIANT& data) {
  // Only one level is followed. A by-reference VARIANT with a null pointer is returned as it is,
  // so callers still get a valid reference, which lives only as long as the caller's value.
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal ? *data.pvarVal : data;
}

CBstr TestInstanceKeyNumber(LONG number) { return CBstr(std::to_string(number).c_str()); }

// The numbers joined with "~".
CBstr TestInstanceKeyText(std::initializer_list<LONG> numbers) {
  // {5, 7, 1} gives "5~7~1". An empty text marks the first number, which works because no number
  // turns into an empty text; -1 is written out as "-1".
  CBstr text;
  for (const LONG number : numbers) {
    if (!text.IsEmpty()) text += u"~";
    text += TestInstanceKeyNumber(number);
  }
  return text;
}

// The object of a VT_DISPATCH / VT_UNKNOWN value (direct or by reference), else null.
IUnknown* TestInstanceItemObject(const VARIANT& value) {
  // The mask removes the by-reference and array bits, so the array bit has to be tested
  // separately: an array of objects is not an object.
  const VARTYPE type = value.vt & VT_TYPEMASK;
  if ((type != VT_DISPATCH && type != VT_UNKNOWN) || (value.vt & VT_ARRAY) != 0) return nullptr;
  // Reading through the IUnknown members also serves VT_DISPATCH, since IDispatch derives from
  // IUnknown and the members share storage. The pointer is borrowed: no reference is added, so it
  // must not outlive the VARIANT.
  if ((value.vt & VT_BYREF) != 0) return value.ppunkVal ? *value.ppunkVal : nullptr;
  return value.punkVal;
}

// The elements of a VARIANT array value; false when the value is none.
bool TestInstanceArrayElements(const VARIANT& value, std::vector<_variant_t>& elements, HRESULT& hr) {
  // The two results answer different questions: the return value says whether the value was an
  // array, hr whether it could be read. Callers must check hr after true, because elements may
  // then be incomplete.
  hr = S_OK;
  if ((value.vt & VT_ARRAY) == 0) return false;
  SAFEARRAY* array = (value.vt & VT_BYREF) != 0 ? (value.pparray ? *value.pparray : nullptr) : value.parray;
  // A null array still counts as an array, so the caller reports E_INVALIDARG instead of trying
  // the value as a text, object or number.
  if (!array) {
    hr = E_INVALIDARG;
    return true;
  }
  // The loop runs from the array's own lower bound, so arrays that start at 1 work like those that
  // start at 0. An empty array has an upper bound below its lower one and yields no elements.
  LONG lower = 0, upper = -1;
  hr = SafeArrayGetLBound(array, 1, &lower);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &upper);
  for (LONG index = lower; SUCCEEDED(hr) && index <= upper; ++index) {
    _variant_t element;
    // Elements of a VARIANT array keep their own type, objects included; elements of other arrays
    // are read as LONG numbers.
    if ((value.vt & VT_TYPEMASK) == VT_VARIANT) {
      hr = SafeArrayGetElement(array, &index, &element);
    } else {
      LONG number = 0;
      hr = SafeArrayGetElement(array, &index, &number);
      element = _variant_t(number);
    }
    // A by-reference VARIANT element is replaced by a copy of what it points at, so the collected
    // element no longer depends on the caller's variable.
    elements.push_back(_variant_t(TestInstanceItemData(element)));
  }
  return true;
}

// The ID of an object's IBaseField as a number; 5100 when it has none.
HRESULT TestInstanceObjectId(IUnknown* object, LONG& id) {
  CComPtr<IBaseField> field;
  if (!object || FAILED(object->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&field))))
    return KxMethodError(Global::KxCodeToHResult(KxOLE_INVALID_PARAM), kTestInstanceInvalidObjectText);
  _variant_t value, number;
  // The ID comes back as a VARIANT of whatever type the object uses. One that can't be converted
  // to a number fails with the conversion's error, and id stays unchanged.
  HRESULT hr = field->get_ID(&value);
  if (FAILED(hr)) return hr;
  hr = VariantChangeType(&number, &value, 0, VT_I4);
  if (FAILED(hr)) return hr;
  id = number.lVal;
  return S_OK;
}

}  // namespace

LONG CTSTestFactory::TestSetId() {
  // -1 means that the factory is not bound to a test set; KeyOf and MapReplyKeys build on that
  // value.
  LockGuard lock(*this);
  return testSetId_;
}

HRESULT CTSTestFactory::InitializeFactory(LONG ownerType, const VARIANT& ownerId, bool ownerVirtual,
                                          const CRemApiLinkXPtr& link) {
  {
    LockGuard lock(*this);
    // Reset first, so that binding to another kind of owner, such as a folder, doesn't keep the
    // test set of an earlier binding.
    testSetId_ = -1;
    if (ownerType == kTestSetOwnerType) {
      // A number is taken directly. Any other type goes through its text, so that ParseNumericId
      // can take the numeric id from it; a value without a text form leaves -1.
      if (ownerId.vt == VT_I4) {
        testSetId_ = ownerId.lVal;
      } else {
        _variant_t text;
        if (SUCCEEDED(VariantChangeType(&text, &ownerId, 0, VT_BSTR)))
          testSetId_ = CExtensibleID::ParseNumericId(KxBstrText(text.bstrVal));
      }
    }
  }
  // The block above has ended, so the generic initialization runs without the lock taken there,
  // and with the test set id already in place.
  return KxImplements_TSTestFactory<CTSTestFactory>::InitializeFactory(ownerType, ownerId, ownerVirtual, link);
}

HRESULT CTSTestFactory::BindToTestSet(const VARIANT& testSetKey, bool isNew, const CRemApiLinkXPtr& link) {
  // A test set that is new is passed on as a virtual owner.
  return InitializeFactory(kTestSetOwnerType, testSetKey, isNew, link);
}

HRESULT CTSTestFactory::BindAsFlatView(const VARIANT& folderKey, const CBstr& folderPath,
                                       const CRemApiLinkXPtr& link) {
  {
    // A path that isn't empty is what switches FetchList to the flat view, so it is stored before
    // the generic binding starts. The test set id becomes -1, as the owner is a folder.
    LockGuard lock(*this);
    folderPath_ = folderPath;
  }
  return InitializeFactory(kFolderOwnerType, folderKey, false, link);
}

LONG CTSTestFactory::OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) {
  // The new id is stored before the generic handling, which therefore already sees the factory
  // under its moved owner. The text is read as a decimal number up to the first character that
  // doesn't fit.
  if (payload.event == kTestInstanceFactoryOwnerMoved) {
    LockGuard lock(*this);
    testSetId_ = static_cast<LONG>(wcstol(payload.text.GetString(), nullptr, 10));
  }
  return KxImplements_TSTestFactory<CTSTestFactory>::OnNotify(payload, link);
}

HRESULT CTSTestFactory::InitNewItem(CKxBaseField* entity, const VARIANT&, const CRemApiLinkXPtr& link) {
  // The parent argument is ignored: the entity always gets this factory's own test set id as its
  // parent, -1 when there is none. The VARIANT holds a plain number and needs no clearing.
  if (!entity) return E_POINTER;
  VARIANT testSet;
  testSet.vt = VT_I4;
  testSet.lVal = TestSetId();
  return entity->InitNewItem(testSet, link);
}

HRESULT CTSTestFactory::KeyOf(const VARIANT& id, CBstr& key, bool& mapped) {
  // Stays false for a composite key that was merely built. True tells get_Item that key now holds
  // the item's real key, found in the project's key mapping.
  mapped = false;
  const VARIANT& given = TestInstanceItemData(id);
  const LONG testSet = TestSetId();
  std::vector<_variant_t> elements;
  HRESULT hr = S_OK;
  if (TestInstanceArrayElements(given, elements, hr)) {
    if (FAILED(hr)) return hr;
    std::vector<LONG> numbers;
    // Each element must convert to a number; a single one that doesn't makes the whole key
    // invalid.
    for (const _variant_t& element : elements) {
      _variant_t number;
      if (FAILED(VariantChangeType(&number, &element, 0, VT_I4))) return E_INVALIDARG;
      numbers.push_back(number.lVal);
    }
    // With test set 5, {7} gives "5~7" and {7, 1} gives "5~7~1". Without a test set, {7, 1} stays
    // "7~1".
    if (numbers.size() == 1) {
      key = TestInstanceKeyText({testSet, numbers[0]});
    } else if (numbers.size() == 2) {
      key = testSet == -1 ? TestInstanceKeyText({numbers[0], numbers[1]})
                          : TestInstanceKeyText({testSet, numbers[0], numbers[1]});
    } else if (numbers.size() == 3) {
      // Three elements come in the order test, instance, test set, so the last one moves to the
      // front: {7, 1, 5} gives "5~7~1", whatever test set the factory has.
      key = TestInstanceKeyText({numbers[2], numbers[0], numbers[1]});
    } else {
      return MakeKxErrorText(KxOLE_INVALID_PARAM_NUM, CBstr(kTestInstanceArrayCountText));
    }
  } else if (given.vt == VT_BSTR) {
    key = KxBstrText(given.bstrVal);
    // An extensible id may not be prefixed, as that would turn it into a different key. Without a
    // known test set there is nothing to put in front.
    if (!CExtensibleID::IsExtensibleIdText(key) && testSet != -1) {
      const WCHAR* first = wcschr(key.GetString(), u'~');
      // Only a text with exactly one "~" is completed: in test set 5, "7~1" becomes "5~7~1". A
      // text with two already names its test set, and one with none is no composite key.
      if (first && !wcschr(first + 1, u'~')) {
        CBstr prefixed = TestInstanceKeyNumber(testSet);
        prefixed += u"~";
        prefixed += key;
        key = prefixed;
      }
    }
  } else {
    // Plain numbers and other types take the generic key and skip the mapping, which is looked up
    // only for keys with "~".
    return KxImplements_TSTestFactory<CTSTestFactory>::IdToKey(id, key);
  }
  // MapReplyKeys enters the composite keys of fetched instances here, so "5~7~1" can lead to the
  // instance's real key. An empty target or "-1" counts as no mapping, and the composite key is
  // kept.
  if (key.Find(u'~') >= 0 && !ProjectData().IsNull()) {
    const CBstr target = ProjectData()->GetKeyMapping(key);
    if (!target.IsEmpty() && target.Compare(u"-1") != 0) {
      key = target;
      mapped = true;
    }
  }
  return S_OK;
}

HRESULT CTSTestFactory::IdToKey(const VARIANT& id, CBstr& key) {
  try {
    bool mapped = false;
    // Callers of this method need only the key, so the mapped flag is dropped.
    return KeyOf(id, key, mapped);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CTSTestFactory::get_Item(const VARIANT& id, IDispatch** item) {
  try {
    const VARIANT& given = TestInstanceItemData(id);
    // "<test>~<instance>|<id>": the instance of the id after the bar.
    if (given.vt == VT_BSTR && given.bstrVal) {
      // AddItem builds such texts: "7~1|345" asks for instance 345, and the part before the bar is
      // not used. This must come before KeyOf, which would take the text for a composite key.
      if (const WCHAR* bar = wcschr(given.bstrVal, u'|'))
        return KxFactoryItemDispatch(*this, _variant_t(static_cast<LONG>(wcstol(bar + 1, nullptr, 10))), item);
    }
    if (given.vt == VT_BSTR || (given.vt & VT_ARRAY) != 0) {
      CBstr key;
      bool mapped = false;
      const HRESULT hr = KeyOf(given, key, mapped);
      // A malformed array or text is refused here, before any item is looked up.
      if (FAILED(hr)) return hr;
      if (mapped) return KxFactoryItemDispatch(*this, _variant_t(key.GetString()), item);
    }
    // When no mapping was found, the id is handed on as given and the key built above is dropped.
    // The instance's data object reads array and "~" keys itself in Initialize.
    return KxFactoryItemDispatch(*this, id, item);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CTSTestFactory::CreateItemData(RefPtr<CKxBaseField>& entity) {
  return KxCreateFactoryEntity<CTSTest, KxRegisteredEntityData<u"CKxBaseTSTest">>(*this, entity);
}

HRESULT CTSTestFactory::FillKxFields() {
  // The generic fill has to succeed first; the four extra names are then put under the lock into
  // the last field set only.
  HRESULT hr = KxImplements_TSTestFactory<CTSTestFactory>::FillKxFields();
  if (FAILED(hr)) return hr;
  LockGuard lock(*this);
  for (const WCHAR* name : {u"TS_STEP_PARAMS_DATA", u"ALERT_DATA", u"HAS_LINKAGE", u"TEST_INSTANCE_COVER_COUNT"})
    fieldSets_[kFieldSetCount - 1]->Insert(CBstr(name));
  return S_OK;
}

void CTSTestFactory::MapReplyKeys(const CBstr& reply) {
  if (ProjectData().IsNull()) return;
  const LONG testSet = TestSetId();
  CFRec records(reply);
  while (records.ReadRecord() == 1) {
    if (!records.IsAttribute(u"ID")) continue;
    // The factory's test set is just the default. In a flat view it is -1, and TC_CYCLE_ID from
    // the record's FIELDS supplies the real one.
    LONG test = -1, instance = -1, cycle = testSet;
    const WCHAR* fields = records.GetValue(u"FIELDS");
    // FIELDS holds a record nested as text, so it needs a reader of its own. Without it, the
    // values are looked for directly in the outer record.
    if (fields && *fields) {
      CFRec values(fields);
      if (values.ReadRecord() == 1) {
        if (values.IsAttribute(u"TC_TEST_ID")) test = values.GetLongValue(u"TC_TEST_ID");
        if (values.IsAttribute(u"TC_TEST_INSTANCE")) instance = values.GetLongValue(u"TC_TEST_INSTANCE");
        if (values.IsAttribute(u"TC_CYCLE_ID")) cycle = values.GetLongValue(u"TC_CYCLE_ID");
      }
    } else {
      if (records.IsAttribute(u"TC_TEST_ID")) test = records.GetLongValue(u"TC_TEST_ID");
      if (records.IsAttribute(u"TC_TEST_INSTANCE")) instance = records.GetLongValue(u"TC_TEST_INSTANCE");
    }
    // Without both numbers the composite key would be incomplete, so the record gets no mapping.
    if (test == -1 || instance == -1) continue;
    CBstr itemKey;
    // The generic IdToKey gives the key in the form used for a plain numeric id, which is the form
    // that KeyOf returns to get_Item.
    if (FAILED(KxImplements_TSTestFactory<CTSTestFactory>::IdToKey(_variant_t(records.GetLongValue(u"ID")), itemKey)))
      continue;
    // An instance with ID 345, test 7 and instance number 1 in test set 5 is entered as "5~7~1",
    // leading to the key of 345. The order must match TestInstanceKeyText's use in KeyOf.
    ProjectData()->SetKeyMapping(TestInstanceKeyText({cycle, test, instance}), itemKey);
  }
}

HRESULT CTSTestFactory::FetchList(CFactoryFetchContext& context) {
  LONG testSet = -1;
  CBstr folderPath;
  {
    // Both values are copied in one locked step, so the request is built from a matching pair and
    // the lock isn't held during the server call.
    LockGuard lock(*this);
    testSet = testSetId_;
    folderPath = folderPath_;
  }
  return FetchFilteredList(context, [&](CFRec& request) {
    const WCHAR* ids = request.GetValue(u"IDS");
    // A marker at the start of IDS, in any letter case, carries an option:
    // "[include_step_params]12,13" becomes IDS "12,13" plus the include_step_params item, with
    // LIMIT set to -1.
    if (ids && _wcsnicmp(ids, kTestInstanceStepParamsPrefix, kTestInstanceStepParamsLength) == 0) {
      // The rest is copied first, because SetValue then replaces the very value that ids points
      // into.
      const CBstr rest(ids + kTestInstanceStepParamsLength);
      request.SetValue(u"IDS", rest.GetString());
      request.AddItem(u"include_step_params", u"");
      if (request.IsAttribute(u"LIMIT"))
        request.SetValue(u"LIMIT", u"-1");
      else
        request.AddItem(u"LIMIT", u"-1");
    }
    // The flat view selects by folder path, with TESTSET -1 in place of a test set; otherwise the
    // factory's test set selects the instances.
    if (!folderPath.IsEmpty()) {
      request.AddItem(u"TESTFOLDER_PATH", folderPath.GetString());
      request.AddItem(u"IS_FLAT_VIEW", u"1");
      request.AddItem(u"TESTSET", u"-1");
      request.AddItem(u"INCLUDE_ALERTS_INFO", u"1");
      request.AddItem(u"INCLUDE_RELATED_DATA", u"1");
    } else {
      request.AddLong(u"TESTSET", testSet);
    }
    for (const WCHAR* flag : {u"HAS_LINKAGE", u"INCLUDE_COVERAGE_INFO", u"INCLUDE_ALERTS_INFO",
                              u"INCLUDE_OLD_TO_NEW_KEY_MAPPING"})
      request.AddItem(flag, u"");
    // The flat view has already added this item with the value "1".
    if (folderPath.IsEmpty()) request.AddItem(u"INCLUDE_RELATED_DATA", u"");
    CComBSTR answer;
    Global::ServerCalls(Link()).GetTSTestValue(CComBSTR(request.GetRecordString().GetString()), &answer);
    const CBstr reply = KxBstrText(answer);
    // The mappings are entered before the reply goes back to the list code, so composite keys
    // resolve as soon as the list is there.
    MapReplyKeys(reply);
    return reply;
  });
}

HRESULT CTSTestFactory::DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) {
  try {
    CFRec request;
    // The server gets the test set along with the ids, so the request is made in the scope of this
    // factory's test set.
    request.AddLong(u"TESTSET", TestSetId());
    request.AddItem(u"IDS", ids.GetString());
    CComBSTR answer;
    Global::ServerCalls(Link()).DeleteTSTest(CComBSTR(request.GetRecordString().GetString()), &answer);
    record = KxBstrText(answer);
    // What was deleted is taken from the server's answer, not from the ids asked for. Success
    // therefore doesn't mean that all of them are gone; the caller has to look at deletedIds.
    deletedIds = DeletedIdsOf(record);
    if (!ProjectData().IsNull()) {
      const WCHAR* next = deletedIds.GetString();
      // Walks a comma-separated list such as "12,15". A part without a number leaves end equal to
      // next and is skipped; the loop ends when no further comma is found.
      while (next && *next) {
        WCHAR* end = nullptr;
        const LONG id = static_cast<LONG>(wcstol(next, &end, 10));
        if (end != next) {
          CBstr key;
          // Removal goes by the mapping's target, since only the id is known here. Otherwise a "~"
          // key would go on leading to the deleted instance.
          if (SUCCEEDED(KxImplements_TSTestFactory<CTSTestFactory>::IdToKey(_variant_t(id), key)))
            ProjectData()->RemoveKeyMappingByValue(key);
        }
        next = wcschr(next, u',');
        if (next) ++next;
      }
    }
    return S_OK;
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  } catch (...) {
    return MakeKxErrorCode(KxOLE_UNEXPECTED);
  }
}

// Accepts an array of numbers or test objects, a single test object, a list of objects, or one
// value that converts to a number. Ids are appended in the order given and duplicates are kept;
// after a failure, tests may already hold some of them.
HRESULT CTSTestFactory::TestIdsOf(const VARIANT& data, std::vector<LONG>& tests) {
  std::vector<_variant_t> elements;
  HRESULT hr = S_OK;
  if (TestInstanceArrayElements(data, elements, hr)) {
    if (FAILED(hr)) return hr;
    for (const _variant_t& element : elements) {
      LONG id = 0;
      if (IUnknown* object = TestInstanceItemObject(element)) {
        hr = TestInstanceObjectId(object, id);
        if (FAILED(hr)) return hr;
      } else {
        _variant_t number;
        // Numbers in an array must be 1 or above; a single bad element fails the whole call.
        if (FAILED(VariantChangeType(&number, &element, 0, VT_I4)) || number.lVal < 1) return E_INVALIDARG;
        id = number.lVal;
      }
      tests.push_back(id);
    }
    return S_OK;
  }
  if (IUnknown* object = TestInstanceItemObject(data)) {
    CComPtr<ITest> test;
    // ITest is tried before IList, so an object is treated as a list only when it is not a test.
    if (SUCCEEDED(object->QueryInterface(KxIidOf<ITest>(), reinterpret_cast<void**>(&test)))) {
      LONG id = 0;
      hr = TestInstanceObjectId(object, id);
      if (FAILED(hr)) return hr;
      tests.push_back(id);
      return S_OK;
    }
    CComPtr<IList> list;
    if (FAILED(object->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&list))))
      return KxMethodError(Global::KxCodeToHResult(TSTEST_E_CREATE), kTestInstanceInvalidObjectText);
    LONG count = 0;
    hr = list->get_Count(&count);
    if (FAILED(hr)) return hr;
    // The list counts its items from 1. Its elements must be objects: a plain number has no object
    // and ends in the invalid object error.
    for (LONG index = 1; index <= count; ++index) {
      _variant_t element;
      hr = list->get_Item(index, &element);
      if (FAILED(hr)) return hr;
      LONG id = 0;
      hr = TestInstanceObjectId(TestInstanceItemObject(element), id);
      if (FAILED(hr)) return hr;
      tests.push_back(id);
    }
    return S_OK;
  }
  _variant_t number;
  if (FAILED(VariantChangeType(&number, &data, 0, VT_I4))) return E_INVALIDARG;
  tests.push_back(number.lVal);
  return S_OK;
}

HRESULT CTSTestFactory::AddItem(VARIANT itemData, IDispatch** item) {
  return KxPartMethod(KxImpl().Site(), "AddItem", [&]() -> HRESULT {
    // Checked before the output is cleared, so that every later failure leaves the caller with a
    // null item.
    if (!item) return E_POINTER;
    *item = nullptr;
    CFactoryAddingScope adding(*this);
    HRESULT hr = BeforeAddItem();
    if (FAILED(hr)) return hr;
    const VARIANT& given = TestInstanceItemData(itemData);
    // An empty value is an error, whereas VT_NULL asks for a new item that is offered without
    // posting anything here.
    if (given.vt == VT_EMPTY) return E_INVALIDARG;
    if (given.vt == VT_NULL) return KxImpl().OfferNewItem(item);

    CComBSTR table(TableName().GetString());
    // The event's listeners can refuse the addition, so it is fired before any test is looked up
    // or anything is sent to the server.
    if (Link().Fire_OnAddingItem(table, itemData) == VARIANT_FALSE)
      return Global::EventRefusalError(GetObjectCLSID(), KxIidOf<IBaseFactory>());
    std::vector<LONG> tests;
    hr = TestIdsOf(given, tests);
    if (FAILED(hr)) return hr;

    CComPtr<IDispatch> testFactory;
    hr = LinkFactories::GetFactory(KxFactoryClass::kTest, Link(), &testFactory);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFactory> testItems;
    if (!testFactory ||
        FAILED(testFactory->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&testItems))))
      return E_NOINTERFACE;
    const LONG testSet = TestSetId();
    CBstr request;
    // Every test is looked up before the post, and the found object is used for nothing else. One
    // failing lookup ends the call with no instance created.
    for (const LONG test : tests) {
      CComPtr<IDispatch> found;
      hr = testItems->get_Item(_variant_t(test), &found);
      if (FAILED(hr)) return hr;
      CFRec record;
      record.AddLong(u"TESTSET", testSet);
      record.AddLong(u"TESTID", test);
      record.AddItem(u"TESTER", u"");
      // The records are joined into one text, so all the tests are added with a single PostTSTest
      // call.
      request += record.GetRecordString();
    }
    CBstr reply;
    try {
      CComBSTR answer;
      Global::ServerCalls(Link()).PostTSTest(CComBSTR(request.GetString()), &answer);
      reply = KxBstrText(answer);
    } catch (...) {
      const HRESULT failed = ErrorFromCurrentException();
      // Only the low 16 bits hold the error code, so the comparison ignores the severity and
      // facility bits. This one code gets a text of its own; other errors are passed on unchanged.
      if ((static_cast<uint32_t>(failed) & 0xFFFFu) == KxAPI_OBJECT_NOT_EXISTS)
        return MakeKxErrorText(KxAPI_OBJECT_NOT_EXISTS, CBstr(kTestInstanceTestMissingText));
      return failed;
    }

    // An array is answered with a list, even when it has just one element.
    if ((given.vt & VT_ARRAY) != 0) {
      CComPtr<CFactoryList<CTSTest>> list;
      hr = KxCreate<CFactoryList<CTSTest>>(&list);
      if (FAILED(hr)) return hr;
      IBaseFactory* source = nullptr;
      if (SUCCEEDED(GetUnknown()->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&source))) &&
          source)
        source->Release();
      FactoryListArguments arguments;
      arguments.link = &Link();
      arguments.tableName = TableName();
      arguments.filterText = kEmptyFilter;
      arguments.factory = source;
      arguments.serverBacked = source != nullptr;
      CComPtr<IList> made;
      hr = kx_factory_list_detail::Fill(*list, arguments, &made);
      if (FAILED(hr)) return hr;
      // An empty reply leaves the list empty and is not treated as an error.
      if (!reply.IsEmpty()) {
        hr = list->LoadFromReply(reply, kTestInstancesAddedReply);
        if (FAILED(hr)) return hr;
      }
      return made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(item));
    }

    CFRec first(reply);
    const LONG id = first.ReadRecord() == 1 ? first.GetLongValue(u"ID") : 0;
    // A missing record or ID is turned into 0, so both 0 and -1 mean that the server created
    // nothing.
    if (id == 0 || id == -1) return MakeKxErrorId(ITEM_E_NO_ADD, kTestInstanceNotCreatedText);
    LONG test = -1, instance = -1;
    if (const WCHAR* fields = first.GetValue(u"FIELDS")) {
      CFRec values(fields);
      if (values.ReadRecord() == 1) {
        test = values.GetLongValue(u"TC_TEST_ID");
        instance = values.GetLongValue(u"TC_TEST_INSTANCE");
      }
    }
    // Test 7, instance number 1 and id 345 give "7~1|345". get_Item uses only the id after the
    // bar, so the item is found even if the numbers before it stayed -1.
    CBstr key = TestInstanceKeyText({test, instance});
    key += u"|";
    key += TestInstanceKeyNumber(id);
    CComPtr<IDispatch> made;
    hr = get_Item(_variant_t(key.GetString()), &made);
    if (FAILED(hr)) return hr;
    // The VARIANT borrows the pointer without a reference of its own and is never cleared. The
    // item must therefore stay in made until the event has returned, and only then is it detached
    // to the caller.
    VARIANT added;
    added.vt = VT_DISPATCH;
    added.pdispVal = made;
    Link().Fire_OnAddItem(table, added);
    *item = made.Detach();
    return S_OK;
  });
}
