// CVersionControl: the requests, the reply's cache writes and the undo's permission rule.
#include "testplan/vcs/version_control.h"

#include "connection/project_data.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "framework/kx_base_field.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "testplan/vcs/force_undo.h"
#include "testplan/vcs/version_data.h"
#include "testplan/vcs/version_list.h"

namespace {

// A server call's COM error as a Kx error with its HRESULT and description; others pass on.
template <class F>
HRESULT VersionControlCall(F&& body) {
  // Only _com_error is caught, so another exception thrown by the body goes on to the caller of
  // Send.
  try {
    return body();
  } catch (const _com_error& error) {
    // A free function has no object to ask for a class id, so GUID_NULL is passed; the refusal in
    // UndoCheckout, a member, passes its own.
    return Global::MakeKxError(error, GUID_NULL, KxIidOf<IVersionControl>());
  }
}

// A null BSTR is COM's other form of an empty string. Turning it into empty text here lets the
// callers parse or compare the result without a null check.
CBstr ReplyText(const CComBSTR& reply) {
  const BSTR text = reply;
  return CBstr(text ? text : u"");
}

}  // namespace

// A null entity is refused before anything is stored, so a failed Init leaves the members as they
// were. The link is taken unchecked.
HRESULT CVersionControl::Init(const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& entity,
                              const CBstr& prefix) {
  if (entity.IsNull()) return E_POINTER;
  link_ = link;
  entity_ = entity;
  prefix_ = prefix;
  return S_OK;
}

// With the prefix "AB", VC_VERSION_NUMBER becomes "AB_VC_VERSION_NUMBER". The underscore is added
// even when the prefix is empty.
CBstr CVersionControl::PrefixedFieldName(const WCHAR* baseName) const {
  CBstr name = prefix_;
  name += u"_";
  name += baseName;
  return name;
}

// The id is copied under the entity's lock, so callers can go on using the copy after the lock is
// released, while the entity's own id may change.
std::unique_ptr<CExtensibleID> CVersionControl::EntityId() const {
  if (entity_.IsNull()) return nullptr;
  CKxBaseField::LockGuard guard(*entity_);
  const CExtensibleID* id = entity_->Ids().ExtensibleId();
  if (!id) return nullptr;
  // The versioned case has to be tested first: a copy made as a CExtensibleID would lose the
  // version, which CheckOut later looks for with the same cast.
  if (const auto* versioned = dynamic_cast<const CVersionedID*>(id)) {
    return std::make_unique<CVersionedID>(versioned->GetDomain(), versioned->GetProject(), versioned->GetID(),
                                          versioned->GetType(), versioned->GetVersion());
  }
  return std::make_unique<CExtensibleID>(id->GetDomain(), id->GetProject(), id->GetID(), id->GetType());
}

// The type of the id wins; the entity's own table name is used only when there is no id or its
// type is empty. EntityId has released the lock before it is taken again here.
CBstr CVersionControl::TableName() const {
  const std::unique_ptr<CExtensibleID> id = EntityId();
  if (id && !id->GetType().IsEmpty()) return id->GetType();
  if (entity_.IsNull()) return CBstr();
  CKxBaseField::LockGuard guard(*entity_);
  return entity_->TableName();
}

// Uses the number of the extensible id as text, or the text of the entity's general id when it has
// no extensible one. Without an entity the key is empty.
CBstr CVersionControl::ObjectKey() const {
  const std::unique_ptr<CExtensibleID> id = EntityId();
  if (id) return CBstr(static_cast<int>(id->GetID()));
  if (entity_.IsNull()) return CBstr();
  CKxBaseField::LockGuard guard(*entity_);
  return CBstr(static_cast<const VARIANT&>(entity_->Ids().Id()));
}

// Domain, project and type come from the entity, while the id and version come from the caller,
// which takes them from a server reply. Null means that the entity has no extensible id.
std::unique_ptr<CExtensibleID> CVersionControl::MakeVersionedId(LONG id, LONG version) const {
  const std::unique_ptr<CExtensibleID> own = EntityId();
  if (!own) return nullptr;
  return std::make_unique<CVersionedID>(own->GetDomain(), own->GetProject(), id, own->GetType(), version);
}

