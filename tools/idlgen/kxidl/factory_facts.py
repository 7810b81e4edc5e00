"""The factory facts table (marvalis/instances/factory_facts.txt): the per-class facts of the
factory classes that the class descriptions do not hold, written as one C++ header with the type
codes and tables of the factory classes the object types' table names without a class value
(metadata/builtin_object_types.txt: classes the link does not make by value, which take them at
construction, kKxFactoryType in framework/factory_type.h).

Two kinds of line, cells separated by "|", "#" starting a comment, a dash an empty cell:

  bodies <class> | <AddItem> | <owner id> | <owner check> | <search kind> | <parent key>
      the shared member bodies a class takes (framework/factory_member_bodies.h): AddItem is
      new-entity, owned or simple-key; owner id and owner check yes or no; the search kind the
      table whose fetch range limits its text search; the parent key the column its children
      lists group by, whose classes bind their child factories to their owner.
  owner <class> | <owner type> | <fetch range> | <fetch> | <delete> | <add> | <data class> |
        <COM class>
      a factory bound to one owner (framework/owner_bound_facts.h): its type code and table are
      those of its class's row in the object types' table; the line gives the owner's type code
      (dash: the binder's), the table whose fetch range limits its list, its
      server functions (a member of the server interface, or "<name> (generic)" for the generic
      record call; dash: none), the data class registered for its type and its items' COM class.
  context <class> | <field> | <value> | <requests>
      a field of the owner context of an owner class, in order: value is owner id, owner id if
      any, owner table, owner table if any, factory table, baseline, baseline or version, or a
      text in double quotes; requests is fetch, delete or both ("fetch, delete").

A malformed line, an unknown class of a context line, a class named twice in one kind, a value out
of its set or an owner class that no row of the object types' table names stops the generator with
the file and line."""

import re
import sys

from .errors import IdlError

ADD_ITEM = {"new-entity": "kNewEntity", "owned": "kOwned", "simple-key": "kSimpleKey"}
YES_NO = {"yes": "true", "no": "false"}
VALUES = {"owner id": "kOwnerId", "owner id if any": "kOwnerIdIfAny", "owner table": "kOwnerTable",
          "owner table if any": "kOwnerTableIfAny", "factory table": "kFactoryTable", "baseline": "kOwnerBaseline",
          "baseline or version": "kOwnerBaselineOrVersion"}
USES = {"fetch": "kKxFetchField", "delete": "kKxDeleteField"}
NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
GENERIC = re.compile(r"([A-Za-z_][A-Za-z0-9_]*) \(generic\)")
COLUMNS = {"bodies": 6, "owner": 8, "context": 4}


def _cells(path, number, text):
    kind, _, rest = text.partition(" ")
    if kind not in COLUMNS:
        raise IdlError(path, number, f"a line starts with bodies, owner or context, not '{kind}'")
    cells = [c.strip() for c in rest.split("|")]
    if len(cells) != COLUMNS[kind]:
        raise IdlError(path, number, f"a {kind} line has {COLUMNS[kind]} cells, not {len(cells)}")
    if not NAME.fullmatch(cells[0]):
        raise IdlError(path, number, f"bad class name '{cells[0]}'")
    return kind, cells


def _pick(path, number, table, cell, what):
    if cell not in table:
        raise IdlError(path, number, f"{what} is one of {', '.join(table)}, not '{cell}'")
    return table[cell]


def _text(cell):
    return None if cell == "-" else cell


def _function(path, number, cell, what):
    if cell == "-":
        return "{}"
    generic = GENERIC.fullmatch(cell)
    if generic:
        return f'{{u"{generic[1]}"}}'
    if not NAME.fullmatch(cell):
        raise IdlError(path, number, f"the {what} function is a name or '<name> (generic)', not '{cell}'")
    return f'{{u"{cell}", &IKxServerApi::{cell}}}'


def read_factory_facts(path, types):
    """(bodies, owners): {class: (addItem, ownerId, ownerCheck, searchKind, parentKey)} and
    {class: dict of the owner columns, its type and table from `types` (class: (code, table, ...),
    the object types' factory classes) and its "context" list}, in the file's order."""
    bodies, owners = {}, {}
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for number, line in enumerate(lines, 1):
        text = _strip_comment(line)
        if not text:
            continue
        kind, cells = _cells(path, number, text)
        name = cells[0]
        if kind == "bodies":
            if name in bodies:
                raise IdlError(path, number, f"class {name} has bodies already")
            bodies[name] = (_pick(path, number, ADD_ITEM, cells[1], "AddItem"),
                            _pick(path, number, YES_NO, cells[2], "owner id"),
                            _pick(path, number, YES_NO, cells[3], "owner check"), _text(cells[4]), _text(cells[5]))
        elif kind == "owner":
            if name in owners:
                raise IdlError(path, number, f"class {name} is an owner class already")
            if name not in types:
                raise IdlError(path, number, f"owner class {name} has no row in the object types' table")
            if cells[1] != "-" and not re.fullmatch(r"\d+", cells[1]):
                raise IdlError(path, number, f"bad owner type '{cells[1]}'")
            code, table = types[name][:2]
            owners[name] = dict(type=str(code), table=table, owner=cells[1] if cells[1] != "-" else "-1",
                                range=cells[2], fetch=_function(path, number, cells[3], "fetch"),
                                delete=_function(path, number, cells[4], "delete"),
                                add=_function(path, number, cells[5], "add"), data=cells[6], com=cells[7],
                                context=[], line=number)
        else:
            if name not in owners:
                raise IdlError(path, number, f"context of {name}, which no owner line names before it")
            value = cells[2]
            quoted = re.fullmatch(r'"([^"]*)"', value)
            uses = [u.strip() for u in cells[3].split(",")]
            for use in uses:
                _pick(path, number, USES, use, "a request")
            owners[name]["context"].append(
                (cells[1], "kText" if quoted else _pick(path, number, VALUES, value, "a context value"),
                 " | ".join(USES[u] for u in uses), quoted[1] if quoted else None))
    return bodies, owners


