/*
 * Keeps one project's policy state as last read from the server and answers most getters from it.
 * LoadFromServer sends the request and passes the reply to LoadFromRecord, which resets the
 * fields, fills them and loads a linked template into a second status the same way. The two
 * setters send first and store afterwards; the reports are fetched on each call. Load the names
 * before using a setter or report, because Send puts them into its request. A status holds its own
 * lock while it takes that of its linked template.
 */
#include "customization/policy_status.h"

#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "customization/policy_record.h"
#include "customization/project_user.h"
#include "kx/com/comvariant.h"
#include "kx/oledate.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {

constexpr const WCHAR* kStandardProject = u"Standard";


// "year-month-day hour:minute:second" as an OLE date; false when the text is not of that form.
bool ParsePolicyTime(const CBstr& text, DATE& date) {
  // Separator i - 1 stands before part i: "2024-03-05 14:07:09" gives the parts 2024, 3, 5, 14, 7
  // and 9.
  static const WCHAR kSeparators[] = {u'-', u'-', u' ', u':', u':'};
  int parts[6] = {};
  const WCHAR* p = text.GetString();
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      if (kSeparators[i - 1] == u' ') {
        // One or more spaces may part the date from the time; the other separators must appear
        // exactly once.
        if (*p != u' ') return false;
        while (*p == u' ') ++p;
      } else if (*p++ != kSeparators[i - 1]) {
        return false;
      }
    }
    // A part needs at least one digit, so "2024--05" fails here at the second dash.
    if (*p < u'0' || *p > u'9') return false;
    int value = 0;
    while (*p >= u'0' && *p <= u'9') {
      // Keeps value from overflowing: 99999 may still take a digit and become 999999, but the
      // digit after that is refused.
      if (value > 99999) return false;
      value = value * 10 + (*p++ - u'0');
    }
    parts[i] = value;
  }
  SYSTEMTIME time = {};
  time.wYear = static_cast<WORD>(parts[0]);
  time.wMonth = static_cast<WORD>(parts[1]);
  time.wDay = static_cast<WORD>(parts[2]);
  time.wHour = static_cast<WORD>(parts[3]);
  time.wMinute = static_cast<WORD>(parts[4]);
  time.wSecond = static_cast<WORD>(parts[5]);
  // Fields that form no date, such as month 13, make the conversion return 0, which the caller
  // sees as false.
  return SystemTimeToVariantTime(&time, &date) != 0;
}

}  // namespace

CPolicyStatus::CPolicyStatus() : projectType_(kStandardProject) {}

CPolicyStatus::~CPolicyStatus() = default;

HRESULT CPolicyStatus::Create(const CRemApiLinkXPtr& link, IKxConnection4* connection, CComPtr<CPolicyStatus>& status) {
  CComPtr<CPolicyStatus> made;
  const HRESULT hr = KxCreate<CPolicyStatus>(&made);
  if (FAILED(hr)) return hr;
  // The caller's pointer is set only once creation has succeeded; apart from the link and
  // connection, the object keeps its defaults until a load.
  status = made;
  ObjectLock lock(made.get());
  made->link_ = link;
  made->connection_ = connection;
  return S_OK;
}

// Leaves linkedTemplate_ and linkedObject_ in place so that a later load can refill the same
// object; with hasLinkedTemplate_ false the getters ignore them meanwhile.
void CPolicyStatus::Reset() {
  domainName_.Empty();
  projectName_.Empty();
  blocked_ = VARIANT_FALSE;
  blockComment_.Empty();
  lastPropagation_.Empty();
  lastVerification_.Empty();
  active_ = VARIANT_FALSE;
  projectType_ = kStandardProject;
  template_ = VARIANT_FALSE;
  // -1 means no version, the same value that PolicyRecord::Number gives for an absent item.
  customizationVersion_ = appliedTemplateVersion_ = verifiedProjectVersion_ = verifiedTemplateVersion_ = -1;
  verifiedWithWarnings_ = VARIANT_FALSE;
  hasLinkedTemplate_ = VARIANT_FALSE;
  users_.clear();
  usersMode_ = kNoUsers;
}

