"""The skeletons of classes without a level in <stem>_classes.h (plain_skeletons.py): their bases,
their description line, their connection points and the members they forward."""

from ..plain_skeletons import forwarded_members
from .cxx import cxx_param_type, iid_name

FORWARD_HEADER = "runtime/com/skeleton_forward.h"


def is_plain(c):
    return getattr(c.skeleton, "plain", False)


def plain_headers(loader, lib, classes):
    """The headers the skeletons of `classes` (without a level) need."""
    headers = set()
    for c in classes:
        s = c.skeleton
        headers |= {"kx/com/coclass_skeleton.h", "kx/com/object.h"}
        headers |= set(s.part_headers)
        for name, base in s.parts:
            itf = loader.interface(lib, name)
            if itf is not None:
                headers.add(f"{itf.library.stem}.h")
            if base.startswith("IDispatchImpl<"):
                headers.add("kx/dispatch/dispatch_impl.h")
        if s.multi_dual:
            headers.add("runtime/com/x_multi_dual_impl.h")
        if s.source:
            headers.add("kx/com/connection_point.h")
            headers.add(f"{loader.interface(lib, s.source).library.stem}.h")
        if s.forwarded:
            headers.add(FORWARD_HEADER)
    return headers


def plain_bases(c):
    s = c.skeleton
    bases = ["XMultiDualImpl"] if s.multi_dual else []
    bases.append("CComObjectRootEx<CComMultiThreadModel>")
    if s.error_info:
        bases.append("KxSupportErrorInfoOf<D>")
    bases += [base for _, base in s.parts]
    if s.source:
        bases += connection_point_bases(c)
    return bases + ["CComCoClass<D>"]


def connection_point_bases(c):
    """The container and the point of c's [default, source] line: the point keeps its sinks in the
    Global Interface Table, so a firing on any thread reaches them."""
    return [f"IConnectionPointContainerImpl<KxImplements_{c.name}<D>>",
            f"IConnectionPointImplMT<D, &DIID_{c.description.default_source}>"]


def emit_connection_point_map(c, w):
    source = c.description.default_source
    w("")
    w(f"  // ---- the connection point of {source} ----")
    w(f"  BEGIN_CONNECTION_POINT_MAP(KxImplements_{c.name})")
    w(f"    CONNECTION_POINT_ENTRY(DIID_{source})")
    w("  END_CONNECTION_POINT_MAP()")


def emit_plain_skeleton(loader, lib, c, w):
    s = c.skeleton
    name = f"KxImplements_{c.name}"
    w(f"// {c.name} without a level: {s.cxx_class}.")
    w("template <class D>")
    bases = ",\n".join(f"{' ' * (len(name) + 9)}public {b}" for b in plain_bases(c)).lstrip()
    w(f"class {name} : {bases} {{")
    w(f"  KX_COCLASS_SKELETON({name}, D, {c.name}, void)")
    if s.source:
        emit_connection_point_map(c, w)
    members = forwarded_members(loader, lib, s)
    current = None
    for itf, m, part, log in members:
        if itf != current:
            w("")
            w(f"  // ---- {itf}: forwarded to {part} ----")
            current = itf
        params = ", ".join(f"{cxx_param_type(p)} {p.name}" for p in m.params)
        args = ", ".join(p.name for p in m.params)
        w(f"  HRESULT {m.cxx_name()}({params}) override {{")
        w(f'    KX_SKELETON_FORWARD({name}, {part}, {m.cxx_name()}, ({args}), "{log}", {itf})')
        w("  }")
    w("};")
    w("")
