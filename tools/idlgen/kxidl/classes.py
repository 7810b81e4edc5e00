"""Class descriptions: what a coclass makes of its class (kx/com/class_description.h). The
coclass's attributes give the registration data and the error-information list, its interface
lines the interface map (listing order) and the late-bound registrations.
  progid("V.Name.1") vi_progid("V.Name") threading("Apartment") programmable
  noncreatable aggregatable singleton error_info(IA, ...) error_info_own(IA, ...) error_info_all
  object_map(n) with cxx_class("C") cxx_header("h.h"): the class's row of the module's object map, at
         position n (object_map.py)
  lines: late_bound | late_bound(n), unmapped, refused, via(IPart), via_impl(IDual), aggregated(CPart),
         part (a class on a level: its skeleton adds the part, skeletons.py),
         [blind(CPart)] interface IUnknown; (every id not answered above it, offered to the part CPart,
         before the lines below it: blind_line)
         implemented_by(Part) (an interface declared in C++: the implementing part of levels.py that
         the class's skeleton derives from)
emit/classes.py writes the description."""

from .chains import chain
from .errors import IdlError
from .levels import PARTS
from .lexer import unescape
from .model import BUILTIN_INTERFACES, COCLASS_ATTRS, INTERFACE_ATTRS, CoClass

# Interfaces of the platform a coclass line may name besides the builtins, with the header that
# declares them where that is not kx/com/class_description.h's.
CLASS_PART_INTERFACES = {"ISupportErrorInfo", "IMarshal", "IConnectionPointContainer"}
CLASS_PART_HEADERS = {"IMarshal": "kx/com/ocidl.h", "IConnectionPointContainer": "kx/com/ocidl.h"}
# The line attributes that say which part answers an interface: at most one per line.
ROUTES = ("refused", "via", "via_impl", "aggregated", "implemented_by")
ERROR_INFO_MODES = {"error_info": "kAdds", "error_info_own": "kOwn", "error_info_all": "kAll"}


class ClassDescription:
    def __init__(self):
        self.map = []            # C++ entry types, in map order
        self.map_lines = []      # the interface line of each entry
        self.late_bound = []     # interface names, in registration order
        self.error_mode = "kAdds"
        self.error_list = []
        self.registration = None  # (description, progid, vi_progid, threading, programmable)
        self.creatable = True
        self.aggregatable = False
        self.singleton = False
        self.default = None
        self.default_source = None  # the [default, source] event interface
        self.parts = []          # C++ classes named by aggregated(...) lines, in listing order
        self.blind_parts = []    # C++ classes named by blind(...) lines, in listing order
        self.dispatch_parts = False  # a via_impl(...) line names an IDispatchImpl<> part
        self.implementing = []   # (part name, interface, line) of the implemented_by(...) lines, in listing order
        self.cxx_headers = []    # the headers of the C++-declared interfaces its lines name
        self.dispatch_part = False   # a skeleton's IDispatch is a KxDispatchPart<> (skeletons.py)
        self.object_map = None   # (position, line) of its object-map row (object_map.py)


def describe_classes(loader, lib):
    """The descriptions of lib's coclasses, once every file of its library is resolved."""
    for item in lib.items:
        if isinstance(item, CoClass):
            item.description = describe_class(loader, lib, item)


def reject_class_attributes(lib, itf):
    for a in itf.attrs:
        if a.name in COCLASS_ATTRS:
            raise IdlError(lib.path, a.line, f"'{a.name}' is an attribute of a coclass, not of '{itf.name}'")


def text_arg(path, attr):
    if len(attr.args) != 1 or attr.args[0].kind != "string":
        raise IdlError(path, attr.line, f"{attr.name}(...) takes one quoted text")
    return unescape(attr.args[0].text[1:-1])


def name_list_arg(path, attr):
    names = [t.text for t in attr.args if not (t.kind == "punct" and t.text == ",")]
    if not names or any(t.kind != "ident" for t in attr.args if t.text != ","):
        raise IdlError(path, attr.line, f"{attr.name}(...) takes a list of interface names")
    return names


