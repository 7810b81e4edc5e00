"""Class skeletons: a coclass that names its level (on(Level), see levels.py) and its C++ class
gets a generated base, KxImplements_<Coclass><D>, and the forwarding instantiations of its class.
  on(SimpleKeyField) cxx_class("ns::CBug") cxx_header("bug.h")   every class on a level
  data_class("ns::BugData")          the entity's data class (entity levels; a factory's default
                                     is its entity's)
  data_name("CBugData")              in place of data_class: a data class that its domain folder
                                     registers by type code (Global::RegisterEntityDataCreator);
                                     the level gets KxRegisteredEntityData<u"CBugData">, the name
                                     is what "... is not available." says until it is registered
  entity(Bug)                        a factory's entity: a coclass of the library with a cxx_class
  entity_class("CBug")               in place of entity(...): an entity class that a later folder
                                     builds, declared only (a factory on the root or Ex level, which
                                     makes no entity itself, or one naming its own data class: its
                                     skeleton header makes its KxCreateEntity answer "CBug is not
                                     available." once the data object is made)
  stub                               a factory level wrapped in the generic stub factories' map
  shared(MailEx, ...)                a factory's members answered with their one shared body
                                     (levels.py SHARED_FACTORY_MEMBERS); its skeleton states them
                                     as kSharedFactoryMembers, the others answer "not available"
  blind_last(CPart)                  the level wrapped in KxBlindLast<level, CPart, ...>
                                     (kx/com/blind_last_level.h): the skeleton derives from the
                                     part, which is offered every id after the level's entries;
                                     a refused line then leaves its interface to the part
                                     (blind_last.py)
  also_class("ns::COther")           a further class on the same coclass and skeleton (two classes
                                     the type library shows as one coclass): declared, and its
                                     forwarding instantiations emitted like the cxx_class's
  factory_class(Bug)                 a factory's class in KxFactoryClass (kBug): its skeleton states
                                     it as kFactoryClass, and the library's list of built factory
                                     classes has its entry (factory_list.py)
  [part] interface IX;               (a line) an interface the level has no part for: the skeleton
                                     derives from one, KxForward<IX, D, IDispatchImpl<IX>> (a dual) or
                                     KxForward<IX, D, IX> where IX's chain has members and a
                                     forwarding template, else IDispatchImpl<IX> or IX, whose
                                     members the class writes; IX itself for an interface declared
                                     in C++ (cxx_declared, another library's) or a platform one
                                     (CXX_PART_INTERFACES), with its header
  [aggregated(CPart)] interface IX;  (a line) the skeleton derives from CPart, the part holding the
                                     inner object; the class makes that object
  [implemented_by(Part)] interface IX;  (a line) IX is declared in C++ (cxx_declared): the skeleton
                                     derives from the implementing part Part of levels.py over D
  [via_impl(X)] interface IDispatch; (a line) IDispatch is the IDispatchImpl<X> part, not the level's
                                     dispatcher: the skeleton derives from KxDispatchPart<X>
  [blind(CPart)] interface IUnknown; (a line) the skeleton derives from CPart, offered every id the
                                     lines above leave, before the lines below and the level's map
A skeleton whose map starts with an entry of its own (a part, or a refusal, which has no identity)
gets its default interface's part as its identity first, as the level's map has (on a factory level
IDispatchImpl<IBaseFactory> for IBaseFactory, which the level also reaches through IBaseFactory3).
The level's interface argument is the coclass's [default] interface. The coclass lists every
interface its objects answer, its level's included (the default line too, late_bound as the level
registers it); the skeleton keeps of its lists what the level does not answer or register."""

from .chains import chain_members, is_dispatch
from .errors import IdlError
from .forwarded import forwarded_interfaces
from .levels import FACTORY_HEADER, LEVELS, PARTS, SHARED_FACTORY_MEMBERS, STUB_FORWARDS, STUB_TEMPLATE
from .model import CoClass, SKELETON_ATTRS
from .classes import CLASS_PART_HEADERS
from .blind_last import blind_last_of, blind_last_template
from .plain_skeletons import plain_skeleton_of

# Platform interfaces a [part] line may name: the skeleton derives from the interface itself.
CXX_PART_INTERFACES = {"IConnectionPointContainer"}


