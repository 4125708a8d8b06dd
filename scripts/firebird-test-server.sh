#!/usr/bin/env bash
# A private Firebird 3 server for the tests: loopback only, its own port, configuration root,
# lock and temporary folders, and its own SYSDBA password. The Debian service is never used
# (it cannot be started on the build machines), and nothing outside DIR is changed.
#   firebird-test-server.sh start DIR PORT PASSWORD   server pid in DIR/pid, databases go in DIR/db
#   firebird-test-server.sh stop DIR
#   firebird-test-server.sh kill DIR                   SIGKILL to the server, as a crash would
# Needs root (the server runs as user firebird, which must own the database files).
set -euo pipefail
action=${1:-} dir=${2:-}
[ -n "$action" ] && [ -n "$dir" ] || { echo "uso: $0 start DIR PORTA SENHA | stop DIR | kill DIR" >&2; exit 2; }
engine_root=$(dirname "$(readlink -f /usr/lib/x86_64-linux-gnu/firebird/3.0/plugins)")
security_db=/var/lib/firebird/3.0/system/security3.fdb

stop_server() {
  [ -f "$dir/pid" ] || return 0
  local pid; pid=$(cat "$dir/pid")
  # runuser's child is the server; stop it first, then runuser itself.
  pkill -TERM -P "$pid" 2>/dev/null || true
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  pkill -KILL -P "$pid" 2>/dev/null || true
  kill -KILL "$pid" 2>/dev/null || true
  rm -f "$dir/pid"
}

case "$action" in
start)
  port=${3:?PORTA} password=${4:?SENHA}
  [ -x /usr/sbin/firebird ] || { echo "Servidor Firebird ausente: instale firebird3.0-server" >&2; exit 1; }
  stop_server
  rm -rf "$dir/root" "$dir/lock" "$dir/tmp"
  mkdir -p "$dir/root" "$dir/lock" "$dir/tmp" "$dir/db"
  for f in UDF firebird.msg lib plugins include plugins.conf fbtrace.conf; do
    [ -e "$engine_root/$f" ] && ln -s "$engine_root/$f" "$dir/root/$f"
  done
  # The character sets module must lie in the root itself: loaded through a linked folder, its
  # character sets stay undefined ("CHARACTER SET WIN1252 is not defined").
  mkdir "$dir/root/intl"
  cp -L "$engine_root/intl/libfbintl.so" "$engine_root/intl/fbintl.conf" "$dir/root/intl/"
  cp "$security_db" "$dir/root/security3.fdb"
  printf 'security.db = %s/root/security3.fdb\n{\n  RemoteAccess = false\n}\n' "$dir" > "$dir/root/databases.conf"
  printf 'RemoteServicePort = %s\nRemoteBindAddress = 127.0.0.1\nServerMode = Super\nTempDirectories = %s/tmp\n' \
    "$port" "$dir" > "$dir/root/firebird.conf"
  printf "create or alter user SYSDBA password '%s' using plugin Srp; commit;\n" "$password" |
    FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" isql-fb -q -user SYSDBA "$dir/root/security3.fdb" >/dev/null
  chown -R firebird:firebird "$dir"; chmod 755 "$dir"
  FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp" \
    setsid runuser -u firebird -- /usr/sbin/firebird >"$dir/server.log" 2>&1 &
  echo $! > "$dir/pid"
  for _ in $(seq 100); do
    ss -ltn | grep -q "127.0.0.1:$port " && exit 0
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "O servidor Firebird de teste não iniciou na porta $port:" >&2; cat "$dir/server.log" >&2; exit 1 ;;
stop)
  stop_server ;;
kill)
  [ -f "$dir/pid" ] && pkill -KILL -P "$(cat "$dir/pid")" 2>/dev/null || true ;;
*)
  echo "uso: $0 start DIR PORTA SENHA | stop DIR | kill DIR" >&2; exit 2 ;;
esac
