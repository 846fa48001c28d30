// The run driver seen from outside: command line, configuration, connection
// errors, the DNL file modes and its atomic replacement.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/config_cipher.h"
#include "tests/support/e2e.h"
#include "tests/support/pg_fixture.h"

namespace zx::test {
namespace {

// The usage text printed right after the parameter count when fewer than four parameters are
// given. The tests compare it exactly, so its space before the newline on the first line and every
// line break are part of the expected output.
const std::string kUsage =
    "Aufruf: ZEPRINK [Param1] [Param2] [Param3] [Param4] /d \n"
    "Param1: DNL-Funktion\n"
    "Param2: Terminal-Name\n"
    "Param3: Pfad der DNL-Datei\n"
    "Param4: 1: neu 0: dran h\xE4ngen\n";
// Every run that gets past the connection starts its standard output with this line, so the
// expected outputs below prepend it.
const std::string kConnected = "Mit Datenbank verbunden! Schema: ZARDONIX\n";
// The count line for a run that read no badge at all, as when the database holds only the terminal
// row.
const std::string kEmptyCount = "Ausweise gesamt: 0 davon in Datei gestellt: 0\n";

// One badge valid today with a time right on terminal T1 and one without
// any right, so that "/d" shows in the output.
const std::string kTwoBadges =
    "INSERT INTO Zdx1140Trm (TrmNam, TrmMod, TrmSal) VALUES ('T1', '7600-000', 'S1');\n"
    "INSERT INTO Zdx301Asw (AswNum, AswGvo, AswPnr, AswBkl) VALUES ('100', '2000-01-01 00:00:00', 'P100', 'Z');\n"
    "INSERT INTO Zdx113Awv (AwvNum, AwvSto) VALUES ('100', 7);\n"
    "INSERT INTO Zdx301Asw (AswNum, AswGvo, AswPnr) VALUES ('200', '2000-01-01 00:00:00', 'P200');\n"
    "INSERT INTO Zdx113Awv (AwvNum, AwvSto) VALUES ('200', 7);\n"
    "INSERT INTO MGSST35P (M35Trm, M35Bkl, M35Bch) VALUES ('T1', 'Z', '1');\n"
    "INSERT INTO Zdx301Awb (AwbAsw, AwbBkl) VALUES ('100', 'Z');\n";
// The single record that badge 100 of kTwoBadges yields: quoted fields separated by commas, ended
// by CR LF. Badge 200 has no right and yields no record.
const std::string kBadge100Line =
    "\"100\",\"20000101\",\"\",\"00007\",\"1\",\"0\",\"1\",\"S1\",\"001\",\"Z  \",\"\",\"100\",\"0\",\"\"\r\n";
// The count that matches kTwoBadges: two badges read, one of them written to the file.
const std::string kCount21 = "Ausweise gesamt: 2 davon in Datei gestellt: 1\n";

// Below four parameters the run exits with 255. It prints the count immediately followed by the
// usage text, with no separator, and creates no DNL file: none existed before (oldDnl is nullopt)
// and r.dnl has no value afterwards.
TEST(DriverCommandLine, TooFewParametersPrintUsageJoinedToTheCount) {
  const struct {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{}, "Anzahl Parameter(mind. 4) unterschritten! AnzParam: 0" + kUsage},
      {{"IDSTAMM"}, "Anzahl Parameter(mind. 4) unterschritten! AnzParam: 1" + kUsage},
      {{"IDSTAMM", "T1", "@DNL"}, "Anzahl Parameter(mind. 4) unterschritten! AnzParam: 3" + kUsage},
  };
  // Each case runs with an empty database script and no configuration override, so the refusal can
  // only come from the parameter count.
  for (const auto& c : cases) {
    E2eResult r = RunZeprink({.rowsSql = "", .args = c.args, .oldDnl = std::nullopt, .config = std::nullopt});
    EXPECT_EQ(r.exitStatus, 255) << c.args.size();
    EXPECT_EQ(r.out, c.expected) << c.args.size();
    EXPECT_FALSE(r.dnl.has_value()) << c.args.size();
  }
}

// --help and --version work only when spelled exactly so and given as the only parameter.
// "--HELP", or "--help" followed by a second parameter, falls back to the parameter-count refusal.
// With four parameters, "--version" is taken as the DNL function and refused as unknown.
TEST(DriverCommandLine, HelpAndVersionOnlyAsTheOnlyParameter) {
  const struct {
    std::vector<std::string> args;
    int exitStatus;
    // The exact start of standard output, compared by prefix so that the version text may go on
    // with build-specific version numbers.
    std::string outStart;
    // Pieces that must occur anywhere in the output, e.g. the list of functions, the configuration
    // path and the refusal status 255 in the help text.
    std::vector<std::string> outHolds;
  } cases[] = {
      {{"--help"}, 0, "Aufruf: zeprink [--config DATEI] [--report DATEI] [--metrics DATEI] DNL-FUNKTION TERMINAL DNL-DATEI MODUS [/d]\n",
       {"MGDNL17P, MGDNL18P, MGDNL31P, MGDNL60P oder IDSTAMM", "../../files/morvalent.ini", "255"}},
      {{"--version"}, 0, "zeprink ", {"\nDatenbanken: SQLite 3.", ", libpq "}},
      {{"--HELP"}, 255, "Anzahl Parameter(mind. 4) unterschritten! AnzParam: 1" + kUsage, {}},
      {{"--help", "T1"}, 255, "Anzahl Parameter(mind. 4) unterschritten! AnzParam: 2" + kUsage, {}},
      {{"--version", "T1", "@DNL", "1"}, 255, "Unbekannte DNL-Funktion: --version!\n", {}},
  };
  for (const auto& c : cases) {
    // Every case starts from a DNL file holding "old", and it must still hold "old" afterwards:
    // help, version and refusals alike leave it untouched.
    const E2eResult r = RunZeprink({.args = c.args, .oldDnl = "old"});
    EXPECT_EQ(r.exitStatus, c.exitStatus) << c.args[0];
    EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart) << c.args[0] << ": " << r.out;
    for (const std::string& part : c.outHolds) EXPECT_NE(r.out.find(part), std::string::npos) << part;
    EXPECT_EQ(r.dnl, "old") << c.args[0];
  }
}

