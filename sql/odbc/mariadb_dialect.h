// The MariaDB/MySQL dialect of the program's Oracle statement texts.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zx::odbc {

// The MariaDB text of an Oracle statement (INTO clause removed), its :bN
// placeholders as `?` in order of appearance; false when the text cannot be
// read.
bool TranslateForMariaDb(std::string_view oracleText, std::string& mariaText, int& parameterCount);

// Statements a MariaDB session runs once after it connects.
std::span<const std::string_view> MariaDbSessionSetup();

}  // namespace zx::odbc