def interface_names_in(loader, lib, name):
    """name and every interface it derives from, builtins included."""
    if name in BUILTIN_INTERFACES or name in CLASS_PART_INTERFACES or loader.cxx_interface(lib, name):
        out = [name]
        if name != "IUnknown":
            out.append("IUnknown")
        return out
    c = chain(loader, lib, loader.interface(lib, name))
    out = [i.name for i in c]
    root = c[-1].base
    out += [root] + (["IUnknown"] if root != "IUnknown" else [])
    return out


def describe_class(loader, lib, cc):
    path = lib.path
    d = ClassDescription()
    attrs = {}
    for a in cc.attrs:
        if a.name in INTERFACE_ATTRS - {"uuid", "helpstring", "hidden", "version", "helpcontext", "restricted"}:
            raise IdlError(path, a.line, f"'{a.name}' is not an attribute of a coclass")
        attrs[a.name] = a
    description = text_arg(path, attrs["helpstring"]) if "helpstring" in attrs else None
    progid = text_arg(path, attrs["progid"]) if "progid" in attrs else None
    vi_progid = text_arg(path, attrs["vi_progid"]) if "vi_progid" in attrs else None
    threading = text_arg(path, attrs["threading"]) if "threading" in attrs else None
    d.creatable = "noncreatable" not in attrs
    d.aggregatable = "aggregatable" in attrs
    d.singleton = "singleton" in attrs
    if "object_map" in attrs:
        if not d.creatable:
            raise IdlError(path, attrs["object_map"].line, f"noncreatable coclass '{cc.name}' has no object-map row")
        for needed in ("cxx_class", "cxx_header"):
            if needed not in attrs:
                raise IdlError(path, attrs["object_map"].line, f"coclass '{cc.name}' with an object-map row needs "
                               f"{needed}(\"...\")")
            text_arg(path, attrs[needed])
        d.object_map = (lib_int(path, attrs["object_map"]), attrs["object_map"].line)
    if d.singleton and d.aggregatable:
        raise IdlError(path, attrs["singleton"].line, f"singleton coclass '{cc.name}' refuses aggregation: not aggregatable")
    if progid is None:
        for other in ("vi_progid", "threading", "programmable"):
            if other in attrs:
                raise IdlError(path, attrs[other].line, f"'{other}' needs a progid: only a registered class has it")
    elif not d.creatable:
        raise IdlError(path, attrs["progid"].line, f"noncreatable coclass '{cc.name}' is not registered: no progid")
    else:
        d.registration = (description, progid, vi_progid, threading, "programmable" in attrs)
    if threading is not None and threading not in ("Apartment", "Free", "Both", "Neutral"):
        raise IdlError(path, attrs["threading"].line, "threading(...) is \"Apartment\", \"Free\", \"Both\" or \"Neutral\"")
    modes = [a for a in cc.attrs if a.name in ERROR_INFO_MODES]
    if len(modes) > 1:
        raise IdlError(path, modes[1].line, "a coclass has one of error_info, error_info_own and error_info_all")
    if modes:
        d.error_mode = ERROR_INFO_MODES[modes[0].name]
        if modes[0].name == "error_info_all":
            if modes[0].args:
                raise IdlError(path, modes[0].line, "error_info_all takes no list")
        else:
            d.error_list = name_list_arg(path, modes[0])
            for n in d.error_list:
                declared = loader.cxx_interface(lib, n)
                if declared is not None:  # declared in C++: its header comes with the class
                    if declared.header not in d.cxx_headers:
                        d.cxx_headers.append(declared.header)
                elif loader.interface(lib, n) is None and n not in BUILTIN_INTERFACES:
                    raise IdlError(path, modes[0].line, f"unknown interface '{n}' in {modes[0].name}")
    lines = []
    for (names, name, is_disp, line), line_attrs in zip(cc.interfaces, cc.line_attrs):
        if "source" in names or is_disp:
            if {"default", "source"} <= names and d.default_source is None:
                d.default_source = name
            if names & ({"late_bound", "unmapped"} | set(ROUTES)):
                raise IdlError(path, line, f"'{name}' is an event interface: it is no entry of the class")
            continue
        by_name = {a.name: a for a in line_attrs}
        if name == "IUnknown" or "blind" in by_name:
            part = blind_line(loader, lib, name, by_name, line)
            if part not in d.blind_parts:
                d.blind_parts.append(part)
        lines.append((name, by_name, line))
        declared = loader.cxx_interface(lib, name)
        if declared is not None:
            if "default" in names:
                raise IdlError(path, line, f"'{name}' is declared in C++: it is no default interface")
            if declared.header not in d.cxx_headers:
                d.cxx_headers.append(declared.header)
        if "default" in names and d.default is None:
            d.default = name
    late = []
    for name, a, line in lines:
        itf = loader.interface(lib, name)
        if "late_bound" in a:
            if itf is None or not itf.dispatchable or itf.dispinterface:
                raise IdlError(path, line, f"late_bound '{name}' must be a dual interface")
            order = None
            if a["late_bound"].args:
                order = lib_int(path, a["late_bound"])
            late.append((order, name, line))
        if "unmapped" in a and "late_bound" not in a:
            raise IdlError(path, line, f"unmapped '{name}' must be late_bound: the line would say nothing")
        routes = [r for r in ROUTES if r in a]
        if "unmapped" in a and routes:
            raise IdlError(path, line, f"unmapped '{name}' has no map entry to refuse or route")
        if "refused" in routes and len(routes) > 1:
            raise IdlError(path, line, f"refused '{name}' is answered by no part")
        if len(routes) > 1:
            raise IdlError(path, line, f"'{name}' is answered by one part: {routes[0]} or {routes[1]}, not both")
        if "aggregated" in a and "late_bound" in a:
            raise IdlError(path, line, f"aggregated '{name}' is answered by the inner object: it is not late_bound")
    explicit = [o for o, _, _ in late if o is not None]
    if explicit and len(explicit) != len(late):
        raise IdlError(path, late[0][2], "either every late_bound line has a position or none has")
    if len(set(explicit)) != len(explicit):
        raise IdlError(path, late[0][2], "two late_bound lines have the same position")
    if explicit:
        late.sort(key=lambda x: x[0])
    d.late_bound = [n for _, n, _ in late]
    listed = [n for n, _, _ in lines]
    for name, a, line in lines:
        if "unmapped" in a:
            continue
        if "blind" in a:
            d.map.append(f"KxMapBlind<{a['blind'].args[0].text}>")
        elif "refused" in a:
            d.map.append(f"KxMapRefused<{name}>")
        elif "via" in a:
            parts = name_list_arg(path, a["via"])
            if len(parts) != 1 or (loader.interface(lib, parts[0]) is None and parts[0] not in CLASS_PART_INTERFACES):
                raise IdlError(path, line, "via(...) names one interface: the part that answers")
            if name not in interface_names_in(loader, lib, parts[0]):
                raise IdlError(path, line, f"'{parts[0]}' does not derive from '{name}'")
            d.map.append(f"KxMapVia<{name}, {parts[0]}>")
        elif "via_impl" in a:
            d.map.append(f"KxMapVia<{name}, IDispatchImpl<{dispatch_part(loader, lib, a['via_impl'], name)}>>")
            d.dispatch_parts = True
        elif "implemented_by" in a:
            d.implementing.append((implementing_part(loader, lib, a["implemented_by"], name), name, line))
            d.map.append(f"KxMapEntry<{name}>")
        elif "aggregated" in a:
            part = aggregate_part(loader, lib, a["aggregated"], name)
            d.map.append(f"KxMapAggregate<{name}, {part}>")
            if part not in d.parts:
                d.parts.append(part)
        elif name == "IDispatch":
            fallback = d.late_bound[0] if len(d.late_bound) == 1 else None
            d.map.append(f"KxMapDispatch<{fallback}>" if fallback else "KxMapDispatch<>")
        else:
            holder = most_derived_holder(loader, lib, name, listed)
            d.map.append(f"KxMapVia<{name}, {holder}>" if holder else f"KxMapEntry<{name}>")
        d.map_lines.append(name)
    if d.map and d.map[0].startswith("KxMapBlind<") and not any(x.name == "on" for x in cc.attrs):
        raise IdlError(path, lines[0][2], "the first map entry gives the object its identity: a blind line, which has "
                       "none, cannot come first")
    return d