// Refusals found from the parameters alone exit 255 before the DNL file is touched. These are an
// unknown function, where the match is exact so a suffix makes the name unknown, and a terminal
// name longer than 255 characters.
TEST(DriverCommandLine, RefusalsLeaveTheDnlFileAlone) {
  // 256 characters, one more than the limit the message names.
  const std::string longName(256, 'T');
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {"unknown function", {"MGDNL99P", "T1", "@DNL", "1"}, "Unbekannte DNL-Funktion: MGDNL99P!\n"},
      {"function name with a suffix", {"IDSTAMMX", "T1", "@DNL", "1"}, "Unbekannte DNL-Funktion: IDSTAMMX!\n"},
      {"terminal name of 256 characters", {"IDSTAMM", longName, "@DNL", "1"},
       "Terminal-Name zu lang (mehr als 255 Zeichen): " + longName + "\n"},
  };
  for (const auto& c : cases) {
    // The database holds valid badges, so the refusal cannot stem from an empty database.
    E2eResult r = RunZeprink({.rowsSql = kTwoBadges, .args = c.args, .oldDnl = "old content", .config = std::nullopt});
    EXPECT_EQ(r.exitStatus, 255) << c.what;
    EXPECT_EQ(r.out, c.expected) << c.what;
    EXPECT_EQ(r.dnl, "old content") << c.what;
    EXPECT_TRUE(r.leftover.empty()) << c.what;
  }
}

