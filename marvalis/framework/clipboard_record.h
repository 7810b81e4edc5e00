// The clipboard record of a factory's copy and the request of its paste. A copy names the items
// (table and ids) and where they come from: the project (server, domain, database) and the
// session that copied them, whose key the server needs to read the source project for a paste
// into another project. The record therefore holds SRC_LS_KEY: it is handed to the client and
// to the server, and it never reaches a log in clear (log records mask it).
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CKxUserSession;

namespace Global {

// The record text: TYPE, IDS, DB, USER, SERV, DOM1, SRC_PS_ID, SRC_LS_ID, SRC_LS_KEY. The
// session's login members raise _com_error 1021 without login info.
CBstr BuildClipboardRecord(const CBstr& table, const CBstr& ids, CKxUserSession& session);

// Whether the clipboard record's SERV, DB and DOM1 name the session's server, database and
// domain (ignoring case). False for a text that holds no record.
bool IsClipboardOfSession(const WCHAR* clipboard, CKxUserSession& session);

// The paste request: the clipboard's first record with TARGET, SERV2, ISSAME and COPY_PASTE_MODE
// (mode through Global::MapCopyPasteMode). E_INVALIDARG (with error information) for a clipboard
// text that holds no record; the mode's refusal as MapCopyPasteMode gives it.
[[nodiscard]] HRESULT BuildPasteRequest(const WCHAR* clipboard, const CBstr& target, LONG mode,
                                        CKxUserSession& session, CBstr& request);

}  // namespace Global
