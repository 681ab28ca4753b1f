#!/usr/bin/env python3
# The layer check on a small tree with one fault of each kind: it names each, and fails.
import pathlib
import subprocess
import sys

here = pathlib.Path(__file__).resolve().parent
checker = here.parent.parent / 'scripts' / 'check-layers'
run = subprocess.run([sys.executable, str(checker), '--root', str(here / 'data' / 'upward')],
                     capture_output=True, text=True)
expected = [
    'src/stray: not in VELLOMAR_SUBSYSTEMS, so it has no place in the order',
    'src/low/CMakeLists.txt:1: low links vellomar::high, a folder above it',
    'src/low/Low.cpp:3: low includes high/High.h, a folder above it',
    'src/low/Low.cpp:5: includes "../high/High.h" through "../"',
]
faults = run.stdout.splitlines()[:-1]
if run.returncode != 1 or faults != expected:
    print(f'exit {run.returncode}, expected 1\n--- reported\n{run.stdout}{run.stderr}--- expected')
    print('\n'.join(expected))
    sys.exit(1)
print('the four faults are reported')
