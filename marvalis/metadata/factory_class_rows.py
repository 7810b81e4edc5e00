"""The factory-class columns of builtin_object_types.txt, read and checked: the one meaning of
those four cells, for gen_factory_classes.py (the link's classes) and the interface generator
(the factory table it checks factory_class(...) names against).

A malformed cell, a repeated value, name, class name, property or property position, a gap in
the positions, a property or a by-type-code flag on a class without a slot, a slot class
without a type, a class without a class value (a dash: one the link does not make by value) without
a type or with other factory cells, or factory kinds on a row without factory class or named by two stub classes raises
DataError with the file and line.
"""
import re

from gen_object_types import DataError, read_rows

NAME = r"[A-Za-z_][A-Za-z0-9_]*"
CLASS = re.compile(rf"({NAME})(?:\s*\(({NAME})\))?")
DERIVED = re.compile(rf"C({NAME})Factory")
PROPERTY = re.compile(rf"({NAME})\s*\((\d+)\)")
FIRST_UNSLOTTED = 100  # class values from here on have no cache slot
VALUE_LIMIT = 256


def factory_classes(rows, unvalued=None):
    """The factory classes of the rows (dicts), in the data file's order. The classes without a class
    value are left out, or appended to `unvalued` when it is a list."""
    classes = []
    unvalued = [] if unvalued is None else unvalued
    for r in rows:
        cell_class, cell_value, cell_property, cell_by_code = r["factory"]
        where = r["where"]
        if cell_class == "-":
            if (cell_value, cell_property, cell_by_code) != ("-", "-", "-"):
                raise DataError(f"{where}: a row without factory class has dashes in the factory columns")
            if r.get("kinds"):
                raise DataError(f"{where}: factory kinds belong to a stub class; the row has none")
            continue
        m = CLASS.fullmatch(cell_class)
        if not m:
            raise DataError(f"{where}: bad factory class '{cell_class}'")
        class_name, enum_name = m[1], m[2]
        if cell_value == "-":
            # A class the link does not make by class value: only its type, which its constructor takes.
            if enum_name or (cell_property, cell_by_code) != ("-", "-") or r["code"] is None or r.get("kinds"):
                raise DataError(f"{where}: class {class_name} without a class value has a type and dashes in "
                                "the other factory columns")
            unvalued.append(dict(class_name=class_name, code=r["code"], table=r["table"], where=where))
            continue
        if not enum_name:
            derived = DERIVED.fullmatch(class_name)
            if not derived:
                raise DataError(f"{where}: '{class_name}' is not C<name>Factory; give its name in parentheses")
            enum_name = derived[1]
        if not re.fullmatch(r"\d+", cell_value) or int(cell_value) >= VALUE_LIMIT:
            raise DataError(f"{where}: bad class value '{cell_value}' (0..{VALUE_LIMIT - 1})")
        value = int(cell_value)
        slotted = value < FIRST_UNSLOTTED
        prop, position = None, None
        if cell_property != "-":
            pm = PROPERTY.fullmatch(cell_property)
            if not pm:
                raise DataError(f"{where}: connection property '{cell_property}' needs its position in parentheses")
            prop, position = pm[1], int(pm[2])
            if not slotted:
                raise DataError(f"{where}: property {prop} belongs to a class without a slot")
        if slotted != (cell_by_code in ("yes", "no")) or cell_by_code not in ("yes", "no", "-"):
            raise DataError(f"{where}: by type code is yes or no for a class with a slot, a dash for one without")
        if slotted and r["code"] is None:
            raise DataError(f"{where}: class {class_name} has a slot but no type")
        classes.append(dict(class_name=class_name, enum=enum_name, value=value, slotted=slotted, property=prop,
                            position=position, by_code=cell_by_code == "yes", code=r["code"],
                            table=r.get("table"), kinds=r.get("kinds", []), where=where))
    stubs = {}
    for c in classes:
        for kind in c["kinds"]:
            earlier = stubs.setdefault(kind, c)
            if earlier is not c:
                raise DataError(f"{c['where']}: factory kind {kind} is the stub class {earlier['class_name']}'s "
                                f"already (at {earlier['where']})")
    seen = {}
    for c in unvalued:
        earlier = seen.setdefault(("class_name", c["class_name"]), c["where"])
        if earlier != c["where"]:
            raise DataError(f"{c['where']}: factory class {c['class_name']} repeats (first at {earlier})")
    for c in classes:
        for key, what in (("value", "class value"), ("enum", "name"), ("class_name", "factory class"),
                          ("property", "connection property"), ("position", "property position")):
            if c[key] is None:
                continue
            earlier = seen.setdefault((key, c[key]), c["where"])
            if earlier != c["where"]:
                raise DataError(f"{c['where']}: {what} {c[key]} repeats (first at {earlier})")
    exposed = sorted((c for c in classes if c["position"] is not None), key=lambda c: c["position"])
    for expected, c in enumerate(exposed, 1):
        if c["position"] != expected:
            raise DataError(f"{c['where']}: property position {c['position']} leaves {expected} unused "
                            f"(positions run from 1 to {len(exposed)})")
    return classes


def read_factory_classes(path):
    """The factory classes of the data file `path`, in its order."""
    return factory_classes(read_rows(path))


def factory_types(rows):
    """{factory class: (type code, table, has a class value)} of every factory class of the rows with
    a type, checked as factory_classes checks them."""
    unvalued = []
    typed = [c for c in factory_classes(rows, unvalued) if c["code"] is not None]
    types = {c["class_name"]: (c["code"], c["table"], True) for c in typed}
    types.update((c["class_name"], (c["code"], c["table"], False)) for c in unvalued)
    return types


def read_factory_types(path):
    """factory_types of the data file `path`."""
    return factory_types(read_rows(path))
