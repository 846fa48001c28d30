// The engine check of zeprink-explain: whether the site's database engine
// and driver give what the program needs. Every statement of the system runs
// once with inputs taken from the database, and every DNL function runs once
// into memory with the lookup streams on and once with them off.
#pragma once

#include <string>

#include "sql/session.h"

namespace zx::explain {

// Runs the check on the connected session and appends one line per
// statement and per DNL function (UTF-8, German) and a summary to `text`.
// Returns the number of findings: a statement that failed with a code other
// than "no row" (1403), a writer that failed, or a DNL function whose file or
// messages differ between the two runs.
int CheckEngine(SqlSession& session, std::string& text);

}  // namespace zx::explain