// A failed connection prints "DB-Connect-Error:" with a negative code, the login, the password
// masked as *** (nothing at all when it is empty), the net service name and the schema. The schema
// is cut at its ';', so "NOSUCH;" shows as NOSUCH. A one-character schema and a missing SCHEMA key
// both show an empty schema and give -922.
TEST(DriverConnection, FailuresPrintTheCodeWithoutThePassword) {
  using Config = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* what;
    Config config;
    // The net service name between prefix and suffix is not fixed by the case, so only the two
    // ends are compared.
    std::string expectedPrefix;  // followed by the net service name and the rest
    std::string expectedSuffix;
  } cases[] = {
      {"unknown schema",
       {{"LOGIN", "zeprink"}, {"PASS", "@PASS"}, {"NET8", "@NET8"}, {"DB_SYSTEM", "X"}, {"SCHEMA", "NOSUCH;"}},
       "DB-Connect-Error: -1435!Name:zeprink Pwd:*** Net:", " Schema:NOSUCH\n"},
      {"schema of one character is empty",
       {{"LOGIN", "zeprink"}, {"PASS", "@PASS"}, {"NET8", "@NET8"}, {"DB_SYSTEM", "X"}, {"SCHEMA", "Z"}},
       "DB-Connect-Error: -922!Name:zeprink Pwd:*** Net:", " Schema:\n"},
      {"missing schema key",
       {{"LOGIN", "zeprink"}, {"PASS", "@PASS"}, {"NET8", "@NET8"}},
       "DB-Connect-Error: -922!Name:zeprink Pwd:*** Net:", " Schema:\n"},
      {"missing database file",
       {{"LOGIN", "zeprink"}, {"PASS", ""}, {"NET8", "sqlite:/nonexistent/zardonix.db"}, {"DB_SYSTEM", "X"}, {"SCHEMA", "ZARDONIX;"}},
       "DB-Connect-Error: -12154!Name:zeprink Pwd: Net:", " Schema:ZARDONIX\n"},
  };
  for (const auto& c : cases) {
    E2eResult r = RunZeprink({.rowsSql = kTwoBadges, .args = {"IDSTAMM", "T1", "@DNL", "1"}, .oldDnl = "old", .config = c.config});
    EXPECT_EQ(r.exitStatus, 255) << c.what;
    // Checked first because with a shorter output, r.out.size() minus the suffix size would wrap
    // around, and substr would throw out_of_range instead of failing the expectation.
    ASSERT_GE(r.out.size(), c.expectedPrefix.size() + c.expectedSuffix.size()) << c.what << ": " << r.out;
    EXPECT_EQ(r.out.substr(0, c.expectedPrefix.size()), c.expectedPrefix) << c.what << ": " << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - c.expectedSuffix.size()), c.expectedSuffix) << c.what << ": " << r.out;
    // geheim serves as the password value in this file's configuration records; it must never
    // reach the output, whatever the failure.
    EXPECT_EQ(r.out.find("geheim"), std::string::npos) << c.what;
    EXPECT_EQ(r.dnl, "old") << c.what;
  }
}

// Against a real PostgreSQL server, each refusal maps to its own code. A wrong password gives
// -1017, an unknown service -12154, a port with no listener -12541, and a client library that is
// missing or lacks PQclear -12560. Standard output gets the same masked line as above; standard
// error gets a reason followed by libpq's own words.
TEST(DriverConnection, ServerRefusalsPrintTheCodeWithoutThePassword) {
  // Named explicitly, these connections go to the database server on both
  // runs of the case.
  PgDatabase db;
  ZX_REQUIRE_PG(db);
  // A connection URL naming the fixture's database through the test server's service.
  const std::string service = "postgresql:///" + db.name() + "?service=" + TestServer().service;
  const struct {
    const char* what;
    std::string password;
    std::string net8;
    int code;
    // The client library the run loads (ZEPRINK_LIBPQ), where not libpq.
    const char* library = nullptr;
    // Text standard error must contain. The empty default always passes, because find("") returns
    // 0, never npos.
    const char* words = "";
  } cases[] = {
      {"wrong password", "wrong_pw", service, -1017},
      {"unknown service", TestServer().password, "zx_no_such_service", -12154},
      {"no server listening", TestServer().password, "postgresql://127.0.0.1:1/zeprink_test", -12541},
      {"no client library", TestServer().password, service, -12560, "/nonexistent/libpq.so.5",
       "the PostgreSQL client library cannot be loaded: /nonexistent/libpq.so.5"},
      {"a library that is not libpq", TestServer().password, service, -12560, "libsqlite3.so.0",
       "the PostgreSQL client library libsqlite3.so.0 lacks PQclear"},
  };
  for (const auto& c : cases) {
    // The optional is scoped to this iteration, so the variable is set only while running a case
    // that names a library.
    std::optional<ScopedEnv> library;
    if (c.library != nullptr) library.emplace("ZEPRINK_LIBPQ", c.library);
    E2eResult r = RunZeprink({.rowsSql = kTwoBadges,
                              .args = {"IDSTAMM", "T1", "@DNL", "1"},
                              .oldDnl = "old",
                              .config = std::vector<std::pair<std::string, std::string>>{
                                  {"LOGIN", TestServer().user}, {"PASS", c.password}, {"NET8", c.net8},
                                  {"DB_SYSTEM", "X"}, {"SCHEMA", "ZARDONIX;"}}});
    EXPECT_EQ(r.exitStatus, 255) << c.what;
    // The whole line is exact: login and net service name from the case, and the password masked
    // as *** even when it is the wrong one.
    EXPECT_EQ(r.out, "DB-Connect-Error: " + std::to_string(c.code) + "!Name:" + TestServer().user +
                         " Pwd:*** Net:" + c.net8 + " Schema:ZARDONIX\n")
        << c.what;
    EXPECT_EQ(r.dnl, "old") << c.what;
    EXPECT_TRUE(r.leftover.empty()) << c.what;
    // libpq's own words follow the reason's start.
    const std::string reason = "zeprink: Verbindung zur Datenbank \"" + c.net8 + "\" fehlgeschlagen: ";
    EXPECT_EQ(r.err.substr(0, reason.size()), reason) << c.what << ": " << r.err;
    // More than one character must follow the fixed start, so something beyond a bare newline is
    // present.
    EXPECT_GT(r.err.size(), reason.size() + 1) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.words), std::string::npos) << c.what << ": " << r.err;
  }
}

