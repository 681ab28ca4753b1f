"""Runs a checker script on a fixture tree and holds it to the faults it must name, in order.

Exits 1, showing both lists, when the checker names other faults or does not fail."""
import subprocess
import sys


def expect_faults(checker, root, expected):
    run = subprocess.run([sys.executable, str(checker), '--root', str(root)], capture_output=True, text=True)
    faults = run.stdout.splitlines()[:-1]
    if run.returncode != 1 or faults != expected:
        print(f'exit {run.returncode}, expected 1\n--- reported\n{run.stdout}{run.stderr}--- expected')
        print('\n'.join(expected))
        sys.exit(1)
    print(f'the {len(expected)} faults are reported')
