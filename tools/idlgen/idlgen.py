#!/usr/bin/env python3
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
                               per interface whose members call Derived's implementation part
                               (idlgen/forwarding.h); the .inl holds the member bodies

and for a joined library also <out-dir>/<head stem>_fwd.h, the library id and every interface
(declared only), IID, class id and enum of all its files.

Ids that the description leaves out are derived so that they never change once released:
  uuid   = UUID v5 in the project namespace over "<library>.<name>"
  DISPID = numbered in declaration order from 1, skipping ids used in the interface chain.

Usage: idlgen.py <file.idl> <out-dir> [--server-calls] [--raising-wrappers] [--forwarding]
                 [--depfile <file>]
                 [--depfile-target <path>]
       idlgen.py <head.idl> <part.idl>... <out-dir> [--depfile <file>] [--depfile-target <path>]
"""

import os
import re
import sys
import uuid

# Fixed project namespace for derived uuids. Changing it changes every derived id.
PROJECT_NAMESPACE = uuid.UUID("6f3e2a51-8c1d-4b7a-9e02-5d4c3b2a1f90")


class IdlError(Exception):
    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: error: {message}")


# ---------------------------------------------------------------------------------------------
# Tokens

TOKEN_RE = re.compile(r"""
    (?P<ws>[ \t\r]+) |
    (?P<nl>\n) |
    (?P<lcomment>//[^\n]*) |
    (?P<bcomment>/\*.*?\*/) |
    (?P<uuid>[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}) |
    (?P<number>0[xX][0-9A-Fa-f]+|\d+\.\d*(?:[eE][-+]?\d+)?|\d+(?:[eE][-+]?\d+)?) |
    (?P<string>"(?:[^"\\\n]|\\.)*") |
    (?P<ident>[A-Za-z_][A-Za-z_0-9]*) |
    (?P<punct><<|[\[\](){},;:*=\-+|])
