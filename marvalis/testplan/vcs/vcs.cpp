// CVCS: binding, the state getters and the requests of the test's version control.
#include "testplan/vcs/vcs.h"

#include "connection/factory_by_type_name.h"
#include "connection/server_link_calls.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/records/cfrec.h"
#include "testplan/vcs/record_text.h"
#include "runtime/strings/bstr_text.h"
#include "testplan/vcs/force_undo.h"
#include "testplan/vcs/version_item.h"
#include "testplan/vcs/version_list.h"

namespace {

// A call that filled in no reply leaves a null BSTR; it becomes empty text, which the callers can
// test and parse.
CBstr VcsReplyText(const CComBSTR& reply) {
  const BSTR text = reply;
  return CBstr(text ? text : u"");
}

// "-1" is the numeric text of VARIANT_TRUE.
const WCHAR* VcsBoolText(bool value) { return value ? u"-1" : u"0"; }

}  // namespace

// The placeholder id keeps id_ non-null until Init replaces it, since the request builders
// dereference it without a check.
CVCS::CVCS() : id_(std::make_unique<CExtensibleID>(u"$", u"$", -1, u"$")) {}

// ---- the error mapping ----

template <class F>
HRESULT CVCS::Read(F&& body) {
  // Runs a body whose server calls report failure by throwing, and turns exceptions into error
  // results. An HRESULT the body returns itself passes through unchanged.
  try {
    return body();
  } catch (const _com_error& error) {
    // Just the low 16 bits are compared, so the code is recognised whatever severity and facility
    // bits the HRESULT carries.
    if ((error.Error() & 0xFFFF) == KxAPI_OBJECT_NOT_EXISTS) {
      return Global::MakeKxError(KxAPI_OBJECT_NOT_EXISTS, u"The object was deleted by another user.", GetObjectCLSID(),
                                 KxIidOf<IVCS2>());
    }
    return Global::MakeKxError(error, GetObjectCLSID(), KxIidOf<IVCS2>());
  } catch (...) {
    return Global::MakeKxError(KxOLE_UNEXPECTED, GetObjectCLSID(), KxIidOf<IVCS2>());
  }
}

// Sends a state-changing request and brings the object up to date from the reply. A reply that
// came with a failure is applied too, but without deleting files or notifying, and the caller
// still gets the original error.
template <class F>
HRESULT CVCS::Change(bool deleteFiles, bool notify, F&& send) {
  // Declared outside the try block so that the handlers can read what the call had filled in
  // before it threw.
  CComBSTR reply;
  try {
    send(reply);
  } catch (const _com_error& error) {
    const CBstr text = VcsReplyText(reply);
    if (!text.IsEmpty()) static_cast<void>(UpdateFromReply(text, false, false));
    return Global::MakeKxError(error, GetObjectCLSID(), KxIidOf<IVCS2>());
  } catch (...) {
    const CBstr text = VcsReplyText(reply);
    if (!text.IsEmpty()) static_cast<void>(UpdateFromReply(text, false, false));
    return Global::MakeKxError(KxOLE_UNEXPECTED, GetObjectCLSID(), KxIidOf<IVCS2>());
  }
  // The caller's two flags take effect on this path alone, after the server has accepted the
  // change. A failure to apply the reply becomes the result of the whole call.
  return UpdateFromReply(VcsReplyText(reply), deleteFiles, notify);
}

// ---- binding ----

HRESULT CVCS::Init(const CRemApiLinkXPtr& link, const ProjectDataRef& project, const VARIANT& id,
                   const CBstr& vcsInfo) {
  return KxMethod(this, nullptr, [&]() {
    return Read([&]() -> HRESULT {
      id_ = CExtensibleID::Parse(CBstr(id));
      if (!id_) return E_INVALIDARG;
      link_ = link;
      project_ = project;
      // Drops the version list of an earlier binding, so that get_Versions asks the server again.
      versions_.Empty();
      CFRec record(vcsInfo);
      const bool read = record.ReadRecord() == 1;
      // Lock state, holder and version start from the test's TEST_VCS_INFO. An unreadable record
      // or a missing ISLOCKED item means unlocked; holder and version are then empty if their
      // items are missing too.
      locked_ = read && Global::VcsItemText(record, u"ISLOCKED").CompareNoCase(u"YES") == 0;
      lockHolder_ = read ? Global::VcsItemText(record, u"VC_USER_NAME") : CBstr();
      version_ = read ? Global::VcsItemText(record, u"VC_VERSION_NUMBER") : CBstr();
      viewedVersion_ = version_;
      return S_OK;
    });
  });
}

