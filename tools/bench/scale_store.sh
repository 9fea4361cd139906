# Makes and serves the old records of tools/records-scale-bench.sh: a year
# of production of five stations with two writers each, eight codes and
# their projects (one of them the bench's own code and project, its old
# records all before today), a failed chip in 31 and now and then an
# attempt without its outcome. Sourced, not run.
#
# The rows are made by the database itself (generate_series) in large
# transactions; the station's own open makes the schema first, so the
# store is what this station version keeps.

# Old record g of n: its columns in the order of old_columns, as SQL.
old_columns="time_utc, computer, user_name, version, project, mcu, package, writer_name, writer_kind, writer_port,
 writer_identity, code, serial, serial_text, serial_format, result, error, message, downloaded, duration_ms,
 station_id, fingerprint"

# $1: the SQL of record g's time as text; $2: the bench's project path;
# $3: the function that gives the SQL of 32 hexadecimal digits made from a text.
old_values() {
  local time=$1 project=${2//\'/\'\'} hex=$3
  echo "$time, 'LINE-PC-' || (g % 5 + 1), 'operator', '1.4.0',
 CASE WHEN g % 8 = 0 THEN '$project' ELSE 'C:\\Projects\\product-' || (g % 8) || '.wqf' END,
 'QN47M2208', 'QFN32', 'Writer ' || (g / 5 % 2 + 1), 512, 'USB' || (g / 5 % 2 + 1),
 upper($($hex "'writer' || (g % 5) || '-' || (g / 5 % 2)")) || '00000000',
 CASE WHEN g % 8 = 0 THEN '0123456789ABCDEF' ELSE '0C0DE0000000000' || (g % 8) END,
 g / 8 + 1, CAST(g / 8 + 1 AS TEXT), 1,
 CASE WHEN g % 100003 = 5 THEN NULL WHEN g % 31 = 7 THEN 'failed' ELSE 'ok' END,
 CASE WHEN g % 100003 = 5 THEN NULL WHEN g % 31 = 7 THEN 73748 ELSE 0 END,
 CASE WHEN g % 100003 = 5 THEN NULL WHEN g % 31 = 7 THEN 'Chip not found' ELSE '' END,
 CASE WHEN g % 100003 = 5 THEN NULL WHEN g % 500 = 0 THEN 1 ELSE 0 END,
 CASE WHEN g % 100003 = 5 THEN NULL ELSE 850 + g % 40 END,
 $($hex "'station' || (g % 5)"), '1A2B3C4D'"
}

# The span of the old records: a year up to two days ago, in seconds since 1970.
old_span() {
  local now
  now=$(date +%s)
  span_first=$((now - 365 * 86400))
  span_last=$((now - 2 * 86400))
}

batch=1000000

# The sqlite3 shell has no md5: the text's own digits, padded, are as fixed.
sqlite_hex() { echo "substr(hex($1) || '$(printf '0%.0s' {1..32})', 1, 32)"; }
postgres_hex() { echo "md5($1)"; }

# fill_sqlite FILE RECORDS PROJECT: FILE holds the station's schema already.
fill_sqlite() {
  local file=$1 records=$2 project=$3 from=0 start=$SECONDS
  old_span
  local step="($span_last - $span_first) * 1.0 / $records"
  {
    echo "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -1000000;"
    while [ "$from" -lt "$records" ]; do
      local to=$((from + batch < records ? from + batch : records))
      echo "BEGIN; INSERT INTO runs ($old_columns) SELECT"
      old_values "strftime('%Y-%m-%dT%H:%M:%fZ', $span_first + g * $step, 'unixepoch')" "$project" sqlite_hex
      echo " FROM (SELECT value AS g FROM generate_series($from, $((to - 1)))); COMMIT;"
      echo ".print filled $to of $records"
      from=$to
    done
    echo "BEGIN; INSERT INTO audit_events (time_utc, computer, user_name, folder, station_id, engineer, event,"
    echo " old_value, new_value) SELECT strftime('%Y-%m-%dT%H:%M:%fZ', $span_first + value * 86400 / 5, 'unixepoch'),"
    echo " 'LINE-PC-' || (value % 5 + 1), 'engineer', 'C:\\Tesvar', '', 1, 'project_opened', '', 'product.wqf'"
    echo " FROM generate_series(0, 365 * 5 - 1); COMMIT;"
    echo "PRAGMA journal_mode = WAL;"
  } | sqlite3 -batch "$file" | while read -r line; do
    case "$line" in filled*) echo "  $line ($((SECONDS - start)) s)" >&2 ;; esac
  done
}

# A PostgreSQL cluster of its own in DIR (kept there between runs), for the
# stations' owner role as the line-mode tests use it; DIR/owner.txt is its
# connection string, DIR/port its port while it runs.
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
as_postgres() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

pg_psql() {
  local dir=$1; shift
  PGPASSWORD=$(cat "$dir/admin.pw") "$pg_bin/psql" -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$(cat "$dir/port")" \
    -U postgres -d tesvar_line "$@"
}

