#!/usr/bin/env bash
# A MariaDB server of the tests' own, so that a test run touches nothing of
# the machine's: a data directory that mariadb-install-db makes in DIR, a
# server reachable only through the unix socket DIR/mariadb.sock (no TCP
# port), and the login zeprink (password zeprink_pw) that may create and drop
# databases. The machine's own server (if any), its data and its accounts
# stay as they are.
#
#   eval "$(bash .ci/mariadb_private.sh start DIR)"   start; prints the tests' environment
#   bash .ci/mariadb_private.sh stop DIR              stop the server and remove DIR
#
# The server programs come from the package mariadb-server (mariadbd,
# mariadb-install-db, mariadb). Run as root, the server runs as the user
# mysql. No option file of the machine is read. ZEPRINK_MARIADB_BUFFER_POOL
# sets the InnoDB buffer pool (default 32M, plenty for the tests' small
# databases; a benchmark of a site's size wants a site server's, e.g. 1G).
# Standard output carries only
# the environment, as shell commands; messages go to standard error. A failed
# start makes the caller's eval fail too.
set -euo pipefail
exec 3>&1 1>&2

action=${1:-}
dir=${2:-}
[ -n "$dir" ] && { [ "$action" = start ] || [ "$action" = stop ]; } ||
  { echo "usage: mariadb_private.sh start|stop DIR" >&2; echo false >&3; exit 2; }
LOGIN=zeprink
LOGIN_PASSWORD=zeprink_pw

fail() {
  echo "mariadb_private: $*" >&2
  echo false >&3
  exit 1
}
trap 'echo "mariadb_private: failed at line $LINENO" >&2; echo false >&3' ERR

# The administrator: root without a password, which only this socket in a
# directory of its own reaches.
admin() { mariadb --no-defaults --socket="$dir/mariadb.sock" --user=root "$@"; }

if [ "$action" = stop ]; then
  if [ -S "$dir/mariadb.sock" ]; then
    mariadb-admin --no-defaults --socket="$dir/mariadb.sock" --user=root shutdown >/dev/null 2>&1 || true
  fi
  # A server that did not answer is ended by its own process id.
  if [ -f "$dir/mariadb.pid" ]; then
    pid=$(cat "$dir/mariadb.pid" 2>/dev/null || true)
    for _ in $(seq 1 50); do
      [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || break
      sleep 0.2
    done
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
  fi
  rm -rf "$dir"
  exit 0
fi

for program in mariadbd mariadb-install-db mariadb mariadb-admin; do
  command -v "$program" >/dev/null || [ -x "/usr/sbin/$program" ] ||
    fail "$program not found (package mariadb-server)"
done
server=$(command -v mariadbd || echo /usr/sbin/mariadbd)
buffer_pool=${ZEPRINK_MARIADB_BUFFER_POOL:-32M}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
user_option=()
if [ "$(id -u)" = 0 ]; then
  chown mysql: "$dir" || fail "cannot hand $dir to the user mysql"
  user_option=(--user=mysql)
fi

mariadb-install-db --no-defaults "${user_option[@]}" --datadir="$dir/data" --skip-test-db \
  --auth-root-authentication-method=normal --skip-name-resolve >"$dir/install.log" 2>&1 ||
  { cat "$dir/install.log" >&2; fail "mariadb-install-db failed"; }

# The server lives on after this script: it must not hold the caller's
# $( ) pipe (descriptor 3) open, or the caller would wait for ever.
"$server" --no-defaults "${user_option[@]}" --datadir="$dir/data" --socket="$dir/mariadb.sock" \
  --pid-file="$dir/mariadb.pid" --log-error="$dir/server.log" --skip-networking \
  --skip-log-bin --innodb-buffer-pool-size="$buffer_pool" --innodb-log-file-size=16M \
  --innodb-flush-log-at-trx-commit=0 --max-connections=200 \
  </dev/null >/dev/null 2>&1 3>&- &
for _ in $(seq 1 300); do
  admin -e 'select 1' >/dev/null 2>&1 && break
  kill -0 $! 2>/dev/null || break
  sleep 0.2
done
admin -e 'select 1' >/dev/null 2>&1 ||
  { tail -n 20 "$dir/server.log" >&2 || true; fail "the server in $dir did not start"; }

admin <<SQL || fail "creating the login failed"
CREATE USER '$LOGIN'@'localhost' IDENTIFIED BY '$LOGIN_PASSWORD';
GRANT ALL PRIVILEGES ON *.* TO '$LOGIN'@'localhost';
SQL

mariadb --no-defaults --socket="$dir/mariadb.sock" --user="$LOGIN" --password="$LOGIN_PASSWORD" \
  -e 'select 1' >/dev/null || fail "cannot log in as $LOGIN"

echo "mariadb_private: MariaDB server of the tests in $dir (socket only, buffer pool $buffer_pool), login $LOGIN"
printf 'export ZEPRINK_MARIADB_SOCKET=%q ZEPRINK_MARIADB_USER=%q ZEPRINK_MARIADB_PASSWORD=%q\n' \
  "$dir/mariadb.sock" "$LOGIN" "$LOGIN_PASSWORD" >&3