class Skeleton:
    def __init__(self, level_name, level, cxx_class, header):
        self.level_name, self.level = level_name, level
        self.cxx_class, self.header = cxx_class, header
        self.data = self.item = self.itf = None
        self.data_registered = False  # data is a KxRegisteredEntityData, not a class to declare
        self.stub = False
        self.item_declared = False  # item named by entity_class(...): declared only, built later
        self.entity = None  # a factory's entity coclass (entity(...))
        self.factory_class = self.factory_class_line = None
        self.shared = []  # the members of shared(...), answered with their shared bodies
        self.also_classes = []  # further classes of also_class(...) on the same skeleton
        self.parts = []  # (interface, its IDispatchImpl<> or itself, declaring Interface, forwarded)
        self.aggregates = []  # the C++ parts of the aggregated(...) lines, in listing order
        self.implementing = []  # (template over {cls}, header) of its implemented_by(...) parts
        self.dispatch_part = None  # KxDispatchPart<X> of a via_impl(X) IDispatch line
        self.blind_last = None  # the C++ part of blind_last(CPart), asked after the level (blind_last.py)
        self.withheld = []  # the interfaces its refused lines leave to that part

    def template(self, cls):
        """The level's C++ type for class `cls`."""
        made = self.level.template.format(cls=cls, data=self.data, item=self.item, itf=self.itf)
        made = STUB_TEMPLATE.format(level=made) if self.stub else made
        return blind_last_template(self, made)

    def forwards(self):
        """(interface, KxForward base) of each forwarding template the class instantiates."""
        out = []
        for name, base in self.level.forwards + (STUB_FORWARDS if self.stub else []):
            name = name.format(itf=self.itf)
            out.append((name, f"IDispatchImpl<{name}>" if base == "dual" else name))
        return out


def text_of(path, attr):
    if len(attr.args) != 1 or attr.args[0].kind != "string":
        raise IdlError(path, attr.line, f"{attr.name}(...) takes one quoted text")
    return attr.args[0].text[1:-1]


def name_of(path, attr):
    if len(attr.args) != 1 or attr.args[0].kind != "ident":
        raise IdlError(path, attr.line, f"{attr.name}(...) takes one name")
    return attr.args[0].text


def describe_skeletons(loader, lib):
    """The skeletons of lib's coclasses that name a level, once every coclass of the library is
    described (a factory names its entity's coclass)."""
    classes = {i.name: i for f in lib.parts or [lib] for i in f.items if isinstance(i, CoClass)}
    for cc in (i for i in lib.items if isinstance(i, CoClass)):
        cc.skeleton = plain_skeleton_of(loader, lib, cc)  # a class without a level (plain_skeletons.py)
        if cc.skeleton is not None:
            continue
        cc.skeleton = skeleton_of(lib.path, cc, classes)
        parts = parts_of(loader, lib, cc)
        if parts and cc.skeleton is None:
            raise IdlError(lib.path, parts[0][1], f"part '{parts[0][0]}' is for a class on a level: coclass "
                           f"'{cc.name}' writes its parts itself")
        if cc.skeleton is not None:
            cc.skeleton.parts = [describe_part(loader, lib, cc, name, line) for name, line in parts]
            cc.skeleton.aggregates = aggregates_of(cc)
            dispatch_part_of(cc)
            blind_last_of(lib.path, cc)
            identity_first(cc)


def dispatch_part_of(cc):
    """A skeleton's `[via_impl(X)] interface IDispatch;` line: its level answers IDispatch with its
    dispatcher, so the line's entry alone would be left to the level; a KxDispatchPart<X> part (a
    blind entry ahead of the level's map) answers IDispatch with the IDispatchImpl<X> part."""
    d = cc.description
    for i, (line, entry) in enumerate(zip(d.map_lines, d.map)):
        if line == "IDispatch" and entry.startswith("KxMapVia<IDispatch, IDispatchImpl<"):
            dual = entry[len("KxMapVia<IDispatch, IDispatchImpl<"):-2]
            d.map.insert(i, f"KxMapBlind<KxDispatchPart<{dual}>>")
            d.map_lines.insert(i, "IDispatch")
            d.dispatch_part = True
            cc.skeleton.dispatch_part = f"KxDispatchPart<{dual}>"
            return