""", re.VERBOSE | re.DOTALL)


class Token:
    __slots__ = ("kind", "text", "line")

    def __init__(self, kind, text, line):
        self.kind, self.text, self.line = kind, text, line

    def __repr__(self):
        return f"{self.kind}:{self.text}"


def tokenize(path, text):
    tokens, pos, line = [], 0, 1
    while pos < len(text):
        m = TOKEN_RE.match(text, pos)
        if not m:
            raise IdlError(path, line, f"unexpected character '{text[pos]}'")
        kind = m.lastgroup
        value = m.group(kind)
        if kind not in ("ws", "nl", "lcomment", "bcomment"):
            tokens.append(Token(kind, value, line))
        line += value.count("\n")
        pos = m.end()
    tokens.append(Token("eof", "", line))
    return tokens


# ---------------------------------------------------------------------------------------------
# Model

class Attr:
    def __init__(self, name, args, line):
        self.name, self.args, self.line = name, args, line  # args: list of Token


class TypeRef:
    """A parameter or result type: base name, pointer depth, and for SAFEARRAY the element."""

    def __init__(self, base, pointers, element=None):
        self.base, self.pointers, self.element = base, pointers, element


class Param:
    def __init__(self, name, type_ref, attrs, line):
        self.name, self.type, self.attrs, self.line = name, type_ref, attrs, line
        names = {a.name for a in attrs}
        self.is_in = "in" in names
        self.is_out = "out" in names
        self.is_retval = "retval" in names
        self.is_lcid = "lcid" in names
        self.default = None  # (vt, long, double, text)
        self.is_optional = "optional" in names or "defaultvalue" in names
        if not self.is_in and not self.is_out:
            self.is_in = True


class Member:
    def __init__(self, name, kind, params, attrs, line, return_type="HRESULT"):
        self.name, self.kind, self.params, self.attrs, self.line = name, kind, params, attrs, line
        self.return_type = return_type
        self.dispid = None
        self.explicit_id = None

    def cxx_name(self):
        prefix = {"method": "", "propget": "get_", "propput": "put_", "propputref": "putref_"}[self.kind]
        return prefix + self.name


class Interface:
    def __init__(self, name, base, attrs, line, library, dispinterface=False):
        self.name, self.base, self.attrs, self.line = name, base, attrs, line
        self.library = library
        self.dispinterface = dispinterface
        self.members = []
        self.uuid = None
        self.uuid_derived = False


class Enum:
    def __init__(self, tag, name, values, line):
        self.tag, self.name, self.values, self.line = tag, name, values, line


class CoClass:
    def __init__(self, name, attrs, line):
        self.name, self.attrs, self.line = name, attrs, line
        self.interfaces = []  # (attr names, interface name, is_dispinterface, line)
        self.line_attrs = []  # the Attr list of each interface line, beside self.interfaces
        self.uuid = None
        self.uuid_derived = False


class Library:
    def __init__(self, path):
        self.path = path
        self.stem = os.path.splitext(os.path.basename(path))[0]
        self.name = None
        self.uuid = None
        self.uuid_derived = False
        self.version = (1, 0)
        self.imports = []          # Library objects
        self.items = []            # declaration order: Interface, Enum, CoClass
        self.interfaces = {}
        self.enums = {}
        self.constants = {}        # enumerator name -> value
        self.forward = set()
        self.is_part = False       # declared [part]: the library's attributes come from its head
        self.line = 1              # of the library block
        self.parts = [self]        # every file of a joined library (shared), this one alone otherwise
        self.joined = False        # a file of a library joined from a head and parts
        self.head = self           # the file that declares the library's attributes


BUILTIN_INTERFACES = {"IUnknown": None, "IDispatch": "IUnknown", "IErrorInfo": "IUnknown"}

# automation type -> (VARTYPE expression, C++ type, VARIANT field)
AUTOMATION_TYPES = {
    "BSTR": ("VT_BSTR", "BSTR"),
    "LONG": ("VT_I4", "LONG"),
    "long": ("VT_I4", "LONG"),
    "ULONG": ("VT_UI4", "ULONG"),
    "INT": ("VT_INT", "INT"),
    "int": ("VT_INT", "INT"),
    "UINT": ("VT_UINT", "UINT"),
    "SHORT": ("VT_I2", "SHORT"),
    "short": ("VT_I2", "SHORT"),
    "USHORT": ("VT_UI2", "USHORT"),
    "BYTE": ("VT_UI1", "BYTE"),
    "FLOAT": ("VT_R4", "FLOAT"),
    "float": ("VT_R4", "FLOAT"),
    "DOUBLE": ("VT_R8", "DOUBLE"),
    "double": ("VT_R8", "DOUBLE"),
    "DATE": ("VT_DATE", "DATE"),
    "VARIANT_BOOL": ("VT_BOOL", "VARIANT_BOOL"),
    "VARIANT": ("VT_VARIANT", "VARIANT"),
    "SCODE": ("VT_ERROR", "SCODE"),
    "LONGLONG": ("VT_I8", "LONGLONG"),
    "ULONGLONG": ("VT_UI8", "ULONGLONG"),
}

SYMBOLIC_DISPIDS = {"DISPID_VALUE": 0, "DISPID_NEWENUM": -4, "DISPID_EVALUATE": -5,
                    "DISPID_UNKNOWN": -1}

INTERFACE_ATTRS = {"uuid", "dual", "oleautomation", "hidden", "nonextensible", "helpstring",
                   "object", "local", "restricted", "pointer_default", "version", "helpcontext",
                   "odl"}
MEMBER_ATTRS = {"id", "propget", "propput", "propputref", "hidden", "helpstring", "restricted",
                "helpcontext", "nonbrowsable", "defaultcollelem", "bindable", "requestedit",
                "displaybind", "defaultbind", "vararg", "source"} | \
    {"server_function", "no_session_check", "upload", "download", "project_session", "discarded_answer"}
PARAM_ATTRS = {"in", "out", "retval", "optional", "defaultvalue", "lcid"}
# Class descriptions (see the section "Class descriptions" below): attributes of a coclass and of
# the interface lines inside it.
COCLASS_ATTRS = {"progid", "vi_progid", "threading", "programmable", "noncreatable", "aggregatable", "singleton",
                 "error_info", "error_info_own", "error_info_all"}
COCLASS_LINE_ATTRS = {"default", "source", "restricted", "defaultvtable",
                      "late_bound", "unmapped", "refused", "via"}


# ---------------------------------------------------------------------------------------------
# Parser

class Parser:
    def __init__(self, path, text, library, loader):
        self.path = path
        self.tokens = tokenize(path, text)
        self.pos = 0
        self.lib = library
        self.loader = loader

    # token helpers
    def peek(self, offset=0):
        return self.tokens[min(self.pos + offset, len(self.tokens) - 1)]

    def next(self):
        tok = self.tokens[self.pos]
        if tok.kind != "eof":
            self.pos += 1
        return tok

    def error(self, message, tok=None):
        tok = tok or self.peek()
        return IdlError(self.path, tok.line, message)

    def accept(self, text):
        if self.peek().text == text and self.peek().kind != "string":
            return self.next()
        return None

    def expect(self, text):
        tok = self.peek()
        if tok.text != text or tok.kind == "string":
            found = tok.text if tok.kind != "eof" else "end of file"
            raise self.error(f"expected '{text}', found '{found}'")
        return self.next()

    def ident(self, what="a name"):
        tok = self.peek()
        if tok.kind != "ident":
            found = tok.text if tok.kind != "eof" else "end of file"
            raise self.error(f"expected {what}, found '{found}'")
        return self.next()

    # attributes: [name, name(args), ...]
    def attributes(self, allowed):
        attrs = []
        if not self.accept("["):
            return attrs
        while True:
            name = self.ident("an attribute")
            if name.text not in allowed:
                raise self.error(f"unknown attribute '{name.text}'", name)
            args = []
            if self.accept("("):
                depth = 1
                while True:
                    tok = self.next()
                    if tok.kind == "eof":
                        raise self.error("unterminated attribute argument", name)
                    if tok.text == "(" and tok.kind == "punct":
                        depth += 1
                    elif tok.text == ")" and tok.kind == "punct":
                        depth -= 1
                        if depth == 0:
                            break
                    args.append(tok)
            attrs.append(Attr(name.text, args, name.line))
            if self.accept("]"):
                return attrs
            self.expect(",")

    def parse_file(self):
        saw_library = False
        while self.peek().kind != "eof":
            if self.peek().text == "library" or (self.peek().text == "[" and self.library_ahead()):
                if saw_library:
                    raise self.error("only one library per file")
                saw_library = True
                self.library()
            else:
                self.declaration()
        if not saw_library:
            raise IdlError(self.path, 1, "no library block in the file")

    def library_ahead(self):
        depth, i = 0, self.pos
        while i < len(self.tokens):
            t = self.tokens[i]
            if t.kind == "punct" and t.text == "[":
                depth += 1
            elif t.kind == "punct" and t.text == "]":
                depth -= 1
                if depth == 0:
                    return self.tokens[i + 1].text == "library"
            i += 1
        return False

    def library(self):
        attrs = self.attributes({"uuid", "version", "helpstring", "lcid", "helpcontext", "part"})
        self.expect("library")
        name = self.ident("the library name")
        self.lib.name = name.text
        self.lib.line = name.line
        self.lib.is_part = any(a.name == "part" for a in attrs)
        for a in attrs:
            if self.lib.is_part and a.name in ("uuid", "version"):
                raise IdlError(self.path, a.line, f"a part takes no {a.name}: the head of '{name.text}' gives it")
            if a.name == "uuid":
                self.lib.uuid = self.uuid_of(a)
            elif a.name == "version":
                self.lib.version = self.version_of(a)
        self.expect("{")
        while not self.accept("}"):
            if self.peek().kind == "eof":
                raise self.error("missing '}' at the end of the library")
            self.declaration()
        self.accept(";")

    def declaration(self):
        tok = self.peek()
        if tok.text == "importlib":
            self.next()
            self.expect("(")
            file_tok = self.next()
            if file_tok.kind != "string":
                raise self.error("importlib takes a quoted file name", file_tok)
            self.expect(")")
            self.expect(";")
            target = os.path.join(os.path.dirname(self.path), file_tok.text[1:-1])
            self.lib.imports.append(self.loader(target, self.path, file_tok.line))
            return
        if tok.text == "typedef":
            self.enum_decl()
            return
        attrs = self.attributes(INTERFACE_ATTRS | COCLASS_ATTRS)
        kw = self.peek()
        if kw.text == "interface":
            self.interface(attrs)
        elif kw.text == "dispinterface":
            self.dispinterface(attrs)
        elif kw.text == "coclass":
            self.coclass(attrs)
        else:
            found = kw.text if kw.kind != "eof" else "end of file"
            raise self.error(f"expected a declaration (interface, dispinterface, coclass, typedef enum, importlib), found '{found}'")

    def uuid_of(self, attr):
        if len(attr.args) != 1 or attr.args[0].kind != "uuid":
            raise IdlError(self.path, attr.line, "uuid(...) needs one uuid of the form 8-4-4-4-12")
        return uuid.UUID(attr.args[0].text)

    def version_of(self, attr):
        text = "".join(t.text for t in attr.args)
        m = re.fullmatch(r"(\d+)(?:\.(\d+))?", text)
        if not m:
            raise IdlError(self.path, attr.line, f"bad version '{text}'")
        return int(m.group(1)), int(m.group(2) or 0)

    def new_name(self, tok):
        if self.loader.lookup_any(self.lib, tok.text, local_only=True):
            raise self.error(f"'{tok.text}' is declared twice", tok)

    def interface(self, attrs):
        self.expect("interface")
        name = self.ident("the interface name")
        if self.accept(";"):
            self.lib.forward.add(name.text)
            return
        self.new_name(name)
        self.expect(":")
        base = self.ident("the base interface")
        itf = Interface(name.text, base.text, attrs, name.line, self.lib)
        for a in attrs:
            if a.name == "uuid":
                itf.uuid = self.uuid_of(a)
        self.expect("{")
        while not self.accept("}"):
            itf.members.append(self.member(itf))
        self.accept(";")
        self.lib.interfaces[itf.name] = itf
        self.lib.items.append(itf)

    def dispinterface(self, attrs):
        self.expect("dispinterface")
        name = self.ident("the dispinterface name")
        if self.accept(";"):
            self.lib.forward.add(name.text)
            return
        self.new_name(name)
        itf = Interface(name.text, "IDispatch", attrs, name.line, self.lib, dispinterface=True)
        for a in attrs:
            if a.name == "uuid":
                itf.uuid = self.uuid_of(a)
        self.expect("{")
        section = None
        while not self.accept("}"):
            if self.peek().text in ("properties", "methods") and self.peek(1).text == ":":
                section = self.next().text
                self.next()
                continue
            if section is None:
                raise self.error("a dispinterface body starts with 'properties:' or 'methods:'")
            if section == "methods":
                itf.members.append(self.member(itf, dispinterface=True))
            else:
                m_attrs = self.attributes(MEMBER_ATTRS)
                type_ref = self.type_ref()
                prop = self.ident("a property name")
                self.expect(";")
                value = Param("value", type_ref, [], prop.line)
                get = Member(prop.text, "propget", [], m_attrs, prop.line, return_type="void")
                get.result_type = type_ref
                put = Member(prop.text, "propput", [value], m_attrs, prop.line, return_type="void")
                itf.members += [get, put]
        self.accept(";")
        self.lib.interfaces[itf.name] = itf
        self.lib.items.append(itf)

    def member(self, itf, dispinterface=False):
        attrs = self.attributes(MEMBER_ATTRS)
        ret = self.ident("a return type")
        if dispinterface:
            if ret.text not in ("void", "HRESULT") and ret.text not in AUTOMATION_TYPES:
                raise self.error(f"unsupported return type '{ret.text}'", ret)
        elif ret.text != "HRESULT":
            raise self.error(f"interface members return HRESULT, found '{ret.text}'", ret)
        name = self.ident("a member name")
        kinds = [a.name for a in attrs if a.name in ("propget", "propput", "propputref")]
        if len(kinds) > 1:
            raise self.error("a member is one of propget, propput or propputref", name)
        kind = kinds[0] if kinds else "method"
        self.expect("(")
        params = []
        if not self.accept(")"):
            if self.peek().text == "void" and self.peek(1).text == ")":
                self.next()
                self.next()
            else:
                while True:
                    params.append(self.param())
                    if self.accept(")"):
                        break
                    self.expect(",")
        self.expect(";")
        member = Member(name.text, kind, params, attrs, name.line, return_type=ret.text)
        for a in attrs:
            if a.name == "id":
                member.explicit_id = self.dispid_of(a)
        return member

    def dispid_of(self, attr):
        toks = attr.args
        negative = False
        if toks and toks[0].text == "-":
            negative, toks = True, toks[1:]
        if len(toks) == 1 and toks[0].kind == "number" and "." not in toks[0].text:
            value = int(toks[0].text, 0)
            value = -value if negative else value
        elif len(toks) == 1 and toks[0].text in SYMBOLIC_DISPIDS and not negative:
            value = SYMBOLIC_DISPIDS[toks[0].text]
        else:
            raise IdlError(self.path, attr.line, "id(...) needs an integer or DISPID_VALUE/DISPID_NEWENUM")
        if value > 0x7FFFFFFF:
            value -= 0x100000000
        if not -0x80000000 <= value <= 0x7FFFFFFF:
            raise IdlError(self.path, attr.line, "DISPID out of 32-bit range")
        return value

    def type_ref(self):
        tok = self.ident("a type")
        if tok.text == "enum":
            tok = self.ident("an enum name")
        element = None
        base = tok.text
        if base == "SAFEARRAY":
            self.expect("(")
            inner = self.type_ref()
            self.expect(")")
            element = inner
        pointers = 0
        while self.accept("*"):
            pointers += 1
        return TypeRef(base, pointers, element)

    def param(self):
        attrs = self.attributes(PARAM_ATTRS)
        type_tok = self.peek()
        type_ref = self.type_ref()
        name = self.ident("a parameter name")
        p = Param(name.text, type_ref, attrs, name.line)
        p.type_line = type_tok.line
        for a in attrs:
            if a.name == "defaultvalue":
                p.default = self.default_of(a)
        return p

    def default_of(self, attr):
        toks = attr.args
        if len(toks) == 1 and toks[0].kind == "string":
            return ("VT_BSTR", 0, 0.0, unescape(toks[0].text[1:-1]))
        if len(toks) == 1 and toks[0].text in ("VARIANT_TRUE", "VARIANT_FALSE"):
            return ("VT_BOOL", -1 if toks[0].text == "VARIANT_TRUE" else 0, 0.0, None)
        try:
            value = self.const_expr(toks, attr.line)
        except IdlError:
            raise
        if isinstance(value, float):
            return ("VT_R8", 0, value, None)
        return ("VT_I4", value, 0.0, None)

    # integer expressions of enum values and default values: literals, known enumerators,
    # unary minus, + - | << and parentheses
    def const_expr(self, toks, line):
        pos = [0]

        def peek():
            return toks[pos[0]] if pos[0] < len(toks) else None

        def primary():
            t = peek()
            if t is None:
                raise IdlError(self.path, line, "missing value")
            pos[0] += 1
            if t.text == "-":
                return -primary()
            if t.text == "(":
                v = expr()
                if peek() is None or peek().text != ")":
                    raise IdlError(self.path, line, "missing ')'")
                pos[0] += 1
                return v
            if t.kind == "number":
                if "." in t.text or ("e" in t.text.lower() and not t.text.lower().startswith("0x")):
                    return float(t.text)
                return int(t.text, 0)
            if t.kind == "ident":
                v = self.loader.constant(self.lib, t.text)
                if v is None:
                    raise IdlError(self.path, line, f"unknown constant '{t.text}'")
                return v
            raise IdlError(self.path, line, f"unexpected '{t.text}' in a constant")

        def expr():
            v = primary()
            while peek() is not None and peek().text in ("+", "-", "|", "<<"):
                op = peek().text
                pos[0] += 1
                r = primary()
                v = v + r if op == "+" else v - r if op == "-" else v | r if op == "|" else v << r
            return v

        v = expr()
        if peek() is not None:
            raise IdlError(self.path, line, f"unexpected '{peek().text}' in a constant")
        return v

    def enum_decl(self):
        self.expect("typedef")
        self.attributes({"uuid", "v1_enum", "helpstring", "public", "hidden"})
        self.expect("enum")
        tag = self.ident("the enum tag")
        self.new_name(tag)
        self.expect("{")
        values = []
        next_value = 0
        while not self.accept("}"):
            self.attributes({"helpstring", "helpcontext"})
            name = self.ident("an enumerator")
            if any(name.text in p.constants for p in self.lib.parts):
                raise self.error(f"enumerator '{name.text}' is declared twice", name)
            if self.accept("="):
                toks = []
                while self.peek().text not in (",", "}") and self.peek().kind != "eof":
                    toks.append(self.next())
                value = self.const_expr(toks, name.line)
                if not isinstance(value, int):
                    raise self.error("enum values are integers", name)
            else:
                value = next_value
            if not -0x80000000 <= value <= 0xFFFFFFFF:
                raise self.error(f"enum value of '{name.text}' does not fit 32 bits", name)
            if value > 0x7FFFFFFF:
                value -= 0x100000000
            values.append((name.text, value))
            self.lib.constants[name.text] = value
            next_value = value + 1
            if not self.accept(","):
                self.expect("}")
                break
        alias = self.ident("the enum type name")
        self.expect(";")
        e = Enum(tag.text, alias.text, values, tag.line)
        self.lib.enums[tag.text] = e
        self.lib.enums[alias.text] = e
        self.lib.items.append(e)

    def coclass(self, attrs):
        self.expect("coclass")
        name = self.ident("the coclass name")
        self.new_name(name)
        cc = CoClass(name.text, attrs, name.line)
        for a in attrs:
            if a.name == "uuid":
                cc.uuid = self.uuid_of(a)
        self.expect("{")
        while not self.accept("}"):
            i_attrs = self.attributes(COCLASS_LINE_ATTRS)
            kw = self.peek()
            if kw.text not in ("interface", "dispinterface"):
                raise self.error("a coclass lists 'interface X;' or 'dispinterface X;'")
            self.next()
            itf = self.ident("an interface name")
            self.expect(";")
            cc.interfaces.append(({a.name for a in i_attrs}, itf.text, kw.text == "dispinterface", itf.line))
            cc.line_attrs.append(i_attrs)
        self.accept(";")
        self.lib.items.append(cc)


def unescape(text):
    escapes = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'"}
    return re.sub(r"\\(.)", lambda m: escapes.get(m.group(1), m.group(1)), text)


# ---------------------------------------------------------------------------------------------
# Loading, resolution and id assignment

class Loader:
    def __init__(self):
        self.loaded = {}      # absolute path -> Library
        self.loading = set()
        self.files = []

    def __call__(self, path, from_path=None, line=0):
        path = os.path.abspath(path)
        if path in self.loaded:
            return self.loaded[path]
        if path in self.loading:
            raise IdlError(from_path or path, line, f"importlib cycle through '{path}'")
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
        self.loading.discard(path)
        self.loaded[path] = lib
        return lib

    def join(self, paths):
        """Parses a library's head and parts (in the given order) as one library and returns its
        files, head first. A part sees the declarations of every other part; an enumerator used in
        a constant expression must come from the same part or an earlier one."""
        files = []
        for path in (os.path.abspath(p) for p in paths):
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
            if name in l.interfaces or name in l.enums:
                return True
            if any(isinstance(i, CoClass) and i.name == name for i in l.items):
                return True
        return False

    def interface(self, lib, name):
        for l in self.libraries(lib):
            if name in l.interfaces:
                return l.interfaces[name]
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


def derived_uuid(library_name, name):
    return uuid.uuid5(PROJECT_NAMESPACE, f"{library_name}.{name}")


def chain(loader, lib, itf):
    """Interfaces from itf down to its root, stopping at a builtin; [] for builtins."""
    out, seen = [], set()
    while itf is not None:
        if itf.name in seen:
            raise IdlError(lib.path, itf.line, f"interface '{itf.name}' derives from itself")
        seen.add(itf.name)
        out.append(itf)
        itf = loader.interface(itf.library, itf.base) if itf.base not in BUILTIN_INTERFACES else None
    return out


def root_of(loader, itf):
    c = chain(loader, itf.library, itf)
    return c[-1].base


def is_dispatch(loader, lib, name):
    if name in BUILTIN_INTERFACES:
        return name == "IDispatch"
    itf = loader.interface(lib, name)
    return itf is not None and root_of(loader, itf) == "IDispatch"


def resolve(lib, loader, dispids=True):
    path = lib.path
    if lib.name is None:
        raise IdlError(path, 1, "no library block in the file")
    if lib.uuid is None:
        lib.uuid = derived_uuid(lib.name, lib.name)
        lib.uuid_derived = True
    for name in lib.forward:
        if loader.interface(lib, name) is None:
            raise IdlError(path, 1, f"interface '{name}' is declared forward but never defined")
    for item in lib.items:
        if isinstance(item, Interface):
            if item.uuid is None:
                item.uuid = derived_uuid(lib.name, item.name)
                item.uuid_derived = True
            if item.base not in BUILTIN_INTERFACES and loader.interface(lib, item.base) is None:
                raise IdlError(path, item.line, f"unknown base interface '{item.base}'")
            chain(loader, lib, item)
            dispatchable = item.dispinterface or root_of(loader, item) == "IDispatch"
            attr_names = {a.name for a in item.attrs}
            if "dual" in attr_names and not dispatchable:
                raise IdlError(path, item.line, f"dual interface '{item.name}' must derive from IDispatch")
            item.dispatchable = dispatchable
            for m in item.members:
                check_member(loader, lib, item, m)
                check_server_function(lib, item, m)
        elif isinstance(item, CoClass):
            if item.uuid is None:
                item.uuid = derived_uuid(lib.name, item.name)
                item.uuid_derived = True
            for attrs, name, is_disp, line in item.interfaces:
                itf = loader.interface(lib, name)
                if itf is None and name not in BUILTIN_INTERFACES and name not in CLASS_PART_INTERFACES:
                    raise IdlError(path, line, f"unknown interface '{name}' in coclass '{item.name}'")
        if isinstance(item, Interface):
            reject_class_attributes(lib, item)
    if dispids:
        assign_all_dispids(loader, lib)


def assign_all_dispids(loader, lib):
    """DISPIDs of lib's dispatch interfaces; a base declared in another part gets its own first."""
    for item in lib.items:
        if isinstance(item, Interface) and item.dispatchable:
            for itf in reversed(chain(loader, lib, item)):
                if not getattr(itf, "dispids_assigned", False):
                    assign_dispids(loader, itf.library, itf)
                    itf.dispids_assigned = True


