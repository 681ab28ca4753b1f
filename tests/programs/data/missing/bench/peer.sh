#!/usr/bin/env bash
set -euo pipefail
rows=$(seq 1 "$1" | wc -l)   # seq is listed nowhere here
echo "$rows"
