"""A class on a level whose map ends with a blind part asked after the level's entries (a coclass
attribute blind_last(CPart)): the skeleton's level becomes KxBlindLast<level, CPart, withheld...>
(kx/com/blind_last_level.h), which derives from the part. A refused line of such a class is no
refusal in its map (that would end the lookup before the part is asked): its interface is withheld
from the level and left to the part, so it is answered only when the part answers it."""

from .errors import IdlError
from .model import BUILTIN_INTERFACES

BLIND_LAST_HEADER = "kx/com/blind_last_level.h"


def blind_last_of(path, cc):
    """Reads cc's blind_last(CPart) into its skeleton and moves its refusals to the withheld list."""
    attrs = [a for a in cc.attrs if a.name == "blind_last"]
    if not attrs:
        return
    attr = attrs[0]
    if len(attrs) > 1:
        raise IdlError(path, attrs[1].line, f"coclass '{cc.name}' names one blind_last part")
    if len(attr.args) != 1 or attr.args[0].kind != "ident":
        raise IdlError(path, attr.line, "blind_last(...) names one C++ class: the part asked after the level")
    part = attr.args[0].text
    if part in BUILTIN_INTERFACES or part in (line[1] for line in cc.interfaces):
        raise IdlError(path, attr.line, f"blind_last({part}) names an interface: give the C++ class of the part "
                       "that is offered the ids the level leaves")
    d, s = cc.description, cc.skeleton
    s.blind_last = part
    kept = [(line, entry) for line, entry in zip(d.map_lines, d.map) if not entry.startswith("KxMapRefused<")]
    s.withheld = [line for line, entry in zip(d.map_lines, d.map) if entry.startswith("KxMapRefused<")]
    d.map_lines = [line for line, _ in kept]
    d.map = [entry for _, entry in kept]


def blind_last_template(skeleton, level):
    """The level of a skeleton, wrapped in KxBlindLast<> when its coclass names a blind_last part."""
    if skeleton.blind_last is None:
        return level
    return f"KxBlindLast<{', '.join([level, skeleton.blind_last] + skeleton.withheld)}>"