def part_headers(loader, lib, tables=False):
    """The other files of lib's joined library whose headers lib's header includes: those
    declaring a base of lib's interfaces. With tables, also those declaring an interface that
    lib's dispatch tables pass (their thunks convert the pointers)."""
    needed = []
    for itf in (i for i in lib.items if isinstance(i, Interface)):
        names = [b.name for b in chain(loader, lib, itf)[1:]]
        if tables and itf.dispatchable:
            names += [p.type.base for m in itf.members for p in m.params if p.info["kind"] == "interface"]
        for name in names:
            other = loader.interface(lib, name)
            owner = other.library if other is not None else None
            if owner is not None and owner is not lib and owner in lib.parts and owner not in needed:
                needed.append(owner)
    return needed


def check_part_includes(loader, files):
    """Part headers include the parts declaring their bases; those includes may not go round."""
    state = {}

    def visit(f, path):
        state[id(f)] = "open"
        for other in part_headers(loader, f):
            if state.get(id(other)) == "open":
                circle = path[path.index(other):] + [other]
                names = " -> ".join(os.path.basename(x.path) for x in circle)
                raise IdlError(other.path, other.line, f"parts derive interfaces from each other in a circle ({names}); "
                               "declare the bases of a circle in one part")
            if id(other) not in state:
                visit(other, path + [other])
        state[id(f)] = "done"

    for f in files:
        if id(f) not in state:
            visit(f, [f])


