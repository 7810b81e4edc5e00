"""Which interfaces get forwarding templates (emit/forwarding.py), declared rather than all:
  KxForward<I>   I is marked [forwarded] (a hand-written class or a level template derives from it),
                 or a class skeleton of I's own library forwards it (its level's interfaces, its
                 default one)
  KxDelegate<I>  I is marked [delegated]
A class skeleton of an extension or of an importing library is generated apart from the library
of the interfaces it forwards and adds nothing to that library's output: what it forwards must
already be emitted there, else the skeleton is refused (check_forwards_emitted)."""

import os

from .errors import IdlError
from .model import CoClass, Interface

FORWARDING_ATTRS = ("forwarded", "delegated")


def check_forwarding_attributes(lib, itf):
    for a in itf.attrs:
        if a.name not in FORWARDING_ATTRS:
            continue
        if a.args:
            raise IdlError(lib.path, a.line, f"'{a.name}' takes no arguments")
        if itf.dispinterface:
            raise IdlError(lib.path, a.line, f"dispinterface '{itf.name}' gets no forwarding templates: "
                           f"'{a.name}' is for interfaces")


def own_files(lib):
    """The files of lib's library generated with it (its extensions are generated apart)."""
    return [f for f in lib.parts if not f.extension]


def marked(lib, attr):
    return {i.name for f in own_files(lib) for i in f.items
            if isinstance(i, Interface) and any(a.name == attr for a in i.attrs)}


def forwarded_interfaces(loader, lib):
    """The names of the interfaces of lib's library that get KxForward."""
    files = own_files(lib)
    names = marked(lib, "forwarded")
    for f in files:
        for c in (i for i in f.items if isinstance(i, CoClass) and getattr(i, "skeleton", None)):
            for name, _ in c.skeleton.forwards():
                declared = loader.interface(f, name)
                if declared is not None and declared.library in files:
                    names.add(name)
    return names


def delegated_interfaces(lib):
    """The names of the interfaces of lib's library that get KxDelegate."""
    return marked(lib, "delegated")


def check_forwards_emitted(loader, lib, cc, declared):
    """A skeleton of `cc` (declared in lib) forwards `declared`: refused when the library declaring
    it emits no KxForward for it."""
    if declared.name in forwarded_interfaces(loader, declared.library):
        return
    source = os.path.basename(declared.library.path)
    raise IdlError(lib.path, cc.line, f"the level {cc.skeleton.level_name} of '{cc.name}' forwards "
                   f"'{declared.name}', which has no forwarding template: a class generated apart from "
                   f"its library ({source}) uses only the templates emitted there; mark it [forwarded]")