// An over-long enciphered NET8 value ends the run with 255 and a message naming the key and the
// configuration path, before any connection is tried; the DNL file stays "old".
TEST(DriverConnection, AnUnreadableConfigurationRecordEndsTheRunBeforeConnecting) {
  // NET8 enciphered into 208 digits does not fit the value field of 200:
  // neither cut nor passed over for an empty net service name (which would
  // connect to whatever database the client's defaults name).
  const std::string record = [] {
    // Builds the raw configuration text: for each key, a header line ";ZEPRINK;KEY;" followed by a
    // numbered line "n;KEY;hex" holding the enciphered value.
    std::string lines;
    const std::pair<const char*, std::string> values[] = {
        {"LOGIN", EncryptConfigValue("zeprink")},
        {"PASS", EncryptConfigValue("geheim")},
        {"NET8", EncryptConfigValue("sqlite:" + std::string(100, 'x'))},
        {"DB_SYSTEM", EncryptConfigValue("X")},
        {"SCHEMA", EncryptConfigValue("ZARDONIX;")},
    };
    // Pre-incremented in the loop, so the records are numbered from 1 to 5.
    int number = 0;
    for (const auto& [key, hex] : values) {
      lines += std::string(";ZEPRINK;") + key + ";\n" + std::to_string(++number) + ";" + key + ";" + hex + "\n";
    }
    return lines;
  }();
  // rawConfig replaces the pairs (config is nullopt), so the record reaches the run exactly as
  // built above.
  E2eResult r = RunZeprink({.rowsSql = kTwoBadges,
                            .args = {"IDSTAMM", "T1", "@DNL", "1"},
                            .oldDnl = "old",
                            .config = std::nullopt,
                            .rawConfig = record});
  EXPECT_EQ(r.exitStatus, 255);
  EXPECT_EQ(r.out, "Konfigurationseintrag NET8 in ../../files/morvalent.ini zu lang oder ungueltig!\n");
  EXPECT_EQ(r.dnl, "old");
  EXPECT_TRUE(r.leftover.empty());
}