def type_info(loader, lib, t, path, line, automation):
    """Classifies a TypeRef without its outermost out-pointer. Returns dict or raises."""
    if t.base == "SAFEARRAY":
        el = t.element
        if el.pointers and not (el.pointers == 1 and is_interface_name(loader, lib, el.base)):
            raise IdlError(path, line, "SAFEARRAY elements are automation types")
        if is_interface_name(loader, lib, el.base):
            vt = "VT_DISPATCH" if is_dispatch(loader, lib, el.base) else "VT_UNKNOWN"
        elif el.base in AUTOMATION_TYPES:
            vt = AUTOMATION_TYPES[el.base][0]
        elif loader.enum(lib, el.base):
            vt = "VT_I4"
        else:
            raise IdlError(path, line, f"unknown SAFEARRAY element type '{el.base}'")
        return {"kind": "array", "vt": f"VT_ARRAY | {vt}", "cxx": "SAFEARRAY*", "ptrs": t.pointers}
    if is_interface_name(loader, lib, t.base):
        if t.pointers < 1:
            raise IdlError(path, line, f"interface '{t.base}' is passed by pointer")
        vt = "VT_DISPATCH" if is_dispatch(loader, lib, t.base) else "VT_UNKNOWN"
        return {"kind": "interface", "vt": vt, "cxx": t.base + "*", "ptrs": t.pointers - 1,
                "iid": t.base}
    if t.base in AUTOMATION_TYPES:
        vt, cxx = AUTOMATION_TYPES[t.base]
        return {"kind": "value", "vt": vt, "cxx": cxx, "ptrs": t.pointers}
    e = loader.enum(lib, t.base)
    if e is not None:
        return {"kind": "enum", "vt": "VT_I4", "cxx": e.name, "ptrs": t.pointers}
    if automation:
        raise IdlError(path, line, f"'{t.base}' is not an automation type")
    return {"kind": "opaque", "vt": None, "cxx": t.base, "ptrs": t.pointers}


def is_interface_name(loader, lib, name):
    return name in BUILTIN_INTERFACES or loader.interface(lib, name) is not None \
        or name in lib.forward


# ---------------------------------------------------------------------------------------------
# Server functions: members marked [server_function] send their own name as the server function,
# their [in] parameters as the arguments, and fill their [out] parameters from the answer values.
#   no_session_check          the call is allowed before login
#   upload(P) / download(P)   a file transfer; the [in] BSTR parameter P names the local file and
#                             is not sent
#   project_session(connect)  an integer answer value after the outs becomes the project session
#   project_session(disconnect)  the project session ends with the call
#   discarded_answer(T)       one more answer value of type T is expected and dropped

# automation type -> (value kind, TServerIn/TServerOut factory)
SERVER_KINDS = {
    "VT_BSTR": ("WideString", "Text"),
    "VT_I4": ("Integer", "Integer"),
    "VT_INT": ("Integer", "Integer"),
    "VT_BOOL": ("Boolean", "Boolean"),
    "VT_I8": ("Int64", "Int64"),
    "VT_VARIANT": ("Variant", "Variant"),
}
SERVER_KIND_LETTERS = {"WideString": "W", "Integer": "I", "Boolean": "B", "Int64": "L", "Variant": "V"}
SERVER_ROW_ATTRS = ("no_session_check", "upload", "download", "project_session", "discarded_answer")
SERVER_LOCAL_NAMES = ("serverIn", "serverOut")


class ServerRow:
    def __init__(self):
        self.ins = []        # (param, kind, factory) sent, in order
        self.outs = []       # (param, kind, factory), in order
        self.extras = []     # kinds of answer values after the outs
        self.flags = []      # flag constant names
        self.file_param = None


def single_name_arg(path, attr):
    if len(attr.args) != 1 or attr.args[0].kind != "ident":
        raise IdlError(path, attr.line, f"{attr.name}(...) takes one name")
    return attr.args[0].text


def check_server_function(lib, itf, m):
    path = lib.path
    attrs = {a.name: a for a in m.attrs}
    m.server_row = None
    if "server_function" not in attrs:
        for name in SERVER_ROW_ATTRS:
            if name in attrs:
                raise IdlError(path, attrs[name].line, f"'{name}' needs [server_function]")
        return
    if itf.dispinterface:
        raise IdlError(path, m.line, "a dispinterface member cannot be a server function")
    if m.kind != "method":
        raise IdlError(path, m.line, f"server function '{m.name}' must be a method, not a property")
    row = ServerRow()
    if "no_session_check" in attrs:
        row.flags.append("kServerRowNoSessionCheck")
    transfers = [attrs[n] for n in ("upload", "download") if n in attrs]
    if len(transfers) > 1:
        raise IdlError(path, m.line, f"server function '{m.name}' is an upload or a download, not both")
    if transfers:
        row.file_param = single_name_arg(path, transfers[0])
        row.flags.append("kServerRowUpload" if transfers[0].name == "upload" else "kServerRowDownload")
    for p in m.params:
        if p.name in SERVER_LOCAL_NAMES:
            raise IdlError(path, p.line, f"a server function parameter cannot be named '{p.name}'")
        if p.is_lcid:
            raise IdlError(path, p.line, "a server function has no [lcid] parameter")
        if p.is_in and p.is_out:
            raise IdlError(path, p.line, f"server function parameter '{p.name}' is [in] or [out], not both")
        info = p.info
        kind = SERVER_KINDS.get(info.get("vt")) if info["kind"] == "value" else None
        if kind is None or info["ptrs"] != (1 if p.is_out else 0):
            raise IdlError(path, p.line, f"server function parameter '{p.name}' must be BSTR, LONG, INT, "
                           "VARIANT_BOOL, LONGLONG or VARIANT (a pointer to one when [out])")
        if p.is_out:
            row.outs.append((p, kind[0], kind[1]))
        elif p.name == row.file_param:
            if kind[0] != "WideString":
                raise IdlError(path, p.line, f"file parameter '{p.name}' must be a BSTR")
            row.file_param_found = True
        else:
            row.ins.append((p, kind[0], kind[1]))
    if row.file_param is not None and not getattr(row, "file_param_found", False):
        raise IdlError(path, transfers[0].line, f"'{row.file_param}' is not an [in] parameter of '{m.name}'")
    if "project_session" in attrs:
        mode = single_name_arg(path, attrs["project_session"])
        if mode == "connect":
            row.flags.append("kServerRowKeepsProjectSession")
            row.extras.append("Integer")
        elif mode == "disconnect":
            row.flags.append("kServerRowResetsProjectSession")
        else:
            raise IdlError(path, attrs["project_session"].line, "project_session(...) is 'connect' or 'disconnect'")
    if "discarded_answer" in attrs:
        type_name = single_name_arg(path, attrs["discarded_answer"])
        vt = AUTOMATION_TYPES.get(type_name, (None,))[0]
        if vt not in SERVER_KINDS:
            raise IdlError(path, attrs["discarded_answer"].line, f"discarded_answer type '{type_name}' is not "
                           "BSTR, LONG, INT, VARIANT_BOOL, LONGLONG or VARIANT")
        row.extras.append(SERVER_KINDS[vt][0])
    if len(row.ins) > 255 or len(row.outs) + len(row.extras) > 255:
        raise IdlError(path, m.line, f"server function '{m.name}' has too many parameters")
    m.server_row = row


def check_member(loader, lib, itf, m):
    path = lib.path
    automation = itf.dispatchable
    seen = set()
    for i, p in enumerate(m.params):
        if p.name.lower() in seen:
            raise IdlError(path, p.line, f"parameter '{p.name}' is declared twice")
        seen.add(p.name.lower())
        info = type_info(loader, lib, p.type, path, p.line, automation)
        p.info = info
        if not automation:
            continue
        if p.is_retval:
            if not p.is_out or i != len(m.params) - 1:
                raise IdlError(path, p.line, "[retval] is the last parameter and [out]")
            if m.kind in ("propput", "propputref"):
                raise IdlError(path, p.line, "a property put has no [retval]")
        if p.is_out and info["ptrs"] != 1:
            raise IdlError(path, p.line, f"[out] parameter '{p.name}' is a pointer to its value")
        if p.is_out and info["kind"] == "interface" and p.is_in:
            raise IdlError(path, p.line, "[in, out] interface pointers are not supported; use [in] and [out, retval]")
        if not p.is_out and info["ptrs"] > 1:
            raise IdlError(path, p.line, f"parameter '{p.name}' has too many '*'")
        if not p.is_out and info["ptrs"] == 1 and info["kind"] == "interface":
            raise IdlError(path, p.line, f"[in] interface parameter '{p.name}' has too many '*'")
        if p.is_lcid and (info["vt"] != "VT_I4" or p.is_out):
            raise IdlError(path, p.line, "an [lcid] parameter is [in] LONG")
        if p.is_optional and p.default is None and not (info["kind"] == "value" and info["vt"] == "VT_VARIANT"):
            raise IdlError(path, p.line, f"optional parameter '{p.name}' needs a defaultvalue (only VARIANT may be optional without one)")
    if m.kind in ("propput", "propputref"):
        visible = [p for p in m.params if not p.is_lcid]
        if not visible or visible[-1].is_out:
            raise IdlError(path, m.line, f"property put '{m.name}' needs an [in] value as its last parameter")
    if m.kind == "propget" and itf.dispatchable and not itf.dispinterface:
        # Either one value ([out, retval] last) or several ([out] parameters, none retval).
        outs = [p for p in m.params if p.is_out]
        several = outs and m.params[-1].is_out and not any(p.is_retval for p in outs)
        if not m.params or not (m.params[-1].is_retval or several):
            raise IdlError(path, m.line, f"property get '{m.name}' needs an [out, retval] parameter "
                                         "or ends in [out] parameters")
    if itf.dispinterface and m.return_type not in ("void", "HRESULT") and m.kind == "method":
        m.result_info = type_info(loader, lib, TypeRef(m.return_type, 0), path, m.line, True)


