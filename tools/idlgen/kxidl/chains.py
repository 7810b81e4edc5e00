"""Interface chains: an interface with the bases it derives from, down to a builtin."""

from .errors import IdlError
from .model import BUILTIN_INTERFACES


def chain(loader, lib, itf):
    """Interfaces from itf down to its root, stopping at a builtin; [] for builtins."""
    out, seen = [], set()
    while itf is not None:
        if itf.name in seen:
            raise IdlError(lib.path, itf.line, f"interface '{itf.name}' derives from itself")
        seen.add(itf.name)
        out.append(itf)
        itf = loader.interface(itf.library, itf.base) if itf.base not in BUILTIN_INTERFACES else None
    return out


def chain_members(loader, lib, itf):
    """Every member of itf's chain, the root's first, in declared order."""
    return [m for i in reversed(chain(loader, lib, itf)) for m in i.members]


def root_of(loader, itf):
    c = chain(loader, itf.library, itf)
    return c[-1].base


def is_dispatch(loader, lib, name):
    if name in BUILTIN_INTERFACES:
        return name == "IDispatch"
    itf = loader.interface(lib, name)
    return itf is not None and root_of(loader, itf) == "IDispatch"