# pg_up DIR [fill]: starts the cluster (making it first when DIR has none);
# "fill" runs it without waiting for the disk, as a generator may.
pg_up() {
  local dir=$1 mode=${2:-}
  mkdir -p "$dir"
  local made=
  if [ ! -f "$dir/data/PG_VERSION" ]; then
    od -An -N16 -tx1 /dev/urandom | tr -d ' \n' >"$dir/admin.pw"
    od -An -N16 -tx1 /dev/urandom | tr -d ' \n' >"$dir/owner.pw"
    [ "$(id -u)" -eq 0 ] && chown -R postgres:postgres "$dir"
    as_postgres "$pg_bin/initdb" -D "$dir/data" -U postgres --pwfile="$dir/admin.pw" --auth=scram-sha-256 \
      --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; return 1; }
    made=1
  fi
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' >"$dir/port"
  local options="-c listen_addresses=127.0.0.1 -c port=$(cat "$dir/port") -c unix_socket_directories=$dir/data"
  options+=" -c shared_buffers=512MB"
  # A fill needs no checkpoints nor the disk's answers; the bench runs with
  # a line server's durability, its WAL back to the usual size.
  [ "$mode" = fill ] && options+=" -c max_wal_size=8GB -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  as_postgres "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 300 start -o "$options" >/dev/null ||
    { tail -n 20 "$dir/server.log" >&2; return 1; }
  if [ -n "$made" ]; then
    PGPASSWORD=$(cat "$dir/admin.pw") "$pg_bin/psql" -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$(cat "$dir/port")" \
      -U postgres -d postgres -v owner_pw="$(cat "$dir/owner.pw")" <<'SQL'
CREATE ROLE tesvar_line LOGIN CREATEDB PASSWORD :'owner_pw';
CREATE DATABASE tesvar_line OWNER tesvar_line TEMPLATE template0 ENCODING 'UTF8';
SQL
  fi
  printf 'Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%s;Database=tesvar_line;UID=tesvar_line;PWD=%s;\n' \
    "$(cat "$dir/port")" "$(cat "$dir/owner.pw")" >"$dir/owner.txt"
}

pg_down() {
  local dir=$1
  [ -f "$dir/data/postmaster.pid" ] || return 0
  as_postgres "$pg_bin/pg_ctl" -D "$dir/data" -m fast -w -t 600 stop >/dev/null || true
}

# fill_postgres DIR RECORDS PROJECT: the cluster runs and holds the schema.
# The serial tallies' trigger is held meanwhile and the tallies made from
# the records at the end, as the schema's own step fills them; every other
# trigger runs for every row. Each old good chip is a used claim, as every
# chip of a line is, and each code's counter stands past its records.
fill_postgres() {
  local dir=$1 records=$2 project=$3 from=0 start=$SECONDS
  old_span
  local step="($span_last - $span_first)::float8 / $records"
  pg_psql "$dir" -c "ALTER TABLE runs DISABLE TRIGGER runs_serial_use"
  while [ "$from" -lt "$records" ]; do
    local to=$((from + batch < records ? from + batch : records))
    pg_psql "$dir" <<SQL
INSERT INTO runs (attempt_key, $old_columns) SELECT 'old-' || lpad(g::text, 10, '0'),
$(old_values "to_char(to_timestamp($span_first + g * $step) AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')" \
    "$project" postgres_hex)
FROM generate_series($from::bigint, $((to - 1))::bigint) AS g;
SQL
    echo "  filled $to of $records ($((SECONDS - start)) s)" >&2
    from=$to
  done
  pg_psql "$dir" <<'SQL'
INSERT INTO serial_use (code, serial, programmed)
 SELECT code, serial, count(*) FILTER (WHERE result IS DISTINCT FROM 'failed') FROM runs GROUP BY code, serial
 ON CONFLICT (code, serial) DO UPDATE SET programmed = serial_use.programmed + EXCLUDED.programmed;
DELETE FROM serial_totals;
INSERT INTO serial_totals (code, used, gaps, decimal)
 SELECT code, count(*) FILTER (WHERE programmed > 0), count(*) FILTER (WHERE programmed = 0), true
 FROM serial_use GROUP BY code;
ALTER TABLE runs ENABLE TRIGGER runs_serial_use;
INSERT INTO serial_claims (code, serial, computer, folder, station_id, session_id, state, claimed_utc, used_utc)
 SELECT code, serial, computer, 'C:\Tesvar', station_id, 1, 'used', time_utc::timestamptz, time_utc::timestamptz
 FROM runs WHERE result = 'ok';
INSERT INTO serial_counters (code, next_serial) SELECT code, max(serial) + 1 FROM runs GROUP BY code
 ON CONFLICT (code) DO UPDATE SET next_serial = EXCLUDED.next_serial;
SQL
  echo "  serial tallies and claims ($((SECONDS - start)) s)" >&2
  pg_psql "$dir" <<SQL
INSERT INTO audit_events (time_utc, computer, user_name, folder, station_id, engineer, event, old_value, new_value)
 SELECT to_char(to_timestamp($span_first + g * 86400 / 5) AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
 'LINE-PC-' || (g % 5 + 1), 'engineer', 'C:\Tesvar', '', true, 'project_opened', '', 'product.wqf'
 FROM generate_series(0, 365 * 5 - 1) AS g;
VACUUM ANALYZE;
SQL
  echo "  analysed ($((SECONDS - start)) s)" >&2
}