def assign_dispids(loader, lib, itf):
    path = lib.path
    used = {}        # dispid -> name (lower case) in the chain below this interface
    names = {}       # name lower -> dispid
    for base in reversed(chain(loader, lib, itf)[1:]):
        for m in base.members:
            used[m.dispid] = m.name.lower()
            names[m.name.lower()] = m.dispid
    own = {}         # name lower -> (explicit id or None, first member of that name)
    declared = []
    for m in itf.members:
        key = m.name.lower()
        if key in names:
            raise IdlError(path, m.line, f"'{m.name}' is already a member of a base interface")
        for x in declared:
            if x.name.lower() != key:
                continue
            if x.name != m.name:
                raise IdlError(path, m.line, f"'{m.name}' differs from '{x.name}' only in case")
            if x.kind == m.kind:
                raise IdlError(path, m.line, f"'{m.name}' is declared twice")
            if "method" in (x.kind, m.kind):
                raise IdlError(path, m.line, f"'{m.name}' is both a method and a property")
        declared.append(m)
        spelled = own.get(key)
        if m.explicit_id is not None:
            if spelled and spelled[0] is not None and spelled[0] != m.explicit_id:
                raise IdlError(path, m.line, f"the accessors of '{m.name}' have different ids")
            own[key] = (m.explicit_id, m)
        elif not spelled:
            own[key] = (None, m)
    for key, (dispid, m) in own.items():
        if dispid is None:
            continue
        if dispid in used and used[dispid] != key:
            raise IdlError(path, m.line, f"id {dispid} of '{m.name}' is already used by '{used[dispid]}'")
        used[dispid] = key
    counter = 1
    assigned = {}
    for m in itf.members:
        key = m.name.lower()
        dispid = own[key][0]
        if dispid is None:
            dispid = assigned.get(key)
        if dispid is None:
            while counter in used:
                counter += 1
            dispid = counter
            used[dispid] = key
            assigned[key] = dispid
        m.dispid = dispid


# ---------------------------------------------------------------------------------------------
# Emission

def guid_init(u):
    b = u.bytes
    d1 = int.from_bytes(b[0:4], "big")
    d2 = int.from_bytes(b[4:6], "big")
    d3 = int.from_bytes(b[6:8], "big")
    d4 = ", ".join(f"0x{x:02X}" for x in b[8:16])
    return f"{{0x{d1:08X}, 0x{d2:04X}, 0x{d3:04X}, {{{d4}}}}}"


def u16_literal(text):
    if text is None:
        return "nullptr"
    out = []
    for ch in text:
        if ch in "\"\\":
            out.append("\\" + ch)
        elif 0x20 <= ord(ch) < 0x7F:
            out.append(ch)
        else:
            out.append(f"\\u{ord(ch):04X}" if ord(ch) < 0x10000 else f"\\U{ord(ch):08X}")
    return 'u"' + "".join(out) + '"'


def cxx_param_type(p):
    info = p.info
    return info["cxx"] + "*" * info["ptrs"]


def iid_name(loader, lib, name):
    if name in BUILTIN_INTERFACES:
        return f"IID_{name}"
    itf = loader.interface(lib, name)
    return ("DIID_" if itf.dispinterface else "IID_") + name


def forward_header_name(head):
    return f"{head.stem}_fwd.h"


def emit_library_ids(lib, w):
    w(f"// library {lib.name} {lib.version[0]}.{lib.version[1]}"
      + (" (derived uuid)" if lib.uuid_derived else ""))
    w(f"inline constexpr GUID LIBID_{lib.name} = {guid_init(lib.uuid)};")
    w(f"inline constexpr KxTypeLibInfo KxTypeLib_{lib.name} = {{{u16_literal(lib.name)}, &LIBID_{lib.name}, "
      f"{lib.version[0]}, {lib.version[1]}}};")
    w("")


def emit_enum(item, w):
    # Two libraries may declare the same enum (the object model's library repeats the transport's
    # execution modes), and one file may include both headers: the first definition stands, and
    # every header checks that it has the enumerators and values it declares. The underlying type
    # is fixed at 32 bits, as an automation enum is: a value that is no enumerator (members store
    # modes as given) is still a value of the type.
    guard = f"KX_ENUM_DEFINED_{item.tag}"
    w(f"#ifndef {guard}")
    w(f"#define {guard}")
    w(f"typedef enum {item.tag} : int {{")
    for name, value in item.values:
        w(f"  {name} = {value},")
    w(f"}} {item.name};")
    w("#endif")
    if item.values:
        alike = " && ".join(f"{name} == {value}" for name, value in item.values)
        w(f'static_assert({alike}, "enum {item.tag} is declared alike in every library");')
    w("")


def emit_forward_header(loader, files):
    """What a class header needs of a joined library without its interfaces' members: the library
    id, every interface declared, every IID, enum and class id."""
    head = files[0]
    out = []
    w = out.append
    w(f"// Generated by tools/idlgen from the head {os.path.basename(head.path)} and the parts of library "
      f"{head.name}. Do not edit.")
    w("#pragma once")
    w("")
    w('#include "kx/dispatch/idl_support.h"')
    for imp in [i for f in files for i in f.imports]:
        w(f'#include "{imp.stem}.h"')
    w("")
    emit_library_ids(head, w)
    for f in files:
        items = [i for i in f.items if isinstance(i, (Interface, Enum, CoClass))]
        if not items:
            continue
        w(f"// {os.path.basename(f.path)}")
        for itf in (i for i in items if isinstance(i, Interface)):
            prefix = "DIID_" if itf.dispinterface else "IID_"
            w(f"struct {itf.name};" + (" // derived uuid" if itf.uuid_derived else ""))
            w(f"inline constexpr IID {prefix}{itf.name} = {guid_init(itf.uuid)};")
            w(f"KX_DECLARE_IID({itf.name}, {prefix}{itf.name})")
        for cc in (i for i in items if isinstance(i, CoClass)):
            w(f"inline constexpr CLSID CLSID_{cc.name} = {guid_init(cc.uuid)};"
              + (" // derived uuid" if cc.uuid_derived else ""))
        w("")
        for item in (i for i in items if isinstance(i, Enum)):
            emit_enum(item, w)
    return "\n".join(out) + "\n"


def emit_header(loader, lib):
    out = []
    w = out.append
    w(f"// Generated by tools/idlgen from {os.path.basename(lib.path)}. Do not edit.")
    w("#pragma once")
    w("")
    if lib.joined:
        w(f'#include "{forward_header_name(lib.head)}"')
        for other in part_headers(loader, lib):
            w(f'#include "{other.stem}.h"')
    else:
        w('#include "kx/dispatch/idl_support.h"')
    if any(isinstance(i, CoClass) for i in lib.items):
        w('#include "kx/com/class_description.h"')
    for imp in lib.imports:
        w(f'#include "{imp.stem}.h"')
    w("")
    if not lib.joined:
        emit_library_ids(lib, w)
    interfaces = [i for i in lib.items if isinstance(i, Interface)]
    for itf in interfaces if not lib.joined else []:
        w(f"struct {itf.name};")
    if interfaces and not lib.joined:
        w("")
    for item in lib.items:
        if isinstance(item, Enum) and lib.joined:
            continue
        if isinstance(item, Enum):
            emit_enum(item, w)
        elif isinstance(item, Interface):
            emit_interface_decl(loader, lib, item, w)
        elif isinstance(item, CoClass):
            w(f"// coclass {item.name}" + (" (derived uuid)" if item.uuid_derived else ""))
            if not lib.joined:
                w(f"inline constexpr CLSID CLSID_{item.name} = {guid_init(item.uuid)};")
            default_itf = next((n for a, n, d, _ in item.interfaces if "default" in a and "source" not in a), None)
            if default_itf is None:
                default_itf = next((n for a, n, d, _ in item.interfaces if "source" not in a), None)
            default_src = next((n for a, n, d, _ in item.interfaces if "default" in a and "source" in a), None)
            di = f"&{iid_name(loader, lib, default_itf)}" if default_itf else "nullptr"
            ds = f"&{iid_name(loader, lib, default_src)}" if default_src else "nullptr"
            w(f"inline constexpr KxCoClassInfo KxCoClass_{item.name} = {{{u16_literal(item.name)}, "
              f"&CLSID_{item.name}, {di}, {ds}}};")
            emit_class_description(loader, lib, item, w)
            w("")
    return "\n".join(out) + "\n"


def emit_interface_decl(loader, lib, itf, w):
    prefix = "DIID_" if itf.dispinterface else "IID_"
    note = " (derived uuid)" if itf.uuid_derived else ""
    w(f"// {'dispinterface' if itf.dispinterface else 'interface'} {itf.name}{note}")
    if not lib.joined:  # a joined library's ids are in its forward header
        w(f"inline constexpr IID {prefix}{itf.name} = {guid_init(itf.uuid)};")
    w(f"struct {itf.name} : public {itf.base} {{")
    if not itf.dispinterface:
        for m in itf.members:
            params = ", ".join(f"{cxx_param_type(p)} {p.name}" for p in m.params)
            w(f"  virtual HRESULT {m.cxx_name()}({params}) = 0;")
    w("};")
    if not lib.joined:
        w(f"KX_DECLARE_IID({itf.name}, {prefix}{itf.name})")
    if itf.dispatchable:
        w(f"extern const KxDispTable KxDispTable_{itf.name};")
        w(f"template <> inline const KxDispTable& KxDispTableOf<{itf.name}>() {{ return KxDispTable_{itf.name}; }}")
    w("")