void CPolicyStatus::LoadFromRecord(const CFRec& record) {
  ObjectLock lock(this);
  // Reset clears the mode, and the record does not carry it, so it is saved across the call.
  const LONG usersMode = usersMode_;
  Reset();
  usersMode_ = usersMode;
  domainName_ = PolicyRecord::Text(record, u"DOMAIN_NAME");
  projectName_ = PolicyRecord::Text(record, u"PROJECT_NAME");
  blocked_ = PolicyRecord::Flag(record, u"BLOCK_POLICY_UPDATE");
  blockComment_ = PolicyRecord::Text(record, u"POLICY_UPDATE_BLOCK_COMMENTS");
  // Read only when present, because Text would otherwise replace the default type with an empty
  // string.
  if (record.IsAttribute(u"PROJECT_TYPE")) projectType_ = PolicyRecord::Text(record, u"PROJECT_TYPE");
  template_ = PolicyRecord::Flag(record, u"IS_TEMPLATE");
  lastPropagation_ = PolicyRecord::Text(record, u"LAST_PROPAGATION_TIME");
  lastVerification_ = PolicyRecord::Text(record, u"LAST_VERIFICATION_TIME");
  active_ = PolicyRecord::Flag(record, u"PR_IS_ACTIVE");
  customizationVersion_ = PolicyRecord::Number(record, u"CUSTOMIZATION_VERSION");
  appliedTemplateVersion_ = PolicyRecord::Number(record, u"APPLIED_TEMPLATE_VERSION");
  verifiedProjectVersion_ = PolicyRecord::Number(record, u"VERIFIED_PROJECT_VERSION");
  verifiedTemplateVersion_ = PolicyRecord::Number(record, u"VERIFIED_TEMPLATE_VERSION");
  verifiedWithWarnings_ = PolicyRecord::Flag(record, u"VERIFIED_WITH_WARNINGS");

  CFRec users(PolicyRecord::Text(record, u"USERS_DATA"));
  while (users.ReadRecord() == 1) {
    CComPtr<CProjectUser> user;
    const HRESULT hr = CProjectUser::CreateFromRecord(users, user);
    if (FAILED(hr)) throw _com_error(hr);
    // The map is keyed by id, so a second record with the same USER_ID replaces the first.
    users_[user->Id()] = user;
  }

  if (record.IsAttribute(u"LINKED_TEMPLATE")) {
    CFRec linked(PolicyRecord::Text(record, u"LINKED_TEMPLATE"));
    // Raised before hasLinkedTemplate_ is set, so an empty linked record leaves the status without
    // a template.
    if (linked.ReadRecord() != 1) PolicyRecord::RaiseEmptyParameter();
    hasLinkedTemplate_ = VARIANT_TRUE;
    // The linked status is made once and refilled by later loads, so pointers given out by
    // get_LinkedTemplate show the new state.
    if (!linkedObject_) {
      CComPtr<CPolicyStatus> made;
      const HRESULT hr = Create(link_, connection_, made);
      if (FAILED(hr)) throw _com_error(hr);
      // linkedTemplate_ holds the reference that keeps the object alive; linkedObject_ is a plain
      // pointer to the same object and must be changed together with it.
      linkedTemplate_ = static_cast<IPolicyStatus*>(made.p);
      linkedObject_ = made;
    }
    linkedObject_->LoadFromRecord(linked);
  }
}

// The arguments may be this object's own name members, which Reset empties, so the request has to
// be complete before LoadFromRecord runs.
void CPolicyStatus::LoadFromServer(const CBstr& domain, const CBstr& project, LONG usersMode) {
  CFRec request;
  if (!domain.IsEmpty() && !project.IsEmpty()) {
    request.AddItem(u"DOMAIN", domain.GetString());
    request.AddItem(u"PROJECT", project.GetString());
  }
  request.AddItem(u"LOAD_USERS", usersMode == kAllUsers ? u"ALL" : usersMode == kAdministrators ? u"ADMINS" : u"NO");
  CComBSTR reply;
  Global::ServerCalls(link_).GenericFRecCall(CComBSTR(u"GetPolicyStatus"), KxComBstr(request.GetRecordString()), &reply);
  CFRec answer(CBstr(static_cast<BSTR>(reply), true));
  if (answer.ReadRecord() != 1) PolicyRecord::RaiseEmptyParameter();
  // If reading the reply raises, the mode stays at kNoUsers and the next get_Administrators loads
  // again; the requested mode is recorded only after the whole record was read.
  usersMode_ = kNoUsers;
  LoadFromRecord(answer);
  usersMode_ = usersMode;
}

