"""The includes between the headers of a joined library's files."""

import os

from .chains import chain
from .errors import IdlError
from .model import Interface


def part_headers(loader, lib, tables=False):
    """The other files of lib's joined library, or of a library in parts that lib imports, whose
    headers lib's header includes: those declaring a base of lib's interfaces. With tables, also those declaring an interface that
    lib's dispatch tables pass (their thunks convert the pointers)."""
    needed = []
    # the files of lib's own library and of the libraries in parts it imports
    pool = list(lib.parts) + [p for imp in lib.imports if imp.joined for p in imp.parts]
    for itf in (i for i in lib.items if isinstance(i, Interface)):
        names = [b.name for b in chain(loader, lib, itf)[1:]]
        if tables and itf.dispatchable:
            names += [p.type.base for m in itf.members for p in m.params if p.info["kind"] == "interface"]
        for name in names:
            other = loader.interface(lib, name)
            owner = other.library if other is not None else None
            if owner is not None and owner is not lib and owner in pool and owner not in needed:
                needed.append(owner)
    return needed


def check_part_includes(loader, files):
    """Part headers include the parts declaring their bases; those includes may not go round."""
    state = {}

    def visit(f, path):
        state[id(f)] = "open"
        for other in part_headers(loader, f):
            if state.get(id(other)) == "open":
                circle = path[path.index(other):] + [other]
                names = " -> ".join(os.path.basename(x.path) for x in circle)
                raise IdlError(other.path, other.line, f"parts derive interfaces from each other in a circle ({names}); "
                               "declare the bases of a circle in one part")
            if id(other) not in state:
                visit(other, path + [other])
        state[id(f)] = "done"

    for f in files:
        if id(f) not in state:
            visit(f, [f])