PARAM_FLAG_NAMES = [("is_in", "KX_PARAM_IN"), ("is_out", "KX_PARAM_OUT"), ("is_retval", "KX_PARAM_RETVAL"),
                    ("is_optional", "KX_PARAM_OPTIONAL"), ("is_lcid", "KX_PARAM_LCID")]


def emit_tables(loader, lib):
    out = []
    w = out.append
    w(f"// Generated by tools/idlgen from {os.path.basename(lib.path)}. Do not edit.")
    w(f'#include "{lib.stem}.h"')
    for other in part_headers(loader, lib, tables=True) if lib.joined else []:
        if other not in part_headers(loader, lib):
            w(f'#include "{other.stem}.h"')
    w("")
    w("namespace {")
    w("")
    tables = []
    for itf in (i for i in lib.items if isinstance(i, Interface) and i.dispatchable):
        emit_table(loader, lib, itf, w)
        tables.append(itf)
    w("}  // namespace")
    w("")
    for itf in tables:
        base = None
        if not itf.dispinterface and itf.base not in BUILTIN_INTERFACES:
            base = itf.base
        base_ref = f"&KxDispTable_{base}" if base else "nullptr"
        cast = f"&{itf.name}_to_base" if base else "nullptr"
        prefix = "DIID_" if itf.dispinterface else "IID_"
        count = len(itf.members)
        members = f"{itf.name}_members" if count else "nullptr"
        w(f"extern const KxDispTable KxDispTable_{itf.name} = {{{u16_literal(itf.name)}, &{prefix}{itf.name}, "
          f"{base_ref}, {cast}, {members}, {count}}};")
    return "\n".join(out) + "\n"


def emit_table(loader, lib, itf, w):
    for m in itf.members:
        tag = f"{itf.name}_{m.cxx_name()}"
        if m.params:
            w(f"const KxDispParam {tag}_params[] = {{")
            for p in m.params:
                info = p.info
                flags = " | ".join(f for attr, f in PARAM_FLAG_NAMES if getattr(p, attr)) or "0"
                if p.default is not None:
                    flags += " | KX_PARAM_HASDEFAULT"
                byref = info["ptrs"] > 0 if info["kind"] != "interface" else p.is_out
                if byref:
                    flags += " | KX_PARAM_BYREF"
                iid = f"&{iid_name(loader, lib, info['iid'])}" if info["kind"] == "interface" and \
                    info["iid"] not in ("IUnknown", "IDispatch") else "nullptr"
                d = p.default or ("VT_EMPTY", 0, 0.0, None)
                w(f"    {{{u16_literal(p.name)}, {info['vt']}, {iid}, {flags}, "
                  f"{{{d[0]}, {d[1]}, {float(d[2])!r}, {u16_literal(d[3])}}}}},")
            w("};")
        if not itf.dispinterface:
            emit_thunk(itf, m, tag, w)
    if itf.members:
        w(f"const KxDispMember {itf.name}_members[] = {{")
        for m in itf.members:
            tag = f"{itf.name}_{m.cxx_name()}"
            kind = {"method": "DISPATCH_METHOD", "propget": "DISPATCH_PROPERTYGET",
                    "propput": "DISPATCH_PROPERTYPUT", "propputref": "DISPATCH_PROPERTYPUTREF"}[m.kind]
            params = f"{tag}_params" if m.params else "nullptr"
            thunk = f"&{tag}_thunk" if not itf.dispinterface else "nullptr"
            w(f"    {{{u16_literal(m.name)}, {dispid_literal(m.dispid)}, {kind}, {params}, {len(m.params)}, {thunk}}},")
        w("};")
    if not itf.dispinterface and itf.base not in BUILTIN_INTERFACES:
        w(f"void* {itf.name}_to_base(void* object) {{")
        w(f"  return static_cast<{itf.base}*>(static_cast<{itf.name}*>(object));")
        w("}")
    w("")


def dispid_literal(value):
    if value == -0x80000000:
        return "(-0x7FFFFFFF - 1)"
    return str(value)


def emit_thunk(itf, m, tag, w):
    # Argument slots hold the C++ value of each parameter, except: interface [in] slots hold the
    # interface pointer as void*, interface [out] slots are IUnknown*/IDispatch* storage, enum
    # slots are LONG storage.
    pre, args, post = [], [], []
    for i, p in enumerate(m.params):
        info = p.info
        slot = f"a[{i}]"
        if info["kind"] == "interface":
            if p.is_out:
                holder = "IDispatch" if info["vt"] == "VT_DISPATCH" else "IUnknown"
                pre.append(f"  {info['cxx']} v{i} = nullptr;")
                args.append(f"&v{i}")
                post.append(f"  *static_cast<{holder}**>({slot}) = v{i};")
            else:
                args.append(f"static_cast<{info['cxx']}>(*static_cast<void**>({slot}))")
        elif info["kind"] == "enum":
            if info["ptrs"]:
                pre.append(f"  {info['cxx']} v{i} = static_cast<{info['cxx']}>(*static_cast<LONG*>({slot}));")
                args.append(f"&v{i}")
                post.append(f"  *static_cast<LONG*>({slot}) = static_cast<LONG>(v{i});")
            else:
                args.append(f"static_cast<{info['cxx']}>(*static_cast<LONG*>({slot}))")
        else:
            if info["ptrs"]:
                args.append(f"static_cast<{info['cxx']}*>({slot})")
            else:
                args.append(f"*static_cast<{info['cxx']}*>({slot})")
    w(f"HRESULT {tag}_thunk(void* object, void* const* a) {{")
    if not m.params:
        w("  (void)a;")
    for line in pre:
        w(line)
    call = f"static_cast<{itf.name}*>(object)->{m.cxx_name()}({', '.join(args)})"
    if post:
        w(f"  HRESULT hr = {call};")
        for line in post:
            w(line)
        w("  return hr;")
    else:
        w(f"  return {call};")
    w("}")


def server_chain(loader, lib, itf):
    """The interfaces of itf's chain in this library, itf first; None when none has a row."""
    out = []
    for i in chain(loader, lib, itf):
        if i.library is not lib:
            if any(getattr(m, "server_row", None) for b in chain(loader, i.library, i) for m in b.members):
                raise IdlError(lib.path, itf.line, f"'{itf.name}' derives from '{i.name}' of another "
                               "description, which has server functions: not supported")
            break
        out.append(i)
    if not any(m.server_row for i in out for m in i.members):
        return None
    return out


def kinds_name(lib, kinds):
    letters = "".join(SERVER_KIND_LETTERS[k] for k in kinds)
    return f"KxServerKinds_{lib.name}_{letters}"


def emit_server_calls(loader, lib):
    out = []
    w = out.append
    w(f"// Generated by tools/idlgen from {os.path.basename(lib.path)}. Do not edit.")
    w("#pragma once")
    w("")
    w(f'#include "{lib.stem}.h"')
    w('#include "api/server_function_row.h"')
    w("")
    interfaces = [i for i in lib.items if isinstance(i, Interface) and not i.dispinterface]
    chains = [(i, server_chain(loader, lib, i)) for i in interfaces]
    chains = [(i, c) for i, c in chains if c is not None]
    rows = [m.server_row for i, _ in chains for m in i.members if m.server_row]
    kind_lists = []
    for row in rows:
        for kinds in ([k for _, k, _ in row.ins], [k for _, k, _ in row.outs] + row.extras):
            if kinds and kinds not in kind_lists:
                kind_lists.append(kinds)
    if kind_lists:
        w("// Kind lists shared by the rows (W text, I integer, B boolean, L 64-bit, V variant).")
    for kinds in sorted(kind_lists, key=lambda k: (len(k), k)):
        values = ", ".join(f"TKxValueKind::{k}" for k in kinds)
        w(f"inline constexpr TKxValueKind {kinds_name(lib, kinds)}[] = {{{values}}};")
    if kind_lists:
        w("")
    for itf, _ in chains:
        own = [m for m in itf.members if m.server_row]
        if own:
            w(f"// {itf.name}: {len(own)} server functions, in declaration order.")
            w(f"inline constexpr TServerFunctionRow KxServerRows_{itf.name}[] = {{")
            for m in own:
                row = m.server_row
                ins = [k for _, k, _ in row.ins]
                answers = [k for _, k, _ in row.outs] + row.extras
                flags = " | ".join(row.flags) or "0"
                w(f"    {{{u16_literal(m.name)}, {u16_literal(m.name)}, "
                  f"{kinds_name(lib, ins) if ins else '{}'}, {kinds_name(lib, answers) if answers else '{}'}, "
                  f"{len(row.outs)}, {flags}}},")
            w("};")
            w(f"template <> inline std::span<const TServerFunctionRow> KxServerRowsOf<{itf.name}>() "
              f"{{ return KxServerRows_{itf.name}; }}")
        else:
            w(f"// {itf.name}: no server functions of its own.")
            w(f"template <> inline std::span<const TServerFunctionRow> KxServerRowsOf<{itf.name}>() {{ return {{}}; }}")
        w("")
    for itf, ch in chains:
        emit_server_calls_class(itf, ch, w)
    return "\n".join(out) + "\n"