// The bare number, such as "57". get_IsCheckedOut passes the whole id text to the factory instead.
CBstr CVCS::ObjectKey() const { return CBstr(static_cast<int>(id_->GetID())); }

// The items that identify the object in a request. Methods that do not call this write the ones
// they need themselves.
void CVCS::AddKeyItems(CFRec& request) const {
  request.AddItem(u"OBJKEY", ObjectKey().GetString());
  request.AddLong(u"OBJTYPE", TypeCode());
  request.AddItem(u"TABLE_NAME", id_->GetType().GetString());
}

// ---- the state getters ----

HRESULT CVCS::get_Version(BSTR* pVal) {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // The default is stored, not just returned, so a later ViewVersion with no viewed version of
    // its own hands out "1" as well.
    if (version_.IsEmpty()) version_ = CBstr(u"1");
    *pVal = version_.AllocSysString();
    return S_OK;
  });
}

// A failed query counts as not checked out. The state checks that use this method therefore report
// a state error or go on, and do not pass on the query's own error.
bool CVCS::CheckedOutNow() {
  VARIANT_BOOL checkedOut = VARIANT_FALSE;
  return SUCCEEDED(get_IsCheckedOut(&checkedOut)) && checkedOut == VARIANT_TRUE;
}

// Does not rely on the state kept by Init: it gets the type's factory, asks it for the item with
// this id and reads that item's TEST_VCS_INFO. The price is an item lookup per call.
HRESULT CVCS::get_IsCheckedOut(VARIANT_BOOL* pVal) {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    CComPtr<IDispatch> made;
    HRESULT hr = Global::GetFactoryByTypeName(link_, id_->GetType().GetString(), &made);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFactory> factory;
    hr = made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> item;
    hr = factory->get_Item(_variant_t(id_->ToString().GetString()), &item);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseField> test;
    hr = item->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&test));
    if (FAILED(hr)) return hr;
    _variant_t info;
    hr = test->get_Field(CComBSTR(u"TEST_VCS_INFO"), &info);
    if (FAILED(hr)) return hr;
    CFRec record(CBstr(static_cast<const VARIANT&>(info)));
    if (record.ReadRecord() == 1 && Global::VcsItemText(record, u"ISCHECKEDOUT").CompareNoCase(u"YES") == 0) {
      *pVal = VARIANT_TRUE;
    }
    return S_OK;
  });
}

HRESULT CVCS::get_IsLocked(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = locked_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CVCS::get_LockedBy(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = lockHolder_.AllocSysString();
  return S_OK;
}

HRESULT CVCS::ViewVersion(BSTR, BSTR* bstrViewPath) {
  if (!bstrViewPath) return E_POINTER;
  // An empty viewed version is set to the current one before it is handed out.
  if (viewedVersion_.IsEmpty()) viewedVersion_ = version_;
  *bstrViewPath = viewedVersion_.AllocSysString();
  return S_OK;
}

// ---- the state-changing calls ----

HRESULT CVCS::AddObjectToVcs(VARIANT, BSTR Comments) {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    // Type and permission are checked before a request is built, so a refusal sends nothing to the
    // server.
    HRESULT hr = CheckType();
    if (FAILED(hr)) return hr;
    hr = CheckAddPermission();
    if (FAILED(hr)) return hr;
    CFRec request;
    AddKeyItems(request);
    // A null BSTR is a valid empty string in COM, so it is sent as empty text.
    request.AddString(u"COMMENTS", Comments ? Comments : u"");
    return Change(false, false, [&](CComBSTR& reply) {
      Global::ServerCalls(link_).AddObjectToVcs(CComBSTR(request.GetRecordString().GetString()), &reply);
    });
  });
}

