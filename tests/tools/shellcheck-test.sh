#!/bin/sh
# SPDX-License-Identifier: MIT
# Lints the project's shell scripts, given the linter and the scripts:
#   sh tests/shellcheck-test.sh SHELLCHECK SCRIPT...
# Findings of warning level and above fail. Notes and style findings are
# printed only: each release of the linter adds some of its own, and a new
# linter's opinion is not a fault of the scripts. SC2317 and SC2329 are left
# out altogether: they take every function called from a trap or by a name
# held in a variable (waitFor's arguments) for an unused one.
linter=$1
shift
"$linter" --version | sed -n 's/^version: /linter: shellcheck /p'
"$linter" --shell=sh --exclude=SC2317,SC2329 --severity=style --format=gcc "$@" |
    grep -E ': (note|style|info): ' | sed 's/^/printed, not failed: /'
"$linter" --shell=sh --exclude=SC2317,SC2329 --severity=warning "$@"
