#!/usr/bin/env python3
"""The factory facts table's command line (usage: kxidl/factory_facts.py), as
marvalis/instances/CMakeLists.txt runs it."""

import sys

from kxidl.factory_facts import main

if __name__ == "__main__":
    sys.exit(main(sys.argv))
