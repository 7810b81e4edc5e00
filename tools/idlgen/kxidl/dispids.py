"""DISPIDs of the dispatch interfaces: explicit ones kept, the others numbered from 1 in
declaration order, skipping the ids of the chain; a property's accessors share one."""

from .chains import chain
from .errors import IdlError
from .model import Interface


def assign_all_dispids(loader, lib):
    """DISPIDs of lib's dispatch interfaces; a base declared in another part gets its own first."""
    for item in lib.items:
        if isinstance(item, Interface) and item.dispatchable:
            for itf in reversed(chain(loader, lib, item)):
                if not getattr(itf, "dispids_assigned", False):
                    assign_dispids(loader, itf.library, itf)
                    itf.dispids_assigned = True


def assign_dispids(loader, lib, itf):
    path = lib.path
    used = {}        # dispid -> name (lower case) in the chain below this interface
    names = {}       # name lower -> dispid
    for base in reversed(chain(loader, lib, itf)[1:]):
        for m in base.members:
            used[m.dispid] = m.name.lower()
            names[m.name.lower()] = m.dispid
    own = {}         # name lower -> (explicit id or None, first member of that name)
    declared = []
    for m in itf.members:
        key = m.name.lower()
        if key in names:
            raise IdlError(path, m.line, f"'{m.name}' is already a member of a base interface")
        for x in declared:
            if x.name.lower() != key:
                continue
            if x.name != m.name:
                raise IdlError(path, m.line, f"'{m.name}' differs from '{x.name}' only in case")
            if x.kind == m.kind:
                raise IdlError(path, m.line, f"'{m.name}' is declared twice")
            if "method" in (x.kind, m.kind):
                raise IdlError(path, m.line, f"'{m.name}' is both a method and a property")
        declared.append(m)
        spelled = own.get(key)
        if m.explicit_id is not None:
            if spelled and spelled[0] is not None and spelled[0] != m.explicit_id:
                raise IdlError(path, m.line, f"the accessors of '{m.name}' have different ids")
            own[key] = (m.explicit_id, m)
        elif not spelled:
            own[key] = (None, m)
    for key, (dispid, m) in own.items():
        if dispid is None:
            continue
        if dispid in used and used[dispid] != key:
            raise IdlError(path, m.line, f"id {dispid} of '{m.name}' is already used by '{used[dispid]}'")
        used[dispid] = key
    counter = 1
    assigned = {}
    for m in itf.members:
        key = m.name.lower()
        dispid = own[key][0]
        if dispid is None:
            dispid = assigned.get(key)
        if dispid is None:
            while counter in used:
                counter += 1
            dispid = counter
            used[dispid] = key
            assigned[key] = dispid
        m.dispid = dispid