// Must be called with the lock held, since it reads the names. The setters ignore the reply, while
// Report returns it as its text.
CBstr CPolicyStatus::Send(const WCHAR* function, const WCHAR* name, const WCHAR* value) {
  CFRec request;
  request.AddItem(u"DOMAIN_NAME", domainName_.GetString());
  request.AddItem(u"PROJECT_NAME", projectName_.GetString());
  request.AddItem(name, value);
  CComBSTR reply;
  Global::ServerCalls(link_).GenericFRecCall(CComBSTR(function), KxComBstr(request.GetRecordString()), &reply);
  return CBstr(static_cast<BSTR>(reply), true);
}

// Gives -1 when there is no linked template or it cannot be asked, so callers compare versions
// without a separate error path.
LONG CPolicyStatus::LinkedTemplateVersion() {
  if (!linkedTemplate_) return -1;
  CComPtr<IPolicyStatusInternal> linked;
  // A template handed in through SetLinkedTemplate is known only as IPolicyStatus, so the version
  // is asked through the internal interface.
  if (FAILED(linkedTemplate_->QueryInterface(KxIidOf<IPolicyStatusInternal>(), reinterpret_cast<void**>(&linked))))
    return -1;
  LONG version = -1;
  if (FAILED(linked->CustomizationVersion(&version))) return -1;
  return version;
}

// text refers to a member of this object, so its content is read only after the lock is taken.
HRESULT CPolicyStatus::Text(const char* method, const CBstr& text, BSTR* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ObjectLock lock(this);
    *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
    return *out ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CPolicyStatus::Time(const char* method, const CBstr& text, DATE* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ObjectLock lock(this);
    *out = 0;
    // A time the server did not send (or sent in another form) is the zero date.
    DATE date = 0;
    if (ParsePolicyTime(text, date)) *out = date;
    return S_OK;
  });
}

HRESULT CPolicyStatus::Report(const char* method, const WCHAR* type, BSTR* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = nullptr;
    ObjectLock lock(this);
    // The lock is held during the server call, so other members of this object wait until the
    // report has arrived.
    const CBstr reply = Send(u"GetPolicyReportData", u"TYPE", type);
    *out = SysAllocStringLen(reply.GetString(), static_cast<UINT>(reply.GetLength()));
    return *out ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CPolicyStatus::get_DomainName(BSTR* pVal) { return Text("get_DomainName", domainName_, pVal); }
HRESULT CPolicyStatus::get_Name(BSTR* pVal) { return Text("get_Name", projectName_, pVal); }
HRESULT CPolicyStatus::get_PolicyUpdateBlockComment(BSTR* pVal) {
  return Text("get_PolicyUpdateBlockComment", blockComment_, pVal);
}

// Each use defines one flag getter; #getter turns the method's name into the string passed to
// KxMethod.
#define KX_POLICY_FLAG(getter, member)                        \
  HRESULT CPolicyStatus::getter(VARIANT_BOOL* pVal) {         \
    return KxMethod(this, #getter, [&]() -> HRESULT {         \
      if (!pVal) return E_POINTER;                            \
      ObjectLock lock(this);                                  \
      *pVal = member;                                         \
      return S_OK;                                            \
    });                                                       \
  }
KX_POLICY_FLAG(get_BlockPolicyUpdate, blocked_)
KX_POLICY_FLAG(get_IsTemplate, template_)
KX_POLICY_FLAG(get_IsActive, active_)
#undef KX_POLICY_FLAG

