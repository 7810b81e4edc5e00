#!/usr/bin/env python3
"""Include-direction check.

Reads every `#include "..."` of the deliverables' sources, resolves it the way the compiler does
(the including file's folder first, then the include roots of the deliverable it belongs to, then
those of the other deliverables, so that an include reached through a borrowed root is caught
too) and reports every include that goes against the layer order:

- `platform/` includes no deliverable;
- a deliverable includes no other deliverable (the platform's public headers excepted);
- `marvalis/runtime/` includes no other folder of the object model, and a subsystem folder of the
  object model includes only folders below it in MARVALIS_ORDER (`module/` on top);
- a folder of the transport includes only folders below it in FERRANT_ORDER, except the
  interfaces listed in ALLOWED, which the lower folder implements for the higher one.

Includes that resolve to no file of the tree (generated headers in the build folder, system
headers) are not checked. `tools/`, `tests/`, `bench/` and `examples/` may include anything.

Usage: layercheck.py [ROOT]   (ROOT defaults to the source tree this script belongs to)
Prints one line per offence, "file:line: what may not include what", and exits 1 when there is
any; 0 when the tree keeps the order.
"""

import os
import re
import sys

DELIVERABLES = ["platform", "marvalis", "ferrant", "shared", "brisquet", "quenlow", "lanthorn"]

# The include roots of each deliverable, relative to the source tree (as its CMakeLists.txt set
# them). Generated headers come from the build folder and are not listed.
INCLUDE_ROOTS = {
    "platform": ["platform/include"],
    "marvalis": ["marvalis", "platform/include", "tools/idlgen/include"],
    "ferrant": ["ferrant", "platform/include", "tools/idlgen/include"],
    "shared": ["shared", "platform/include"],
    "brisquet": ["brisquet", "platform/include"],
    "quenlow": ["quenlow", "platform/include"],
    "lanthorn": ["lanthorn", "platform/include"],
}

# The object model's folders from the bottom up: a folder includes only folders before it.
MARVALIS_ORDER = [
    "runtime", "connection", "metadata", "customization", "framework", "instances", "defects",
    "testplan", "testlab", "requirements", "business", "releases", "libraries", "analysis",
    "module",
]

# The transport's folders from the bottom up.
FERRANT_ORDER = ["support", "http", "transport", "api", "module"]

# Upward includes that are allowed: (including folder, included file, why).
ALLOWED = [
    ("ferrant/http", "ferrant/transport/cert_callbacks.h",
     "the client-certificate interface the HTTP layer implements for the transport"),
    ("ferrant/http", "ferrant/transport/cookie_store.h",
     "the cookie-store interface the HTTP layer implements for the transport"),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".hh", ".inl", ".ipp", ".c", ".cc", ".cpp", ".cxx")
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def parts_of(rel):
    return rel.replace(os.sep, "/").split("/")


def deliverable_of(rel):
    first = parts_of(rel)[0]
    return first if first in DELIVERABLES else None


def folder_of(rel):
    """The subsystem folder of a file of the object model or the transport, else None."""
    parts = parts_of(rel)
    if parts[0] in ("marvalis", "ferrant") and len(parts) > 2:
        return parts[1]
    return None


def resolve(root, including_rel, name):
    """The tree-relative path the include names, or None when it is no file of the tree."""
    candidates = [os.path.dirname(including_rel)]
    own = deliverable_of(including_rel)
    candidates += INCLUDE_ROOTS.get(own, [])
    for other in DELIVERABLES:
        if other != own:
            candidates += [r for r in INCLUDE_ROOTS[other] if r not in candidates]
    for base in candidates:
        path = os.path.normpath(os.path.join(root, base, name))
        if os.path.isfile(path):
            rel = os.path.relpath(path, root)
            if rel.startswith(".."):
                return None
            return rel.replace(os.sep, "/")
    return None


def allowed(src_rel, dst_rel):
    src_folder = "/".join(parts_of(src_rel)[:2])
    return any(src_folder == folder and dst_rel == target for folder, target, _ in ALLOWED)


def ordered_offence(deliverable, order, src, dst):
    """What is wrong with folder src of a deliverable including folder dst, or None."""
    if src == dst:
        return None
    for folder in (src, dst):
        if folder not in order:
            return f"{deliverable}/{folder} is not in the layer order of {deliverable}/"
    if deliverable == "marvalis" and src == "runtime":
        return f"marvalis/runtime may not include marvalis/{dst}"
    if order.index(dst) > order.index(src):
        return f"{deliverable}/{src} may not include {deliverable}/{dst} (a higher layer)"
    return None


def offence(src_rel, dst_rel):
    """What is wrong with src_rel including dst_rel, or None when the direction is allowed."""
    src_d, dst_d = deliverable_of(src_rel), deliverable_of(dst_rel)
    if dst_d is None:
        return None  # tools' support headers of generated code
    if src_d != dst_d:
        if src_d == "platform":
            return f"platform may not include the deliverable {dst_d}"
        if dst_d == "platform":
            # Only the platform's public headers; its sources are its own.
            if dst_rel.startswith("platform/include/"):
                return None
            return f"{src_d} may not include the platform's private {dst_rel}"
        return f"{src_d} may not include another deliverable, {dst_d}"
    order = {"marvalis": MARVALIS_ORDER, "ferrant": FERRANT_ORDER}.get(src_d)
    if order is None:
        return None
    src_f, dst_f = folder_of(src_rel), folder_of(dst_rel)
    if src_f is None or dst_f is None:
        return None
    if allowed(src_rel, dst_rel):
        return None
    return ordered_offence(src_d, order, src_f, dst_f)


def sources(root):
    for deliverable in DELIVERABLES:
        top = os.path.join(root, deliverable)
        for folder, dirs, files in os.walk(top):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def check(root):
    """The offences of the tree under root, one text per offence."""
    found = []
    for rel in sources(root):
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE_LINE.match(line)
                if not match:
                    continue
                target = resolve(root, rel, match.group(1))
                if target is None:
                    continue
                why = offence(rel, target)
                if why:
                    found.append(f"{rel}:{number}: {why} ({match.group(1)})")
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
    for folder, target, why in ALLOWED:
        print(f"allowed: {folder} may include {target}: {why}")
    found = check(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
