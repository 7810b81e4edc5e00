// The connection's project objects whose classes belong to later layers (command, database
// manager, rule manager, analysis, graph builder, report manager, cross-project object). Each
// layer installs the maker of its class; until it does, asking the connection for the object
// fails with E_NOTIMPL and a clear error text, never with an object that only looks real.
#pragma once

#include "kx/windows.h"

class CRemApiLinkXPtr;
struct IDispatch;

namespace Global {

// A new command bound to a copy of the link. validated: a caller of the connection handed back
// its nonce; readOnly: the command may only read.
typedef HRESULT (*CommandMaker)(const CRemApiLinkXPtr& link, bool validated, bool readOnly, IDispatch** command);
// A new object of its kind bound to a copy of the link, one reference for the caller.
typedef HRESULT (*LinkObjectMaker)(const CRemApiLinkXPtr& link, IDispatch** object);

// The objects made by a LinkObjectMaker.
enum class LinkObjectKind { DBManager, Rules, Analysis, GraphBuilder, ExcelReportManager, CrossProjectAPI };

// Each installs its maker (null removes it) and returns the one installed before.
CommandMaker SetCommandMaker(CommandMaker maker);
LinkObjectMaker SetLinkObjectMaker(LinkObjectKind kind, LinkObjectMaker maker);

// E_POINTER for a null output; E_NOTIMPL with "The command is not available.", "The database
// manager is not available.", "The rule manager is not available.", "The analysis is not
// available.", "The graph builder is not available.", "The report manager is not available." or
// "The cross-project interface is not available." while no maker is installed; else the maker's
// answer (its exceptions pass).
[[nodiscard]] HRESULT CreateCommand(const CRemApiLinkXPtr& link, bool validated, bool readOnly, IDispatch** command);
[[nodiscard]] HRESULT CreateLinkObject(LinkObjectKind kind, const CRemApiLinkXPtr& link, IDispatch** object);

}  // namespace Global
