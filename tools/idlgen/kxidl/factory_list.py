"""The list of the built factory classes of the generated files: one KxBuiltTableFactory<C> entry
per factory coclass on a level that names its factory_class(...), written as one function (its
C++ name given by the build, one per library or extension) in <name>.cpp, declared in <name>.h;
beside it the function <name>EntityData, one KxBuiltEntityData entry per such factory whose entity
names its data class (data_class(...), not data_name: a class its folder registers) and whose row
of the factory table has a type code, so that the data objects of that type code are made by that
class (framework/built_entity_data.h). An entity coclass of the files that names its data class and
is the coclass of a row with a type code whose factory class is not among them (a factory that makes
its items through the data creator of its type, as the owner-bound factories do) gets an entry for
that row's type code whose data objects come bound to a new object of the entity class
(framework/bound_entity_data.h).

With the factory table (marvalis/metadata/builtin_object_types.txt) the names are checked: a
factory_class(X) names a class of the table, no two coclasses name the same one, and a coclass of
the library itself names as its cxx_class the row's class name, its namespace aside (not so an
extension's, whose test classes have names of their own, unless the extension holds the library's
own classes: own_classes)."""

import os
import sys

from .errors import IdlError
from .outputs import scoped_function_files


class FactoryTable(dict):
    """{KxFactoryClass name: C++ class name}; `typed` names the classes whose row has a type code,
    `coclass_codes` maps the coclass of each row with a type code to that code."""

    def __init__(self, names, typed, coclass_codes=None):
        super().__init__(names)
        self.typed = set(typed)
        self.coclass_codes = dict(coclass_codes or {})


def read_with_table_reader(path, reader, function):
    """What the object types' table's own reader (factory_class_rows.py in the folder `reader`)
    answers for `path` with its function `function`; a bad row raises IdlError at its line."""
    sys.path.insert(0, reader)
    import factory_class_rows  # noqa: E402 (the one reader of the table's factory columns)
    try:
        return getattr(factory_class_rows, function)(path)
    except factory_class_rows.DataError as e:
        where, _, message = str(e).partition(": ")
        file, _, line = where.rpartition(":")
        raise IdlError(file, line, message) from None


def read_factory_table(path, reader):
    """The FactoryTable of the table's rows with a factory class, as the table's own reader reads
    them."""
    classes = read_with_table_reader(path, reader, "read_factory_classes")
    rows = read_with_table_reader(path, reader, "read_rows")
    return FactoryTable({c["enum"]: c["class_name"] for c in classes},
                        [c["enum"] for c in classes if c.get("code") is not None],
                        {r["coclass"]: r["code"] for r in rows if r.get("coclass") and r["code"] is not None})


def built_factories(files, table, own_classes=False):
    """The coclasses of `files` with a factory_class(...), checked against `table` when given."""
    found, named = [], {}
    for lib in files:
        for c in getattr(lib, "items", []):
            s = getattr(c, "skeleton", None)
            if not s or not s.factory_class:
                continue
            if table is not None:
                if s.factory_class not in table:
                    raise IdlError(lib.path, s.factory_class_line, f"factory_class({s.factory_class}) names no "
                                   "factory class of the factory table")
                row_class = table[s.factory_class]
                if (own_classes or not lib.extension) and s.cxx_class.rpartition("::")[2] != row_class:
                    raise IdlError(lib.path, s.factory_class_line, f"coclass '{c.name}' is the class "
                                   f"{row_class} of the factory table, not {s.cxx_class}")
            if s.factory_class in named:
                raise IdlError(lib.path, s.factory_class_line, f"factory_class({s.factory_class}) is named "
                               f"by coclass '{named[s.factory_class]}' already")
            named[s.factory_class] = c.name
            found.append(c)
    return found


def built_entity_data(classes, table):
    """(factory coclass, entity coclass) of the built factories whose entity names its data class
    and whose row has a type code (known only with the table: without it, none)."""
    out = []
    for c in classes:
        if table is None or c.skeleton.factory_class not in table.typed:
            continue
        e = c.skeleton.entity
        es = getattr(e, "skeleton", None) if e is not None else None
        if es is not None and es.data and not es.data_registered:
            out.append((c, e))
    return out