// Function names match in any letter case (idstamm, IdStamm). Mode 1 rewrites the file and 0
// appends. Other text starting with 1 rewrites, with a warning, and any other text appends, with a
// warning. /d counts only in lower case and only as the fifth and last parameter. Extra parameters
// are named in a warning.
TEST(DriverRun, ModesOptionsAndLetterCase) {
  // What the run takes its parameters for stays; a mode other than 1 and 0,
  // a fifth parameter other than /d and parameters after it get a warning
  // that says what was taken.
  const std::string appended = "zeprink: Warnung: Modus \"21\" ist weder 1 noch 0: die Datei wird "
                               "angehaengt (nur 1 schreibt sie neu)\n";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::optional<std::string> oldDnl;
    std::string expectedOut;
    std::string expectedDnl;
    // What standard error must hold; compared whole except for the /d case.
    std::string expectedErr;
  } cases[] = {
      {"new file", {"IDSTAMM", "T1", "@DNL", "1"}, "old\r\n", kConnected + kCount21, kBadge100Line, ""},
      {"new file for any text starting with 1", {"idstamm", "T1", "@DNL", "10"}, "old\r\n", kConnected + kCount21, kBadge100Line,
       "zeprink: Warnung: Modus \"10\" gilt als 1 (beginnt mit 1): die Datei wird neu geschrieben\n"},
      {"append", {"IdStamm", "T1", "@DNL", "0"}, "old\r\n", kConnected + kCount21, "old\r\n" + kBadge100Line, ""},
      {"append for any other text", {"IDSTAMM", "T1", "@DNL", "21"}, "old\r\n", kConnected + kCount21, "old\r\n" + kBadge100Line,
       appended},
      {"a typed l appends", {"IDSTAMM", "T1", "@DNL", "l"}, "old\r\n", kConnected + kCount21, "old\r\n" + kBadge100Line,
       "zeprink: Warnung: Modus \"l\" ist weder 1 noch 0: die Datei wird angehaengt (nur 1 schreibt sie neu)\n"},
      {"append creates a missing file", {"IDSTAMM", "T1", "@DNL", "0"}, std::nullopt, kConnected + kCount21, kBadge100Line, ""},
      {"/d sets Verbose",
       {"IDSTAMM", "T1", "@DNL", "1", "/d"}, std::nullopt,
       kConnected + "Aws: 100 Zeitberechtigung: 1\nAws: 200 Zeitberechtigung: 0\n"
                    "Ausweis 200 ohne Zeit-/Zutrittsberechtigung auf Terminal T1\n" + kCount21,
       kBadge100Line, "zeprink: Anweisungen: "},
      {"/D in capitals does not", {"IDSTAMM", "T1", "@DNL", "1", "/D"}, std::nullopt, kConnected + kCount21, kBadge100Line,
       "zeprink: Warnung: Parameter 5 \"/D\" ist nicht /d (nur klein geschrieben): keine Diagnosezeilen\n"},
      {"/d as fifth of six does not", {"IDSTAMM", "T1", "@DNL", "1", "/d", "x"}, std::nullopt, kConnected + kCount21, kBadge100Line,
       "zeprink: Warnung: /d wirkt nur als letzter Parameter: keine Diagnosezeilen\n"
       "zeprink: Warnung: 1 Parameter nach dem fuenften nicht beachtet: x\n"},
      {"another fifth and a sixth", {"IDSTAMM", "T1", "@DNL", "0", "x", "y z"}, std::nullopt, kConnected + kCount21, kBadge100Line,
       "zeprink: Warnung: Parameter 5 \"x\" ist nicht /d: keine Diagnosezeilen\n"
       "zeprink: Warnung: 1 Parameter nach dem fuenften nicht beachtet: y z\n"},
  };
  // Every case completes with status 0 and kTwoBadges, so the DNL content shows only whether the
  // old content was kept in front.
  for (const auto& c : cases) {
    E2eResult r = RunZeprink({.rowsSql = kTwoBadges, .args = c.args, .oldDnl = c.oldDnl, .config = std::nullopt});
    EXPECT_EQ(r.exitStatus, 0) << c.what;
    EXPECT_EQ(r.out, c.expectedOut) << c.what;
    EXPECT_EQ(r.dnl, c.expectedDnl) << c.what;
    EXPECT_TRUE(r.leftover.empty()) << c.what;
    // /d adds its statement counts: only the start is fixed.
    EXPECT_EQ(r.err.substr(0, c.expectedErr.size()), c.expectedErr) << c.what;
    // Only exactly five parameters ending in /d turn diagnostics on; every other case must match
    // standard error whole.
    if (c.args.size() != 5 || c.args[4] != "/d") {
      EXPECT_EQ(r.err, c.expectedErr) << c.what;
    }
  }
}

// A lower-case schema still connects, as kConnected shows ZARDONIX. A terminal without badges then
// gives an empty file replacing "old" (mode 1) and the count 0 of 0.
TEST(DriverRun, LowerCaseSchemaIsUpperCasedAndEmptyDatabaseGivesEmptyFile) {
  E2eResult r = RunZeprink({.rowsSql = "INSERT INTO Zdx1140Trm (TrmNam) VALUES ('T1');\n",
                            .args = {"IDSTAMM", "T1", "@DNL", "1"},
                            .oldDnl = "old",
                            .config = std::vector<std::pair<std::string, std::string>>{
                                {"LOGIN", "zeprink"}, {"PASS", "@PASS"}, {"NET8", "@NET8"}, {"DB_SYSTEM", "S"}, {"SCHEMA", "zardonix;"}}});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, kConnected + kEmptyCount);
  EXPECT_EQ(r.dnl, "");
}

