#!/usr/bin/env python3
"""Turns builtin_object_types.txt into the rows of the built-in entity types.

Output (--out): one C++ initialiser per row of the data file, for an array of
BuiltinObjectTypeRow (builtin_object_types.h). A table or column name that one of the exported
name constants holds is written as that constant; the class id of the row's coclass is the one
the interface generator derives for the name in the object model's type library, or the id the
row gives in braces.

Any line the generator cannot read, a repeated code or table, a factory kind outside 0..5, an
owner check on a kind other than 3 (or none on kind 3) or an unknown fetch-range key stops the
build. The four factory-class columns a row may carry after the coclass are read by
connection/gen_factory_classes.py; a row with a dash for its code (a factory class of no type) is
no entity type and is left out here (its kind column lists the factory kinds whose extension types
the class serves, "0, 1", or is a dash), and so is a row with a code and dashes in the other nine
columns: a further factory class of that code's type (which must have its row), read with that
row's table.
"""
import argparse
import re
import sys
import uuid

NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
SUBTYPE = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\s*\((yes|no)\)")
COCLASS = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)(?:\s*\{([0-9A-Fa-f-]{36})\})?")
FETCH_KEYS = ("FetchRange", "FetchAllRange")
# factory class | class value | connection property | by type code
FACTORY_COLUMNS = 4


class DataError(Exception):
    pass


