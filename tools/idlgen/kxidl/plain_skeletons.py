"""Skeletons of classes without a level: a coclass with cxx_class("C") and cxx_header("h.h"), no
on(...) and no object-map row, gets KxImplements_<Coclass><D> (emit/plain_skeletons.py), the COM
plumbing the class would otherwise write by hand:
  its dual parts            IDispatchImpl<I> per listed dual that no other listed interface derives
                            from (the most derived one answers its bases), I itself for the others
                            (an interface declared in C++ with its header)
  its multi-dual part       XMultiDualImpl when it registers more than one late-bound interface:
                            the object's IDispatch, which resolves the names of all of them
  error information         KxSupportErrorInfoOf<D> for its ISupportErrorInfo line
  object root, class object CComObjectRootEx<CComMultiThreadModel>, CComCoClass<D>, the description
  connection points         its [default, source] line: IConnectionPointImplMT<D, &DIID_X> (sinks
                            kept in the Global Interface Table) and the IConnectionPointContainer
                            members over its one point; the coclass lists IConnectionPointContainer
  forwarded members         a line [impl(member)] or [impl(member, "prefix")]: every member of the
                            line's interface chain that the class does not write itself calls the
                            same-named operation of D's data member `member` (the skeleton reaches
                            it: public, or the class befriends its skeleton) through the method
                            boundary, with the line's interface and the log name "<prefix><member>"
                            (the prefix once only for a member whose name starts with it)
A [part] line is for classes on a level; routed lines (via, via_impl, refused) keep their meaning."""

from .chains import chain_members, is_dispatch
from .classes import interface_names_in
from .errors import IdlError
from .model import SKELETON_ATTRS

PLAIN_SKELETON_ATTRS = ("cxx_class", "cxx_header")
# Lines answered by the plumbing itself rather than by a part of their own.
PLUMBING = ("IDispatch", "ISupportErrorInfo", "IConnectionPointContainer")
ROUTED = ("via", "via_impl", "refused")


class PlainSkeleton:
    """What KxImplements_<Coclass> of a class without a level derives from and forwards."""
    plain = True
    factory_class = None
    level = None
    stub = False

    def __init__(self, cxx_class, header):
        self.cxx_class, self.header = cxx_class, header
        self.also_classes = []
        self.parts = []            # the skeleton's interface parts: (interface, base), in listing order
        self.part_headers = []     # headers of the C++-declared interfaces among them
        self.multi_dual = False
        self.error_info = False
        self.source = None         # the [default, source] event interface
        self.forwarded = []        # (interface, member of D, log prefix), in listing order

    def forwards(self):
        return []


def text_of(path, attr):
    if len(attr.args) != 1 or attr.args[0].kind != "string":
        raise IdlError(path, attr.line, f"{attr.name}(...) takes one quoted text")
    return attr.args[0].text[1:-1]


def impl_of(path, attr):
    """(member, prefix) of impl(member) or impl(member, "prefix")."""
    args = [a for a in attr.args if not (a.kind == "punct" and a.text == ",")]
    if not args or len(args) > 2 or args[0].kind != "ident" or (len(args) == 2 and args[1].kind != "string"):
        raise IdlError(path, attr.line, 'impl(...) names the data member that serves the line, and may give the '
                       'log names\' prefix: impl(engine_) or impl(engine_, "_")')
    return args[0].text, (args[1].text[1:-1] if len(args) == 2 else "")


def wants_plain_skeleton(cc):
    names = {a.name for a in cc.attrs}
    return "on" not in names and "cxx_class" in names and cc.description.object_map is None


def plain_skeleton_of(loader, lib, cc):
    """The skeleton of a coclass without a level, or None when it has none; its impl lines checked."""
    path = lib.path
    if not wants_plain_skeleton(cc):
        for attrs, (_, name, _, line) in zip(cc.line_attrs, cc.interfaces):
            if any(a.name == "impl" for a in attrs):
                raise IdlError(path, line, f"impl(...) is for a class skeleton: coclass '{cc.name}' needs "
                               "cxx_class(\"...\") and cxx_header(\"...\")" if "on" not in {a.name for a in cc.attrs}
                               else f"impl(...) forwards a class without a level: coclass '{cc.name}' is on one")
        return None
    attrs = {a.name: a for a in cc.attrs if a.name in SKELETON_ATTRS}
    others = sorted((a for n, a in attrs.items() if n not in PLAIN_SKELETON_ATTRS), key=lambda a: a.line)
    if others:
        raise IdlError(path, others[0].line, f"'{others[0].name}' belongs to a class on a level: coclass '{cc.name}' "
                       "has no on(...)")
    if "cxx_header" not in attrs:
        raise IdlError(path, attrs["cxx_class"].line, f"coclass '{cc.name}' has no on(...): a class without a level "
                       "needs cxx_header(\"...\") beside its cxx_class")
    d = cc.description
    s = PlainSkeleton(text_of(path, attrs["cxx_class"]), text_of(path, attrs["cxx_header"]))
    listed = [name for (_, name, is_disp, _) in cc.interfaces if not is_disp]
    for (names, name, is_disp, line), line_attrs in zip(cc.interfaces, cc.line_attrs):
        if "source" in names or is_disp:
            continue
        by_name = {a.name: a for a in line_attrs}
        if "part" in by_name:
            raise IdlError(path, line, f"part '{name}' is for a class on a level: the skeleton of '{cc.name}' derives "
                           "from every interface it lists")
        for kind in ("aggregated", "implemented_by", "blind"):
            if kind in by_name:
                raise IdlError(path, line, f"{kind}(...) is for a class on a level, not the skeleton of '{cc.name}'")
        if "impl" in by_name:
            if set(by_name) & set(ROUTED) or name in PLUMBING or loader.cxx_interface(lib, name) is not None:
                raise IdlError(path, line, f"impl(...) forwards the members of an interface of the library that the "
                               f"class answers itself, not '{name}'")
            member, prefix = impl_of(path, by_name["impl"])
            s.forwarded.append((name, member, prefix))
        if name in PLUMBING or set(by_name) & set(ROUTED):
            continue
        if any(o != name and name in interface_names_in(loader, lib, o)[1:] for o in listed):
            continue  # the part of a listed interface deriving from it answers it
        declared = loader.cxx_interface(lib, name)
        if declared is not None:
            s.parts.append((name, name))
            if declared.header not in s.part_headers:
                s.part_headers.append(declared.header)
            continue
        itf = loader.interface(lib, name)
        dual = itf is not None and itf.dispatchable and is_dispatch(loader, lib, name)
        s.parts.append((name, f"IDispatchImpl<{name}>" if dual else name))
    s.multi_dual = len(d.late_bound) > 1
    s.error_info = "ISupportErrorInfo" in listed
    s.source = d.default_source
    if s.source is not None and "IConnectionPointContainer" not in listed:
        raise IdlError(path, cc.line, f"coclass '{cc.name}' is the source of '{s.source}': it lists "
                       "IConnectionPointContainer, which its skeleton answers")
    return s


def forwarded_members(loader, lib, s):
    """(interface, member, member of D, log name) of each member the skeleton forwards: every member
    of each impl line's chain, once per C++ name (the first line naming it wins)."""
    out, seen = [], set()
    for name, member, prefix in s.forwarded:
        for m in chain_members(loader, lib, loader.interface(lib, name)):
            if m.cxx_name() in seen:
                continue
            seen.add(m.cxx_name())
            log = m.cxx_name() if prefix and m.cxx_name().startswith(prefix) else prefix + m.cxx_name()
            out.append((name, m, member, log))
    return out
