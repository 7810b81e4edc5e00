/*
 * Writes the text record of a copy and later turns it into a paste request. The copy stores the
 * session's server, database and domain beside the table and ids. A paste parses that text again,
 * compares those three fields with the pasting session, and adds its own fields to the same
 * record, so the source's fields travel on with the request.
 */
#include "framework/clipboard_record.h"

#include "connection/user_session.h"
#include "runtime/errors/make_error.h"
#include "runtime/helpers/copy_paste_mode.h"
#include "runtime/records/cfrec.h"

namespace Global {

namespace {

// A null on either side counts as empty text, so a field without a value matches an empty session
// value.
bool SameText(const WCHAR* a, const CBstr& b) { return lstrcmpiW(a ? a : u"", b.GetString() ? b.GetString() : u"") == 0; }

// The first record of the text; false when it holds none.
bool ReadFirstRecord(const WCHAR* text, CFRec& record) {
  if (!text || !*text) return false;
  record.Open(text);
  return record.ReadRecord() == 1;
}

bool SameSource(const CFRec& record, CKxUserSession& session) {
  return SameText(record.GetValue(u"SERV"), session.ServerHost()) && SameText(record.GetValue(u"DB"), session.DBName()) &&
         SameText(record.GetValue(u"DOM1"), session.DomainName());
}

}  // namespace

CBstr BuildClipboardRecord(const CBstr& table, const CBstr& ids, CKxUserSession& session) {
  CFRec record;
  record.AddItem(u"TYPE", table);
  record.AddItem(u"IDS", ids);
  record.AddItem(u"DB", session.DBName());
  record.AddItem(u"USER", session.UserName());
  record.AddItem(u"SERV", session.ServerHost());
  record.AddItem(u"DOM1", session.DomainName());
  record.AddItem(u"SRC_PS_ID", session.ProjectSessionId());
  record.AddItem(u"SRC_LS_ID", session.LoginSessionId());
  record.AddItem(u"SRC_LS_KEY", session.LoginSessionKey());
  return record.GetRecordString();
}

bool IsClipboardOfSession(const WCHAR* clipboard, CKxUserSession& session) {
  CFRec record;
  return ReadFirstRecord(clipboard, record) && SameSource(record, session);
}

HRESULT BuildPasteRequest(const WCHAR* clipboard, const CBstr& target, LONG mode, CKxUserSession& session,
                          CBstr& request) {
  // The mode is checked before the clipboard is read, so a refused mode is reported even when the
  // text holds no record. A negative result is itself the HRESULT.
  const LONG mapped = MapCopyPasteMode(mode);
  if (mapped < 0) return mapped;
  CFRec record;
  if (!ReadFirstRecord(clipboard, record)) {
    return MakeError(E_INVALIDARG, u"The clipboard text holds no copied items.", GUID_NULL, GUID_NULL);
  }
  record.AddItem(u"TARGET", target);
  // The pasting session's server goes under its own name, SERV2, because SERV must still name the
  // source for the SameSource comparison that follows.
  record.AddItem(u"SERV2", session.ServerHost());
  record.AddItem(u"ISSAME", SameSource(record, session) ? u"Y" : u"N");
  record.AddItem(u"COPY_PASTE_MODE", CBstr(static_cast<int>(mapped)));
  request = record.GetRecordString();
  return S_OK;
}

}  // namespace Global