def _strip_comment(text):
    """A line's text without its comment (a "#" outside double quotes starts it), stripped."""
    inside = False
    for i, ch in enumerate(text):
        if ch == '"':
            inside = not inside
        elif ch == "#" and not inside:
            return text[:i].strip()
    return text.strip()


def emit_factory_facts(path, bodies, owners, types):
    """The header's text; `types` as read_factory_facts takes it, (code, table, has a class value)."""
    typed = {name: t for name, t in types.items() if not t[2]}
    out = [f"// Generated by tools/idlgen from {path.replace(chr(92), '/').rsplit('/', 1)[-1]}. Do not edit.",
           "// The factory classes' member bodies (framework/factory_member_bodies.h) and the rows of the",
           "// factories bound to one owner (framework/owner_bound_facts.h), each specialised for its class",
           "// before the class is defined.",
           "#pragma once", "", '#include "framework/factory_member_bodies.h"',
           '#include "framework/factory_type.h"', '#include "framework/owner_bound_facts.h"',
           ""]
    for name in dict.fromkeys(list(bodies) + list(owners) + list(typed)):
        out.append(f"class {name};")
    out.append("")
    for name, (add, owner_id, owner_check, search, parent) in bodies.items():
        search_cell = f'u"{search}"' if search else "nullptr"
        parent_cell = f'u"{parent}"' if parent else "nullptr"
        out += ["template <>",
                f"inline constexpr KxFactoryBodies kKxFactoryBodies<{name}>{{KxAddItemBody::{add}, {owner_id}, "
                f"{owner_check}, {search_cell}, {parent_cell}}};"]
    for name, (code, table, _) in typed.items():
        out += ["template <>", f'inline constexpr KxFactoryType kKxFactoryType<{name}>{{{code}, u"{table}"}};']
    if owners:
        out += ["", "namespace kxfacts {"]
        for name, o in owners.items():
            out.append(f"inline constexpr KxOwnerContextField k{name}Context[] = {{")
            for field, value, uses, text in o["context"]:
                tail = f', u"{text}"' if text is not None else ""
                out.append(f'    {{u"{field}", KxOwnerValue::{value}, {uses}{tail}}},')
            if not o["context"]:
                raise IdlError(path, o["line"], f"owner class {name} has no context line")
            out.append("};")
            out += [f"inline constexpr KxOwnerBoundFacts k{name}{{",
                    f'    {o["type"]}, u"{o["table"]}", {o["owner"]}, u"{o["range"]}", k{name}Context,',
                    f'    {o["fetch"]}, {o["delete"]}, {o["add"]},',
                    f'    u"{o["data"]}", u"{o["com"]} is not available."}};']
        out += ["}  // namespace kxfacts", ""]
        for name in owners:
            out += ["template <>",
                    f"inline constexpr const KxOwnerBoundFacts* kKxOwnerBound<{name}> = &kxfacts::k{name};",
                    "template <>", f"inline constexpr bool kKxHasOwnerBoundRow<{name}> = true;"]
    return "\n".join(out) + "\n"


def read_object_types(path, reader):
    """The factory classes of the object types' table `path`, read by its own reader
    (factory_class_rows.py in the folder `reader`): {class: (code, table, has a class value)}."""
    from .factory_list import read_with_table_reader
    return read_with_table_reader(path, reader, "read_factory_types")


def main(argv):
    """factory_facts.py <table> <object types> <reader folder> <out.h>"""
    if len(argv) != 5:
        sys.stderr.write("usage: factory_facts.py <table> <object types> <reader folder> <out.h>\n")
        return 2
    from .outputs import write_if_changed
    try:
        types = read_object_types(argv[2], argv[3])
        bodies, owners = read_factory_facts(argv[1], types)
        text = emit_factory_facts(argv[1], bodies, owners, types)
    except IdlError as e:
        sys.stderr.write(f"{e}\n")
        return 1
    write_if_changed(argv[4], text)
    return 0
