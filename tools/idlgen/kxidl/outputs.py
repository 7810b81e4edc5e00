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
