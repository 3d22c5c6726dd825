#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command for at most SECONDS, and never beyond the script that
# called it:
#   bounded.sh SECONDS COMMAND [ARG...]
# At the bound, timeout sends SIGTERM, which only ends the program's
# animation, and SIGKILL 10 s later. timeout and the command each get
# SIGKILL when their parent dies first: CTest killing a test that has
# run out of time kills only the processes it can see.
seconds=$1
shift
exec setpriv --pdeathsig KILL -- timeout -k 10 "$seconds" setpriv --pdeathsig KILL -- "$@"
