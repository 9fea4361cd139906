#!/usr/bin/env bash
# A throw-away PostgreSQL server for the line-mode tests, on 127.0.0.1 only.
#   pg-server.sh start DIR [PORT]   starts it (a free port when none is given)
#   pg-server.sh stop DIR           stops it and removes its data
#   pg-server.sh halt DIR           stops it as an administrator would, data kept
#   pg-server.sh resume DIR         starts the halted server again on its port
#   pg-server.sh freeze DIR         stops every server process (SIGSTOP): it
#                                   keeps its connections and answers nothing
#   pg-server.sh thaw DIR           lets a frozen server go on (SIGCONT)
# Each of these four leaves DIR/<command>.done when it has
# succeeded: a caller under Wine cannot wait for a host process to end.
# DIR receives owner.txt and station.txt: ODBC connection strings of the
# database's owner (who may create databases) and of a user with no rights
# beyond connecting. The cluster itself lives under /tmp, owned by the
# postgres user when run as root, since PostgreSQL refuses to run as root.
set -euo pipefail
umask 077

command=${1:?start or stop}
dir=${2:?folder for the connection strings}

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)

stop() {
  [ -f "$dir/cluster" ] || return 0
  local cluster
  cluster=$(cat "$dir/cluster")
  case "$cluster" in /tmp/tesvar-pg.*) ;; *) echo "not a test cluster: $cluster" >&2; return 1 ;; esac
  as_server_user "$bindir/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$cluster"
  rm -f "$dir/cluster" "$dir/port" "$dir/owner.txt" "$dir/station.txt"
}

cluster_of() {
  local cluster
  cluster=$(cat "$dir/cluster")
  case "$cluster" in /tmp/tesvar-pg.*) echo "$cluster" ;; *) echo "not a test cluster: $cluster" >&2; return 1 ;; esac
}

halt() {
  local cluster
  cluster=$(cluster_of)
  as_server_user "$bindir/pg_ctl" -D "$cluster/data" -m fast -w stop >/dev/null
}

# Nothing here must survive a crash of the machine: the server never waits
# for the disk, whose stalls on a shared virtual disk would otherwise pass
# for a station's wait. TESVAR_PG_DURABLE=1 keeps a line server's
# durability, for benchmarks.
run_server() {
  local cluster=$1 port=$2
  local durability="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  [ "${TESVAR_PG_DURABLE:-}" = 1 ] && durability=""
  as_server_user "$bindir/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 start \
    -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$cluster $durability" >/dev/null ||
    { cat "$cluster/server.log" >&2; return 1; }
}

resume() {
  local cluster
  cluster=$(cluster_of)
  # A busy disk can keep the halted server writing its checkpoint a while.
  local waited=0
  while [ -f "$cluster/data/postmaster.pid" ] && [ $waited -lt 120 ]; do sleep 0.5; waited=$((waited + 1)); done
  run_server "$cluster" "$(cat "$dir/port")"
}

# The postmaster first, so that it starts no process meanwhile.
signal_server() {
  local cluster pid
  cluster=$(cluster_of)
  pid=$(head -n 1 "$cluster/data/postmaster.pid")
  kill "-$1" "$pid"
  pkill "-$1" -P "$pid" || true
}

secret() { od -An -N16 -tx1 /dev/urandom | tr -d ' \n'; }

start() {
  stop
  mkdir -p "$dir"
  local port=${1:-}
  if [ -z "$port" ]; then
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  fi
  local cluster
  cluster=$(mktemp -d /tmp/tesvar-pg.XXXXXX)
  echo "$cluster" >"$dir/cluster"
  local admin_pw owner_pw station_pw
  admin_pw=$(secret)
  owner_pw=$(secret)
  station_pw=$(secret)
  printf '%s\n' "$admin_pw" >"$cluster/admin.pw"
  chmod 700 "$cluster"
  [ "$(id -u)" -eq 0 ] && chown -R postgres:postgres "$cluster"

  as_server_user "$bindir/initdb" -D "$cluster/data" -U postgres --pwfile="$cluster/admin.pw" \
    --auth=scram-sha-256 --encoding=UTF8 --locale=C.UTF-8 >"$cluster/initdb.log" 2>&1 ||
    { cat "$cluster/initdb.log" >&2; return 1; }
  echo "$port" >"$dir/port"
  run_server "$cluster" "$port"

  PGPASSWORD=$admin_pw "$bindir/psql" -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres -d postgres \
    -v owner_pw="$owner_pw" -v station_pw="$station_pw" <<'SQL'
CREATE ROLE tesvar_line LOGIN CREATEDB PASSWORD :'owner_pw';
CREATE ROLE tesvar_station LOGIN PASSWORD :'station_pw';
CREATE DATABASE tesvar_line OWNER tesvar_line TEMPLATE template0 ENCODING 'UTF8';
SQL

  local base="Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Database=tesvar_line"
  printf '%s;UID=tesvar_line;PWD=%s;\n' "$base" "$owner_pw" >"$dir/owner.txt"
  printf '%s;UID=tesvar_station;PWD=%s;\n' "$base" "$station_pw" >"$dir/station.txt"
  echo "PostgreSQL on 127.0.0.1:$port ($cluster)"
}

case "$command" in
  start) start "${3:-}" ;;
  stop) stop ;;
  halt) rm -f "$dir/halt.done"; halt; touch "$dir/halt.done" ;;
  resume) rm -f "$dir/resume.done"; resume; touch "$dir/resume.done" ;;
  freeze) rm -f "$dir/freeze.done"; signal_server STOP; touch "$dir/freeze.done" ;;
  thaw) rm -f "$dir/thaw.done"; signal_server CONT; touch "$dir/thaw.done" ;;
  *) echo "usage: $0 start|stop|halt|resume|freeze|thaw DIR [PORT]" >&2; exit 2 ;;
esac