def dispatch_part(loader, lib, attr, name):
    """The dual interface X of via_impl(X): its IDispatchImpl<X> part answers name."""
    path = lib.path
    if len(attr.args) != 1 or attr.args[0].kind != "ident":
        raise IdlError(path, attr.line, "via_impl(...) names one dual interface: its IDispatchImpl<> part answers")
    dual = attr.args[0].text
    itf = loader.interface(lib, dual)
    if itf is None or not itf.dispatchable or itf.dispinterface:
        raise IdlError(path, attr.line, f"via_impl '{dual}' must be a dual interface: only a dual has an "
                       "IDispatchImpl<> part")
    if name not in interface_names_in(loader, lib, dual):
        raise IdlError(path, attr.line, f"'{dual}' does not derive from '{name}'")
    return dual


def implementing_part(loader, lib, attr, name):
    """The part of implemented_by(Part): an implementing part of levels.py that answers name."""
    path = lib.path
    if len(attr.args) != 1 or attr.args[0].kind != "ident":
        raise IdlError(path, attr.line, "implemented_by(...) names one implementing part")
    part = attr.args[0].text
    if part not in PARTS:
        raise IdlError(path, attr.line, f"unknown implementing part '{part}'; the parts are " + ", ".join(sorted(PARTS)))
    if name not in PARTS[part].interfaces:
        raise IdlError(path, attr.line, f"{part} does not implement '{name}'")
    return part


