"""Server functions: members marked [server_function] send their own name as the server function,
their [in] parameters as the arguments, and fill their [out] parameters from the answer values.
  no_session_check          the call is allowed before login
  upload(P) / download(P)   a file transfer; the [in] BSTR parameter P names the local file and
                            is not sent
  project_session(connect)  an integer answer value after the outs becomes the project session
  project_session(disconnect)  the project session ends with the call
  discarded_answer(T)       one more answer value of type T is expected and dropped
Here: the checks of such a member and the row it makes (m.server_row)."""

from .errors import IdlError
from .model import AUTOMATION_TYPES

# automation type -> (value kind, TServerIn/TServerOut factory)
SERVER_KINDS = {
    "VT_BSTR": ("WideString", "Text"),
    "VT_I4": ("Integer", "Integer"),
    "VT_INT": ("Integer", "Integer"),
    "VT_BOOL": ("Boolean", "Boolean"),
    "VT_I8": ("Int64", "Int64"),
    "VT_VARIANT": ("Variant", "Variant"),
}
SERVER_ROW_ATTRS = ("no_session_check", "upload", "download", "project_session", "discarded_answer")
SERVER_LOCAL_NAMES = ("serverIn", "serverOut")


class ServerRow:
    def __init__(self):
        self.ins = []        # (param, kind, factory) sent, in order
        self.outs = []       # (param, kind, factory), in order
        self.extras = []     # kinds of answer values after the outs
        self.flags = []      # flag constant names
        self.file_param = None


def single_name_arg(path, attr):
    if len(attr.args) != 1 or attr.args[0].kind != "ident":
        raise IdlError(path, attr.line, f"{attr.name}(...) takes one name")
    return attr.args[0].text


def check_server_function(lib, itf, m):
    path = lib.path
    attrs = {a.name: a for a in m.attrs}
    m.server_row = None
    if "server_function" not in attrs:
        for name in SERVER_ROW_ATTRS:
            if name in attrs:
                raise IdlError(path, attrs[name].line, f"'{name}' needs [server_function]")
        return
    if itf.dispinterface:
        raise IdlError(path, m.line, "a dispinterface member cannot be a server function")
    if m.kind != "method":
        raise IdlError(path, m.line, f"server function '{m.name}' must be a method, not a property")
    row = ServerRow()
    if "no_session_check" in attrs:
        row.flags.append("kServerRowNoSessionCheck")
    transfers = [attrs[n] for n in ("upload", "download") if n in attrs]
    if len(transfers) > 1:
        raise IdlError(path, m.line, f"server function '{m.name}' is an upload or a download, not both")
    if transfers:
        row.file_param = single_name_arg(path, transfers[0])
        row.flags.append("kServerRowUpload" if transfers[0].name == "upload" else "kServerRowDownload")
    for p in m.params:
        if p.name in SERVER_LOCAL_NAMES:
            raise IdlError(path, p.line, f"a server function parameter cannot be named '{p.name}'")
        if p.is_lcid:
            raise IdlError(path, p.line, "a server function has no [lcid] parameter")
        if p.is_in and p.is_out:
            raise IdlError(path, p.line, f"server function parameter '{p.name}' is [in] or [out], not both")
        info = p.info
        kind = SERVER_KINDS.get(info.get("vt")) if info["kind"] == "value" else None
        if kind is None or info["ptrs"] != (1 if p.is_out else 0):
            raise IdlError(path, p.line, f"server function parameter '{p.name}' must be BSTR, LONG, INT, "
                           "VARIANT_BOOL, LONGLONG or VARIANT (a pointer to one when [out])")
        if p.is_out:
            row.outs.append((p, kind[0], kind[1]))
        elif p.name == row.file_param:
            if kind[0] != "WideString":
                raise IdlError(path, p.line, f"file parameter '{p.name}' must be a BSTR")
            row.file_param_found = True
        else:
            row.ins.append((p, kind[0], kind[1]))
    if row.file_param is not None and not getattr(row, "file_param_found", False):
        raise IdlError(path, transfers[0].line, f"'{row.file_param}' is not an [in] parameter of '{m.name}'")
    if "project_session" in attrs:
        mode = single_name_arg(path, attrs["project_session"])
        if mode == "connect":
            row.flags.append("kServerRowKeepsProjectSession")
            row.extras.append("Integer")
        elif mode == "disconnect":
            row.flags.append("kServerRowResetsProjectSession")
        else:
            raise IdlError(path, attrs["project_session"].line, "project_session(...) is 'connect' or 'disconnect'")
    if "discarded_answer" in attrs:
        type_name = single_name_arg(path, attrs["discarded_answer"])
        vt = AUTOMATION_TYPES.get(type_name, (None,))[0]
        if vt not in SERVER_KINDS:
            raise IdlError(path, attrs["discarded_answer"].line, f"discarded_answer type '{type_name}' is not "
                           "BSTR, LONG, INT, VARIANT_BOOL, LONGLONG or VARIANT")
        row.extras.append(SERVER_KINDS[vt][0])
    if len(row.ins) > 255 or len(row.outs) + len(row.extras) > 255:
        raise IdlError(path, m.line, f"server function '{m.name}' has too many parameters")
    m.server_row = row
