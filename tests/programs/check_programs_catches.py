#!/usr/bin/env python3
# The program check on a small tree that runs programs its list leaves out, and lists one
# whose package the tree does not install and one under the wrong package: it names each.
import pathlib
import subprocess
import sys

here = pathlib.Path(__file__).resolve().parent
checker = here.parent.parent / 'scripts' / 'check-programs'
run = subprocess.run([sys.executable, str(checker), '--root', str(here / 'data' / 'missing')],
                     capture_output=True, text=True)
expected = [
    'tests/tst_reader.cpp:8: runs sh, which scripts/test-programs does not list',
    'tests/tst_reader.cpp:7: runs pngtopam, which scripts/test-programs does not list',
    'tests/tst_reader.cpp:7: runs pamflip, which scripts/test-programs does not list',
    'bench/peer.sh:3: runs seq, which scripts/test-programs does not list',
    'bench/peer.sh:3: runs wc, which scripts/test-programs does not list',
    'scripts/test-programs:2: pdftotext comes from poppler-utils, which scripts/install-deps does not install',
    'scripts/test-programs:3: dpkg -S says /usr/bin/zbarimg belongs to zbar-tools, not zint',
]
faults = run.stdout.splitlines()[:-1]
if run.returncode != 1 or faults != expected:
    print(f'exit {run.returncode}, expected 1\n--- reported\n{run.stdout}{run.stderr}--- expected')
    print('\n'.join(expected))
    sys.exit(1)
print('the seven faults are reported')
