#!/usr/bin/env python3
# The layer check on a small tree with one fault of each kind: it names each, and fails.
import pathlib
import sys

here = pathlib.Path(__file__).resolve().parent
sys.dont_write_bytecode = True  # nothing written into the checkout
sys.path.insert(0, str(here.parent))
from checker_catches import expect_faults  # noqa: E402

expect_faults(here.parent.parent / 'scripts' / 'check-layers', here / 'data' / 'upward', [
    'src/stray: not in VELLOMAR_SUBSYSTEMS, so it has no place in the order',
    'src/low/CMakeLists.txt:1: low links vellomar::high, a folder above it',
    'src/low/Low.cpp:3: low includes high/High.h, a folder above it',
    'src/low/Low.cpp:5: includes "../high/High.h" through "../"',
])
