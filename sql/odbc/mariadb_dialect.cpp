// The placeholders only: the statements' Oracle functions and ordering are
// not rewritten yet.
#include "sql/odbc/mariadb_dialect.h"

#include "sql/oracle_sql.h"

namespace zx::odbc {

bool TranslateForMariaDb(std::string_view oracleText, std::string& mariaText, int& parameterCount) {
  oracle::Tokens tokens;
  if (!oracle::Tokenize(oracleText, tokens)) return false;
  parameterCount = oracle::ReplacePlaceholders(tokens, [](int) { return std::string("?"); });
  mariaText = oracle::Render(tokens);
  return true;
}

std::span<const std::string_view> MariaDbSessionSetup() { return {}; }

}  // namespace zx::odbc
