"""What the generator's tests share: running the generator on descriptions written to a folder,
reading its output, compiling a program against it with the project's compiler, and a sample
description with every kind of member."""

import os
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
GENERATOR = os.path.join(ROOT, "tools", "idlgen", "idlgen.py")
CXX = os.environ.get("KX_CXX", "c++")


def write(directory, name, text):
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def run_generator(*args):
    return subprocess.run([sys.executable, GENERATOR, *args], capture_output=True, text=True)


def read(path):
    with open(path) as f:
        return f.read()


def check_syntax(source, include_dirs):
    """Compiles `source` without linking, against the platform, the generated-code support and
    `include_dirs`."""
    includes = [os.path.join(ROOT, "platform", "include"), os.path.join(ROOT, "tools", "idlgen", "include")]
    args = [CXX, "-std=c++20", "-fsyntax-only"] + [f"-I{i}" for i in includes + list(include_dirs)] + [source]
    return subprocess.run(args, capture_output=True, text=True)


def expect_compiled(test, compiled, error):
    """A compilation that must succeed (error None) or fail with `error` in its messages."""
    if error is None:
        test.assertEqual(compiled.returncode, 0, compiled.stderr)
    else:
        test.assertNotEqual(compiled.returncode, 0, error)
        test.assertIn(error, compiled.stderr)


# A description imported by the sample.
SAMPLE_BASE = """
library B {
  [dual] interface IImported : IDispatch { HRESULT FromImport([in] LONG n, [out, retval] LONG* r); };
};
"""

# The sample: a dual chain with every kind of parameter and property, server functions, a base from
# the imported description, a custom interface and a dispinterface; every interface is [forwarded].
SAMPLE = """
library L {
  importlib("Base.idl");
  interface IThing;
  [dual, forwarded] interface IRoot : IDispatch {
    [propget] HRESULT Name([out, retval] BSTR* name);
    [propput] HRESULT Name([in] BSTR name);
    HRESULT Reset();
  };
  [dual, forwarded] interface IThing : IRoot {
    HRESULT Find([in] BSTR text, [in, optional] VARIANT from, [in, defaultvalue(-1)] LONG limit,
                 [out, retval] IThing** found);
    HRESULT Swap([in, out] LONG* a, [out] BSTR* b);
    [propget] HRESULT Item([in] LONG index, [out, retval] BSTR* value);
    [propput] HRESULT Item([in] LONG index, [in] BSTR value);
    [propputref] HRESULT Owner([in] IDispatch* owner);
    HRESULT Sum([in] SAFEARRAY(LONG) values, [in, lcid] LONG lcid, [out, retval] DOUBLE* total);
  };
  [oleautomation, forwarded] interface IApi : IUnknown {
    [server_function] HRESULT Get([in] BSTR Request, [out] BSTR* OutData);
    HRESULT Local([in] BSTR param);
    [server_function] HRESULT Put([in] BSTR Request);
  };
  [dual, forwarded] interface IFromImport : IImported { HRESULT Own(); };
  [forwarded] interface _IInternal : IUnknown { HRESULT Bind([in] void* data, [in] DWORD size); };
  dispinterface _DEvents { properties: methods: [id(1)] void OnChanged([in] LONG count); };
};
"""


def generate_sample(directory, *options):
    """Generates the imported description into <directory>/base and the sample, Lib.idl, into
    <directory>/out with `options`; returns the sample's run and its output folder."""
    base = run_generator(write(directory, "Base.idl", SAMPLE_BASE), os.path.join(directory, "base"))
    assert base.returncode == 0, base.stderr
    out = os.path.join(directory, "out")
    return run_generator(write(directory, "Lib.idl", SAMPLE), out, *options), out
