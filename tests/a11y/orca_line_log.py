#!/usr/bin/python3
"""Runs Debian's orca with its debug file written line by line.

    orca_line_log.py ORCA_ARGUMENTS...

Orca writes its --debug-file through a block buffer: what it said after a key
may reach the file only some kilobytes later, once it says more. A test that
waits for a key to show in the file would wait for nothing; here the file
is opened line-buffered and everything else is Orca's own."""
import builtins
import runpy
import sys

ORCA = "/usr/bin/orca"
args = sys.argv[1:]
debug_file = args[args.index("--debug-file") + 1] if "--debug-file" in args else None
_open = builtins.open


def line_buffered_open(file, mode="r", *rest, **options):
    if debug_file is not None and file == debug_file and "w" in mode and not rest and "buffering" not in options:
        options["buffering"] = 1
    return _open(file, mode, *rest, **options)


builtins.open = line_buffered_open
sys.argv = [ORCA] + args
runpy.run_path(ORCA, run_name="__main__")
