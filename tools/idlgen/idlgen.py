#!/usr/bin/env python3
"""The interface generator's command line, as idl/KxIdl.cmake runs it (usage: kxidl/main.py). The
generator is the package kxidl beside this file; the names below are what other scripts and the
tests use of it."""

import sys

from kxidl.errors import IdlError
from kxidl.loader import Loader
from kxidl.main import main
from kxidl.model import Attr, CoClass, Enum, Interface, Library, Member, Param, TypeRef
from kxidl.resolve import derived_uuid

__all__ = ["Attr", "CoClass", "Enum", "IdlError", "Interface", "Library", "Loader", "Member", "Param",
           "TypeRef", "derived_uuid", "main"]

if __name__ == "__main__":
    sys.exit(main(sys.argv))
