#!/usr/bin/env bash
# Loads a decoded log into a real PostgreSQL server with the table definition of
# docs/postgresql.sql and psql's \copy ... CSV HEADER, and checks the counts and the column types.
# Makes a throw-away cluster in a folder of its own (owned by postgres where the test runs as
# root, since the server refuses root), starts it on a free loopback port with its socket in
# that folder, and stops it however the test ends.
#   postgres_roundtrip.sh ORVELLA_DECODE
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
table="$here/../../docs/postgresql.sql"
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
[ -x "$bin/initdb" ] || { echo "initdb is missing (Debian package postgresql)"; exit 1; }

work=$(mktemp -d)
data="$work/data"
as_server=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$work"
  as_server=(runuser -u postgres --)
fi
started=
cleanup() {
  if [ -n "$started" ]; then
    "${as_server[@]}" "$bin/pg_ctl" -D "$data" -m immediate stop >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"${as_server[@]}" "$bin/initdb" -D "$data" -U orvella -A trust --no-sync -E UTF8 --locale=C.UTF-8 \
  >"$work/initdb.log" 2>&1 || { cat "$work/initdb.log"; exit 1; }
"${as_server[@]}" "$bin/pg_ctl" -D "$data" -l "$work/server.log" -w -t 60 \
  -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$work -c fsync=off" start >/dev/null ||
  { cat "$work/server.log"; exit 1; }
started=yes
psql() { "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U orvella -d postgres "$@"; }

failures=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: expected '$2', got '$3'"; failures=$((failures + 1)); fi
}

python3 "$here/test_frames.py" --received > "$work/station.log"
"$program" --received --station=Kiruna --format=csv "$work/station.log" > "$work/records.csv"
"$program" --received --station=Kiruna --format=json "$work/station.log" > "$work/records.jsonl"

psql -f "$table"
# The table has the key's column besides the CSV's: the CSV's header names the columns it fills.
columns=$(head -n1 "$work/records.csv" | tr -d '\r')
psql -c "\\copy orvella_frames ($columns) FROM '$work/records.csv' WITH (FORMAT csv, HEADER match)"
q() { psql -A -t -c "$1"; }

check "every record is a row" "$(wc -l < "$work/records.jsonl")" "$(q 'SELECT count(*) FROM orvella_frames')"
check "column types" "boolean|timestamp with time zone|timestamp with time zone|timestamp without time zone|double precision|integer|integer" \
  "$(q "SELECT pg_typeof(crosslink), pg_typeof(received), pg_typeof(utc), pg_typeof(gps_time), pg_typeof(battery_voltage), pg_typeof(battery_count), pg_typeof(avr1_temp) FROM orvella_frames WHERE line = 1")"
check "WHERE crosslink finds the frames with crosslink on" \
  "$(jq -s 'map(select(.crosslink == true)) | length' "$work/records.jsonl")" \
  "$(q 'SELECT count(*) FROM orvella_frames WHERE crosslink')"
# The temperatures of test_frames.py: 20 to 25 in the first six frames, 25 in the eleven others
# that have one; the frame without housekeeping and the one stopped at the flag have none.
check "the average temperature leaves out the frames without one" "24.1176" \
  "$(q 'SELECT round(avg(battery_temp), 4) FROM orvella_frames')"
check "a frame without housekeeping: NULL values" "1" \
  "$(q "SELECT count(*) FROM orvella_frames WHERE outcome = 'no-housekeeping' AND battery_voltage IS NULL AND battery_count IS NULL")"
check "a coordinate that is no number is NULL" "1" \
  "$(q "SELECT count(*) FROM orvella_frames WHERE x IS NULL AND outcome = 'full'")"
# In 2011 GPS time was 15 s ahead of UTC.
check "gps_time is 15 s ahead of utc" "0" \
  "$(q "SELECT count(*) FROM orvella_frames WHERE gps_time - (utc AT TIME ZONE 'UTC') <> interval '15 seconds'")"
check "a reception time with its fraction" "2011-01-26 23:59:00.125+00" \
  "$(q "SET TIME ZONE 'UTC'; SELECT min(received) FROM orvella_frames")"
check "the station" "Kiruna" "$(q 'SELECT DISTINCT station FROM orvella_frames')"
check "the lines as they were" "$(sed -n 9p "$work/station.log")" "$(q 'SELECT raw FROM orvella_frames WHERE line = 9')"

"${as_server[@]}" "$bin/pg_ctl" -D "$data" -m fast -w stop >/dev/null
started=
echo "$failures failed"
[ "$failures" -eq 0 ]
