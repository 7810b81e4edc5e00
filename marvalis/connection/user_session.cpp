/*
 * Holds the identity of one open project and passes questions about the login on to a login info
 * it does not own. The constructor joins host, domain and project into the key, derives the cache
 * folder id from it and reads the searchable tables. Clear drops the login info, after which the
 * getters that need it raise and the yes/no questions answer false. The loader thread's handle is
 * kept apart from this and changes hands by atomic exchange.
 */
#include "connection/user_session.h"

#include <zlib.h>

#include <string>

#include "KxAPIOLELib_fwd.h"
#include "connection/token_source.h"
#include "kx/format.h"
#include "kx/handle.h"
#include "kx/sync.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/records/cfrec.h"

namespace Global {

CBstr ProjectFolderIdOf(const CBstr& projectKey) {
  // A host reached with and without its domain suffix keeps one cache folder.
  CBstr text(projectKey);
  const int dot = text.Find(u'.');
  if (dot > 0) {
    // For "alpha.beta@@D@@P" the dot is at 5 and the separator at 10, so the text becomes
    // "alpha@@D@@P", the same as for the bare host. Without a later "@@" everything from the dot
    // on is dropped.
    const int separator = text.Find(u"@@", dot);
    text = text.Left(dot) + (separator >= 0 ? text.Mid(separator) : CBstr());
  }
  std::string lowBytes;
  lowBytes.reserve(text.GetLength());
  // Characters that differ only in the high byte count alike, such as U+0141 and U+0041. Another
  // conversion here would give keys outside Latin-1 a different folder id and so lose their
  // existing cache folder.
  for (int i = 0; i < text.GetLength(); ++i) lowBytes.push_back(static_cast<char>(text.GetString()[i] & 0xFF));
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(lowBytes.data()), static_cast<uInt>(lowBytes.size()));
  return CBstr(KxFormat(u"%08x", static_cast<ULONG>(crc)).c_str());
}

}  // namespace Global

CKxUserSession::CKxUserSession(CLoginInfo* loginInfo, const CBstr& projectSessionId, const CBstr& serverHost,
                               const CBstr& domainName, const CBstr& projectName, const CBstr& dbName,
                               const CBstr& group, const CBstr& reportRole, bool searchSupported,
                               const CBstr& searchableTablesText)
    : loginInfo_(loginInfo),
      projectSessionId_(projectSessionId),
      projectKey_(serverHost + u"@@" + domainName + u"@@" + projectName),
      projectName_(projectName),
      domainName_(domainName),
      dbName_(dbName),
      group_(group),
      reportRole_(reportRole),
      serverHost_(serverHost),
      searchSupported_(searchSupported ? 1 : 0) {
  projectFolderId_ = Global::ProjectFolderIdOf(projectKey_);
  // With an empty text the set stays empty and IsSearchableTable answers false for every table,
  // whatever SearchSupported says.
  if (!searchableTablesText.IsEmpty()) {
    CFRec record(searchableTablesText);
    // Any answer other than 1 ends the reading. Records without a "Table" item are passed over,
    // and names that differ only in letter case collapse into one entry.
    while (record.ReadRecord() == 1)
      if (record.IsAttribute(u"Table")) searchableTables_.insert(CBstr(record.GetValue(u"Table")));
  }
}

CKxUserSession::~CKxUserSession() { CKxUserSession::Clear(); }

// The project session id, server host, searchable tables, token source and loader thread handle
// stay as they are. The handle is therefore not closed by destruction either; that is up to
// whoever takes it.
void CKxUserSession::Clear() {
  loginInfo_ = nullptr;
  projectKey_ = CBstr();
  projectName_ = CBstr();
  domainName_ = CBstr();
  group_ = CBstr();
  dbName_ = CBstr();
  reportRole_ = CBstr();
  projectFolderId_ = CBstr();
}

CLoginInfo& CKxUserSession::RequireLoginInfo() const {
  if (!loginInfo_) throw CGenException(KxOLE_DBNOTCONNECTED, u"Project is not connected.");
  return *loginInfo_;
}

CBstr& CKxUserSession::UserName() { return RequireLoginInfo().UserName(); }

CBstr CKxUserSession::Credential() {
  // The token source is tested first, so a session with one attached can answer even without login
  // info, where the getters around this one raise.
  if (tokenSource_) return tokenSource_->TarnAuthenticationToken();
  return RequireLoginInfo().Credential();
}

CBstr& CKxUserSession::ServerAddress() { return RequireLoginInfo().ServerAddress(); }
BYTE* CKxUserSession::FieldCheckBypassFlag() { return loginInfo_ ? loginInfo_->FieldCheckBypassFlag() : nullptr; }
BYTE* CKxUserSession::WorkflowBypassFlag() { return loginInfo_ ? loginInfo_->WorkflowBypassFlag() : nullptr; }
BYTE CKxUserSession::NestingFlagValue() { return RequireLoginInfo().NestingFlag(); }
CBstr& CKxUserSession::LoginSessionId() { return RequireLoginInfo().LoginSessionId(); }
CBstr& CKxUserSession::LoginSessionKey() { return RequireLoginInfo().LoginSessionKey(); }
CBstr& CKxUserSession::ClientType() { return RequireLoginInfo().ClientType(); }
CBstr& CKxUserSession::ProjectSessionId() { return projectSessionId_; }

bool CKxUserSession::TryGetParameterValue(const CBstr& name, CBstr& value) const {
  if (!loginInfo_) {
    value = CBstr();
    return false;
  }
  return loginInfo_->TryGetParameterValue(name, value);
}

bool CKxUserSession::IsSearchableTable(const CBstr& table) const { return searchableTables_.count(table) != 0; }

// A handle already stored is replaced without being closed, so the old one must be taken by its
// owner first.
void CKxUserSession::SetLoaderThread(HANDLE thread) { InterlockedExchangePointer(&loaderThread_, thread); }

HANDLE CKxUserSession::LoaderThread() const { return __atomic_load_n(&loaderThread_, __ATOMIC_SEQ_CST); }

HANDLE CKxUserSession::TakeLoaderThread() { return InterlockedExchangePointer(&loaderThread_, nullptr); }

void CKxUserSession::CloseLoaderThread() {
  if (HANDLE thread = TakeLoaderThread()) CloseHandle(thread);
}

void CKxUserSession::CloseLoaderThread(HANDLE thread) {
  // If loader A ends after B was stored, the exchange finds B, not A, changes nothing and A's call
  // closes nothing. The null test is needed because a null argument would match an empty slot and
  // lead to closing a null handle.
  if (thread && InterlockedCompareExchangePointer(&loaderThread_, nullptr, thread) == thread) CloseHandle(thread);
}

bool CKxUserSession::FieldCheckBypass() const { return loginInfo_ && loginInfo_->FieldCheckBypass(); }
bool CKxUserSession::WorkflowBypass() const { return loginInfo_ && loginInfo_->WorkflowBypass(); }
bool CKxUserSession::NestingFlag() const { return loginInfo_ && loginInfo_->NestingFlag() != 0; }