// Terminal refusals, each after the connection line. A name in neither table is unknown, as is a
// name in another letter case. Two valid rows are refused as duplicates; the TrmSta row does not
// add a third. An unreadable Zdx115Tfz gives SQLCode -942, whether or not the name is in the
// terminal table. An unusable DNL path is reported before any terminal check: with an empty
// database, T1 would otherwise be unknown.
TEST(DriverTerminal, NamesTheSystemDoesNotKnowOrCannotTellApartAreRefused) {
  const std::string validT1 = "INSERT INTO Zdx1140Trm (TrmNam, TrmMod, TrmSal) VALUES ('T1', 'M', 'S');\n";
  const struct {
    const char* what;
    std::string rows;
    std::vector<std::string> args;
    std::string expected;  // after the connection line
  } cases[] = {
      {"in neither table", "", {"IDSTAMM", "T1", "@DNL", "1"}, "Terminal T1 unbekannt!\n"},
      {"in another letter case, append mode", validT1 + "INSERT INTO Zdx115Tfz (TfzTrm) VALUES ('T1');\n",
       {"MGDNL60P", "t1", "@DNL", "0"}, "Terminal t1 unbekannt!\n"},
      {"two valid rows (an invalid third does not count)",
       validT1 + validT1 + "INSERT INTO Zdx1140Trm (TrmNam, TrmSta) VALUES ('T1', 4);\n",
       {"MGDNL17P", "T1", "@DNL", "1"}, "Terminal T1 mehrfach vorhanden!\n"},
      {"the assignment table cannot be read (known terminal)", validT1 + "DROP TABLE Zdx115Tfz;\n",
       {"IDSTAMM", "T1", "@DNL", "1"}, "Terminal T1 konnte nicht gelesen werden! SQLCode:-942\n"},
      {"the assignment table cannot be read (name not in the terminal table)", "DROP TABLE Zdx115Tfz;\n",
       {"IDSTAMM", "T2", "@DNL", "1"}, "Terminal T2 konnte nicht gelesen werden! SQLCode:-942\n"},
      {"an unusable DNL file is reported first", "", {"IDSTAMM", "T1", "/nonexistent-dir/x.dnl", "1"},
       "Downloadfile /nonexistent-dir/x.dnl konnte nicht geoeffnet werden!\n"},
  };
  for (const auto& c : cases) {
    E2eResult r = RunZeprink({.rowsSql = c.rows, .args = c.args, .oldDnl = "old\r\n", .config = std::nullopt});
    EXPECT_EQ(r.exitStatus, 255) << c.what;
    // Each message follows the connection line, so all of these checks run after connecting.
    EXPECT_EQ(r.out, kConnected + c.expected) << c.what;
    EXPECT_EQ(r.dnl, "old\r\n") << c.what;
    EXPECT_TRUE(r.leftover.empty()) << c.what;
  }
}