HRESULT CVCS::DeleteObjectFromVCS() {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    HRESULT hr = CheckType();
    if (FAILED(hr)) return hr;
    hr = CheckDeletePermission();
    if (FAILED(hr)) return hr;
    // The call returns no reply, so there is nothing for Change to apply and Read alone maps the
    // errors.
    return Read([&]() -> HRESULT {
      CFRec request;
      request.AddItem(u"OBJKEY", ObjectKey().GetString());
      request.AddItem(u"ID", ObjectKey().GetString());
      request.AddLong(u"OBJTYPE", TypeCode());
      request.AddItem(u"TABLE_NAME", id_->GetType().GetString());
      Global::ServerCalls(link_).DeleteObjectFromVCS(CComBSTR(request.GetRecordString().GetString()));
      // Reached after the server call has returned normally; if it throws, nobody is told of a
      // removal.
      NotifyRemovedFromVcs();
      return S_OK;
    });
  });
}

HRESULT CVCS::CheckOut(BSTR Version, BSTR Comment, VARIANT_BOOL Ignored, VARIANT_BOOL ReadOnly, LONG) {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    HRESULT hr = CheckChange();
    if (FAILED(hr)) return hr;
    // The flag picks the precondition. When set, the object may be neither locked nor checked out,
    // with a lock error or 430 as the answer. When clear, just a check-out stops the call, with
    // 431, so an object that is locked but not checked out still goes to the server.
    if (Ignored != VARIANT_FALSE) {
      if (locked_) return LockError();
      if (CheckedOutNow()) return StateError(430);
    } else if (CheckedOutNow()) {
      return StateError(431);
    }
    CFRec request;
    AddKeyItems(request);
    request.AddString(u"VERSION", Version ? Version : u"");
    request.AddString(u"COMMENTS", Comment ? Comment : u"");
    // The lock is requested in both cases, whatever the flag above was.
    request.AddItem(u"LOCK", VcsBoolText(true));
    request.AddItem(u"READONLY", VcsBoolText(ReadOnly != VARIANT_FALSE));
    return Change(true, true, [&](CComBSTR& reply) {
      Global::ServerCalls(link_).CheckOut(CComBSTR(request.GetRecordString().GetString()), &reply);
    });
  });
}

// Shared by CheckIn and CheckInEx, which provide the method boundary around it. The object must be
// checked out and locked; with either missing the answer is 432 and nothing is sent.
HRESULT CVCS::CheckInWith(const CBstr& version, BSTR comments, bool force) {
  HRESULT hr = CheckChange();
  if (FAILED(hr)) return hr;
  if (!CheckedOutNow() || !locked_) return StateError(432);
  CFRec request;
  request.AddItem(u"OBJKEY", ObjectKey().GetString());
  request.AddItem(u"VERSION", version.GetString());
  request.AddString(u"COMMENTS", comments ? comments : u"");
  request.AddLong(u"OBJTYPE", TypeCode());
  request.AddItem(u"TABLE_NAME", id_->GetType().GetString());
  request.AddItem(u"FORCECI", VcsBoolText(force));
  return Change(false, false, [&](CComBSTR& reply) {
    Global::ServerCalls(link_).CheckIn(CComBSTR(request.GetRecordString().GetString()), &reply);
  });
}

HRESULT CVCS::CheckIn(BSTR Ignored, BSTR Comments, VARIANT_BOOL, VARIANT_BOOL) {
  // Despite its name the first argument is sent as the VERSION item. The check-in is forced here,
  // while CheckInEx leaves that choice to its caller.
  return KxMethod(this, nullptr, [&]() { return CheckInWith(KxBstrText(Ignored), Comments, true); });
}

HRESULT CVCS::CheckInEx(BSTR Ignored, BSTR Comments, VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL ForceCheckin, LONG) {
  return KxMethod(this, nullptr,
                  [&]() { return CheckInWith(KxBstrText(Ignored), Comments, ForceCheckin != VARIANT_FALSE); });
}

HRESULT CVCS::CheckInAndOverrideLastVersion(BSTR Comment) {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    HRESULT hr = CheckChange();
    if (FAILED(hr)) return hr;
    // The same precondition as in CheckInWith. The request carries no VERSION, since it is the
    // last version that is replaced.
    if (!CheckedOutNow() || !locked_) return StateError(432);
    CFRec request;
    request.AddItem(u"OBJKEY", ObjectKey().GetString());
    request.AddString(u"COMMENTS", Comment ? Comment : u"");
    request.AddLong(u"OBJTYPE", TypeCode());
    request.AddItem(u"TABLE_NAME", id_->GetType().GetString());
    return Change(false, false, [&](CComBSTR& reply) {
      Global::ServerCalls(link_).GenericFRecCall(CComBSTR(u"CheckInAndOverrideLastVersion"),
                                                 CComBSTR(request.GetRecordString().GetString()), &reply);
    });
  });
}

