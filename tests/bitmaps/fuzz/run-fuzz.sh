#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the bitmap fuzzer for a bounded time on a fresh copy of the seeds:
#   run-fuzz.sh FUZZER SECONDS SEED_DIR
# A crash, a sanitizer report, an input that takes over 120 s (far past
# what any input takes on a loaded machine: only a hang) or a process
# over 2 GiB ends it with a non-zero status and leaves the input in
# ./crashes/.
set -e
fuzzer=$1 seconds=$2 seeds=$3
work=fuzz-work-$$
mkdir -p "$work" crashes
trap 'rm -rf "$work"' EXIT
"$fuzzer" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix=crashes/ "$work" "$seeds"
