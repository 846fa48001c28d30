#!/usr/bin/env bash
# Builds the database zardonix on the local MariaDB server from
# schema/mariadb.sql, loads the demo data set (schema/demo_data.sql, the same
# file the embedded database loads) and creates the read-only login
# zardonix_ro@localhost with SELECT on the database's tables and nothing else.
#
# Usage: tools/mariadb_load_demo.sh [--replace]
#   --replace   drop an existing database zardonix (and all its tables)
#               first; without it an existing database makes the load fail.
#
# Runs as the server's administrator: root through the server's socket (the
# unix_socket login of a Debian installation, so run it as root, e.g. with
# sudo). ZEPRINK_MARIADB_SOCKET names another socket than the server's
# default.
# The read-only login's password is ZEPRINK_READER_PASSWORD; without it a
# new login gets a random one, which is printed, and an existing login keeps
# its own. The demo file is read as Windows-1252 (the server's latin1), the
# bytes the program works with. Then point the configuration at the server:
# NET8 odbc:Driver={MariaDB Unicode};Server=localhost (see docs/databases.md),
# SCHEMA ZARDONIX, LOGIN zardonix_ro and PASS its password.
set -euo pipefail

replace=0
if [ "${1:-}" = "--replace" ]; then
  replace=1
  shift
fi
if [ $# -ne 0 ]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
DATABASE=zardonix
READER=zardonix_ro
# The schema files: beside the script where it is installed
# (share/zeprink/schema/), in the tree's schema/ where it is run from there.
here=$(cd "$(dirname "$0")" && pwd)
schema_dir=$here/schema
[ -d "$schema_dir" ] || schema_dir=$here/../schema
schema_file=$schema_dir/mariadb.sql
demo_file=$schema_dir/demo_data.sql
for f in "$schema_file" "$demo_file"; do
  [ -r "$f" ] || { echo "mariadb_load_demo: $f not found" >&2; exit 1; }
done

socket=()
if [ -n "${ZEPRINK_MARIADB_SOCKET:-}" ]; then socket=(--socket="$ZEPRINK_MARIADB_SOCKET"); fi
admin() { mariadb "${socket[@]}" --user=root --default-character-set=latin1 --batch --skip-column-names "$@"; }

exists=$(admin -e "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '$DATABASE'") || {
  echo "mariadb_load_demo: cannot reach the server as its administrator (root through its socket)" >&2
  exit 1
}
if [ "$exists" != 0 ] && [ "$replace" = 0 ]; then
  echo "mariadb_load_demo: the database $DATABASE exists; --replace drops and rebuilds it" >&2
  exit 1
fi

password=${ZEPRINK_READER_PASSWORD:-}
reader_exists=$(admin -e "SELECT COUNT(*) FROM mysql.user WHERE User = '$READER' AND Host = 'localhost'")
generated=0
if [ -z "$password" ] && [ "$reader_exists" = 0 ]; then
  password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  generated=1
fi
case "$password" in *"'"* | *"\\"*)
  echo "mariadb_load_demo: the password must not hold a quote or a backslash" >&2; exit 1 ;;
esac

{
  # The statements as the program reads them: no backslash escapes, strict values.
  echo "SET SESSION sql_mode = 'PIPES_AS_CONCAT,ANSI_QUOTES,NO_BACKSLASH_ESCAPES,STRICT_ALL_TABLES';"
  if [ "$replace" = 1 ]; then echo "DROP DATABASE IF EXISTS $DATABASE;"; fi
  echo "CREATE DATABASE $DATABASE CHARACTER SET latin1 COLLATE latin1_nopad_bin;"
  echo "USE $DATABASE;"
  cat "$schema_file"
  echo
  # The schema's tables are in lower case; the demo rows name them as the
  # statements do.
  sed 's/^INSERT INTO \([A-Za-z0-9_]*\)/INSERT INTO \L\1/' "$demo_file"
  echo
  if [ -n "$password" ]; then
    echo "CREATE USER IF NOT EXISTS '$READER'@'localhost';"
    echo "ALTER USER '$READER'@'localhost' IDENTIFIED BY '$password';"
  fi
  echo "GRANT SELECT ON $DATABASE.* TO '$READER'@'localhost';"
} | admin >/dev/null || {
  echo "mariadb_load_demo: loading failed" >&2
  exit 1
}

echo "mariadb_load_demo: database $DATABASE with the demo data loaded; read-only login $READER@localhost"
if [ "$generated" = 1 ]; then echo "mariadb_load_demo: password of $READER: $password"; fi