HRESULT CVCS::SetCurrentVersion(BSTR Version) {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    HRESULT hr = CheckChange();
    if (FAILED(hr)) return hr;
    // The lock is tested first because it needs no item lookup. An object that is both locked and
    // checked out therefore reports the lock error, not 430.
    if (locked_) return LockError();
    if (CheckedOutNow()) return StateError(430);
    CFRec request;
    request.AddItem(u"OBJKEY", ObjectKey().GetString());
    request.AddString(u"VERSION", Version ? Version : u"");
    request.AddLong(u"OBJTYPE", TypeCode());
    request.AddItem(u"TABLE_NAME", id_->GetType().GetString());
    // Local files are to be deleted once the server has switched versions, but no notification is
    // asked for.
    return Change(true, false, [&](CComBSTR& reply) {
      Global::ServerCalls(link_).SetCurrentVersion(CComBSTR(request.GetRecordString().GetString()), &reply);
    });
  });
}

HRESULT CVCS::LockVcsObject() {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    HRESULT hr = CheckChange();
    if (FAILED(hr)) return hr;
    // Locking is for an object that is checked out but not locked: 433 answers one already locked,
    // 434 one not checked out. Afterwards the check-in precondition can be met.
    if (locked_) return StateError(433);
    if (!CheckedOutNow()) return StateError(434);
    CFRec request;
    AddKeyItems(request);
    return Change(true, false, [&](CComBSTR& reply) {
      Global::ServerCalls(link_).LockVcsObject(CComBSTR(request.GetRecordString().GetString()), &reply);
    });
  });
}

HRESULT CVCS::UndoCheckout(VARIANT_BOOL) {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    HRESULT hr = CheckChange();
    if (FAILED(hr)) return hr;
    const bool checkedOut = CheckedOutNow();
    // With neither a lock nor a check-out there is nothing to undo.
    if (!locked_ && !checkedOut) return StateError(435);
    bool force = false;
    // Chooses between a plain and a forced undo. The lock holder gets the plain one, even if the
    // object does not show as checked out. A lock held by somebody else on an object not checked
    // out here needs the force permission, or the answer is 436. An object that is checked out
    // takes the plain undo whoever holds the lock.
    if (locked_ && lockHolder_.CompareNoCase(SessionUser()) == 0) {
      force = false;
    } else if (!checkedOut && locked_) {
      if (!Global::CanForceUndoCheckout(link_)) return StateError(436);
      force = true;
    } else if (!checkedOut) {
      return StateError(435);
    }
    CFRec request;
    AddKeyItems(request);
    // A forced undo must tell the server whose check-out is meant, which is the holder of the lock
    // and not the session's user.
    if (force) request.AddItem(u"CHECKOUT_USER", lockHolder_.GetString());
    return Change(true, true, [&](CComBSTR& reply) {
      const CComBSTR text(request.GetRecordString().GetString());
      if (force) {
        Global::ServerCalls(link_).ForceUndoCheckout(text, &reply);
      } else {
        Global::ServerCalls(link_).UndoCheckout(text, &reply);
      }
    });
  });
}

HRESULT CVCS::Refresh() {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    // Kept outside the body because the reply is applied after Read has returned successfully.
    CComBSTR reply;
    const HRESULT hr = Read([&]() -> HRESULT {
      CFRec request;
      // The object key is sent for type 10 alone; other types are refreshed by type and table
      // name.
      if (TypeCode() == 10) request.AddItem(u"OBJKEY", ObjectKey().GetString());
      request.AddLong(u"OBJTYPE", TypeCode());
      request.AddItem(u"TABLE_NAME", id_->GetType().GetString());
      Global::ServerCalls(link_).RefreshVcsInfo(CComBSTR(request.GetRecordString().GetString()), &reply);
      return S_OK;
    });
    if (FAILED(hr)) return hr;
    return UpdateFromReply(VcsReplyText(reply), false, false);
  });
}

// ---- the reads ----

