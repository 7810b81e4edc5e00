"""C++ spellings shared by the emitters: GUID initialisers, UTF-16 literals, parameter types and
IID names."""

from ..classes import CLASS_PART_INTERFACES
from ..model import BUILTIN_INTERFACES


def guid_init(u):
    b = u.bytes
    d1 = int.from_bytes(b[0:4], "big")
    d2 = int.from_bytes(b[4:6], "big")
    d3 = int.from_bytes(b[6:8], "big")
    d4 = ", ".join(f"0x{x:02X}" for x in b[8:16])
    return f"{{0x{d1:08X}, 0x{d2:04X}, 0x{d3:04X}, {{{d4}}}}}"


def u16_literal(text):
    if text is None:
        return "nullptr"
    out = []
    for ch in text:
        if ch in "\"\\":
            out.append("\\" + ch)
        elif 0x20 <= ord(ch) < 0x7F:
            out.append(ch)
        else:
            out.append(f"\\u{ord(ch):04X}" if ord(ch) < 0x10000 else f"\\U{ord(ch):08X}")
    return 'u"' + "".join(out) + '"'


def cxx_param_type(p):
    info = p.info
    return info["cxx"] + "*" * info["ptrs"]


def iid_name(loader, lib, name):
    if name in BUILTIN_INTERFACES or name in CLASS_PART_INTERFACES:
        return f"IID_{name}"
    itf = loader.interface(lib, name)
    return ("DIID_" if itf.dispinterface else "IID_") + name
