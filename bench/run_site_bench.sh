#!/usr/bin/env bash
# Whole runs of zeprink on a generated site, on the embedded database, on
# the local PostgreSQL server and on a MariaDB server of the benchmark's own,
# against one-statement baselines run by sqlite3, psql and mariadb
# (bench/site_bench.cpp).
#
#   bash bench/run_site_bench.sh                      # N = 10000 and 100000, this tree's build
#   bash bench/run_site_bench.sh --quick              # N = 10000 only
#   bash bench/run_site_bench.sh --zeprink /path/to/build/zeprink --sizes 10000,1000000
#   bash bench/run_site_bench.sh --quick --site-only  # the whole site in one zeprink-site run only
#
# Builds zeprink, zeprink-config, zeprink-site and zeprink-site-bench into
# build-release/ (Release) unless --zeprink names another build (its
# zeprink-config and zeprink-site beside it, or --zeprink-site PATH); starts
# the local PostgreSQL server with .ci/pg_setup.sh unless --no-pg. Unless
# --no-mariadb, and when the MariaDB server programs (mariadbd) and its ODBC
# driver (MariaDB Unicode) are installed, starts a MariaDB server of its own
# with .ci/mariadb_private.sh in a temporary directory, with an InnoDB
# buffer pool of ZEPRINK_MARIADB_BUFFER_POOL (default here 1G, as a site's
# server has, where the tests' server has 32M), and stops it at the end.
# --site adds the whole site in one zeprink-site run against its jobs run
# separately, --site-only runs only that.
# Every other option goes to zeprink-site-bench (--help lists them). The
# tables go to standard output, progress to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."

args=()
zeprink=""
use_pg=1
use_mariadb=1
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) args+=(--sizes 10000) ;;
    --zeprink) zeprink=$(realpath "$2"); shift ;;
    --zeprink-site) args+=(--zeprink-site "$(realpath "$2")"); shift ;;
    --no-pg) use_pg=0; args+=(--no-pg) ;;
    --no-mariadb) use_mariadb=0 ;;
    *) args+=("$1") ;;
  esac
  shift
done

build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=(zeprink-site-bench)
[ -n "$zeprink" ] || targets+=(zeprink zeprink-config zeprink-site)
ninja -C "$build" "${targets[@]}" >/dev/null
[ -n "$zeprink" ] || zeprink=$PWD/$build/zeprink

if [ "$use_pg" = 1 ]; then
  eval "$(bash .ci/pg_setup.sh)" || { echo "run_site_bench: no PostgreSQL server (use --no-pg to leave it out)" >&2; exit 1; }
fi

# The MariaDB ODBC driver as unixODBC knows it.
mariadb_driver() {
  if command -v odbcinst >/dev/null; then
    odbcinst -q -d 2>/dev/null | grep -qx '\[MariaDB Unicode\]'
  else
    grep -qx '\[MariaDB Unicode\]' /etc/odbcinst.ini 2>/dev/null
  fi
}
if [ "$use_mariadb" = 1 ]; then
  if ! { command -v mariadbd >/dev/null || [ -x /usr/sbin/mariadbd ]; }; then
    echo "run_site_bench: MariaDB left out: no mariadbd (package mariadb-server)" >&2
    use_mariadb=0
  elif ! mariadb_driver; then
    echo "run_site_bench: MariaDB left out: no ODBC driver \"MariaDB Unicode\" (package odbc-mariadb)" >&2
    use_mariadb=0
  fi
fi
if [ "$use_mariadb" = 1 ]; then
  # A short path: the server's socket lives in it.
  mariadb_dir=$(mktemp -d /tmp/zx-bench-mariadb-XXXXXX)
  trap 'bash .ci/mariadb_private.sh stop "$mariadb_dir"' EXIT
  eval "$(ZEPRINK_MARIADB_BUFFER_POOL=${ZEPRINK_MARIADB_BUFFER_POOL:-1G} bash .ci/mariadb_private.sh start "$mariadb_dir")" ||
    { echo "run_site_bench: the MariaDB server did not start (use --no-mariadb to leave it out)" >&2; exit 1; }
else
  args+=(--no-mariadb)
fi

status=0
"$build/zeprink-site-bench" --zeprink "$zeprink" "${args[@]}" || status=$?
exit "$status"