HRESULT CVCS::get_CurrentVersion(BSTR* pVal) {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    HRESULT hr = CheckType();
    if (FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
      CFRec request;
      AddKeyItems(request);
      CComBSTR reply;
      Global::ServerCalls(link_).GetCurrentVersion(CComBSTR(request.GetRecordString().GetString()), &reply);
      CFRec record(VcsReplyText(reply));
      CBstr current = record.ReadRecord() == 1 ? Global::VcsItemText(record, u"CURVERSION") : CBstr();
      // The same default as in get_Version, but the server's answer is not stored, so version_
      // stays as it was.
      if (current.IsEmpty()) current = CBstr(u"1");
      *pVal = current.AllocSysString();
      return S_OK;
    });
  });
}

// The record numbers its entries from zero: three attributes are read as "ver_0", "ver_1" and
// "ver_2", in that order. An unreadable record gives an empty list, and on failure the output is
// left alone.
HRESULT CVCS::FillVersions(const CBstr& record, IList** pVal) {
  CComPtr<IList> list;
  HRESULT hr = Global::CreatePlainList(&list);
  if (FAILED(hr)) return hr;
  CFRec versions(record);
  if (versions.ReadRecord() == 1) {
    const int count = versions.GetNumberOfAttributes();
    for (int i = 0; i < count; ++i) {
      CBstr name(u"ver_");
      name += CBstr(i);
      _variant_t value(Global::VcsItemText(versions, name.GetString()).GetString());
      hr = list->Add(value);
      if (FAILED(hr)) return hr;
    }
  }
  *pVal = list.Detach();
  return S_OK;
}

HRESULT CVCS::get_Versions(IList** pVal) {
  return KxMethod(this, "CVCS::get_Versions", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // The server is asked while no list is kept. An empty answer is not remembered as such, so the
    // next call asks again.
    if (versions_.IsEmpty()) {
      HRESULT hr = CheckType();
      if (FAILED(hr)) return hr;
      hr = Read([&]() -> HRESULT {
        CFRec request;
        AddKeyItems(request);
        request.AddItem(u"VERSIONFILTER", u"*");
        CComBSTR reply;
        Global::ServerCalls(link_).GetVersions(CComBSTR(request.GetRecordString().GetString()), &reply);
        CFRec record(VcsReplyText(reply));
        versions_ = record.ReadRecord() == 1 ? Global::VcsItemText(record, u"VERSIONS") : CBstr();
        return S_OK;
      });
      if (FAILED(hr)) return hr;
    }
    return FillVersions(versions_, pVal);
  });
}

HRESULT CVCS::get_VersionsEx(IList** pVal) {
  return KxMethod(this, "CVCS::get_VersionsEx", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    HRESULT hr = CheckType();
    if (FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
      // The reply has two levels. Its VERSIONS item is itself a record that lists version numbers,
      // and each number is in turn the name of an item holding that version's record: with ver_0 =
      // "3", the details come from item "3".
      CFRec request;
      AddKeyItems(request);
      request.AddItem(u"VERSIONFILTER", u"*");
      CComBSTR reply;
      Global::ServerCalls(link_).GetVersionsEx(CComBSTR(request.GetRecordString().GetString()), &reply);
      CFRec record(VcsReplyText(reply));
      // An unreadable reply gives an empty list and leaves the kept version list untouched.
      if (record.ReadRecord() != 1) return Global::CreatePlainList(pVal);
      // Also renews the list that get_Versions answers from.
      versions_ = Global::VcsItemText(record, u"VERSIONS");
      CComPtr<IList> list;
      HRESULT made = Global::CreatePlainList(&list);
      if (FAILED(made)) return made;
      CFRec versions(versions_);
      if (versions.ReadRecord() == 1) {
        const int count = versions.GetNumberOfAttributes();
        for (int i = 0; i < count; ++i) {
          CBstr name(u"ver_");
          name += CBstr(i);
          const CBstr number = Global::VcsItemText(versions, name.GetString());
          CComPtr<CVersionItem> item;
          made = KxCreate<CVersionItem>(&item);
          if (FAILED(made)) return made;
          // A version whose record cannot be read keeps what was read so far; it is still listed.
          static_cast<void>(item->Init(Global::VcsItemText(record, number.GetString()), link_));
          // A plain VARIANT that borrows the pointer and is not cleared; `item` holds the
          // reference while Add runs. The cast names the base through which the object is seen as
          // IDispatch.
          VARIANT value;
          value.vt = VT_DISPATCH;
          value.pdispVal = static_cast<IDispatchImpl<IVersionItem2>*>(item.p);
          made = list->Add(value);
          if (FAILED(made)) return made;
        }
      }
      *pVal = list.Detach();
      return S_OK;
    });
  });
}

