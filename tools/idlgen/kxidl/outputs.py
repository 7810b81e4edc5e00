"""Writing generated files: a file whose text is unchanged keeps its time stamp, so that nothing
built from it is rebuilt; a changed one is replaced whole (written beside it, then renamed), so
that a stopped build never leaves half a file. Every generator of the build writes through it."""

import os


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


def scoped_function_files(header, source, body, declaration, scope):
    """The texts of a generated header and source declaring and defining one function, inside
    namespace `scope` when one is given."""
    if scope:
        header += [f"namespace {scope} {{", "", f"{declaration};", "", f"}}  // namespace {scope}"]
        source += [f"namespace {scope} {{", ""] + body + ["", f"}}  // namespace {scope}"]
    else:
        header.append(f"{declaration};")
        source += body
    return "\n".join(header) + "\n", "\n".join(source) + "\n"
