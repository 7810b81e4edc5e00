// CKxBaseTestSet: construction, the new test set's folder, the field rules, the post and fetch,
// the folder, the defect-link factory, the purge and reset of executions and the instance check.
#include "testlab/test_set_data.h"

#include <cwchar>
#include <vector>

#include "connection/factory_getters.h"
#include "connection/project_data.h"
#include "connection/purge_rights.h"
#include "connection/run_purge_record.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "instances/kept_bug_link_factory.h"
#include "instances_folders.h"
#include "kx/com/combstr.h"
#include "metadata/object_type_manager.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

constexpr WCHAR kTestSetFolderField[] = u"CY_FOLDER_ID";
constexpr WCHAR kTestSetNameField[] = u"CY_CYCLE";
constexpr WCHAR kTestSetBaselineField[] = u"CY_PINNED_BASELINE";
// CleanName returns this text for any attempt to name the saved test set with id 0, whatever the
// new name is.
constexpr WCHAR kTestSetRenameDefaultText[] = u"Failed to rename 'default' test set";
// The doubled backslash is a C++ escape, so the user reads "add\move". PutFolder returns this text
// for folder id 0 alone; other unusable values get the plain error code.
constexpr WCHAR kTestSetRootFolderText[] = u"Cannot add\\move test set directly to the root folder.";
// This code and the next are the type halves of the CEntityKey pairs that PurgeExecutions builds;
// the other half is the id as decimal text.
constexpr LONG kTestSetTestType = 10;
constexpr LONG kTestSetInstanceType = 12;

// The VARIANT a by-reference VARIANT points at; the value itself otherwise.
const VARIANT& TestSetGivenValue(const VARIANT& value) {
  // Script callers often pass a variable as a reference to a VARIANT. One step is enough, because
  // Automation does not allow such a reference to point at another of its kind. With a null
  // pvarVal the outer value is returned, so the result is always a valid reference.
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

// Ids go into request records and entity keys as decimal text, sign included: 37 gives "37" and -2
// gives "-2".
CBstr TestSetDecimal(LONG number) { return CBstr(std::to_string(number).c_str()); }

}  // namespace

CKxBaseTestSet::CKxBaseTestSet() : CKxBaseField(Global::GetObjectTypeManager().FindByTableName(kTable)) {}

// The body runs before the members and the base class are destroyed, so the factory is let go
// while this object is still whole. Release also clears the pointer, leaving the CComPtr
// destructor nothing to do.
CKxBaseTestSet::~CKxBaseTestSet() { bugLinkFactory_.Release(); }

// Converts the generic id to a long, so an id held as the text "42" gives 42. A failed read and an
// id that is no number both give -1, which cannot be confused with 0, the default test set.
LONG CKxBaseTestSet::NumericId() {
  _variant_t id;
  if (FAILED(get_ID(&id))) return -1;
  _variant_t number;
  if (FAILED(VariantChangeType(&number, &id, 0, VT_I4))) return -1;
  return number.lVal;
}

