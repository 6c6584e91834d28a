#!/usr/bin/env bash
# A private PostgreSQL server for the tests, in a folder of its own:
#   pgserver.sh start DIR   make the cluster on first use, start it, write DIR/env
#   pgserver.sh stop DIR    stop it (the data stay, a later start resumes them)
# The server listens only on a unix socket in DIR (no TCP port is opened) and
# asks for a password (scram-sha-256); the password is generated here and kept
# only in DIR/pgpass (mode 0600), libpq's own password file. DIR/env exports
# PGSERVICEFILE (service voren_test), PGPASSFILE and VOREN_PG_DIR.
# Run as root, the server runs as the unprivileged user postgres.
set -euo pipefail
cmd=${1:?start|stop}
dir=$(realpath -m "${2:?folder}")
bin=/usr/lib/postgresql/15/bin
port=${VOREN_PG_PORT:-54329}

as_owner() {
  if [[ $(id -u) -eq 0 ]]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

case $cmd in
start)
  mkdir -p "$dir"
  if [[ $(id -u) -eq 0 ]]; then
    chown postgres: "$dir"
    if ! runuser -u postgres -- test -x "$dir"; then
      echo "pgserver.sh: the user postgres cannot reach $dir (make its parents searchable)" >&2
      exit 1
    fi
  fi
  chmod 0700 "$dir"
  if [[ ! -f $dir/data/PG_VERSION ]]; then
    pw=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
    umask 077
    printf '%s\n' "$pw" >"$dir/pw"
    if [[ $(id -u) -eq 0 ]]; then chown postgres: "$dir/pw"; fi
    as_owner "$bin/initdb" -D "$dir/data" -U voren --auth=scram-sha-256 --pwfile="$dir/pw" \
      -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log"
    rm -f "$dir/pw"
    printf '%s:%s:*:voren:%s\n' "$dir" "$port" "$pw" >"$dir/pgpass"
    chmod 0600 "$dir/pgpass"
    cat >"$dir/pg_service.conf" <<SVC
[voren_test]
host=$dir
port=$port
dbname=voren
user=voren
connect_timeout=5
SVC
    cat >"$dir/env" <<ENV
export PGSERVICEFILE=$dir/pg_service.conf
export PGPASSFILE=$dir/pgpass
export VOREN_PG_DIR=$dir
ENV
    fresh=1
  fi
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s \
    -o "-k $dir -c listen_addresses= -p $port" start
  if [[ ${fresh:-0} == 1 ]]; then
    PGSERVICEFILE=$dir/pg_service.conf PGPASSFILE=$dir/pgpass \
      "$bin/psql" -q -X "service=voren_test dbname=postgres" -c "CREATE DATABASE voren"
  fi
  ;;
stop)
  as_owner "$bin/pg_ctl" -D "$dir/data" -w -s -m fast stop
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