def identity_first(cc):
    """A skeleton's map whose coclass refuses an entry or adds a part of its own starts with its
    identity: the part of its default interface, as the level's map does. The class's own map
    holds the lines its level does not answer, so it would start with a refusal (which has no
    identity) or with its own part."""
    d, s = cc.description, cc.skeleton
    own = s.parts or s.aggregates or s.implementing or s.dispatch_part or d.blind_parts
    if not own and not any(e.startswith("KxMapRefused<") for e in d.map):
        return
    # The factory levels derive from IBaseFactory through the default interface's part and through
    # IBaseFactory3's: a class whose default interface is IBaseFactory names its part.
    identity = d.default
    if s.level.header == FACTORY_HEADER and d.default == "IBaseFactory":
        identity = "IDispatchImpl<IBaseFactory>"
    d.map.insert(0, f"KxMapVia<IUnknown, {identity}>")
    d.map_lines.insert(0, "IUnknown")


def aggregates_of(cc):
    """The C++ parts named by cc's aggregated(...) lines (checked with the class description)."""
    out = []
    for attrs in cc.line_attrs:
        for a in attrs:
            if a.name == "aggregated" and len(a.args) == 1 and a.args[0].text not in out:
                out.append(a.args[0].text)
    return out


def parts_of(loader, lib, cc):
    """(interface, line) of cc's lines marked part, checked."""
    out = []
    for (_, name, _, line), attrs in zip(cc.interfaces, cc.line_attrs):
        names = {a.name for a in attrs}
        if "part" not in names:
            continue
        if any(a.name == "part" and a.args for a in attrs):
            raise IdlError(lib.path, line, "'part' takes no arguments")
        routed = names & {"refused", "via", "via_impl", "aggregated"}
        if routed:
            raise IdlError(lib.path, line, f"part '{name}' is answered by its own part, not {min(routed)}")
        itf = loader.interface(lib, name)
        if loader.cxx_interface(lib, name) is None and name not in CXX_PART_INTERFACES and \
                (itf is None or itf.dispinterface):
            raise IdlError(lib.path, line, f"part '{name}' must be an interface of the library, one declared in "
                           "C++ or " + ", ".join(sorted(CXX_PART_INTERFACES)))
        out.append((name, line))
    return out


def describe_part(loader, lib, cc, name, line):
    """(interface, the skeleton's base, what declares it, forwarded): the declaring Interface of
    the library, or the header of an interface declared in C++, whose members the class writes."""
    declared = loader.cxx_interface(lib, name)
    if declared is not None:
        return (name, name, declared.header, False)
    if name in CXX_PART_INTERFACES:
        return (name, name, CLASS_PART_HEADERS[name], False)
    itf = loader.interface(lib, name)
    dual = itf.dispatchable and is_dispatch(loader, lib, name)
    impl = f"IDispatchImpl<{name}>" if dual else name
    if chain_members(loader, lib, itf) and name in forwarded_interfaces(loader, itf.library):
        return (name, impl, itf, True)
    return (name, impl, itf, False)


