"""The parser: one file into its Library (declarations in order, forward names, enumerators).
importlib goes through the loader, which parses and resolves the imported file first."""

import os

from .errors import IdlError
from .lexer import tokenize
from .line_lists import declare_line_list, merged_lines, named_lines
from .model import (CxxInterface, AUTOMATION_TYPES, COCLASS_ATTRS, COCLASS_LINE_ATTRS, INTERFACE_ATTRS, MEMBER_ATTRS,
                    PARAM_ATTRS, Attr, CoClass, Enum, Interface, Member, Param, TypeRef)
from .values import Values


class Parser(Values):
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
        elif kw.text == "lines":
            self.line_list(attrs)
        else:
            found = kw.text if kw.kind != "eof" else "end of file"
            raise self.error(f"expected a declaration (interface, dispinterface, coclass, typedef enum, importlib), found '{found}'")

    def new_name(self, tok):
        if self.loader.lookup_any(self.lib, tok.text, local_only=True):
            raise self.error(f"'{tok.text}' is declared twice", tok)

    def interface(self, attrs):
        self.expect("interface")
        name = self.ident("the interface name")
        declared = next((a for a in attrs if a.name == "cxx_declared"), None)
        if declared is not None:
            self.cxx_declared(name, attrs, declared)
            return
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

    def cxx_declared(self, name, attrs, declared):
        """[uuid(...), cxx_declared("header.h")] interface I; an interface declared in C++ (its
        members take C++ types): a name that coclass lines may list, with the header to include."""
        if not self.accept(";"):
            raise self.error(f"'{name.text}' is declared in C++: 'interface {name.text};' with no base or body")
        self.new_name(name)
        other = next((a for a in attrs if a.name not in ("cxx_declared", "uuid", "helpstring")), None)
        if other is not None:
            raise self.error(f"'{other.name}' is not an attribute of C++-declared '{name.text}'")
        if len(declared.args) != 1 or declared.args[0].kind != "string":
            raise self.error("cxx_declared(...) takes one quoted header name", name)
        uuid = next((a for a in attrs if a.name == "uuid"), None)
        if uuid is None:
            raise self.error(f"C++-declared '{name.text}' needs its uuid(...): the one its header declares", name)
        self.lib.cxx_interfaces[name.text] = CxxInterface(name.text, self.uuid_of(uuid),
                                                          declared.args[0].text[1:-1], name.line, self.lib)

    def dispinterface(self, attrs):
        self.expect("dispinterface")
        name = self.ident("the dispinterface name")
        if any(a.name == "cxx_declared" for a in attrs):
            raise self.error(f"dispinterface '{name.text}' cannot be declared in C++", name)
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
        for names, itf, is_disp, line, i_attrs in merged_lines(self.class_lines(cc.line_lists)):
            cc.interfaces.append((names, itf, is_disp, line))
            cc.line_attrs.append(i_attrs)
        self.lib.items.append(cc)

    def class_lines(self, named):
        """{ lines } of a coclass or a list of lines: (attr names, interface, is_dispinterface, line,
        attrs, from a named list) in order, a `lines Name;` line giving the named list's (whose name
        is added to the set `named`)."""
        lines = []
        self.expect("{")
        while not self.accept("}"):
            i_attrs = self.attributes(COCLASS_LINE_ATTRS)
            kw = self.peek()
            if kw.text == "lines" and not i_attrs:
                self.next()
                name = self.ident("the name of a list of lines")
                self.expect(";")
                lines += named_lines(self.loader, self.lib, self.path, name, named)
                continue
            if kw.text not in ("interface", "dispinterface"):
                raise self.error("a coclass lists 'interface X;', 'dispinterface X;' or 'lines Name;'")
            self.next()
            itf = self.ident("an interface name")
            self.expect(";")
            lines.append(({a.name for a in i_attrs}, itf.text, kw.text == "dispinterface", itf.line, i_attrs, False))
        self.accept(";")
        return lines

    def line_list(self, attrs):
        """lines Name { coclass lines }; (line_lists.py)"""
        if attrs:
            raise self.error(f"'{attrs[0].name}' is not an attribute of a list of lines")
        self.expect("lines")
        name = self.ident("the name of the list of lines")
        lines = self.class_lines(set())
        declare_line_list(self.loader, self.lib, self.path, name, [l[:5] + (False,) for l in lines])