def emit_server_calls_class(itf, ch, w):
    own = [m for m in itf.members if m.server_row]
    local = [m.name for m in itf.members if not m.server_row]
    if len(ch) > 1:
        parent = f"KxServerCalls<{ch[1].name}, Base>"
    else:
        parent = "Base"
    w(f"// The server functions of {itf.name}" + (" and of its bases" if len(ch) > 1 else "")
      + "; Base derives from " + itf.name + ".")
    if local:
        w("// Left to the class: " + ", ".join(local) + ".")
    w("template <class Base>")
    w(f"class KxServerCalls<{itf.name}, Base> : public {parent} {{")
    w(" public:")
    if len(ch) == 1:
        w("  // The one call behind every generated member.")
        w("  virtual HRESULT CallServerRow(const TServerFunctionRow& row, const TServerCall& call) = 0;")
        if own:
            w("")
    for index, m in enumerate(own):
        row = m.server_row
        params = ", ".join(f"{cxx_param_type(p)} {p.name}" for p in m.params)
        w(f"  HRESULT {m.cxx_name()}({params}) override {{")
        ins = ", ".join(f"TServerIn::{f}({p.name})" for p, _, f in row.ins)
        outs = ", ".join(f"TServerOut::{f}({p.name})" for p, _, f in row.outs)
        if ins:
            w(f"    const TServerIn serverIn[] = {{{ins}}};")
        if outs:
            w(f"    const TServerOut serverOut[] = {{{outs}}};")
        file_name = row.file_param or "nullptr"
        w(f"    return this->CallServerRow(KxServerRows_{itf.name}[{index}], "
          f"TServerCall{{{'serverIn' if ins else '{}'}, {'serverOut' if outs else '{}'}, {file_name}}});")
        w("  }")
    w("};")
    w("")


def emit_raising_wrappers(loader, lib):
    """KxRaising<I> for every interface of the library (not dispinterfaces): the members of I with
    the same parameters, each raising a negative HRESULT with the IID of the interface that
    declares it and returning any other. KxRaising<I> derives from the wrapper of I's base when
    that base is in this library; the members of bases from an imported library are repeated."""
    out = []
    w = out.append
    w(f"// Generated by tools/idlgen from {os.path.basename(lib.path)}. Do not edit.")
    w("#pragma once")
    w("")
    w(f'#include "{lib.stem}.h"')
    w('#include "idlgen/raising_call.h"')
    w("")
    for itf in [i for i in lib.items if isinstance(i, Interface) and not i.dispinterface]:
        ch = chain(loader, lib, itf)
        parent = ch[1] if len(ch) > 1 and ch[1].library is lib else None
        declaring = [itf] if parent else ch
        members = [(i, m) for i in reversed(declaring) for m in i.members]
        w(f"// {itf.name}: a view, the caller keeps its own reference to the interface.")
        w("template <>")
        w(f"class KxRaising<{itf.name}>" + (f" : public KxRaising<{parent.name}> {{" if parent else " {"))
        w(" public:")
        w("  // A null interface raises E_POINTER.")
        base_init = f"KxRaising<{parent.name}>(target), " if parent else ""
        checked = "target" if parent else "KxRaisingTarget(target)"  # the base has checked it
        w(f"  explicit KxRaising({itf.name}* target) : {base_init}target_({checked}) {{}}")
        w(f"  {itf.name}* Interface() const noexcept {{ return target_; }}")
        for owner, m in members:
            params = ", ".join(f"{cxx_param_type(p)} {p.name}" for p in m.params)
            args = ", ".join(p.name for p in m.params)
            w(f"  HRESULT {m.cxx_name()}({params}) const {{")
            w(f"    return KxRaiseOnFailure(target_->{m.cxx_name()}({args}), target_, "
              f"{iid_name(loader, lib, owner.name)});")
            w("  }")
        w("")
        w(" private:")
        w(f"  {itf.name}* target_;")
        w("};")
        w("")
    return "\n".join(out) + "\n"


def forwarded_members(loader, lib, itf):
    """The members KxForward<itf> implements: those of itf's chain, the root's first, without the
    [server_function] members (KxServerCalls answers them)."""
    ch = chain(loader, lib, itf)
    return [m for i in reversed(ch) for m in i.members if not m.server_row]


def emit_forwarding(loader, lib):
    """KxForward<I, Derived, Base> for every interface of the library (not dispinterfaces), as a
    header of declarations and an .inl of member bodies (idlgen/forwarding.h). Each template is flat:
    it declares every forwarded member of the chain itself, so that one explicit instantiation
    covers all of them, and bases from an imported library need no output of theirs."""
    interfaces = [i for i in lib.items if isinstance(i, Interface) and not i.dispinterface]
    source = os.path.basename(lib.path)
    header, inl = [], []
    h, n = header.append, inl.append
    h(f"// Generated by tools/idlgen from {source}. Do not edit.")
    h(f"// The forwarding templates; their member bodies are in {lib.stem}_forward.inl.")
    h("#pragma once")
    h("")
    h(f'#include "{lib.stem}.h"')
    h('#include "idlgen/forwarding.h"')
    h("")
    n(f"// Generated by tools/idlgen from {source}. Do not edit.")
    n(f"// The member bodies of {lib.stem}_forward.h: included only by the .cpp files that instantiate")
    n("// the templates (explicitly, beside an `extern template` in the class's header).")
    n("#pragma once")
    n("")
    n(f'#include "{lib.stem}_forward.h"')
    n("")
    for itf in interfaces:
        members = forwarded_members(loader, lib, itf)
        left = [m.name for i in reversed(chain(loader, lib, itf)) for m in i.members if m.server_row]
        h(f"// {itf.name}: {len(members)} members forwarded to Derived::KxImpl(); Base derives from {itf.name}.")
        if left:
            h(f"// Left to KxServerCalls: {len(left)} server functions.")
        h("template <class Derived, class Base>")
        h(f"class KxForward<{itf.name}, Derived, Base> : public Base {{")
        h(" public:")
        for m in members:
            params = ", ".join(f"{cxx_param_type(p)} {p.name}" for p in m.params)
            h(f"  HRESULT {m.cxx_name()}({params}) override;")
            args = ", ".join(p.name for p in m.params)
            n("template <class Derived, class Base>")
            n(f"HRESULT KxForward<{itf.name}, Derived, Base>::{m.cxx_name()}({params}) {{")
            n(f"  KX_FORWARD_TO_PART({m.cxx_name()}, ({args}))")
            n("}")
            n("")
        if members:
            h("")
        h(" private:")
        h(f"  auto& KxPart() {{ return KxForwardPart<{itf.name}>(static_cast<Derived&>(*this)); }}")
        h("};")
        h("")
    emit_delegation(loader, lib, interfaces, n)
    return "\n".join(header) + "\n", "\n".join(inl) + "\n"


def emit_delegation(loader, lib, interfaces, n):
    """KxDelegate<I, Derived, Base> (idlgen/forwarding.h), defined whole in the .inl: every member
    of I's chain, server functions included, goes through Derived::KxDelegateCall."""
    for itf in interfaces:
        members = [m for i in reversed(chain(loader, lib, itf)) for m in i.members]
        n(f"// {itf.name}: {len(members)} members delegated to another {itf.name} through Derived::KxDelegateCall.")
        n("template <class Derived, class Base>")
        n(f"class KxDelegate<{itf.name}, Derived, Base> : public Base {{")
        n(" public:")
        for m in members:
            params = ", ".join(f"{cxx_param_type(p)} {p.name}" for p in m.params)
            args = ", ".join(p.name for p in m.params)
            n(f"  HRESULT {m.cxx_name()}({params}) override {{")
            n(f"    return static_cast<Derived&>(*this).KxDelegateCall({u16_literal(m.cxx_name())}, "
              f"[&]({itf.name}* target_) {{ return target_->{m.cxx_name()}({args}); }});")
            n("  }")
        n("};")
        n("")


# ---------------------------------------------------------------------------------------------
# Class descriptions: what a coclass makes of its class (kx/com/class_description.h). The
# coclass's attributes give the registration data and the error-information list, its interface
# lines the interface map (listing order) and the late-bound registrations.
#   progid("V.Name.1") vi_progid("V.Name") threading("Apartment") programmable
#   noncreatable aggregatable singleton error_info(IA, ...) error_info_own(IA, ...) error_info_all
#   lines: late_bound | late_bound(n), unmapped, refused, via(IPart)

# Interfaces of the platform a coclass line may name besides the builtins.
CLASS_PART_INTERFACES = {"ISupportErrorInfo"}
ERROR_INFO_MODES = {"error_info": "kAdds", "error_info_own": "kOwn", "error_info_all": "kAll"}


class ClassDescription:
    def __init__(self):
        self.map = []            # C++ entry types, in map order
        self.late_bound = []     # interface names, in registration order
        self.error_mode = "kAdds"
        self.error_list = []
        self.registration = None  # (description, progid, vi_progid, threading, programmable)
        self.creatable = True
        self.aggregatable = False
        self.singleton = False
        self.default = None


def describe_classes(loader, lib):
    """The descriptions of lib's coclasses, once every file of its library is resolved."""
    for item in lib.items:
        if isinstance(item, CoClass):
            item.description = describe_class(loader, lib, item)


def reject_class_attributes(lib, itf):
    for a in itf.attrs:
        if a.name in COCLASS_ATTRS:
            raise IdlError(lib.path, a.line, f"'{a.name}' is an attribute of a coclass, not of '{itf.name}'")


def text_arg(path, attr):
    if len(attr.args) != 1 or attr.args[0].kind != "string":
        raise IdlError(path, attr.line, f"{attr.name}(...) takes one quoted text")
    return unescape(attr.args[0].text[1:-1])


