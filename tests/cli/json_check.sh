#!/usr/bin/env bash
# Every line orvella-decode writes in JSON is accepted by a JSON parser, for hostile input:
# random bytes in beacon-shaped lines, control characters, quotes, broken UTF-8.
set -euo pipefail
program=$1
frame='F1A101620345678.50000-2345678.901+4567890.123-3456789.01200000012.345-0000001.25000000000.0002552551000025-01200000100-999'
input=$(mktemp)
trap 'rm -f "$input"' EXIT
{
  printf '%s\n' "$frame"
  printf 'F\x22\x5c\x01\x7f1620345678.50000\x1b[31m-2345678\xe2\x80\xa8+4567890.123-3456789.01200000012.345-0000001.25000000000.0002552551000025-01200000100-99\n'
  printf 'F\xf0\x9f\x9b\xb0A1%s\n' "${frame:4}"
  # Beacon-shaped lines of random bytes: most are invalid UTF-8, some decode.
  head -c 200000 /dev/urandom | od -An -v -tx1 | tr -d ' \n' | fold -w 242 | while read -r hex; do
    printf 'F'; printf '%s' "$hex" | sed 's/../\\x&/g' | xargs -0 printf '%b'; printf '\n'
  done
} > "$input"
"$program" --format=json --all "$input" | python3 -c '
import json, sys
count = 0
for line in sys.stdin:
    json.loads(line)
    count += 1
print(f"{count} passed, 0 failed")
'
