# SPDX-License-Identifier: MIT
# shellcheck shell=sh
# Sourced by the scripts that change the system (ensure-packages.sh):
# rootOrSudo WHAT prints what to run their
# commands through, nothing as root and "sudo" where sudo is there; where
# neither is, it says "Please WHAT" on standard error and fails.
rootOrSudo() {
    if [ "$(id -u)" = 0 ]; then
        return 0
    elif command -v sudo >/dev/null 2>&1; then
        echo sudo
    else
        echo "Please $1" >&2
        return 1
    fi
}