// Four function names have a server call of their own. `reply` is assigned only after the call has
// returned, so a COM error leaves the caller's text unchanged.
HRESULT CVersionControl::Send(const WCHAR* function, const WCHAR* request, CBstr& reply) {
  return VersionControlCall([&]() -> HRESULT {
    CComBSTR answer;
    const CComBSTR text(request);
    const CBstr name(function);
    if (name == CBstr(u"CheckIn")) {
      Global::ServerCalls(link_).CheckIn(text, &answer);
    } else if (name == CBstr(u"CheckOut")) {
      Global::ServerCalls(link_).CheckOut(text, &answer);
    } else if (name == CBstr(u"UndoCheckout")) {
      Global::ServerCalls(link_).UndoCheckout(text, &answer);
    } else if (name == CBstr(u"GetVersions")) {
      Global::ServerCalls(link_).GetVersions(text, &answer);
    } else {
      // The names that reach this branch are CheckInAndOverrideLastVersion and
      // VersionsRelationsToBaselines; here the function name itself is passed to the server call.
      Global::ServerCalls(link_).GenericFRecCall(CComBSTR(function), text, &answer);
    }
    reply = ReplyText(answer);
    return S_OK;
  });
}

// Takes versioned and plain ids alike: the text of the id is the key within the table named by its
// type. A nonzero result of the cache write becomes E_FAIL.
HRESULT CVersionControl::CacheVersionFields(const CExtensibleID& versioned, const CBstr& fields) {
  ProjectDataRef project;
  const HRESULT hr = CProjectData::FindForLink(link_, project);
  if (FAILED(hr)) return hr;
  return project->PutCachedData(versioned.GetType(), versioned.ToString(), fields) == 0 ? S_OK : E_FAIL;
}

HRESULT CVersionControl::ProcessReply(const CBstr& reply) {
  CFRec record(reply);
  // A reply without a readable record counts as success and leaves the cache untouched.
  if (record.ReadRecord() != 1) return S_OK;
  const WCHAR* fieldsText = record.GetValue(u"FIELDS");
  const CBstr fields(fieldsText ? fieldsText : u"");
  const LONG id = record.GetLongValue(u"ID");
  CFRec fieldRecord(fields);
  // The version is inside the nested FIELDS record, not beside ID. If ID is 12 and the prefixed
  // VC_VERSION_NUMBER is 3, the fields are cached for id 12, version 3; unreadable fields give
  // version 0.
  const LONG version =
      fieldRecord.ReadRecord() == 1 ? fieldRecord.GetLongValue(PrefixedFieldName(u"VC_VERSION_NUMBER").GetString()) : 0;
  const std::unique_ptr<CExtensibleID> versioned = MakeVersionedId(id, version);
  const std::unique_ptr<CExtensibleID> own = EntityId();
  // The server has already answered by now, so an error from here on tells of the cache update,
  // not of a refused request.
  if (!versioned || !own) return E_POINTER;
  HRESULT hr = CacheVersionFields(*versioned, fields);
  if (FAILED(hr)) return hr;
  // The entity's id may itself be versioned. Rebuilding it as a CExtensibleID drops the version,
  // so the second write goes to the plain key.
  const CExtensibleID plain(own->GetDomain(), own->GetProject(), own->GetID(), own->GetType());
  return CacheVersionFields(plain, fields);
}

// Both check-ins send the same record and differ only in the function name. A null comment is sent
// as empty text.
HRESULT CVersionControl::CheckInWith(const WCHAR* function, BSTR Comment) {
  CFRec request;
  request.AddItem(u"TABLE_NAME", TableName().GetString());
  request.AddItem(u"OBJKEY", ObjectKey().GetString());
  request.AddString(u"COMMENTS", Comment ? Comment : u"");
  CBstr reply;
  const HRESULT hr = Send(function, request.GetRecordString().GetString(), reply);
  if (FAILED(hr)) return hr;
  return ProcessReply(reply);
}

HRESULT CVersionControl::CheckIn(BSTR Comment) { return CheckInWith(u"CheckIn", Comment); }

HRESULT CVersionControl::CheckInAndOverrideLastVersion(BSTR Comment) {
  return CheckInWith(u"CheckInAndOverrideLastVersion", Comment);
}

HRESULT CVersionControl::CheckOut(BSTR Comment) {
  LONG version = -1;
  if (const std::unique_ptr<CExtensibleID> id = EntityId()) {
    // The cast can succeed because EntityId copies a versioned id as a CVersionedID; a plain id
    // leaves the -1 in place.
    if (const auto* versioned = dynamic_cast<const CVersionedID*>(id.get())) version = versioned->GetVersion();
  }
  CFRec request;
  request.AddItem(u"TABLE_NAME", TableName().GetString());
  request.AddItem(u"OBJKEY", ObjectKey().GetString());
  request.AddLong(u"VERSION", version);
  request.AddString(u"COMMENTS", Comment ? Comment : u"");
  CBstr reply;
  const HRESULT hr = Send(u"CheckOut", request.GetRecordString().GetString(), reply);
  if (FAILED(hr)) return hr;
  return ProcessReply(reply);
}