def aggregate_part(loader, lib, attr, name):
    """The C++ class of aggregated(CPart): a base of the class that holds the inner object."""
    path = lib.path
    if len(attr.args) != 1 or attr.args[0].kind != "ident":
        raise IdlError(path, attr.line, "aggregated(...) names one C++ class: the part holding the inner object")
    part = attr.args[0].text
    if loader.interface(lib, part) is not None or part in BUILTIN_INTERFACES or part in CLASS_PART_INTERFACES:
        raise IdlError(path, attr.line, f"aggregated({part}) names an interface: give the C++ class of the part "
                       f"that holds the object answering '{name}'")
    return part


def blind_line(loader, lib, name, attrs, line):
    """The C++ class of a `[blind(CPart)] interface IUnknown;` line: a base of the class whose
    KxBlindQuery is offered every id the entries above the line leave, before the entries below it
    (an extensible class's extension objects, which then win over those entries)."""
    path = lib.path
    if "blind" not in attrs:
        raise IdlError(path, line, "IUnknown is answered by every class: no line for it, unless it offers every id "
                       "to a part ([blind(CPart)] interface IUnknown;)")
    if name != "IUnknown":
        raise IdlError(path, line, f"blind(...) offers every id to its part: its line is 'interface IUnknown;', "
                       f"not '{name}'")
    others = sorted(set(attrs) - {"blind"})
    if others:
        raise IdlError(path, line, f"a blind line takes no '{others[0]}': its part is asked for every id")
    attr = attrs["blind"]
    if len(attr.args) != 1 or attr.args[0].kind != "ident":
        raise IdlError(path, attr.line, "blind(...) names one C++ class: the part offered every id")
    part = attr.args[0].text
    if loader.interface(lib, part) is not None or part in BUILTIN_INTERFACES or part in CLASS_PART_INTERFACES \
            or loader.cxx_interface(lib, part) is not None:
        raise IdlError(path, attr.line, f"blind({part}) names an interface: give the C++ class of the part that is "
                       "offered every id")
    return part


def lib_int(path, attr):
    if len(attr.args) != 1 or attr.args[0].kind != "number" or "." in attr.args[0].text:
        raise IdlError(path, attr.line, f"{attr.name}(...) takes a whole number")
    return int(attr.args[0].text, 0)


def most_derived_holder(loader, lib, name, listed):
    """The first listed interface that derives from `name` and that no other such one derives
    from: the part answering a base interface of a listed dual. None when name is listed alone."""
    holders = [n for n in listed if n != name and name in interface_names_in(loader, lib, n)[1:]]
    for h in holders:
        if not any(h != o and h in interface_names_in(loader, lib, o) for o in holders):
            return h
    return None
