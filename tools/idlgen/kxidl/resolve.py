"""Resolution of a parsed file: the ids it leaves out (a uuid is derived as UUID v5 in the project
namespace over "<library>.<name>"), its bases and coclass lines, and the checks of every member."""

import uuid

from .chains import chain, root_of
from .classes import CLASS_PART_INTERFACES, reject_class_attributes
from .dispids import assign_all_dispids
from .errors import IdlError
from .forwarded import check_forwarding_attributes
from .members import check_member
from .model import BUILTIN_INTERFACES, CoClass, Interface
from .server_functions import check_server_function

# Fixed project namespace for derived uuids. Changing it changes every derived id.
PROJECT_NAMESPACE = uuid.UUID("6f3e2a51-8c1d-4b7a-9e02-5d4c3b2a1f90")


def derived_uuid(library_name, name):
    return uuid.uuid5(PROJECT_NAMESPACE, f"{library_name}.{name}")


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
                if itf is None and name not in BUILTIN_INTERFACES and name not in CLASS_PART_INTERFACES \
                        and loader.cxx_interface(lib, name) is None:
                    raise IdlError(path, line, f"unknown interface '{name}' in coclass '{item.name}'")
        if isinstance(item, Interface):
            reject_class_attributes(lib, item)
            check_forwarding_attributes(lib, item)
    if dispids:
        assign_all_dispids(loader, lib)