def read_rows(path):
    """Every row of the data file, in its order: the entity types, and the factory classes of no
    type with code None. Each keeps its four factory cells (dashes where it has none)."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            where = f"{path}:{number}"
            cells = [c.strip() for c in line.split("|")]
            if len(cells) not in (10, 10 + FACTORY_COLUMNS):
                raise DataError(f"{where}: expected 10 columns (or {10 + FACTORY_COLUMNS} with the factory "
                                f"class), found {len(cells)}")
            factory = cells[10:] or ["-"] * FACTORY_COLUMNS
            code, table, attachment, id_column, version, subtype, kind, owner, fetch, coclass = cells[:10]
            if code == "-":
                if any(c != "-" for i, c in enumerate(cells[:10]) if i != 6):
                    raise DataError(f"{where}: a row without type code has dashes in its first ten columns "
                                    "(its factory kinds aside)")
                if kind != "-" and not re.fullmatch(r"[0-5](\s*,\s*[0-5])*", kind):
                    raise DataError(f"{where}: the factory kinds '{kind}' of a stub class are a list of 0..5")
                kinds = [] if kind == "-" else [int(k) for k in kind.split(",")]
                rows.append(dict(code=None, factory=factory, kinds=kinds, where=where))
                continue
            if not re.fullmatch(r"\d+", code):
                raise DataError(f"{where}: bad type code '{code}'")
            if all(c == "-" for c in cells[1:10]):
                if factory[0] == "-":
                    raise DataError(f"{where}: a row with a type code alone names a further factory class of "
                                    "that type")
                rows.append(dict(code=int(code), factory=factory, further=True, where=where))
                continue
            if not re.fullmatch(r"[0-5]", kind):
                raise DataError(f"{where}: factory kind '{kind}' is not 0..5")
            if (kind == "3") != (owner in ("yes", "no")) or (kind != "3" and owner != "-"):
                raise DataError(f"{where}: the owner check belongs to factory kind 3 alone")
            if fetch not in FETCH_KEYS:
                raise DataError(f"{where}: unknown fetch-range key '{fetch}'")
            for name in (table, id_column):
                if not NAME.fullmatch(name):
                    raise DataError(f"{where}: '{name}' is no name")
            for name in (attachment, version):
                if name != "-" and not NAME.fullmatch(name):
                    raise DataError(f"{where}: '{name}' is no name")
            subtype_name, has_subtypes = None, False
            if subtype != "-":
                m = SUBTYPE.fullmatch(subtype)
                if not m:
                    raise DataError(f"{where}: subtype column '{subtype}' needs (yes) or (no)")
                subtype_name, has_subtypes = m[1], m[2] == "yes"
            m = COCLASS.fullmatch(coclass)
            if not m:
                raise DataError(f"{where}: bad coclass '{coclass}'")
            rows.append(dict(code=int(code), table=table, attachment=None if attachment == "-" else attachment,
                             id_column=id_column, version=None if version == "-" else version,
                             subtype=subtype_name, has_subtypes=has_subtypes, kind=int(kind),
                             owner=owner == "yes", fetch=fetch, coclass=m[1],
                             fixed_id=uuid.UUID(m[2]) if m[2] else None, factory=factory, where=where))
    codes, tables = {}, set()
    for r in rows:
        if r["code"] is None or r.get("further"):
            continue
        if r["code"] in codes:
            raise DataError(f"{r['where']}: type code {r['code']} repeats")
        if r["table"] in tables:
            raise DataError(f"{r['where']}: table {r['table']} repeats")
        codes[r["code"]] = r
        tables.add(r["table"])
    for r in rows:
        if r.get("further"):
            if r["code"] not in codes:
                raise DataError(f"{r['where']}: type code {r['code']} of a further factory class has no row")
            r["table"] = codes[r["code"]]["table"]
    return rows


def constant_names(names_file, names_generator_dir):
    """Text -> the first exported constant that holds it."""
    sys.path.insert(0, names_generator_dir)
    import gen_name_constants  # noqa: E402 (the name constants' own reader)
    constants = gen_name_constants.parse(names_file)
    gen_name_constants.check(constants)
    by_text = {}
    for c in constants:
        by_text.setdefault(c.value, c.name)
    return by_text


def guid_init(u):
    b = u.bytes
    return (f"{{0x{b[0:4].hex().upper()}, 0x{b[4:6].hex().upper()}, 0x{b[6:8].hex().upper()}, "
            f"{{{', '.join(f'0x{x:02X}' for x in b[8:16])}}}}}")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--data", required=True)
    p.add_argument("--names", required=True, help="name_constants.txt")
    p.add_argument("--names-generator", required=True, help="the folder of gen_name_constants.py")
    p.add_argument("--idlgen", required=True, help="the folder of idlgen.py")
    p.add_argument("--library", required=True, help="the type library's name")
    p.add_argument("--out", required=True)
    args = p.parse_args()
    try:
        rows = read_rows(args.data)
        by_text = constant_names(args.names, args.names_generator)
    except Exception as e:  # the reader's and the name constants' own errors alike
        print(f"gen_object_types: {e}", file=sys.stderr)
        return 1
    sys.path.insert(0, args.idlgen)
    import idlgen  # noqa: E402 (the one place the derived ids are defined)

    def name(text):
        if text is None:
            return "nullptr"
        return by_text.get(text) or f'u"{text}"'

    lines = ["// Generated by gen_object_types.py from builtin_object_types.txt: edit those, not this file.\n"]
    for r in (r for r in rows if r["code"] is not None and not r.get("further")):
        clsid = r["fixed_id"] or idlgen.derived_uuid(args.library, r["coclass"])
        lines.append(
            f"{{{r['code']}, {name(r['table'])}, {name(r['attachment'])}, {name(r['id_column'])}, "
            f"{name(r['version'])}, {name(r['subtype'])}, {'true' if r['has_subtypes'] else 'false'}, "
            f"{r['kind']}, {'true' if r['owner'] else 'false'}, &Global::ModuleValues::{r['fetch'][0].lower()}"
            f"{r['fetch'][1:]}, {guid_init(clsid)}, u\"{r['coclass']}\"}},\n")
    from kxidl.outputs import write_if_changed  # noqa: E402 (beside idlgen)
    write_if_changed(args.out, "".join(lines))
    return 0

if __name__ == "__main__":
    sys.exit(main())
