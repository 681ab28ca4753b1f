#!/usr/bin/env python3
# The skip count of scripts/test on a run that skipped a Qt Test case and a whole test: it
# names both with their reasons, and fails the run only where the run needs every case.
import os
import pathlib
import subprocess
import sys

here = pathlib.Path(__file__).resolve().parent
script = here.parent.parent / 'scripts' / 'skipped-cases'
junit = here / 'data' / 'skips' / 'junit.xml'
expected = [
    'scripts/skipped-cases: 2 cases were skipped:',
    '  library/tst_copy: TestCopy::copyOnAFullDisk(no room for a folder): a full disk is a tmpfs mounted for the test, '
    'which needs root or sudo -n: sudo: a password is required',
    '  install/tst_installed: install/tst_installed: Disabled',
]
failed = False
for needs, code in ((None, 0), ('1', 1)):
    env = {k: v for k, v in os.environ.items() if k != 'VELLOMAR_TEST_NEEDS_CUPS'}
    if needs:
        env['VELLOMAR_TEST_NEEDS_CUPS'] = needs
    run = subprocess.run([sys.executable, str(script), str(junit)], capture_output=True, text=True, env=env)
    if run.returncode != code or run.stdout.splitlines() != expected:
        print(f'VELLOMAR_TEST_NEEDS_CUPS={needs}: exit {run.returncode}, expected {code}\n{run.stdout}{run.stderr}')
        failed = True
sys.exit(1 if failed else print('both skips are named, and the run that needs every case fails'))