HRESULT CKxBaseTestSet::InitNewItem(const VARIANT& folder, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  const HRESULT hr = CKxBaseField::InitNewItem(folder, link);
  if (FAILED(hr)) return hr;
  _variant_t number;
  // A folder value that cannot be read as a number is not an error here: the test set simply
  // starts with no known folder, and the next test skips the field.
  folderId_ = SUCCEEDED(VariantChangeType(&number, &folder, 0, VT_I4)) ? number.lVal : kNoFolder;
  if (!IsVirtual() || folderId_ == kNoFolder) return hr;
  try {
    // The field takes the id as text, so folder 37 is stored as "37". It is put in as a loaded
    // value rather than through PutFieldValue, which would send it to PutFolder and its checks.
    _variant_t text(TestSetDecimal(folderId_).GetString());
    const HRESULT loaded = PutLoadedFieldValue(CBstr(kTestSetFolderField), text, link);
    return FAILED(loaded) ? loaded : hr;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTestSet::CleanName(const VARIANT& value, CBstr& name, const CRemApiLinkXPtr& link) {
  // IsVirtual comes first so that the id is looked at only for a test set that is already saved. A
  // new one is judged by its name alone.
  if (!IsVirtual() && NumericId() == 0)
    return MakeKxErrorText(KxOLE_INVALID_PARAM, CBstr(kTestSetRenameDefaultText));
  CBstr text;
  const HRESULT hr = VariantToFieldText(text, CBstr(kTestSetNameField), TestSetGivenValue(value), link);
  if (FAILED(hr)) return hr;
  if (text.CompareNoCase(u"DEFAULT") == 0) return MakeKxErrorText(KxOLE_INVALID_PARAM, CBstr(kDefaultNameText));
  text.Trim();
  // The output is assigned only after both refusals have been passed, so on an error the caller's
  // string keeps what it had.
  name = text;
  return S_OK;
}

// Works out what CY_PINNED_BASELINE will hold. Empty, null and "" give -1; an object gives its id;
// anything else is copied unchanged. So the number 7 and a baseline object whose id is 7 both
// store 7, while a null object pointer stores -1.
HRESULT CKxBaseTestSet::BaselineValue(const VARIANT& value, _variant_t& stored) {
  const VARIANT& given = TestSetGivenValue(value);
  const bool isText = given.vt == VT_BSTR;
  if (given.vt == VT_EMPTY || given.vt == VT_NULL || (isText && SysStringLen(given.bstrVal) == 0)) {
    stored = _variant_t(-1L);
    return S_OK;
  }
  // The pointer is borrowed from the caller's VARIANT and is not released here. It stays null when
  // the VARIANT, or the reference inside it, holds no object.
  IUnknown* object = nullptr;
  if (given.vt == VT_DISPATCH) object = given.pdispVal;
  if (given.vt == VT_UNKNOWN) object = given.punkVal;
  if (given.vt == (VT_BYREF | VT_DISPATCH) && given.ppdispVal) object = *given.ppdispVal;
  if (given.vt == (VT_BYREF | VT_UNKNOWN) && given.ppunkVal) object = *given.ppunkVal;
  // The mask drops VT_BYREF, so an object reference with a null pointer still counts as an object.
  // It then ends as -1 below instead of being stored as a raw VARIANT.
  const bool isObject = (given.vt & VT_TYPEMASK) == VT_DISPATCH || (given.vt & VT_TYPEMASK) == VT_UNKNOWN;
  if (!isObject) {
    stored = _variant_t(given);
    return S_OK;
  }
  CComPtr<IBaseField> baseline;
  if (!object || FAILED(object->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&baseline)))) {
    stored = _variant_t(-1L);
    return S_OK;
  }
  _variant_t id;
  // An object that is a field object but cannot give its id is an error, unlike an object of
  // another kind, which counts as no baseline.
  if (FAILED(baseline->get_ID(&id))) return MakeKxErrorText(KxOLE_INVALID_OBJECT, CBstr());
  stored = id;
  return S_OK;
}

