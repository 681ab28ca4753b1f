#!/usr/bin/env python3
# The program check on a small tree that runs programs its list leaves out, starts programs
# of sbin by their bare names (where sbin is not put on the PATH and sudo does not find
# them), and lists one whose package the tree does not install and one under the wrong
# package: it names each.
import pathlib
import sys

here = pathlib.Path(__file__).resolve().parent
sys.dont_write_bytecode = True  # nothing written into the checkout
sys.path.insert(0, str(here.parent))
from checker_catches import expect_faults  # noqa: E402

bare = "by its bare name, but it lives in /usr/sbin, which a user's PATH lacks: start it by the path where it was found"
expect_faults(here.parent.parent / 'scripts' / 'check-programs', here / 'data' / 'missing', [
    f'tests/tst_raster.cpp:18: starts cupsfilter {bare}',
    f'tests/tst_raster.cpp:19: starts lpadmin {bare}',
    'tests/tst_reader.cpp:8: runs sh, which scripts/test-programs does not list',
    'tests/tst_reader.cpp:7: runs pngtopam, which scripts/test-programs does not list',
    'tests/tst_reader.cpp:7: runs pamflip, which scripts/test-programs does not list',
    'bench/peer.sh:3: runs seq, which scripts/test-programs does not list',
    'bench/peer.sh:3: runs wc, which scripts/test-programs does not list',
    f'scripts/queue:4: starts lpadmin {bare}',
    'scripts/test-programs:2: pdftotext comes from poppler-utils, which scripts/install-deps does not install',
    'scripts/test-programs:3: dpkg -S says /usr/bin/zbarimg belongs to zbar-tools, not zint',
])