def name_list_arg(path, attr):
    names = [t.text for t in attr.args if not (t.kind == "punct" and t.text == ",")]
    if not names or any(t.kind != "ident" for t in attr.args if t.text != ","):
        raise IdlError(path, attr.line, f"{attr.name}(...) takes a list of interface names")
    return names


def interface_names_in(loader, lib, name):
    """name and every interface it derives from, builtins included."""
    if name in BUILTIN_INTERFACES or name in CLASS_PART_INTERFACES:
        out = [name]
        if name != "IUnknown":
            out.append("IUnknown")
        return out
    c = chain(loader, lib, loader.interface(lib, name))
    out = [i.name for i in c]
    root = c[-1].base
    out += [root] + (["IUnknown"] if root != "IUnknown" else [])
    return out


def describe_class(loader, lib, cc):
    path = lib.path
    d = ClassDescription()
    attrs = {}
    for a in cc.attrs:
        if a.name in INTERFACE_ATTRS - {"uuid", "helpstring", "hidden", "version", "helpcontext", "restricted"}:
            raise IdlError(path, a.line, f"'{a.name}' is not an attribute of a coclass")
        attrs[a.name] = a
    description = text_arg(path, attrs["helpstring"]) if "helpstring" in attrs else None
    progid = text_arg(path, attrs["progid"]) if "progid" in attrs else None
    vi_progid = text_arg(path, attrs["vi_progid"]) if "vi_progid" in attrs else None
    threading = text_arg(path, attrs["threading"]) if "threading" in attrs else None
    d.creatable = "noncreatable" not in attrs
    d.aggregatable = "aggregatable" in attrs
    d.singleton = "singleton" in attrs
    if d.singleton and d.aggregatable:
        raise IdlError(path, attrs["singleton"].line, f"singleton coclass '{cc.name}' refuses aggregation: not aggregatable")
    if progid is None:
        for other in ("vi_progid", "threading", "programmable"):
            if other in attrs:
                raise IdlError(path, attrs[other].line, f"'{other}' needs a progid: only a registered class has it")
    elif not d.creatable:
        raise IdlError(path, attrs["progid"].line, f"noncreatable coclass '{cc.name}' is not registered: no progid")
    else:
        d.registration = (description, progid, vi_progid, threading, "programmable" in attrs)
    if threading is not None and threading not in ("Apartment", "Free", "Both", "Neutral"):
        raise IdlError(path, attrs["threading"].line, "threading(...) is \"Apartment\", \"Free\", \"Both\" or \"Neutral\"")
    modes = [a for a in cc.attrs if a.name in ERROR_INFO_MODES]
    if len(modes) > 1:
        raise IdlError(path, modes[1].line, "a coclass has one of error_info, error_info_own and error_info_all")
    if modes:
        d.error_mode = ERROR_INFO_MODES[modes[0].name]
        if modes[0].name == "error_info_all":
            if modes[0].args:
                raise IdlError(path, modes[0].line, "error_info_all takes no list")
        else:
            d.error_list = name_list_arg(path, modes[0])
            for n in d.error_list:
                if loader.interface(lib, n) is None and n not in BUILTIN_INTERFACES:
                    raise IdlError(path, modes[0].line, f"unknown interface '{n}' in {modes[0].name}")
    lines = []
    for (names, name, is_disp, line), line_attrs in zip(cc.interfaces, cc.line_attrs):
        if "source" in names or is_disp:
            if names & {"late_bound", "unmapped", "refused", "via"}:
                raise IdlError(path, line, f"'{name}' is an event interface: it is no entry of the class")
            continue
        if name == "IUnknown":
            raise IdlError(path, line, "IUnknown is answered by every class: no line for it")
        by_name = {a.name: a for a in line_attrs}
        lines.append((name, by_name, line))
        if "default" in names and d.default is None:
            d.default = name
    late = []
    for name, a, line in lines:
        itf = loader.interface(lib, name)
        if "late_bound" in a:
            if itf is None or not itf.dispatchable or itf.dispinterface:
                raise IdlError(path, line, f"late_bound '{name}' must be a dual interface")
            order = None
            if a["late_bound"].args:
                order = lib_int(path, a["late_bound"])
            late.append((order, name, line))
        if "unmapped" in a and "late_bound" not in a:
            raise IdlError(path, line, f"unmapped '{name}' must be late_bound: the line would say nothing")
        if "unmapped" in a and ("refused" in a or "via" in a):
            raise IdlError(path, line, f"unmapped '{name}' has no map entry to refuse or route")
        if "refused" in a and "via" in a:
            raise IdlError(path, line, f"refused '{name}' is answered by no part")
    explicit = [o for o, _, _ in late if o is not None]
    if explicit and len(explicit) != len(late):
        raise IdlError(path, late[0][2], "either every late_bound line has a position or none has")
    if len(set(explicit)) != len(explicit):
        raise IdlError(path, late[0][2], "two late_bound lines have the same position")
    if explicit:
        late.sort(key=lambda x: x[0])
    d.late_bound = [n for _, n, _ in late]
    listed = [n for n, _, _ in lines]
    for name, a, line in lines:
        if "unmapped" in a:
            continue
        if "refused" in a:
            d.map.append(f"KxMapRefused<{name}>")
        elif "via" in a:
            parts = name_list_arg(path, a["via"])
            if len(parts) != 1 or (loader.interface(lib, parts[0]) is None and parts[0] not in CLASS_PART_INTERFACES):
                raise IdlError(path, line, "via(...) names one interface: the part that answers")
            if name not in interface_names_in(loader, lib, parts[0]):
                raise IdlError(path, line, f"'{parts[0]}' does not derive from '{name}'")
            d.map.append(f"KxMapVia<{name}, {parts[0]}>")
        elif name == "IDispatch":
            fallback = d.late_bound[0] if len(d.late_bound) == 1 else None
            d.map.append(f"KxMapDispatch<{fallback}>" if fallback else "KxMapDispatch<>")
        else:
            holder = most_derived_holder(loader, lib, name, listed)
            d.map.append(f"KxMapVia<{name}, {holder}>" if holder else f"KxMapEntry<{name}>")
    return d


def lib_int(path, attr):
    if len(attr.args) != 1 or attr.args[0].kind != "number" or "." in attr.args[0].text:
        raise IdlError(path, attr.line, f"{attr.name}(...) takes a whole number")
    return int(attr.args[0].text, 0)


def most_derived_holder(loader, lib, name, listed):
    """The first listed interface that derives from `name` and that no other such one derives
    from: the part answering a base interface of a listed dual. None when name is listed alone."""
    holders = [n for n in listed if n != name and name in interface_names_in(loader, lib, n)[1:]]
    for h in holders:
        if not any(h != o and h in interface_names_in(loader, lib, o) for o in holders):
            return h
    return None


def emit_class_description(loader, lib, cc, w):
    d = cc.description
    w(f"// The description of class {cc.name} (kx/com/class_description.h).")
    w(f"struct KxClass_{cc.name} {{")
    w(f"  static constexpr const char16_t* kName = {u16_literal(cc.name)};")
    w(f"  static constexpr const CLSID* kClsid = &CLSID_{cc.name};")
    w(f"  static const CLSID& Clsid() {{ return CLSID_{cc.name}; }}")
    default = f"{iid_name(loader, lib, d.default)}" if d.default else "GUID_NULL"
    w(f"  static const IID& DefaultInterface() {{ return {default}; }}")
    progid = d.registration[1] if d.registration else None
    w(f"  static constexpr const char16_t* kProgId = {u16_literal(progid)};")
    if d.registration:
        desc, pid, vi, threading, programmable = d.registration
        w(f"  static constexpr KxClassRegistration kRegistration = {{{u16_literal(desc)}, {u16_literal(pid)}, "
          f"{u16_literal(vi)}, {u16_literal(threading)}, {'true' if programmable else 'false'}}};")
        w("  static const KxClassRegistration* Registration() { return &kRegistration; }")
    else:
        w("  static const KxClassRegistration* Registration() { return nullptr; }")
    w(f"  static constexpr bool kCreatable = {'true' if d.creatable else 'false'};")
    w(f"  static constexpr bool kAggregatable = {'true' if d.aggregatable else 'false'};")
    w(f"  static constexpr bool kSingleton = {'true' if d.singleton else 'false'};")
    w(f"  typedef KxMapEntries<{', '.join(d.map)}> Map;")
    w(f"  typedef KxLateBound<{', '.join(d.late_bound)}> LateBound;")
    errors = ", ".join([f"KxErrorInfoMode::{d.error_mode}"] + d.error_list)
    w(f"  typedef KxErrorInfoList<{errors}> ErrorInfo;")
    w("};")


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    args = argv[1:]
    depfile = dep_target = None
    server_calls = False
    raising_wrappers = False
    forwarding = False
    positional = []
    while args:
        a = args.pop(0)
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
        else:
            positional.append(a)
    if len(positional) < 2:
        sys.stderr.write(__doc__)
        return 2
    sources, out_dir = positional[:-1], positional[-1]
    loader = Loader()
    try:
        files = loader.join(sources) if len(sources) > 1 else [loader(sources[0])]
    except IdlError as e:
        sys.stderr.write(f"{e}\n")
        return 1
    os.makedirs(out_dir, exist_ok=True)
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
    if depfile:
        target = dep_target or header
        deps = " ".join(f.replace(" ", "\\ ") for f in loader.files)
        write_if_changed(depfile, f"{target}: {deps}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
