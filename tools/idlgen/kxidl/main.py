"""Interface description compiler.

Reads one type-library description (an IDL subset, see idl/README.md), or the head and the parts
of one library joined from several files, and writes for each file:
  <out-dir>/<stem>.h           abstract interface classes, enums, IID/CLSID/LIBID constants (for a
                               joined library, the enums and constants are in its forward header)
  <out-dir>/<stem>_tables.cpp  one static dispatch table per IDispatch-based interface
  <out-dir>/<stem>_server_calls.h  with --server-calls: the rows of the [server_function] members
                               and the class templates whose members pack a row's call
  <out-dir>/<stem>_raising.h   with --raising-wrappers: one KxRaising<I> per interface whose members
                               raise a failing HRESULT as an exception (idlgen/raising_call.h)
  <out-dir>/<stem>_forward.h, <stem>_forward.inl  with --forwarding: one KxForward<I, Derived, Base>
                               per interface marked [forwarded] or forwarded by a class skeleton of
                               the library, whose members call Derived's implementation part, and
                               one KxDelegate per interface marked [delegated] (forwarded.py,
                               idlgen/forwarding.h); the .inl holds the member bodies
  <out-dir>/<stem>_doubles.h   with --doubles: one KxNotImplemented<I, Base> per interface whose
                               members answer E_NOTIMPL, for test doubles (idlgen/not_implemented.h)

  <out-dir>/<stem>_classes.h, <stem>_classes.cpp  with --classes <file.idl>: the skeletons of the
                               file's coclasses on a level (KxImplements_<Coclass><D>) and the
                               forwarding instantiations of their classes
  <out-dir>/<stem>.h, <stem>.cpp  with --object-map <function> <stem>: the object map of the
                               library's creatable coclasses in their object_map(n) order, the C++
                               function <function> (object_map.py)
  <out-dir>/<stem>.h, <stem>.cpp  with --built-list <function> <stem>: the list of the built
                               factory classes of the generated files, the C++ function
                               <function> (factory_list.py); with --factory-table <file> <folder>
                               the factory_class(...) names are checked against the table, read
                               by the folder's factory_class_rows.py (an
                               extension's class names too with --own-classes: parts that hold
                               the library's own classes, generated apart, each of whose classes
                               on a level names its level's list of lines, level_lines.py)

A coclass's cxx_header(...) in a part of the object model names a header of the part's folder or of
a folder below it (layer_order.py).

and for a joined library also <out-dir>/<head stem>_fwd.h, the library id and every interface
(declared only), IID, class id and enum of all its files. With --extend <part.idl> (repeated) the
head and parts are read only: the extension parts, which declare coclasses only, are generated
(<stem>.h and, with --classes, their skeletons), apart from the library's own output.

A description imports a library in parts by its head (importlib("../lib/Head.idl")); the command
line names the head's parts with --import-library and --import-part.

Ids that the description leaves out are derived so that they never change once released:
  uuid   = UUID v5 in the project namespace over "<library>.<name>"
  DISPID = numbered in declaration order from 1, skipping ids used in the interface chain.

Usage: idlgen.py <file.idl> <out-dir> [--server-calls] [--raising-wrappers] [--forwarding]
                 [--doubles] [--classes <file.idl>] [--built-list <function> <stem>]
                 [--object-map <function> <stem>] [--factory-table <file> <folder>] [--depfile <file>] [--depfile-target <path>]
       idlgen.py <head.idl> <part.idl>... <out-dir> [--forwarding] [--doubles] [--classes <part.idl>]...
                 [--built-list <function> <stem>] [--object-map <function> <stem>]
                 [--factory-table <file> <folder>] [--own-classes] [--extend <part.idl>]... [--depfile <file>] [--depfile-target <path>]
                 [--import-library <head.idl> --import-part <part.idl>...]
"""

import os
import sys

