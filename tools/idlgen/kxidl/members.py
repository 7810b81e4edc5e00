"""Members: the type of each parameter, and the rules of automation interfaces."""

from .chains import is_dispatch
from .errors import IdlError
from .model import AUTOMATION_TYPES, BUILTIN_INTERFACES, TypeRef


def type_info(loader, lib, t, path, line, automation):
    """Classifies a TypeRef without its outermost out-pointer. Returns dict or raises."""
    if t.base == "SAFEARRAY":
        el = t.element
        if el.pointers and not (el.pointers == 1 and is_interface_name(loader, lib, el.base)):
            raise IdlError(path, line, "SAFEARRAY elements are automation types")
        if is_interface_name(loader, lib, el.base):
            vt = "VT_DISPATCH" if is_dispatch(loader, lib, el.base) else "VT_UNKNOWN"
        elif el.base in AUTOMATION_TYPES:
            vt = AUTOMATION_TYPES[el.base][0]
        elif loader.enum(lib, el.base):
            vt = "VT_I4"
        else:
            raise IdlError(path, line, f"unknown SAFEARRAY element type '{el.base}'")
        return {"kind": "array", "vt": f"VT_ARRAY | {vt}", "cxx": "SAFEARRAY*", "ptrs": t.pointers}
    if is_interface_name(loader, lib, t.base):
        if t.pointers < 1:
            raise IdlError(path, line, f"interface '{t.base}' is passed by pointer")
        vt = "VT_DISPATCH" if is_dispatch(loader, lib, t.base) else "VT_UNKNOWN"
        return {"kind": "interface", "vt": vt, "cxx": t.base + "*", "ptrs": t.pointers - 1,
                "iid": t.base}
    if t.base in AUTOMATION_TYPES:
        vt, cxx = AUTOMATION_TYPES[t.base]
        return {"kind": "value", "vt": vt, "cxx": cxx, "ptrs": t.pointers}
    e = loader.enum(lib, t.base)
    if e is not None:
        return {"kind": "enum", "vt": "VT_I4", "cxx": e.name, "ptrs": t.pointers}
    if automation:
        raise IdlError(path, line, f"'{t.base}' is not an automation type")
    return {"kind": "opaque", "vt": None, "cxx": t.base, "ptrs": t.pointers}


def is_interface_name(loader, lib, name):
    return name in BUILTIN_INTERFACES or loader.interface(lib, name) is not None \
        or name in lib.forward


def check_member(loader, lib, itf, m):
    path = lib.path
    automation = itf.dispatchable
    seen = set()
    for i, p in enumerate(m.params):
        if p.name.lower() in seen:
            raise IdlError(path, p.line, f"parameter '{p.name}' is declared twice")
        seen.add(p.name.lower())
        info = type_info(loader, lib, p.type, path, p.line, automation)
        p.info = info
        if not automation:
            continue
        if p.is_retval:
            if not p.is_out or i != len(m.params) - 1:
                raise IdlError(path, p.line, "[retval] is the last parameter and [out]")
            if m.kind in ("propput", "propputref"):
                raise IdlError(path, p.line, "a property put has no [retval]")
        if p.is_out and info["ptrs"] != 1:
            raise IdlError(path, p.line, f"[out] parameter '{p.name}' is a pointer to its value")
        if p.is_out and info["kind"] == "interface" and p.is_in:
            raise IdlError(path, p.line, "[in, out] interface pointers are not supported; use [in] and [out, retval]")
        if not p.is_out and info["ptrs"] > 1:
            raise IdlError(path, p.line, f"parameter '{p.name}' has too many '*'")
        if not p.is_out and info["ptrs"] == 1 and info["kind"] == "interface":
            raise IdlError(path, p.line, f"[in] interface parameter '{p.name}' has too many '*'")
        if p.is_lcid and (info["vt"] != "VT_I4" or p.is_out):
            raise IdlError(path, p.line, "an [lcid] parameter is [in] LONG")
        if p.is_optional and p.default is None and not (info["kind"] == "value" and info["vt"] == "VT_VARIANT"):
            raise IdlError(path, p.line, f"optional parameter '{p.name}' needs a defaultvalue (only VARIANT may be optional without one)")
    if m.kind in ("propput", "propputref"):
        visible = [p for p in m.params if not p.is_lcid]
        if not visible or visible[-1].is_out:
            raise IdlError(path, m.line, f"property put '{m.name}' needs an [in] value as its last parameter")
    if m.kind == "propget" and itf.dispatchable and not itf.dispinterface:
        # Either one value ([out, retval] last) or several ([out] parameters, none retval).
        outs = [p for p in m.params if p.is_out]
        several = outs and m.params[-1].is_out and not any(p.is_retval for p in outs)
        if not m.params or not (m.params[-1].is_retval or several):
            raise IdlError(path, m.line, f"property get '{m.name}' needs an [out, retval] parameter "
                                         "or ends in [out] parameters")
    if itf.dispinterface and m.return_type not in ("void", "HRESULT") and m.kind == "method":
        m.result_info = type_info(loader, lib, TypeRef(m.return_type, 0), path, m.line, True)
