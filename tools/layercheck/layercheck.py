#!/usr/bin/env python3
"""Include-direction check.

Reads every `#include "..."` of the deliverables' sources, resolves it the way the compiler does
(the including file's folder first, then the include roots of the deliverable it belongs to, then
those of the other deliverables, so that an include reached through a borrowed root is caught
too) and reports every include that goes against the layer order:

- `platform/` includes no deliverable;
- a deliverable includes no other deliverable (the platform's public headers excepted, and the
  shared client units in the deliverables they are compiled into: SHARED_UNITS_IN);
- `marvalis/runtime/` includes no other folder of the object model, and a subsystem folder of the
  object model includes only folders below it in MARVALIS_ORDER (`module/` on top);
- a folder of the transport includes only folders below it in FERRANT_ORDER, except the
  interfaces listed in ALLOWED, which the lower folder implements for the higher one.

Includes that resolve to no file of the tree (generated headers in the build folder, system
headers) are not checked. `tools/`, `tests/`, `bench/` and `examples/` may include anything.

Generated sources (`--generated DIR`, the build's generated folders, read recursively) are read
too: a file generated from an idl part of the object model (`<folder>_<topic>...`, or a list of
an extension `kx_marvalis_<folder>_...`) belongs to that folder, and its includes are held to the
same order.

Usage: layercheck.py [ROOT] [--generated DIR]...   (ROOT defaults to the source tree this script
belongs to)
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
    "brisquet": ["brisquet", "shared", "platform/include"],
    "quenlow": ["quenlow", "shared", "platform/include"],
    "lanthorn": ["lanthorn", "shared", "platform/include"],
}

# The deliverables the shared client units (a static library) are compiled into; they include
# its headers, never the other way round.
SHARED_UNITS_IN = ["brisquet", "quenlow", "lanthorn"]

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
        if dst_d == "shared" and src_d in SHARED_UNITS_IN:
            return None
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


def generated_folder(name):
    """The object model's folder a generated file belongs to, by its name, else None."""
    stem = name.split(".", 1)[0]
    if stem.startswith("kx_marvalis_"):
        stem = stem[len("kx_marvalis_"):]
    folder = stem.split("_", 1)[0]
    return folder if "_" in stem and folder in MARVALIS_ORDER else None


def generated_sources(directory):
    """(path, the tree-relative path it stands for) of the generated sources under directory."""
    for folder, dirs, files in os.walk(directory):
        dirs.sort()
        for name in sorted(files):
            owner = generated_folder(name)
            if owner and name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name), f"marvalis/{owner}/{name}"


def includes_of(path, rel, root):
    """(line number, include text, the offence or None) of each include of path that resolves
    into the tree, read as the file rel of the tree."""
    with open(path, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE_LINE.match(line)
            if not match:
                continue
            target = resolve(root, rel, match.group(1))
            if target is not None:
                yield number, match.group(1), offence(rel, target)


def check(root, generated=()):
    """The offences of the tree under root and of the generated folders, one text per offence."""
    found = []
    files = [(os.path.join(root, rel), rel, rel) for rel in sources(root)]
    for directory in generated:
        files += [(path, rel, path) for path, rel in generated_sources(directory)]
    for path, rel, shown in files:
        for number, name, why in includes_of(path, rel, root):
            if why:
                found.append(f"{shown}:{number}: {why} ({name})")
    return found


def main(argv):
    args, generated = argv[1:], []
    while "--generated" in args:
        at = args.index("--generated")
        if at + 1 >= len(args):
            print("--generated names a folder", file=sys.stderr)
            return 2
        generated.append(args[at + 1])
        del args[at:at + 2]
    root = args[0] if args else os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
    for directory in generated:
        if not os.path.isdir(directory):
            print(f"--generated {directory}: no such folder", file=sys.stderr)
            return 2
    for folder, target, why in ALLOWED:
        print(f"allowed: {folder} may include {target}: {why}")
    found = check(root, generated)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
