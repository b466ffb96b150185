#!/usr/bin/env python3
# Runs a command and writes "user system wall maxrss_kb" for it, in seconds
# to the microsecond (the kernel's own account of the child, as wait4 gives
# it): /usr/bin/time rounds CPU seconds to hundredths, too coarse for runs
# of a few hundredths of a second.
#   cputime.py OUTFILE COMMAND [ARG ...]
# Exits with the command's status.
import os
import sys
import time

if len(sys.argv) < 3:
    sys.stderr.write("usage: cputime.py OUTFILE COMMAND [ARG ...]\n")
    sys.exit(2)
out, cmd = sys.argv[1], sys.argv[2:]
start = time.monotonic()
pid = os.posix_spawnp(cmd[0], cmd, os.environ)
_, status, use = os.wait4(pid, 0)
wall = time.monotonic() - start
with open(out, "w") as f:
    f.write("%.6f %.6f %.6f %d\n" % (use.ru_utime, use.ru_stime, wall, use.ru_maxrss))
sys.exit(os.waitstatus_to_exitcode(status))
