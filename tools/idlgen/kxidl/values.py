"""The values inside attributes and enumerators: uuids, versions, ids, default values and constant
expressions."""

import re
import uuid

from .errors import IdlError
from .lexer import unescape

SYMBOLIC_DISPIDS = {"DISPID_VALUE": 0, "DISPID_NEWENUM": -4, "DISPID_EVALUATE": -5,
                    "DISPID_UNKNOWN": -1}


class Values:
    """Mixed into Parser: reads its path, lib and loader."""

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
