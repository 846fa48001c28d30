// The database engines the program reads through ODBC, each with its
// dialect of the program's Oracle statement texts, told apart by the name
// the driver gives for its database (SQLGetInfo SQL_DBMS_NAME).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql/postgres/pg_dialect.h"

namespace zx::odbc {

enum class Engine { kOracle, kPostgres, kMariaDb };

// The engine of a DBMS name ("Oracle", "PostgreSQL", "MariaDB", "MySQL",
// in any case); none for a database the program cannot read.
std::optional<Engine> EngineOf(std::string_view dbmsName);

// The engine's name in messages.
std::string_view EngineName(Engine engine);

// The text of an Oracle statement (INTO clause removed) for `engine`, with
// `?` placeholders; `order` gets, per `?` in order, the input (from 0) it
// takes (a rewrite may name one input twice). Oracle reads the text as the
// program writes it; PostgreSQL gets the server dialect (pg_dialect.h),
// MariaDB its own (mariadb_dialect.h). `streamKey`: the first ORDER BY item
// is a lookup stream's key, which PostgreSQL sorts in its own order
// (pg_dialect.h). False when the text cannot be read.
bool TranslateForOdbc(Engine engine, std::string_view oracleText, pg::ServerText serverText,
                      std::string& text, std::vector<int>& order, bool streamKey = false);

// `$1`, `$2`, ... of a PostgreSQL text as `?` in order, outside literals,
// quoted names and comments; `order` gets the input (from 0) of each.
// False when a `$` number is out of range.
bool DollarsToQuestionMarks(std::string_view text, std::string& out, std::vector<int>& order);

}  // namespace zx::odbc