// Each refusal also writes one reason line starting with "zeprink: " to standard error. Where the
// database's words follow, the line must go on past the fixed start. Every standard error the
// harness returns for the case is checked alike.
TEST(DriverReasons, EveryFailedRunSaysWhyOnStandardError) {
  using Config = std::vector<std::pair<std::string, std::string>>;
  const Config missingDatabase = {{"LOGIN", "zeprink"}, {"PASS", "x"}, {"NET8", "sqlite:/nonexistent/zardonix.db"},
                                  {"DB_SYSTEM", "X"}, {"SCHEMA", "ZARDONIX;"}};
  const Config relativeDatabase = {{"LOGIN", "zeprink"}, {"PASS", "x"}, {"NET8", "sqlite:nosuch.db"},
                                   {"DB_SYSTEM", "X"}, {"SCHEMA", "ZARDONIX;"}};
  const Config unknownSchema = {{"LOGIN", "zeprink"}, {"PASS", "@PASS"}, {"NET8", "@NET8"},
                                {"DB_SYSTEM", "X"}, {"SCHEMA", "NOSUCH;"}};
  // The badge cursor's fetch of ZZZ fails: its AswAtp does not fit 32 bits.
  const std::string brokenBadge =
      kTwoBadges +
      "INSERT INTO Zdx301Asw (AswNum, AswGvo, AswAtp) VALUES ('ZZZ', '2000-01-01 00:00:00', 3000000000);\n"
      "INSERT INTO Zdx113Awv (AwvNum, AwvSto) VALUES ('ZZZ', 7);\n";
  const struct {
    const char* what;
    E2eOptions options;
    // Only the start is compared; databaseWords says whether more text must follow it.
    std::string reason;  // the line's start; the database's own words may follow
    bool databaseWords;  // more text must follow
  } cases[] = {
      {"too few parameters", {.args = {"IDSTAMM"}}, "zeprink: 1 Parameter, mindestens 4 noetig", false},
      {"unknown function", {.args = {"MGDNL99P", "T1", "@DNL", "1"}},
       "zeprink: DNL-Funktion MGDNL99P gibt es nicht; bekannt sind MGDNL17P, MGDNL18P, MGDNL31P, MGDNL60P, "
       "IDSTAMM\n",
       false},
      {"no configuration file", {.args = {"IDSTAMM", "T1", "@DNL", "1"}, .noConfigFile = true},
       "zeprink: Konfigurationsdatei @ROOT/files/morvalent.ini nicht lesbar (No such file or directory), "
       "daher keine Anmeldedaten\n",
       false},
      {"no database file", {.args = {"IDSTAMM", "T1", "@DNL", "1"}, .config = missingDatabase},
       "zeprink: Verbindung zur Datenbank \"sqlite:/nonexistent/zardonix.db\" fehlgeschlagen: ", true},
      {"a relative database path, shown absolute", {.args = {"IDSTAMM", "T1", "@DNL", "1"}, .config = relativeDatabase},
       "zeprink: Verbindung zur Datenbank \"sqlite:nosuch.db\" fehlgeschlagen: @ROOT/site/run/nosuch.db: No "
       "such file or directory\n", false},
      {"unknown schema", {.args = {"IDSTAMM", "T1", "@DNL", "1"}, .config = unknownSchema},
       "zeprink: Schema \"NOSUCH\" nicht einstellbar: ", true},
      {"DNL file in a missing directory", {.args = {"IDSTAMM", "T1", "/nonexistent-dir/x.dnl", "1"}},
       "zeprink: Downloadfile /nonexistent-dir/x.dnl: Verzeichnis /nonexistent-dir: No such file or "
       "directory (keine temporaere Datei moeglich)\n", false},
      {"unknown terminal", {.args = {"IDSTAMM", "TX", "@DNL", "1"}},
       "zeprink: Terminal TX steht weder in Zdx1140Trm noch in Zdx115Tfz", false},
      {"terminal lookup fails",
       {.rowsSql = "DROP TABLE Zdx115Tfz;", .args = {"IDSTAMM", "TX", "@DNL", "1"}},
       "zeprink: SQL-Anweisung \"Terminalnamen in Zdx115Tfz suchen\" fehlgeschlagen, SQLCode -942: ", true},
      {"badge fetch fails in the writer", {.rowsSql = brokenBadge, .args = {"IDSTAMM", "T1", "@DNL", "1"}},
       "zeprink: SQL-Anweisung \"gueltige Ausweise lesen (Ausweiscursor)\" fehlgeschlagen, SQLCode -1455: ", true},
  };
  for (const auto& c : cases) {
    // Defaults shared by all cases: kTwoBadges when a case gives no rows of its own, and "old" as
    // the DNL file.
    E2eOptions options = c.options;
    if (options.rowsSql.empty()) options.rowsSql = kTwoBadges;
    options.oldDnl = "old";
    const E2eResult r = RunZeprink(options);
    EXPECT_EQ(r.exitStatus, 255) << c.what;
    // r.err and each entry of otherErr are checked against the same reason.
    std::vector<std::string> runs = r.otherErr;
    runs.insert(runs.begin(), r.err);
    for (const std::string& err : runs) {
      EXPECT_EQ(err.substr(0, c.reason.size()), c.reason) << c.what << ": " << err;
      if (c.databaseWords) {
        // Beyond a bare newline, so the database's own words are really there.
        EXPECT_GT(err.size(), c.reason.size() + 1) << c.what << ": " << err;
      }
      EXPECT_EQ(err.find("geheim"), std::string::npos) << c.what;
    }
  }
}