from .emit.doubles import emit_doubles
from .emit.forwarding import emit_forwarding
from .emit.header import emit_forward_header, emit_header, forward_header_name
from .emit.raising import emit_raising_wrappers
from .emit.server_calls import emit_server_calls
from .emit.skeletons import emit_skeleton_header, emit_skeleton_sources, skeleton_classes
from .emit.tables import emit_tables
from .errors import IdlError
from .factory_list import built_factories, emit_factory_list, read_factory_table
from .layer_order import check_header_layers
from .level_lines import check_level_lists
from .loader import Loader
from .object_map import emit_object_map
from .outputs import write_if_changed


def main(argv):
    args = argv[1:]
    depfile = dep_target = None
    server_calls = False
    raising_wrappers = False
    forwarding = False
    classes = []
    extensions = []
    doubles = False
    built_list = factory_table = object_map = None
    own_classes = False
    positional = []
    imported = []
    while args:
        a = args.pop(0)
        if a == "--import-library" and args:
            imported.append([args.pop(0)])
            continue
        if a == "--import-part" and args and imported:
            imported[-1].append(args.pop(0))
            continue
        if a == "--depfile" and args:
            depfile = args.pop(0)
        elif a == "--depfile-target" and args:
            dep_target = args.pop(0)
        elif a == "--server-calls":
            server_calls = True
        elif a == "--raising-wrappers":
            raising_wrappers = True
        elif a == "--forwarding":
            forwarding = True
        elif a == "--classes" and args:
            classes.append(os.path.abspath(args.pop(0)))
        elif a == "--extend" and args:
            extensions.append(args.pop(0))
        elif a == "--built-list" and len(args) >= 2:
            built_list = (args.pop(0), args.pop(0))
        elif a == "--object-map" and len(args) >= 2:
            object_map = (args.pop(0), args.pop(0))
        elif a == "--factory-table" and len(args) >= 2:
            factory_table = (args.pop(0), args.pop(0))
        elif a == "--own-classes":
            own_classes = True
        elif a == "--doubles":
            doubles = True
        else:
            positional.append(a)
    if len(positional) < 2:
        sys.stderr.write(__doc__)
        return 2
    sources, out_dir = positional[:-1], positional[-1]
    loader = Loader(imported)
    try:
        if extensions:
            files = loader.join(sources, extensions)
        else:
            files = loader.join(sources) if len(sources) > 1 else [loader(sources[0])]
        check_classes_options(files, classes, extensions)
        check_header_layers([f for f in files if f.extension] if extensions else files)
    except IdlError as e:
        sys.stderr.write(f"{e}\n")
        return 1
    os.makedirs(out_dir, exist_ok=True)
    try:
        for lib in (f for f in files if f.path in classes):
            write_if_changed(os.path.join(out_dir, lib.stem + "_classes.h"), emit_skeleton_header(loader, lib))
            write_if_changed(os.path.join(out_dir, lib.stem + "_classes.cpp"), emit_skeleton_sources(loader, lib))
        generated = [f for f in files if f.extension] if extensions else files
        if own_classes:
            check_level_lists(loader, generated)
        table = read_factory_table(*factory_table) if factory_table else None
        if built_list:
            function, stem = built_list
            list_h, list_cpp = emit_factory_list(generated, function, stem, table, own_classes)
            write_if_changed(os.path.join(out_dir, stem + ".h"), list_h)
            write_if_changed(os.path.join(out_dir, stem + ".cpp"), list_cpp)
        elif table is not None:
            built_factories(generated, table, own_classes)
        if object_map:
            function, stem = object_map
            map_h, map_cpp = emit_object_map(generated, function, stem)
            write_if_changed(os.path.join(out_dir, stem + ".h"), map_h)
            write_if_changed(os.path.join(out_dir, stem + ".cpp"), map_cpp)
    except IdlError as e:
        sys.stderr.write(f"{e}\n")
        return 1
    if extensions:
        if forwarding or doubles or server_calls or raising_wrappers:
            sys.stderr.write("--extend takes no --forwarding, --doubles, --server-calls or --raising-wrappers\n")
            return 2
        for lib in (f for f in files if f.extension):
            write_if_changed(os.path.join(out_dir, lib.stem + ".h"), emit_header(loader, lib))
        if depfile:
            deps = " ".join(f.replace(" ", "\\ ") for f in loader.files)
            target = dep_target or os.path.join(out_dir, files[-1].stem + ".h")
            write_if_changed(depfile, f"{target}: {deps}\n")
        return 0
    if len(files) > 1:
        if server_calls or raising_wrappers:
            sys.stderr.write("--server-calls and --raising-wrappers take a single description\n")
            return 2
        for lib in files:
            write_if_changed(os.path.join(out_dir, lib.stem + ".h"), emit_header(loader, lib))
            write_if_changed(os.path.join(out_dir, lib.stem + "_tables.cpp"), emit_tables(loader, lib))
            if forwarding:
                forward_h, forward_inl = emit_forwarding(loader, lib)
                write_if_changed(os.path.join(out_dir, lib.stem + "_forward.h"), forward_h)
                write_if_changed(os.path.join(out_dir, lib.stem + "_forward.inl"), forward_inl)
            if doubles:
                write_if_changed(os.path.join(out_dir, lib.stem + "_doubles.h"), emit_doubles(loader, lib))
        forward = os.path.join(out_dir, forward_header_name(files[0]))
        write_if_changed(forward, emit_forward_header(loader, files))
        if depfile:
            deps = " ".join(f.replace(" ", "\\ ") for f in loader.files)
            write_if_changed(depfile, f"{dep_target or forward}: {deps}\n")
        return 0
    lib = files[0]
    header = os.path.join(out_dir, lib.stem + ".h")
    tables = os.path.join(out_dir, lib.stem + "_tables.cpp")
    write_if_changed(header, emit_header(loader, lib))
    write_if_changed(tables, emit_tables(loader, lib))
    if server_calls:
        try:
            text = emit_server_calls(loader, lib)
        except IdlError as e:
            sys.stderr.write(f"{e}\n")
            return 1
        write_if_changed(os.path.join(out_dir, lib.stem + "_server_calls.h"), text)
    if raising_wrappers:
        write_if_changed(os.path.join(out_dir, lib.stem + "_raising.h"), emit_raising_wrappers(loader, lib))
    if forwarding:
        forward_h, forward_inl = emit_forwarding(loader, lib)
        write_if_changed(os.path.join(out_dir, lib.stem + "_forward.h"), forward_h)
        write_if_changed(os.path.join(out_dir, lib.stem + "_forward.inl"), forward_inl)
    if doubles:
        write_if_changed(os.path.join(out_dir, lib.stem + "_doubles.h"), emit_doubles(loader, lib))
    if depfile:
        target = dep_target or header
        deps = " ".join(f.replace(" ", "\\ ") for f in loader.files)
        write_if_changed(depfile, f"{target}: {deps}\n")
    return 0


def check_classes_options(files, classes, extensions):
    """--classes names exactly the generated files with coclasses on a level."""
    generated = [f for f in files if f.extension] if extensions else files
    for f in files:
        if f.path in classes and f not in generated:
            raise IdlError(f.path, 1, "--classes names a file that is not generated here")
        leveled = skeleton_classes(f)
        if f in generated and leveled and f.path not in classes:
            raise IdlError(f.path, leveled[0].line, f"coclass '{leveled[0].name}' is on a level: its file's class "
                           "skeletons are generated with --classes (CLASSES of kx_add_idl)")
        if f.path in classes and not leveled:
            raise IdlError(f.path, 1, "--classes names a file without a coclass on a level")
    known = {f.path for f in files}
    for path in classes:
        if path not in known:
            raise IdlError(path, 1, "--classes names a file that is not one of the description's")