// Routes three fields through their own rules and passes the rest on. Names are compared without
// regard to case, and a null name goes straight to the generic code. The base method is called by
// its qualified name; a plain virtual call would come back here and never end.
HRESULT CKxBaseTestSet::PutFieldValue(const WCHAR* name, const VARIANT& value, IDispatch* item,
                                      const CRemApiLinkXPtr& link) {
  try {
    if (name && lstrcmpiW(name, kTestSetFolderField) == 0) return PutFolder(value, item, link);
    if (name && lstrcmpiW(name, kTestSetNameField) == 0) {
      CBstr text;
      const HRESULT hr = CleanName(value, text, link);
      if (FAILED(hr)) return hr;
      _variant_t cleaned(text.GetString());
      return CKxBaseField::PutFieldValue(name, cleaned, item, link);
    }
    if (name && lstrcmpiW(name, kTestSetBaselineField) == 0) {
      _variant_t stored;
      const HRESULT hr = BaselineValue(value, stored);
      if (FAILED(hr)) return hr;
      return CKxBaseField::PutFieldValue(name, stored, item, link);
    }
    return CKxBaseField::PutFieldValue(name, value, item, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTestSet::PutFolder(const VARIANT& folder, IDispatch* item, const CRemApiLinkXPtr& link) {
  const VARIANT& given = TestSetGivenValue(folder);
  LONG id = 0;
  bool known = false;
  // Only these two integer types are read as ids. The text "37" is refused, because no conversion
  // is tried.
  if (given.vt == VT_I4 || given.vt == VT_I2) {
    id = given.vt == VT_I4 ? given.lVal : given.iVal;
    known = true;
  } else if ((given.vt & VT_TYPEMASK) == VT_DISPATCH || (given.vt & VT_TYPEMASK) == VT_UNKNOWN) {
    // Reading punkVal also serves VT_DISPATCH: the members of the VARIANT union share their
    // storage, and IDispatch derives from IUnknown.
    IUnknown* object = (given.vt & VT_BYREF) != 0 ? (given.ppunkVal ? *given.ppunkVal : nullptr) : given.punkVal;
    CComPtr<ISysTreeNode> node;
    if (object && SUCCEEDED(object->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(&node))))
      known = SUCCEEDED(node->get_NodeID(&id));
  }
  if (!known) return MakeKxErrorCode(KxOLE_INVALID_PARAM);
  // Only 0 is refused by number. A negative id such as -2, the unattached folder, goes on to the
  // field.
  if (id == 0) return MakeKxErrorText(KxOLE_INVALID_PARAM, CBstr(kTestSetRootFolderText));
  // The lock is taken only now, so the folder object above was asked for its id without this
  // method holding it.
  LockGuard guard(*this);
  _variant_t number(id);
  const HRESULT hr = CKxBaseField::PutFieldValue(kTestSetFolderField, number, item, link);
  // The kept id changes only after the field was written, so a failed move leaves both at the old
  // folder.
  if (SUCCEEDED(hr)) folderId_ = id;
  return hr;
}

HRESULT CKxBaseTestSet::GetFolder(IDispatch** folder, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!folder) return E_POINTER;
  *folder = nullptr;
  LONG id = 0;
  {
    // The lock covers the field read and the refresh of the kept id, and ends with this block. The
    // tree manager is then called without it, working from the local copy of the id.
    LockGuard guard(*this);
    const HRESULT hr = GetFieldLong(CBstr(kTestSetFolderField), &id, item, link);
    if (FAILED(hr)) return hr;
    folderId_ = id;
  }
  CComPtr<IDispatch> manager;
  HRESULT hr = LinkFactories::GetTestSetTreeManager(link, &manager);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseHierarchyTreeManager> tree;
  hr = manager->QueryInterface(KxIidOf<IBaseHierarchyTreeManager>(), reinterpret_cast<void**>(&tree));
  if (FAILED(hr)) return hr;
  return tree->get_NodeById(id, folder);
}

// Reads the field as text so that an empty one can be told from a number: "37" gives 37 and ""
// gives -2. On a failed read the output is left untouched.
HRESULT CKxBaseTestSet::GetFolderId(LONG* folder, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!folder) return E_POINTER;
  BSTR value = nullptr;
  const HRESULT hr = GetFieldString(CBstr(kTestSetFolderField), &value, item, link);
  const CBstr text(value, false);
  if (FAILED(hr)) return hr;
  *folder = text.IsEmpty() ? kUnattachedFolder : static_cast<LONG>(wcstol(text.GetString(), nullptr, 10));
  return S_OK;
}

