#!/usr/bin/env bash
# A line's primary and a streaming standby of it, throw-away, on 127.0.0.1:
# the primary is pg-server.sh's server in DIR/primary, the standby a
# pg_basebackup -R of it.
#   pg-standby.sh start DIR [sync|async]  starts both; sync: every commit
#                                         waits for the standby
#   pg-standby.sh halt-primary DIR        stops the primary, data kept
#   pg-standby.sh promote DIR             makes the standby a primary
#   pg-standby.sh resume-primary DIR      starts the old primary again, unchanged
#   pg-standby.sh stop DIR                stops both and removes their data
# Each but start and stop leaves DIR/<command>.done when it has succeeded
# (a caller under Wine cannot wait for a host process to end).
# DIR receives owner.txt and station.txt: connection strings that list both
# servers, as a line's stations give them, and primary-owner.txt,
# standby-owner.txt for each server alone.
set -euo pipefail
umask 077

command=${1:?start, halt-primary, promote, resume-primary or stop}
dir=${2:?folder for the connection strings}
here=$(cd "$(dirname "$0")" && pwd)
bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

standby_data() {
  local cluster
  cluster=$(cat "$dir/primary/cluster")
  case "$cluster" in /tmp/tesvar-pg.*) echo "$cluster/standby" ;; *) echo "not a test cluster: $cluster" >&2; return 1 ;; esac
}

# Below 10000, so that both ports fit the 9 characters of the driver's Port=.
free_port() {
  python3 -c '
import random, socket
while True:
    port = random.randint(5400, 9999)
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
        print(port)
        break
    except OSError:
        pass
    finally:
        s.close()'
}

stop() {
  if [ -f "$dir/primary/cluster" ]; then
    as_server_user "$bindir/pg_ctl" -D "$(standby_data)" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  bash "$here/pg-server.sh" stop "$dir/primary"
  rm -f "$dir"/*.txt "$dir"/*.done "$dir/standby-port"
}

psql_admin() {
  local port=$1
  shift
  PGPASSWORD=$(cat "$(cat "$dir/primary/cluster")/admin.pw") "$bindir/psql" -q -X -t -A -v ON_ERROR_STOP=1 \
    -h 127.0.0.1 -p "$port" -U postgres -d postgres "$@"
}

start() {
  local mode=${1:-sync}
  stop
  mkdir -p "$dir"
  local primary_port standby_port
  primary_port=$(free_port)
  bash "$here/pg-server.sh" start "$dir/primary" "$primary_port" >/dev/null
  local cluster standby
  cluster=$(cat "$dir/primary/cluster")
  standby=$(standby_data)
  standby_port=$(free_port)
  [ "$standby_port" = "$primary_port" ] && standby_port=$(free_port)
  if [ "$mode" = sync ]; then
    # pg-server.sh starts its servers with synchronous_commit=off; the
    # line's roles ask for the wait themselves.
    psql_admin "$primary_port" -c "ALTER SYSTEM SET synchronous_standby_names = '*'" \
      -c "ALTER ROLE tesvar_line SET synchronous_commit = on" -c "ALTER ROLE tesvar_station SET synchronous_commit = on" \
      -c "SELECT pg_reload_conf()" >/dev/null
  fi
  as_server_user env PGPASSWORD="$(cat "$cluster/admin.pw")" "$bindir/pg_basebackup" -h 127.0.0.1 -p "$primary_port" \
    -U postgres -D "$standby" -R -X stream -c fast >"$cluster/basebackup.log" 2>&1 ||
    { cat "$cluster/basebackup.log" >&2; return 1; }
  # Promoted, the standby has no standby of its own to wait for.
  as_server_user sed -i '/^synchronous_standby_names/d' "$standby/postgresql.auto.conf"
  as_server_user "$bindir/pg_ctl" -D "$standby" -l "$cluster/standby.log" -w -t 60 start \
    -o "-c listen_addresses=127.0.0.1 -c port=$standby_port -c unix_socket_directories=$cluster" >/dev/null ||
    { cat "$cluster/standby.log" >&2; return 1; }
  local want="streaming"
  [ "$mode" = sync ] && want="streaming sync"
  local waited=0
  until [ "$(psql_admin "$primary_port" -c "SELECT state || ' ' || sync_state FROM pg_stat_replication" |
    sed 's/ async$//')" = "$want" ]; do
    waited=$((waited + 1))
    [ $waited -lt 240 ] || { echo "the standby does not stream ($want)" >&2; return 1; }
    sleep 0.25
  done
  echo "$standby_port" >"$dir/standby-port"
  for role in owner station; do
    local one both
    one=$(cat "$dir/primary/$role.txt")
    both=${one/Server=127.0.0.1;Port=$primary_port;/Servername=127.0.0.1,127.0.0.1;Port=$primary_port,$standby_port;}
    printf '%spqopt={target_session_attrs=read-write};\n' "$both" >"$dir/$role.txt"
  done
  cp "$dir/primary/owner.txt" "$dir/primary-owner.txt"
  sed "s/Port=$primary_port;/Port=$standby_port;/" "$dir/primary/owner.txt" >"$dir/standby-owner.txt"
  echo "PostgreSQL primary on 127.0.0.1:$primary_port, $mode standby on 127.0.0.1:$standby_port"
}

promote() { as_server_user "$bindir/pg_ctl" -D "$(standby_data)" -w promote >/dev/null; }

case "$command" in
  start) start "${3:-sync}" ;;
  stop) stop ;;
  halt-primary) rm -f "$dir/halt-primary.done"; bash "$here/pg-server.sh" halt "$dir/primary"; touch "$dir/halt-primary.done" ;;
  resume-primary) rm -f "$dir/resume-primary.done"; bash "$here/pg-server.sh" resume "$dir/primary"; touch "$dir/resume-primary.done" ;;
  promote) rm -f "$dir/promote.done"; promote; touch "$dir/promote.done" ;;
  *) echo "usage: $0 start|halt-primary|promote|resume-primary|stop DIR [sync|async]" >&2; exit 2 ;;
esac
