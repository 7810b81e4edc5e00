#!/usr/bin/env python3
"""Writes a static library holding the object files of the first archive in reverse order,
followed by those of the further archives in their own order.

Usage: reverse_archive.py OUT FIRST.a [MORE.a ...]
Linked with --whole-archive, the objects enter the link, and their static initialisation runs, in
that order. The symbol index is left out (run ranlib on the result); members get short unique
names, so no long-name table is needed."""

import sys

MAGIC = b"!<arch>\n"


def members(path):
    """The (name, data) of each object file of an archive, in archive order."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(MAGIC):
        raise SystemExit(f"{path}: not an archive")
    names = b""
    pos = len(MAGIC)
    while pos < len(data):
        header = data[pos:pos + 60]
        size = int(header[48:58])
        body = data[pos + 60:pos + 60 + size]
        pos += 60 + size + (size & 1)
        name = header[:16].rstrip()
        if name in (b"/", b"/SYM64/"):
            continue  # the symbol index
        if name == b"//":
            names = body
            continue
        if name.startswith(b"/"):
            offset = int(name[1:])
            name = names[offset:names.index(b"/\n", offset)]
        yield name.rstrip(b"/").decode(), body


def header(name, size):
    text = f"{name + '/':<16}{0:<12}{0:<6}{0:<6}{644:<8}{size:<10}`\n"
    assert len(text) == 60, text
    return text.encode()


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    out, first, more = argv[1], argv[2], argv[3:]
    ordered = list(reversed(list(members(first))))
    for path in more:
        ordered += list(members(path))
    with open(out, "wb") as archive:
        archive.write(MAGIC)
        for index, (_, body) in enumerate(ordered):
            archive.write(header(f"m{index:05d}.o", len(body)))
            archive.write(body)
            if len(body) & 1:
                archive.write(b"\n")
    print(f"{out}: {len(ordered)} objects, first {ordered[0][0] if ordered else '-'}, "
          f"last {ordered[-1][0] if ordered else '-'}")


if __name__ == "__main__":
    main(sys.argv)
