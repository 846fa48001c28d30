// The MariaDB dialect of the program's Oracle statement texts, and the
// session settings it counts on.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zx::odbc {

// The MariaDB text of an Oracle statement (INTO clause removed), for a
// session set up with MariaDbSessionSetup(), with Oracle's results:
//  - :bN placeholders become `?` in order of appearance; `parameterCount`
//    gets their number. Each input stays one `?` in its place (no rewrite
//    repeats an argument that holds a placeholder), so the inputs bind in
//    their order.
//  - Unquoted names are folded to lower case, as Oracle folds them to upper
//    case: the schema's tables are created in lower case, and the server
//    then finds them whether or not it compares table names ignoring case.
//  - SYSDATE is NOW(): the local time to the second, one point per statement.
//    trunc(d) is that day at 00:00:00, trunc of a number cut toward zero.
//    TO_CHAR(d, 'format') formats YYYY MM DD HH24 MI SS (in either case).
//  - NVL(a, b) gives b for NULL and for the empty text; SubStr counts as
//    Oracle's: position 0 as 1, a negative one from the end, a length below
//    1 or no characters left NULL, fractions cut.
//  - Every ORDER BY item sorts text by its Windows-1252 bytes, NULLs last
//    ascending and first descending, or as NULLS FIRST / NULLS LAST say. A
//    SELECT DISTINCT is sorted outside when its ORDER BY names columns only;
//    otherwise it keeps the server's order.
// Returns false when the text cannot be tokenized or rewritten.
bool TranslateForMariaDb(std::string_view oracleText, std::string& mariaText, int& parameterCount);

// The statements a MariaDB session runs once after it connects: Oracle's
// reading of the statements (`||` concatenates, "Name" is a name, a
// backslash is a plain character, strict values), the server's local time
// for SYSDATE, and literals in single bytes (latin1, which is Windows-1252)
// in the schema's byte collation. The connection's own character set (the
// driver's choice, or CHARSET= of its connection text: the driver refuses
// SET NAMES) is what results come in (TextForm, odbc_session.h).
std::span<const std::string_view> MariaDbSessionSetup();

}  // namespace zx::odbc