def skeleton_of(path, cc, classes):
    attrs = {a.name: a for a in cc.attrs if a.name in SKELETON_ATTRS}
    if "on" not in attrs:
        if cc.description.implementing:
            raise IdlError(path, cc.description.implementing[0][2], f"implemented_by(...) is for a class on a "
                           f"level: coclass '{cc.name}' has no on(...)")
        if cc.description.object_map is not None:  # the object map's row names its class and header
            attrs = {n: a for n, a in attrs.items() if n not in ("cxx_class", "cxx_header")}
        if attrs:
            first = min(attrs.values(), key=lambda a: a.line)
            raise IdlError(path, first.line, f"'{first.name}' belongs to a class on a level: coclass '{cc.name}' "
                           "has no on(...)")
        return None
    level_name = name_of(path, attrs["on"])
    if level_name not in LEVELS:
        raise IdlError(path, attrs["on"].line, f"unknown level '{level_name}' in on(...); the levels are "
                       + ", ".join(sorted(LEVELS)))
    level = LEVELS[level_name]
    for needed in ("cxx_class", "cxx_header"):
        if needed not in attrs:
            raise IdlError(path, attrs["on"].line, f"coclass '{cc.name}' on {level_name} needs {needed}(\"...\")")
    s = Skeleton(level_name, level, text_of(path, attrs["cxx_class"]), text_of(path, attrs["cxx_header"]))
    if level.needs("itf"):
        if cc.description.default is None:
            raise IdlError(path, cc.line, f"coclass '{cc.name}' on {level_name} needs a [default] interface: "
                           "the level's own interface")
        s.itf = cc.description.default
    for part_name, _, line in cc.description.implementing:
        part = PARTS[part_name]
        if part.factory is not None and part.factory != level.needs("item"):
            raise IdlError(path, line, f"{part_name} is for a class on a {'factory' if part.factory else 'entity'} "
                           f"level, not {level_name}")
        if (part.template, part.header) not in s.implementing:
            s.implementing.append((part.template, part.header))
    s.also_classes = [text_of(path, a) for a in cc.attrs if a.name == "also_class"]
    if "stub" in attrs:
        if not level.needs("item"):
            raise IdlError(path, attrs["stub"].line, f"stub is for a factory level, not {level_name}")
        s.stub = True
    entity = None
    if level.needs("item"):
        if "entity" in attrs and "entity_class" in attrs:
            raise IdlError(path, attrs["entity_class"].line, f"factory coclass '{cc.name}' names its entity once: "
                           "entity(...) or entity_class(\"...\")")
        if "entity_class" in attrs:
            s.item = text_of(path, attrs["entity_class"])
            s.item_declared = True
    if level.needs("item") and s.item is None:
        if "entity" not in attrs:
            raise IdlError(path, attrs["on"].line, f"factory coclass '{cc.name}' on {level_name} needs entity(...), "
                           "the coclass of its entity")
        entity_name = name_of(path, attrs["entity"])
        entity = classes.get(entity_name)
        if entity is None or not any(a.name == "cxx_class" for a in entity.attrs):
            raise IdlError(path, attrs["entity"].line, f"entity({entity_name}) names no coclass of the library "
                           "with a cxx_class")
        s.item = text_of(path, next(a for a in entity.attrs if a.name == "cxx_class"))
        s.entity = entity
    elif not level.needs("item") and ("entity" in attrs or "entity_class" in attrs):
        name = "entity" if "entity" in attrs else "entity_class"
        raise IdlError(path, attrs[name].line, f"{name}(...) is for a factory level, not {level_name}")
    if "factory_class" in attrs:
        if not level.needs("item"):
            raise IdlError(path, attrs["factory_class"].line, f"factory_class(...) is for a factory level, not {level_name}")
        s.factory_class = name_of(path, attrs["factory_class"])
        s.factory_class_line = attrs["factory_class"].line
    if "shared" in attrs:
        a = attrs["shared"]
        if not level.needs("item"):
            raise IdlError(path, a.line, f"shared(...) is for a factory level, not {level_name}")
        args = [x for x in a.args if not (x.kind == "punct" and x.text == ",")]
        names = [x.text for x in args]
        unknown = [n for n in names if n not in SHARED_FACTORY_MEMBERS]
        if not names or unknown or any(x.kind != "ident" for x in args):
            raise IdlError(path, a.line, "shared(...) names members of " + ", ".join(SHARED_FACTORY_MEMBERS))
        s.shared = names
    data_attrs = [a for a in cc.attrs if a.name in ("data_class", "data_name")]
    if len(data_attrs) > 1:
        raise IdlError(path, data_attrs[1].line, f"coclass '{cc.name}' names its data class once: data_class(...) "
                       "or data_name(...)")
    if level.needs("data"):
        if not data_attrs and entity is not None:
            data_attrs = [a for a in entity.attrs if a.name in ("data_class", "data_name")][:1]
        if not data_attrs:
            raise IdlError(path, attrs["on"].line, f"coclass '{cc.name}' on {level_name} needs data_class(\"...\") "
                           "or data_name(\"...\")" + (" (or an entity with one)" if level.needs("item") else ""))
        s.data = text_of(path, data_attrs[0])
        if data_attrs[0].name == "data_name":
            if not s.data.isidentifier():
                raise IdlError(path, data_attrs[0].line, f"data_name(\"{s.data}\") is the data class's plain name")
            s.data = f'KxRegisteredEntityData<u"{s.data}">'
            s.data_registered = True
    elif data_attrs:
        raise IdlError(path, data_attrs[0].line, f"{level_name} takes no {data_attrs[0].name}")
    return s