HRESULT CPolicyStatus::put_BlockPolicyUpdate(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_BlockPolicyUpdate", [&]() -> HRESULT {
    ObjectLock lock(this);
    // Any non-zero value counts as true: a caller's 1 is sent as "Y" and stored as VARIANT_TRUE,
    // which is -1.
    const bool block = newVal != VARIANT_FALSE;
    static_cast<void>(Send(u"BlockPolicyUpdate", u"BLOCK_POLICY_UPDATE", block ? u"Y" : u"N"));
    blocked_ = block ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CPolicyStatus::put_PolicyUpdateBlockComment(BSTR newVal) {
  return KxMethod(this, "put_PolicyUpdateBlockComment", [&]() -> HRESULT {
    ObjectLock lock(this);
    // A null comment is treated as an empty one, which clears the text.
    const CBstr comment(newVal ? newVal : u"");
    static_cast<void>(Send(u"SetBlockPolicyUpdateComment", u"POLICY_UPDATE_BLOCK_COMMENTS", comment.GetString()));
    blockComment_ = comment;
    return S_OK;
  });
}

HRESULT CPolicyStatus::get_IsUpToDate(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsUpToDate", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    // A template, or a project without one, has nothing to catch up with and counts as up to date.
    // Otherwise the versions must match: applied 4 against a linked template now at 5 gives false.
    const bool upToDate =
        template_ || !hasLinkedTemplate_ || LinkedTemplateVersion() == appliedTemplateVersion_;
    *pVal = upToDate ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CPolicyStatus::get_VerificationStatus(LONG* pVal) {
  return KxMethod(this, "get_VerificationStatus", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    // The verification is current only if neither side changed since. With the project at 7 and
    // verified at 7, but the template at 4 and verified at 3, the result is 2; with both equal it
    // is 1 if there were warnings, else 0.
    const bool current = template_ || !hasLinkedTemplate_ ||
                         (verifiedProjectVersion_ == customizationVersion_ &&
                          LinkedTemplateVersion() == verifiedTemplateVersion_);
    *pVal = !current ? 2 : verifiedWithWarnings_ ? 1 : 0;
    return S_OK;
  });
}

HRESULT CPolicyStatus::get_LastPropagationTime(DATE* pVal) {
  return Time("get_LastPropagationTime", lastPropagation_, pVal);
}
HRESULT CPolicyStatus::get_LastVerificationTime(DATE* pVal) {
  return Time("get_LastVerificationTime", lastVerification_, pVal);
}
HRESULT CPolicyStatus::get_LastPropagationReport(BSTR* pVal) {
  return Report("get_LastPropagationReport", u"PROPAGATION", pVal);
}
HRESULT CPolicyStatus::get_LastVerificationReport(BSTR* pVal) {
  return Report("get_LastVerificationReport", u"VERIFICATION", pVal);
}

HRESULT CPolicyStatus::get_Administrators(IList** pVal) {
  return KxMethod(this, "get_Administrators", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    ObjectLock lock(this);
    // Each call widens the load by one step until the mode is kAllUsers; from then on the list is
    // built from users_ as it stands.
    if (usersMode_ == kNoUsers) {
      LoadFromServer(domainName_, projectName_, kAdministrators);
    } else if (usersMode_ == kAdministrators) {
      LoadFromServer(domainName_, projectName_, kAllUsers);
    }
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    for (const auto& [id, user] : users_) {
      // Needed because a load of all users also brings those who are not administrators. The list
      // follows the map's order, by ascending id.
      if (!user->IsAdministrator()) continue;
      CComVariant item(static_cast<IDispatch*>(static_cast<IProjectUser*>(user.p)));
      hr = list->Add(item);
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  });
}

HRESULT CPolicyStatus::get_LinkedTemplate(IPolicyStatus** pVal) {
  return KxMethod(this, "get_LinkedTemplate", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    ObjectLock lock(this);
    // No template is not an error: the caller gets S_OK with a null pointer.
    if (template_ || !hasLinkedTemplate_ || !linkedTemplate_) return S_OK;
    *pVal = linkedTemplate_;
    (*pVal)->AddRef();
    return S_OK;
  });
}

HRESULT CPolicyStatus::Refresh() {
  return KxMethod(this, "Refresh", [&]() -> HRESULT {
    ObjectLock lock(this);
    // Copies are passed because the load empties the members. The last mode is asked for again, so
    // users already loaded are renewed too.
    const CBstr domain = domainName_, project = projectName_;
    LoadFromServer(domain, project, usersMode_);
    return S_OK;
  });
}

HRESULT CPolicyStatus::Load() {
  return KxMethod(this, "Load", [&]() -> HRESULT {
    ObjectLock lock(this);
    // Empty names leave DOMAIN and PROJECT out of the request. Users from an earlier load are
    // dropped, and get_Administrators starts again with the administrators.
    LoadFromServer(CBstr(), CBstr(), kNoUsers);
    return S_OK;
  });
}

HRESULT CPolicyStatus::SetLinkedTemplate(IPolicyStatus* Template) {
  return KxMethod(this, "SetLinkedTemplate", [&]() -> HRESULT {
    ObjectLock lock(this);
    linkedTemplate_ = Template;
    // The given template is not ours to refill, so linkedObject_ is cleared; the next record with
    // a LINKED_TEMPLATE item then makes a new status that replaces it.
    linkedObject_ = nullptr;
    return S_OK;
  });
}

HRESULT CPolicyStatus::CustomizationVersion(LONG* Version) {
  if (!Version) return E_POINTER;
  ObjectLock lock(this);
  *Version = customizationVersion_;
  return S_OK;
}
