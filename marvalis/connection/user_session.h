// CKxUserSession: the project a connection has open: its key in the process-wide project map, the
// folder id of its local cache, the user's group and report role, and the tables it can search.
// Made by the project connection, owned by the connection's shared context; it reads the login
// info it was given (not owned) for everything about the login.
#pragma once

#include <set>

#include "connection/login_info.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class ITokenSource;

class CKxUserSession {
 public:
  // searchableTablesText: field records whose "Table" items name the searchable tables.
  CKxUserSession(CLoginInfo* loginInfo, const CBstr& projectSessionId, const CBstr& serverHost,
                 const CBstr& domainName, const CBstr& projectName, const CBstr& dbName, const CBstr& group,
                 const CBstr& reportRole, bool searchSupported, const CBstr& searchableTablesText);
  CKxUserSession(const CKxUserSession&) = delete;
  CKxUserSession& operator=(const CKxUserSession&) = delete;

  // The login info's members. Without login info (after Clear) they raise "Project is not
  // connected." (the two flag addresses are null instead).
  virtual CBstr& UserName();
  // With a token source attached, a new token from the server on every call (its error raised);
  // otherwise the login info's credential.
  virtual CBstr Credential();
  virtual CBstr& ServerAddress();
  virtual BYTE* FieldCheckBypassFlag();
  virtual BYTE* WorkflowBypassFlag();
  virtual BYTE NestingFlagValue();
  virtual CBstr& LoginSessionId();
  virtual CBstr& LoginSessionKey();
  virtual CBstr& ClientType();
  // Clears the session; frees neither the login info nor the token source.
  virtual ~CKxUserSession();
  // Forgets the login info and empties the project's texts.
  virtual void Clear();
  virtual CBstr& ProjectSessionId();

  CLoginInfo* LoginInfo() const { return loginInfo_; }
  // A new login of the same connection replaces the login info the session reads (the context
  // does this; null when the login info goes).
  void SetLoginInfo(CLoginInfo* loginInfo) { loginInfo_ = loginInfo; }
  // Server host + "@@" + domain + "@@" + project.
  const CBstr& ProjectKey() const { return projectKey_; }
  // Eight lower-case hexadecimal digits, the same for a host with or without its domain suffix.
  const CBstr& ProjectFolderId() const { return projectFolderId_; }
  const CBstr& ProjectName() const { return projectName_; }
  const CBstr& DomainName() const { return domainName_; }
  const CBstr& DBName() const { return dbName_; }
  const CBstr& Group() const { return group_; }
  const CBstr& ReportRole() const { return reportRole_; }
  const CBstr& ServerHost() const { return serverHost_; }
  bool SearchSupported() const { return searchSupported_ != 0; }
  bool IgnoreHtmlFormat() const { return ignoreHtml_ != 0; }
  void SetIgnoreHtmlFormat(bool value) { ignoreHtml_ = value ? 1 : 0; }
  CBstr& CommonViewPath() { return commonViewPath_; }
  CBstr& UserViewPath() { return userViewPath_; }

  // The login info's parameter; false and the empty text when absent or without login info.
  bool TryGetParameterValue(const CBstr& name, CBstr& value) const;
  // Letter case does not matter.
  bool IsSearchableTable(const CBstr& table) const;

  void SetTokenSource(ITokenSource* source) { tokenSource_ = source; }  // not owned
  ITokenSource* TokenSource() const { return tokenSource_; }

  // The customization's background loader thread. The handle is taken out atomically, so that
  // whoever takes it (the disconnection after its wait, or the loader's own clean-up) is the only
  // one to close it.
  void SetLoaderThread(HANDLE thread);
  bool HasLoaderThread() const { return LoaderThread() != nullptr; }
  // For a wait; the handle stays valid until someone takes it.
  HANDLE LoaderThread() const;
  // The handle, leaving none; the caller closes it. Null when there was none.
  HANDLE TakeLoaderThread();
  // Takes the handle and closes it; nothing when there is none.
  void CloseLoaderThread();
  // Takes and closes the handle only while it is still `thread`: a loader ending after a newer
  // one was started leaves the newer one's handle alone.
  void CloseLoaderThread(HANDLE thread);

  // Whether this session's connection has left the project map (a disconnection uncounts a
  // session once, however often it runs).
  bool LeftProjectMap() const { return leftProjectMap_; }
  void SetLeftProjectMap() { leftProjectMap_ = true; }

  // The login info's states; false without login info.
  bool FieldCheckBypass() const;
  bool WorkflowBypass() const;
  bool NestingFlag() const;

 private:
  CLoginInfo& RequireLoginInfo() const;

  ITokenSource* tokenSource_ = nullptr;
  CLoginInfo* loginInfo_;
  CBstr projectSessionId_;
  CBstr projectKey_;
  CBstr projectName_;
  CBstr projectFolderId_;
  CBstr domainName_;
  CBstr dbName_;
  CBstr group_;
  CBstr reportRole_;
  CBstr serverHost_;
  BYTE searchSupported_;
  BYTE ignoreHtml_ = 0;
  CBstr commonViewPath_;
  CBstr userViewPath_;
  std::set<CBstr, CBstrLessNoCase> searchableTables_;
  void* volatile loaderThread_ = nullptr;
  bool leftProjectMap_ = false;
};

namespace Global {
// The folder id of a project key: the host cut to its first label, the CRC-32 of the low byte of
// each character, "%08x".
CBstr ProjectFolderIdOf(const CBstr& projectKey);
}  // namespace Global
