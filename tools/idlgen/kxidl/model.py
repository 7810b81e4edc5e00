"""What a description declares: libraries, interfaces and their members, enums and coclasses,
with the builtin interfaces, the automation types and the attributes each declaration takes."""

import os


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


class CxxInterface:
    """An interface declared in C++ beside the library ([cxx_declared("header.h")]): coclass lines
    list it, its header declares it (members, IID); the library's own output holds nothing of it."""

    def __init__(self, name, uuid, header, line, library):
        self.name, self.uuid, self.header, self.line, self.library = name, uuid, header, line, library


class Enum:
    def __init__(self, tag, name, values, line):
        self.tag, self.name, self.values, self.line = tag, name, values, line


class CoClass:
    def __init__(self, name, attrs, line):
        self.name, self.attrs, self.line = name, attrs, line
        self.interfaces = []  # (attr names, interface name, is_dispinterface, line)
        self.line_attrs = []  # the Attr list of each interface line, beside self.interfaces
        self.line_lists = set()  # the names of the lists of lines it names (line_lists.py)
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
        self.cxx_interfaces = {}   # name -> CxxInterface
        self.is_part = False       # declared [part]: the library's attributes come from its head
        self.line = 1              # of the library block
        self.parts = [self]        # every file of a joined library (shared), this one alone otherwise
        self.joined = False        # a file of a library joined from a head and parts
        self.extension = False     # a part generated apart from its library (coclasses only)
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

INTERFACE_ATTRS = {"uuid", "dual", "oleautomation", "hidden", "nonextensible", "helpstring",
                   "object", "local", "restricted", "pointer_default", "version", "helpcontext",
                   "odl", "forwarded", "delegated", "cxx_declared"}
MEMBER_ATTRS = {"id", "propget", "propput", "propputref", "hidden", "helpstring", "restricted",
                "helpcontext", "nonbrowsable", "defaultcollelem", "bindable", "requestedit",
                "displaybind", "defaultbind", "vararg", "source"} | \
    {"server_function", "no_session_check", "upload", "download", "project_session", "discarded_answer"}
PARAM_ATTRS = {"in", "out", "retval", "optional", "defaultvalue", "lcid"}
# Class skeletons (see skeletons.py): the level a coclass's class sits on and what it needs.
SKELETON_ATTRS = {"on", "cxx_class", "cxx_header", "data_class", "data_name", "entity", "entity_class", "stub",
                  "factory_class", "also_class", "shared", "blind_last"}
# Class descriptions (see classes.py): attributes of a coclass and of the interface lines inside it.
COCLASS_ATTRS = {"progid", "vi_progid", "threading", "programmable", "noncreatable", "aggregatable", "singleton",
                 "error_info", "error_info_own", "error_info_all", "object_map"} | SKELETON_ATTRS
COCLASS_LINE_ATTRS = {"default", "source", "restricted", "defaultvtable",
                      "late_bound", "unmapped", "refused", "via", "via_impl", "aggregated", "part", "implemented_by",
                      "blind", "impl"}
