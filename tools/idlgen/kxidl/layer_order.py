"""Generated code keeps the layer order of the object model's folders: a part's skeletons, object
map and factory list include the headers its coclasses name (cxx_header("folder/x.h")), so a part
`<folder>_<topic>.idl` names headers of its own folder or of folders below it only, in the order
the include check keeps (tools/layercheck/layercheck.py, MARVALIS_ORDER). A header whose first
folder is none of the object model's (a test's class header) and a part whose name starts with no
folder of it are not in that order, and not checked."""

import os
import sys

from .classes import text_arg
from .errors import IdlError
from .model import CoClass

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "layercheck"))
import layercheck  # noqa: E402 (the one statement of the layer order)

HEADER_ATTRS = ("cxx_header",)


def part_folder(lib):
    """The folder of the object model that a part's name starts with, else None."""
    folder = lib.stem.split("_", 1)[0]
    return folder if "_" in lib.stem and folder in layercheck.MARVALIS_ORDER else None


def check_header_layers(files):
    for lib in files:
        folder = part_folder(lib)
        if folder is None:
            continue
        for cc in (i for i in getattr(lib, "items", []) if isinstance(i, CoClass)):
            for attr in (a for a in cc.attrs if a.name in HEADER_ATTRS):
                header = text_arg(lib.path, attr)
                target = header.split("/", 1)[0] if "/" in header else None
                if target not in layercheck.MARVALIS_ORDER:
                    continue
                why = layercheck.ordered_offence("marvalis", layercheck.MARVALIS_ORDER, folder, target)
                if why:
                    raise IdlError(lib.path, cc.line, f"coclass '{cc.name}' names {attr.name}(\"{header}\"): "
                                   f"{why}; its header belongs to its own folder's part")
