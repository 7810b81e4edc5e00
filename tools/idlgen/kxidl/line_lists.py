"""Named lists of coclass lines: the interfaces a level answers, written once and named by every
coclass on that level.
  lines FactoryRootLevel {                    a declaration of the library (a part, an extension)
    interface IBaseFactory;                   coclass lines, attributes and all
    lines OtherList;                          a list declared before it, in place
  };
  coclass BugFactory {
    [default, late_bound] interface IBugFactory;
    lines FactoryRootLevel;                   its lines here, in their order
  };
A list's line whose interface the coclass names on a line of its own (before or after the list) is
left out, so that the class's line says what the class does with it (its default interface, a
route, a refusal); of two lists naming one interface the first one's line stays. A list is named
after its declaration: in its file or an earlier part of the library. The lists emit nothing."""

from .errors import IdlError


class LineList:
    def __init__(self, name, lines, line):
        self.name, self.lines, self.line = name, lines, line  # lines: (attr names, itf, is_disp, line, attrs)


def find_line_list(loader, lib, name):
    """The list `name` declared in lib or a library file before it, or None."""
    for l in loader.libraries(lib):
        found = getattr(l, "line_lists", {}).get(name)
        if found is not None:
            return found
    return None


def declare_line_list(loader, lib, path, name_tok, lines):
    if find_line_list(loader, lib, name_tok.text) is not None or loader.lookup_any(lib, name_tok.text, local_only=True):
        raise IdlError(path, name_tok.line, f"'{name_tok.text}' is declared twice")
    if not hasattr(lib, "line_lists"):
        lib.line_lists = {}
    lib.line_lists[name_tok.text] = LineList(name_tok.text, lines, name_tok.line)


def named_lines(loader, lib, path, name_tok, named=None):
    """The lines of the list `name_tok` names, each marked as a list's and placed on the line that
    names the list (what the generator says of one of them points there). `named` (a set) gains the
    list's name."""
    found = find_line_list(loader, lib, name_tok.text)
    if found is None:
        raise IdlError(path, name_tok.line, f"unknown list of lines '{name_tok.text}': a list is declared "
                       "('lines Name { ... };') before it is named, in its file or an earlier part")
    if named is not None:
        named.add(found.name)
    return [(names, itf, is_disp, name_tok.line, attrs, True) for names, itf, is_disp, _, attrs, _ in found.lines]


def merged_lines(lines):
    """A coclass's lines with the lists' lines it names on lines of its own (or that an earlier list
    named) left out; the markers go."""
    own = {itf for _, itf, is_disp, _, _, listed in lines if not listed and not is_disp}
    out, seen = [], set()
    for names, itf, is_disp, line, attrs, listed in lines:
        if listed and not is_disp and (itf in own or itf in seen):
            continue
        if listed:
            seen.add(itf)
        out.append((names, itf, is_disp, line, attrs))
    return out