bool CVersionControl::CanForceUndoCheckout() { return Global::CanForceUndoCheckout(link_); }

HRESULT CVersionControl::UndoCheckout() {
  CComPtr<IDispatch> made;
  // The empty project reference is enough, as MakeVersionData does not use that parameter.
  HRESULT hr = Global::MakeVersionData(link_, ProjectDataRef(), entity_, prefix_, &made);
  if (FAILED(hr)) return hr;
  CComPtr<IVersionData> data;
  hr = made->QueryInterface(KxIidOf<IVersionData>(), reinterpret_cast<void**>(&data));
  if (FAILED(hr)) return hr;
  CComBSTR holder;
  hr = data->get_CheckedOutBy(&holder);
  if (FAILED(hr)) return hr;
  CKxUserSession* session = link_.UserSession();
  // Without a session the user name is empty, so a check-out held under any name then needs the
  // permission.
  const CBstr user = session ? session->UserName() : CBstr();
  const CBstr held = ReplyText(holder);
  // Names are compared without regard to case, and the permission is looked up only when they
  // differ. The refusal comes before the request is built, so nothing reaches the server.
  if (held.CompareNoCase(user) != 0 && !CanForceUndoCheckout()) {
    return Global::MakeKxError(KxOLE_GENERROR, 436u, GetObjectCLSID(), KxIidOf<IVersionControl>());
  }
  CFRec request;
  request.AddItem(u"TABLE_NAME", TableName().GetString());
  request.AddItem(u"OBJKEY", ObjectKey().GetString());
  CBstr reply;
  hr = Send(u"UndoCheckout", request.GetRecordString().GetString(), reply);
  if (FAILED(hr)) return hr;
  return ProcessReply(reply);
}

HRESULT CVersionControl::get_Versions(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IList> list;
  HRESULT hr = Global::CreatePlainList(&list);
  if (FAILED(hr)) return hr;
  CFRec request;
  request.AddItem(u"TABLE_NAME", TableName().GetString());
  request.AddItem(u"OBJKEY", ObjectKey().GetString());
  request.AddItem(u"VERSION_NUMBER", u"");
  CBstr reply;
  hr = Send(u"GetVersions", request.GetRecordString().GetString(), reply);
  if (FAILED(hr)) return hr;
  const std::unique_ptr<CExtensibleID> own = EntityId();
  // The listed ids need the entity's domain, project and type, so an entity without an extensible
  // id cannot be listed.
  if (!own) return E_POINTER;
  ProjectDataRef project;
  hr = CProjectData::FindForLink(link_, project);
  if (FAILED(hr)) return hr;
  const Global::VersionListSource source{own->GetDomain(), own->GetProject(), own->GetType(),
                                         PrefixedFieldName(u"VC_VERSION_NUMBER")};
  // With false, a record that cannot be cached is still listed. The list is detached to the caller
  // only after this succeeds, so a failure midway hands out no partial list.
  hr = Global::AddListedVersions(reply, source, project, link_, false, list);
  if (FAILED(hr)) return hr;
  *pVal = list.Detach();
  return S_OK;
}

// The reply skips ProcessReply, so this call leaves the cache alone. The caller gets a newly
// allocated string and must free it.
HRESULT CVersionControl::get_VersionsRelationsToBaselines(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CFRec request;
  request.AddItem(u"TABLE_NAME", TableName().GetString());
  request.AddItem(u"OBJKEY", ObjectKey().GetString());
  CBstr reply;
  const HRESULT hr = Send(u"VersionsRelationsToBaselines", request.GetRecordString().GetString(), reply);
  if (FAILED(hr)) return hr;
  *pVal = reply.AllocSysString();
  return S_OK;
}

namespace Global {

// The project parameter is unused: the object finds its project from the link when it has
// something to cache.
HRESULT MakeVersionControl(const CRemApiLinkXPtr& link, const ProjectDataRef&, const RefPtr<CKxBaseField>& entity,
                           const CBstr& prefix, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  CComPtr<CVersionControl> made;
  HRESULT hr = KxCreate<CVersionControl>(&made);
  if (FAILED(hr)) return hr;
  hr = made->Init(link, entity, prefix);
  if (FAILED(hr)) return hr;
  // QueryInterface adds the caller's reference, and `made` drops its own on return, which leaves
  // exactly one. On a failed Init the same release destroys the new object.
  return made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(object));
}

}  // namespace Global