// A configuration file readable by group or others (0640, 0604) draws a warning naming its mode.
// Group write without read (0620) and 0600 draw none. In every case the run goes on and writes its
// count.
TEST(DriverRun, AConfigurationFileOthersMayReadIsWarnedAboutAndTheRunGoesOn) {
  const struct {
    unsigned mode;
    std::string err;
  } cases[] = {
      {0640, "zeprink: Warnung: Konfigurationsdatei @ROOT/files/morvalent.ini ist fuer Gruppe oder andere "
             "lesbar (Modus 0640); chmod 600 empfohlen\n"},
      {0604, "zeprink: Warnung: Konfigurationsdatei @ROOT/files/morvalent.ini ist fuer Gruppe oder andere "
             "lesbar (Modus 0604); chmod 600 empfohlen\n"},
      {0620, ""},  // writable by the group, but not readable: nothing leaks
      {0600, ""},
  };
  for (const auto& c : cases) {
    const E2eResult r =
        RunZeprink({.rowsSql = kTwoBadges, .args = {"IDSTAMM", "T1", "@DNL", "1"}, .configMode = c.mode});
    EXPECT_EQ(r.exitStatus, 0) << c.mode;
    EXPECT_EQ(r.out, kConnected + kCount21) << c.mode;
    EXPECT_EQ(r.err, c.err) << c.mode;
  }
}

// With a DNL path in a missing directory, the run connects, reports the file, and exits 255.
TEST(DriverRun, UnopenableDnlFileIsReported) {
  E2eResult r = RunZeprink({.rowsSql = kTwoBadges, .args = {"IDSTAMM", "T1", "/nonexistent-dir/x.dnl", "1"}, .oldDnl = std::nullopt, .config = std::nullopt});
  EXPECT_EQ(r.exitStatus, 255);
  EXPECT_EQ(r.out, kConnected + "Downloadfile /nonexistent-dir/x.dnl konnte nicht geoeffnet werden!\n");
}

// Badges 1000..1249 without rights make "/d" print several buffers of
// messages before badge 999, which has a time right, is read; their number
// also takes the cursor beyond one batch of rows.
std::string ManyMessagesThenBadge999() {
  // kTwoBadges, then 250 badges (1000 to 1249) with a validity row but no right, then badge 999
  // with right Z on terminal T1.
  std::string rows = kTwoBadges;
  for (int i = 0; i < 250; ++i) {
    const std::string number = std::to_string(1000 + i);
    rows += "INSERT INTO Zdx301Asw (AswNum, AswGvo, AswPnr) VALUES ('" + number + "', '2000-01-01 00:00:00', 'P" +
            number + "');\nINSERT INTO Zdx113Awv (AwvNum, AwvSto) VALUES ('" + number + "', 7);\n";
  }
  rows +=
      "INSERT INTO Zdx301Asw (AswNum, AswGvo, AswPnr, AswBkl) VALUES ('999', '2000-01-01 00:00:00', 'P999', 'Z');\n"
      "INSERT INTO Zdx113Awv (AwvNum, AwvSto) VALUES ('999', 7);\n"
      "INSERT INTO Zdx301Awb (AwbAsw, AwbBkl) VALUES ('999', 'Z');\n";
  return rows;
}

TEST(DriverRun, StandardOutputThatCannotBeWrittenLeavesTheRunIntact) {
  // Closed at the start, the run's messages must not end up in whatever the
  // program opens next (the database connection, the DNL file). A pipe whose
  // reader has gone must not end the run half-way: the messages are lost,
  // the DNL file is written as ever.
  std::string badge999Line = kBadge100Line;
  // Derives badge 999's record from badge 100's by replacing every "100". Searching on from `at`
  // is safe because "999" holds no "100". In kBadge100Line this hits exactly the two "100" fields;
  // "20000101" and "00007" contain no "100".
  for (size_t at = badge999Line.find("100"); at != std::string::npos; at = badge999Line.find("100", at))
    badge999Line.replace(at, 3, "999");
  // Closed at the start, or a pipe whose reader is gone: both must still end with status 0.
  for (const StdoutMode mode : {StdoutMode::kClosed, StdoutMode::kReaderGone}) {
    SCOPED_TRACE(mode == StdoutMode::kClosed ? "closed" : "reader gone");
    E2eResult r = RunZeprink({.rowsSql = ManyMessagesThenBadge999(),
                              .args = {"IDSTAMM", "T1", "@DNL", "1", "/d"},
                              .oldDnl = "old",
                              .config = std::nullopt,
                              .stdoutMode = mode});
    EXPECT_EQ(r.exitStatus, 0);
    // Nothing reaches the reader in either mode; the messages of /d are lost.
    EXPECT_EQ(r.out, "");
    // Both records in the order read, badge 100 then badge 999, so the write loop ran past every
    // lost message to the last badge.
    EXPECT_EQ(r.dnl, kBadge100Line + badge999Line);
    EXPECT_TRUE(r.leftover.empty());
  }
}

}  // namespace
}  // namespace zx::test