def bound_entity_data(files, built, table):
    """(entity coclass, type code) of the entity coclasses of `files` on an entity level that name
    their data class and are the coclass of a row with a type code, but not the entity of a built
    factory of `built` (whose entry registers their data class already)."""
    if table is None:
        return []
    made = {id(c.skeleton.entity) for c in built if c.skeleton.entity is not None}
    out = []
    for lib in files:
        for c in getattr(lib, "items", []):
            s = getattr(c, "skeleton", None)
            level = getattr(s, "level", None) if s else None
            if not level or not level.needs("data") or level.needs("item") or not s.data or s.data_registered:
                continue
            code = table.coclass_codes.get(c.name)
            if code is not None and id(c) not in made:
                out.append((c, code))
    return out


def list_function(name, entry_type, entries, empty):
    """The lines of a function `name` returning the span of `entries` (C++ initializers)."""
    body = [f"std::span<const {entry_type}> {name}() {{"]
    if entries:
        body.append(f"  static constexpr {entry_type} kBuilt[] = {{")
        body += [f"      {e}," for e in entries]
        body += ["  };", "  return kBuilt;", "}"]
    else:
        body = [f"// {empty}"] + body + ["  return {};", "}"]
    return body


def emit_factory_list(files, function, stem, table, own_classes=False):
    """(<stem>.h, <stem>.cpp) of the list function `function` ("ns::Name" or "Name") and of its
    entity data (<function>EntityData)."""
    classes = built_factories(files, table, own_classes)
    data = built_entity_data(classes, table)
    bound = bound_entity_data(files, classes, table)
    scope, _, name = function.rpartition("::")
    names = [os.path.basename(f.path) for f in files]
    sources = ", ".join(names) if len(names) <= 2 else f"{names[0]} and its parts"
    header = [f"// Generated by tools/idlgen from {sources}. Do not edit.",
              "// The factory classes built from their coclasses (factory_class(...)), to install as a list",
              "// (connection/factory_class_install.h), and the creators of their entities' data classes",
              "// (framework/built_entity_data.h).",
              "#pragma once", "", "#include <span>", "", '#include "connection/factory_class_install.h"',
              '#include "framework/built_entity_data.h"', ""]
    declaration = f"std::span<const KxBuiltFactoryClass> {name}();\nstd::span<const KxBuiltEntityData> {name}EntityData()"
    body = list_function(name, "KxBuiltFactoryClass",
                         [f"KxBuiltTableFactory<{c.skeleton.cxx_class}>(KxFactoryClass::k{c.skeleton.factory_class})"
                          for c in classes],
                         "No factory coclass on a level names its factory_class(...) yet: the list fills as such "
                         "classes are declared.")
    body += [""] + list_function(f"{name}EntityData", "KxBuiltEntityData",
                                 [f"{{KxFactoryClass::k{c.skeleton.factory_class}, "
                                  f"&KxMakeEntityData<{e.skeleton.data}>}}" for c, e in data] +
                                 [f"{{KxFactoryClass{{}}, &KxMakeBoundEntityData<{e.skeleton.cxx_class}, "
                                  f"{e.skeleton.data}>, {code}}}" for e, code in bound],
                                 "No built factory's entity names its data class (data_class(...)).")
    source = [f"// Generated by tools/idlgen from {sources}. Do not edit.", f'#include "{stem}.h"', ""]
    if classes or bound:
        if classes:
            source.append('#include "connection/table_factory_creator.h"')
        if bound:
            source.append('#include "framework/bound_entity_data.h"')
        headers = [c.skeleton.header for c in classes] + [e.skeleton.header for _, e in data]
        headers += [e.skeleton.header for e, _ in bound]
        for h in dict.fromkeys(headers):
            source.append(f'#include "{h}"')
        source.append("")
    return scoped_function_files(header, source, body, declaration, scope)
