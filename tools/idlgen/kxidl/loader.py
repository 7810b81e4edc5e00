"""Loading: a description with the ones it imports, or a library joined from a head and its
parts; each file is parsed, resolved and its classes described before it is handed out."""

import os

from .classes import describe_classes
from .dispids import assign_all_dispids
from .errors import IdlError
from .model import CoClass, Library
from .parser import Parser
from .parts import check_part_includes
from .resolve import derived_uuid, resolve
from .skeletons import describe_skeletons


class Loader:
    def __init__(self, imported_libraries=()):
        self.loaded = {}      # absolute path -> Library
        # head path -> the files of a library in parts that a description may import by its head
        self.imported_libraries = {os.path.abspath(files[0]): list(files) for files in imported_libraries}
        self.loading = set()
        self.files = []

    def __call__(self, path, from_path=None, line=0):
        path = os.path.abspath(path)
        if path in self.loaded:
            return self.loaded[path]
        if path in self.loading:
            raise IdlError(from_path or path, line, f"importlib cycle through '{path}'")
        if path in self.imported_libraries:
            return self.join(self.imported_libraries[path])[0]
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError as e:
            raise IdlError(from_path or path, line, f"cannot read '{path}': {e.strerror}")
        self.loading.add(path)
        self.files.append(path)
        lib = Library(path)
        Parser(path, text, lib, self).parse_file()
        if lib.is_part:
            raise IdlError(path, lib.line, f"a part of library '{lib.name}' is generated together with "
                           "its head and the other parts")
        resolve(lib, self)
        describe_classes(self, lib)
        describe_skeletons(self, lib)
        self.loading.discard(path)
        self.loaded[path] = lib
        return lib

    def join(self, paths, extensions=()):
        """Parses a library's head and parts (in the given order) as one library and returns its
        files, head first. A part sees the declarations of every other part; an enumerator used in
        a constant expression must come from the same part or an earlier one. The extensions are
        further parts generated apart from the library (after it): they declare coclasses only."""
        files = []
        extensions = [os.path.abspath(p) for p in extensions]
        for path in [os.path.abspath(p) for p in paths] + extensions:
            try:
                with open(path, encoding="utf-8") as f:
                    text = f.read()
            except OSError as e:
                raise IdlError(path, 0, f"cannot read '{path}': {e.strerror}")
            if path in self.loaded or any(f.path == path for f in files):
                raise IdlError(path, 1, "the file is given twice")
            self.files.append(path)
            lib = Library(path)
            lib.joined = True
            lib.extension = path in extensions
            if files:
                lib.parts = files[0].parts
                lib.parts.append(lib)
            self.loading.add(path)
            Parser(path, text, lib, self).parse_file()
            self.loading.discard(path)
            files.append(lib)
        heads = [f for f in files if not f.is_part]
        if len(heads) > 1:
            raise IdlError(heads[1].path, heads[1].line, f"a second head of a library (the head is "
                           f"'{os.path.basename(heads[0].path)}'); the other files are [part]s")
        if not heads:
            raise IdlError(files[0].path, files[0].line, f"no head among the files: one file declares "
                           f"library '{files[0].name}' with its uuid and version, without [part]")
        head = heads[0]
        for f in files:
            if f.name != head.name:
                raise IdlError(f.path, f.line, f"part of library '{f.name}', which is not the library "
                               f"of the head '{os.path.basename(head.path)}' ('{head.name}')")
        if head.uuid is None:
            head.uuid, head.uuid_derived = derived_uuid(head.name, head.name), True
        for f in files:
            f.head = head
            f.uuid, f.uuid_derived, f.version = head.uuid, head.uuid_derived, head.version
            self.loaded[f.path] = f
        for f in files:
            resolve(f, self, dispids=False)
        for f in files:
            assign_all_dispids(self, f)
        for f in files:
            describe_classes(self, f)
        for f in files:
            describe_skeletons(self, f)
        for f in (f for f in files if f.extension):
            if not f.is_part:
                raise IdlError(f.path, f.line, "an extension of a library is a [part] of it")
            other = next((i for i in f.items if not isinstance(i, CoClass)), None)
            if other is not None:
                raise IdlError(f.path, other.line, f"an extension of a library declares coclasses only, not "
                               f"'{other.name}'")
        check_part_includes(self, files)
        files.remove(head)
        return [head] + files

    def libraries(self, lib):
        seen = set()

        def walk(l):
            for p in [l] + [x for x in l.parts if x is not l]:
                if id(p) not in seen:
                    seen.add(id(p))
                    yield p
            for p in l.parts:
                for imp in p.imports:
                    yield from walk(imp)

        yield from walk(lib)

    def lookup_any(self, lib, name, local_only=False):
        libs = list(lib.parts) if local_only else list(self.libraries(lib))
        for l in libs:
            if name in l.interfaces or name in l.enums or name in l.cxx_interfaces:
                return True
            if any(isinstance(i, CoClass) and i.name == name for i in l.items):
                return True
        return False

    def interface(self, lib, name):
        for l in self.libraries(lib):
            if name in l.interfaces:
                return l.interfaces[name]
        return None

    def cxx_interface(self, lib, name):
        """The C++-declared interface `name` (CxxInterface), or None."""
        for l in self.libraries(lib):
            if name in l.cxx_interfaces:
                return l.cxx_interfaces[name]
        return None

    def enum(self, lib, name):
        for l in self.libraries(lib):
            if name in l.enums:
                return l.enums[name]
        return None

    def constant(self, lib, name):
        for l in self.libraries(lib):
            if name in l.constants:
                return l.constants[name]
        return None