HRESULT CKxBaseTestSet::_BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  // Only a new test set sends FOLDER. For one already on the server the record passes to the
  // generic step as it came.
  if (IsVirtual() && folderId_ != kNoFolder) {
    try {
      CFRec start;
      start.AddItem(u"FOLDER", TestSetDecimal(folderId_));
      // This replaces whatever the record held, so it has to come before the generic step.
      record = start.GetRecordString();
    } catch (...) {
      return ErrorFromCurrentException();
    }
  }
  return CKxBaseField::_BeforePost_(record, item, link);
}

HRESULT CKxBaseTestSet::_DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG) {
  try {
    CComBSTR answer;
    Global::ServerCalls(link).PostTestSet(CComBSTR(record.GetString()), &answer);
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTestSet::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  try {
    CFRec record(request);
    // The request must parse before a field can be added to it; a negative result stops here and
    // nothing is sent.
    if (record.ReadRecord() < 0) return MakeKxErrorCode(KxOLE_UNEXPECTED);
    record.AddItem(u"HAS_LINKAGE", CBstr());
    CComBSTR answer;
    Global::ServerCalls(link).GetTestSetValue(CComBSTR(record.GetRecordString().GetString()), &answer);
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTestSet::GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    return KxKeptBugLinkFactory(*this, kTypeCode, link, bugLinkFactory_, factory);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTestSet::PurgeExecutions(bool withRunInfo, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    // These three checks report a missing right by throwing, so they must stand before the
    // request. The handler at the end turns the exception into the returned error.
    Global::RaiseUnlessTableDeleteAllowed(link, u"RUN");
    Global::RaiseUnlessTableDeleteAllowed(link, u"STEP");
    Global::RaiseUnlessTestInstanceStatusAllowed(link);
    CFRec request;
    request.AddItem(u"TESTSET", TestSetDecimal(NumericId()));
    request.AddItem(u"IDS", CBstr());
    request.AddItem(u"RUN_INFO", withRunInfo ? u"Y" : u"N");
    CComBSTR answer;
    Global::ServerCalls(link).PurgeExecutions(CComBSTR(request.GetRecordString().GetString()), &answer);
    std::vector<LONG> runs;
    std::vector<RunPurge::PurgedTest> instances;
    RunPurge::ReadReply(KxBstrText(answer), runs, instances);
    const ProjectDataRef& project = ProjectData();
    // With no project data there is no cache to bring up to date, and the purge on the server has
    // already succeeded.
    if (project.IsNull()) return S_OK;
    {
      // The data lock covers the removal of the runs only; it is released before the dependencies
      // and subscriptions are dropped.
      CProjectData::DataLock dataGuard(*project);
      for (LONG run : runs) project->RemoveCachedData(CBstr(u"RUN"), TestSetDecimal(run), 0);
    }
    // An instance's id is its first number; the test of the same number is the dependency dropped.
    for (const RunPurge::PurgedTest& instance : instances) {
      const CEntityKey instanceKey(kTestSetInstanceType, TestSetDecimal(instance.testInstance));
      project->RemoveDependent(instanceKey, CEntityKey(kTestSetTestType, TestSetDecimal(instance.testInstance)));
      project->Unsubscribe(instanceKey, nullptr);
    }
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseTestSet::CheckTestInstances(const CBstr& testIds, BSTR* info, const CRemApiLinkXPtr& link) {
  if (!info) return E_POINTER;
  *info = nullptr;
  LockGuard guard(*this);
  try {
    CFRec request;
    request.AddItem(u"TESTSET", TestSetDecimal(NumericId()));
    request.AddItem(u"IDS", testIds);
    CComBSTR answer;
    Global::ServerCalls(link).CheckTestInstances(CComBSTR(request.GetRecordString().GetString()), &answer);
    *info = answer.Detach();
    // A null answer becomes an empty string, which the caller owns and frees like any other
    // answer.
    if (!*info) *info = SysAllocString(u"");
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
