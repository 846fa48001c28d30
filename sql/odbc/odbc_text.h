// Text as the ODBC driver takes it: the wide (UTF-16) form of the program's
// Windows-1252 text.
#pragma once

#include <sql.h>

#include <string>
#include <string_view>

#include "base/win1252.h"

namespace zx::odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC wide text is UTF-16");

inline std::u16string WideOf(std::string_view win1252) {
  std::u16string wide;
  AppendWin1252AsUtf16(win1252, wide);
  return wide;
}

// The buffer of `text` as the driver's wide characters; valid while `text`
// is not changed.
inline SQLWCHAR* Wide(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

}  // namespace zx::odbc
