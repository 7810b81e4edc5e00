"""The library's own classes name their level's list of lines (levels.py, line_lists.py): each
coclass on a level of a part that holds them (an OWN_CLASSES extension) says `lines <its level's
list>;` (a factory whose interface does not derive from IBaseFactoryEx, which the root level's
list leaves out, may name that one), so that no class restates the lines its level asks of all."""

from .classes import interface_names_in
from .errors import IdlError
from .levels import FACTORY_HEADER, STUB_LINES

ROOT_LINES = "FactoryRootLevel"


def check_level_lists(loader, files):
    for lib in files:
        for c in getattr(lib, "items", []):
            s = getattr(c, "skeleton", None)
            # A class on no level (its skeleton is the plumbing alone) has no level's lines.
            if not s or not s.level:
                continue
            wanted = STUB_LINES if s.stub else s.level.lines
            accepted = {wanted}
            if s.level.header == FACTORY_HEADER and not s.stub and s.itf \
                    and "IBaseFactoryEx" not in interface_names_in(loader, lib, s.itf):
                accepted.add(ROOT_LINES)
            if not c.line_lists & accepted:
                raise IdlError(lib.path, c.line, f"coclass '{c.name}' on level {s.level_name} lists its level's lines "
                               f"as one list: 'lines {wanted};'")
