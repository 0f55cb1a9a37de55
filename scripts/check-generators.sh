#!/usr/bin/env bash
# Every preset, the Windows cross build too, configures with Ninja and with Make, and each
# generated build loads its whole graph (a dry run of the default target). Into temporary
# folders, removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t presets < <(python3 -c '
import json
for preset in json.load(open("CMakePresets.json"))["configurePresets"]:
    if not preset.get("hidden"):
        print(preset["name"])')
# Ninja refuses a graph with a cycle. Make only warns of one ("Circular ... dependency
# dropped"), and its dry run stops at sources that the build generates (moc's), so each
# folder's makefile is walked on (-k) and any such warning fails.
dry_run() {  # dry_run GENERATOR DIR
  if [ "$1" == Ninja ]; then
    ninja -C "$2" -n >>"$2.log" 2>&1
  else
    make -C "$2" -n -k >>"$2.log" 2>&1 || true
    ! grep -q 'Circular .* dependency dropped' "$2.log"
  fi
}
failures=0
for preset in "${presets[@]}"; do
  for generator in Ninja "Unix Makefiles"; do
    dir=$work/$preset-${generator// /-}
    if cmake --preset "$preset" -G "$generator" -B "$dir" >"$dir.log" 2>&1 && dry_run "$generator" "$dir"; then
      echo "ok: $preset with $generator"
    else
      echo "FAIL: $preset with $generator:"; tail -n 20 "$dir.log"; failures=$((failures + 1))
    fi
  done
done
[ "$failures" -eq 0 ]