HRESULT CVCS::get_CheckoutInfo(IDispatch** pVal) {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    HRESULT hr = CheckType();
    if (FAILED(hr)) return hr;
    CFRec request;
    request.AddItem(u"OBJKEY", ObjectKey().GetString());
    CComPtr<CVersionItem> item;
    hr = KxCreate<CVersionItem>(&item);
    if (FAILED(hr)) return hr;
    // The check-out is found by the object key alone, so the version text is left empty.
    hr = item->Load(CVersionItem::Kind::kCheckout, TypeCode(), CBstr(), link_, request.GetRecordString());
    if (FAILED(hr)) return hr;
    return item->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(pVal));
  });
}

HRESULT CVCS::get_VersionInfo(BSTR Version, IDispatch** pVal) {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    HRESULT hr = CheckType();
    if (FAILED(hr)) return hr;
    CFRec request;
    request.AddItem(u"OBJKEY", ObjectKey().GetString());
    CComPtr<CVersionItem> item;
    hr = KxCreate<CVersionItem>(&item);
    if (FAILED(hr)) return hr;
    // The same steps as for the check-out, but the kind and the version text select one stored
    // version.
    hr = item->Load(CVersionItem::Kind::kVersion, TypeCode(), KxBstrText(Version), link_, request.GetRecordString());
    if (FAILED(hr)) return hr;
    return item->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(pVal));
  });
}

HRESULT CVCS::ClearView(BSTR bstrVersion) {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    // Editing tests is the permission asked for here, in place of the type check used by the other
    // requests. No reply comes back, so the kept state does not change.
    HRESULT hr = CheckEditPermission(u"TEST");
    if (FAILED(hr)) return hr;
    return Read([&]() -> HRESULT {
      CFRec request;
      request.AddItem(u"OBJKEY", ObjectKey().GetString());
      request.AddString(u"VERSION", bstrVersion ? bstrVersion : u"");
      Global::ServerCalls(link_).ClearView(CComBSTR(request.GetRecordString().GetString()));
      return S_OK;
    });
  });
}

HRESULT CVCS::get_VersionsEx2(IList** pVal) {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // The list is built on the side and handed out at the very end; on an error the smart pointer
    // releases it and the output stays null.
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    CComBSTR reply;
    try {
      CFRec request;
      request.AddItem(u"TABLE_NAME", id_->GetType().GetString());
      request.AddItem(u"OBJKEY", ObjectKey().GetString());
      request.AddItem(u"VERSION_NUMBER", u"");
      Global::ServerCalls(link_).GenericFRecCall(CComBSTR(u"GetVersionsEx2"),
                                                 CComBSTR(request.GetRecordString().GetString()), &reply);
    } catch (const _com_error& error) {
      return Global::MakeKxError(error, GetObjectCLSID(), KxIidOf<IVCS2>());
    }
    // The project data is needed to turn the reply into list entries, so its absence ends the call
    // here, after the server has answered.
    if (project_.IsNull()) return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GetObjectCLSID(), KxIidOf<IVCS2>());
    // Domain, project and type come from this object's id, so that the listed versions are tied to
    // the same entity type and project.
    const Global::VersionListSource source{id_->GetDomain(), id_->GetProject(), id_->GetType(),
                                           CBstr(u"TS_VC_VERSION_NUMBER")};
    hr = Global::AddListedVersions(VcsReplyText(reply), source, project_, link_, true, list);
    if (FAILED(hr)) return hr;
    *pVal = list.Detach();
    return S_OK;
  });
}

HRESULT CVCS::get_VersionsRelationsToBaselines(BSTR* pVal) {
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    try {
      CFRec request;
      request.AddItem(u"TABLE_NAME", id_->GetType().GetString());
      request.AddItem(u"OBJKEY", ObjectKey().GetString());
      CComBSTR reply;
      Global::ServerCalls(link_).GenericFRecCall(CComBSTR(u"VersionsRelationsToBaselines"),
                                                 CComBSTR(request.GetRecordString().GetString()), &reply);
      *pVal = reply.Detach();
      return S_OK;
    } catch (const _com_error& error) {
      return Global::MakeKxError(error, GetObjectCLSID(), KxIidOf<IVCS2>());
    }
  });
}
