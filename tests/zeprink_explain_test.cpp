// zeprink-explain on the demo site: a badge in the files and one out for each
// reason, on the embedded database and, with the same words, on PostgreSQL.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/config_file.h"
#include "queries/statements.h"
#include "tests/support/e2e.h"
#include "tests/support/mariadb_fixture.h"
#include "tests/support/odbc_fixture.h"
#include "tests/support/pg_fixture.h"
#include "tests/support/sqlite_fixture.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

// The outcome of one zeprink-explain run. A status of -1 means the program never started: either
// the temporary directory could not be made or the configuration could not be written.
struct ExplainRun {
  int status = -1;
  std::string out;
};

// Runs zeprink-explain as the program runs: in a working directory two
// levels below files/morvalent.ini, which names the database.
ExplainRun Explain(const std::string& netService, const std::string& password,
                   const std::vector<std::string>& args) {
  // If mkdtemp fails, the run is returned untouched with status -1. Every caller expects 0, 1 or
  // 255, so the failure shows up as a mismatch and is not silently passed over.
  ExplainRun run;
  char pattern[] = "/tmp/zeprink-explain-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return run;
  const fs::path root(made);
  // The program starts in root/site/run, so going up two levels reaches the temporary root, and
  // the configuration it finds is root/files/morvalent.ini, written just below.
  fs::create_directories(root / "site" / "run");
  fs::create_directories(root / "files");
  std::string error;
  // The same configuration shape serves every backend. Only NET8 (a sqlite, PostgreSQL, ODBC or
  // MariaDB net service) and PASS change from call to call.
  if (!WriteConfigFile((root / "files" / "morvalent.ini").string(),
                       {{"LOGIN", "zeprink"}, {"PASS", password}, {"NET8", netService},
                        {"DB_SYSTEM", "ORACLE"}, {"SCHEMA", "ZARDONIX;"}},
                       &error)) {
    // The status stays -1 and the write error is put into out, so the EXPECT on the status prints
    // why the program never ran.
    run.out = error;
  } else {
    run.status = RunProgram(ZEPRINK_EXPLAIN_BINARY, args, (root / "site" / "run").string(), run.out);
  }
  // The temporary tree is removed on both branches, so no case leaves a directory behind for the
  // next case.
  fs::remove_all(root);
  return run;
}

// What one explanation must contain. The strings in expected are searched for one by one as
// substrings, so their order in the output is not checked. A string that ends in "\n" also fixes
// where its line ends.
struct Case {
  const char* what;
  std::vector<std::string> args;
  std::vector<const char*> expected;  // lines (or parts of lines) of the explanation
};

// The list is built once and shared. The embedded and the PostgreSQL runs therefore walk the same
// cases in the same order, and their collected outputs line up index by index for the comparison
// at the end of the first test.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"in the file",
       {"HAUPTEINGANG", "10001"},
       {"Darum gilt die Zuordnungsform des Ausweiscursors",
        "  Zeile 1 in Zdx301Asw: gültig von 01.01.2020 bis 31.12.2040, Status (leer), Lizenz 10, "
        "Mandant 1: erfüllt die Bedingungen des Cursors.\n",
        "  Zeitberechtigung: ja, über die Klasse(n) 10.\n",
        "  Zutrittsberechtigung: ja, Zutrittsklassen '20 ', '10 '",
        "  Standort: Kurztext 'Ver'", "MGDNL17P: in der Datei, 2 Sätze.\n",
        "MGDNL18P: in der Datei, 1 Satz.\n", "MGDNL31P: in der Datei, 2 Sätze.\n",
        "MGDNL60P: in der Datei, 2 Sätze.\n", "IDSTAMM: in der Datei, 2 Sätze.\n", "PIN '****'"}},
      {"expired",
       {"--function", "IDSTAMM", "HAUPTEINGANG", "10019"},
       {": abgelaufen (nur bis 31.12.2019).\n", "IDSTAMM: NICHT in der Datei.\n"
                                                "  Grund: der Ausweiscursor liefert den Ausweis "
                                                "nicht (siehe oben).\n"}},
      {"not yet valid",
       {"--function", "IDSTAMM", "HAUPTEINGANG", "10020"},
       {": noch nicht gültig (erst ab 01.01.2041).\n", "IDSTAMM: NICHT in der Datei.\n"}},
      {"deleted badge row",
       {"--function", "mgdnl17p", "HAUPTEINGANG", "10010"},
       {"Status 4, Lizenz 10, Mandant 1: Status AswSta 4", "MGDNL17P: NICHT in der Datei.\n"}},
      {"blocked badge use",
       {"--function", "IDSTAMM", "HAUPTEINGANG", "10012"},
       {"AwvCod 8, Status (leer): gesperrt (AwvCod 8).\n", "IDSTAMM: NICHT in der Datei.\n"}},
      {"not assigned to the terminal",
       {"--function", "IDSTAMM", "HAUPTEINGANG", "10006"},
       {"keine gültige Zuordnungszeile des Terminals für Lizenz 12, Mandant 1.\n",
        "IDSTAMM: NICHT in der Datei.\n"}},
      {"no right on the terminal",
       {"HAUPTEINGANG", "10011"},
       {"  Zeitberechtigung: nein", "  Zutrittsberechtigung: nein",
        "IDSTAMM: NICHT in der Datei.\n  Grund: weder Zeit- noch Zutrittsberechtigung auf dem "
        "Terminal.\n  Meldung des Programms: Ausweis 10011 ohne Zeit-/Zutrittsberechtigung auf "
        "Terminal HAUPTEINGANG\n",
        "MGDNL31P: NICHT in der Datei.\n  Grund: keine Zutrittsberechtigung auf dem Terminal"}},
      {"time right only, so not in MGDNL31P",
       {"HAUPTEINGANG", "10014"},
       {"MGDNL31P: NICHT in der Datei.\n  Grund: keine Zutrittsberechtigung",
        "IDSTAMM: in der Datei, 1 Satz.\n", "  Standort: kein gültiger Standort"}},
      {"no personnel number, so not in MGDNL18P",
       {"--function", "MGDNL18P", "HAUPTEINGANG", "10008"},
       {"  Grund: keine Personalnummer (AswPnr)"}},
      {"an expired and a current period",
       {"--function", "IDSTAMM", "HAUPTEINGANG", "10005"},
       {"  Zeile 1 in Zdx301Asw: gültig von 01.01.2015 bis 31.12.2019",
        "  Zeile 2 in Zdx301Asw: gültig von 01.01.2020 bis 31.12.2040",
        "IDSTAMM: in der Datei, 1 Satz.\n"}},
      {"terminal without assignments",
       {"--function", "MGDNL31P", "WERKSTOR2", "10006"},
       {"  Darum liest der Ausweiscursor alle heute gültigen Ausweise (keine Zuordnungen).\n",
        "MGDNL31P: in der Datei"}},
  };
  return cases;
}

void ExpectExplanations(const std::string& netService, const std::string& password,
                        std::vector<std::string>* outputs) {
  for (const Case& c : Cases()) {
    // The trace names the case in every failure message, because all cases share one loop.
    SCOPED_TRACE(c.what);
    // Each case gets a fresh temporary site and a fresh run of the program, so one case's output
    // cannot leak into the next.
    const ExplainRun run = Explain(netService, password, c.args);
    EXPECT_EQ(run.status, 0) << run.out;
    for (const char* expected : c.expected) {
      // A missing expected string is reported together with the whole output, so the difference in
      // wording can be seen directly.
      EXPECT_NE(run.out.find(expected), std::string::npos) << "missing: " << expected << "\n"
                                                           << run.out;
    }
    // The output is kept in case order only when the caller asks for it; a null pointer skips
    // collection.
    if (outputs != nullptr) outputs->push_back(run.out);
  }
}

TEST(ZeprinkExplain, SaysWhyEachBadgeIsOrIsNotInTheFiles) {
  SqliteDatabase db(DemoRows());
  ASSERT_TRUE(db.ok()) << db.error();
  std::vector<std::string> embedded;
  // The embedded outputs are kept so they can be compared with PostgreSQL's word for word.
  ExpectExplanations(db.NetService(), "geheim", &embedded);

  // The same words on PostgreSQL.
  PgDatabase server(DemoRows());
  ZX_REQUIRE_PG(server);
  std::vector<std::string> postgres;
  // The server's own password goes into PASS, because the program logs in to PostgreSQL with what
  // the configuration file names.
  ExpectExplanations(server.NetService(), TestServer().password, &postgres);
  // The full outputs must be equal, not just contain the expected parts: dates, counts, status
  // texts and reasons must read the same byte for byte on both databases.
  EXPECT_EQ(postgres, embedded);
}

TEST(ZeprinkExplain, FailsWith255WhenItCannotExplain) {
  SqliteDatabase db(DemoRows());
  ASSERT_TRUE(db.ok()) << db.error();
  const struct {
    const char* what;
    std::string netService;
    std::vector<std::string> args;
  } cases[] = {
      {"no such database", "sqlite:/nonexistent/zardonix.db", {"HAUPTEINGANG", "10001"}},
      {"unknown DNL function", db.NetService(), {"--function", "MGDNL99P", "HAUPTEINGANG", "1"}},
      {"badge missing", db.NetService(), {"HAUPTEINGANG"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ExplainRun run = Explain(c.netService, "geheim", c.args);
    // Every failure exits with 255 and prints nothing on standard output. A partial explanation
    // would break the empty-string check.
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "");
  }
  // A database without the tables: the badge cursor fails.
  SqliteDatabase empty("", true);
  ASSERT_TRUE(empty.ok());
  // The drop must succeed here. Otherwise the 255 below could come from some other cause than the
  // missing table.
  ASSERT_EQ(empty.Execute("DROP TABLE Zdx301Asw;"), "");
  EXPECT_EQ(Explain(empty.NetService(), "geheim", {"HAUPTEINGANG", "1"}).status, 255);
}

// The data check: each planted value is named by table, column and key; a
// clean site has none.
TEST(ZeprinkExplainCheck, NamesEveryValueTheProgramCannotUse) {
  // Each case plants one bad value into the demo rows. The finding is the exact line the check
  // must print for it, key columns included.
  const struct {
    const char* what;
    const char* sql;
    const char* finding;
  } cases[] = {
      {"empty text", "UPDATE Zdx301Asw SET AswPnr = '' WHERE AswNum = '10002';",
       "Zdx301Asw.AswPnr: leerer Text ('') (AswNum='10002', AswGvo='2020-01-01 00:00:00')\n"},
      {"empty date", "UPDATE Zdx301Asw SET AswGbi = '' WHERE AswNum = '10003';",
       "Zdx301Asw.AswGbi: leerer Text ('') statt eines Datums (AswNum='10003', AswGvo=(leer))\n"},
      {"month 13", "UPDATE Zdx301Asw SET AswGvo = '2020-13-01 00:00:00' WHERE AswNum = '10004';",
       "Zdx301Asw.AswGvo: Datum nicht in der Form 'YYYY-MM-DD HH:MM:SS': '2020-13-01 00:00:00' "
       "(AswNum='10004', AswGvo='2020-13-01 00:00:00')\n"},
      {"date without time", "UPDATE Zdx301Asw SET AswGbi = '2040-12-31' WHERE AswNum = '10007';",
       "Zdx301Asw.AswGbi: Datum nicht in der Form 'YYYY-MM-DD HH:MM:SS': '2040-12-31' "
       "(AswNum='10007', AswGvo='2020-01-01 00:00:00')\n"},
      {"date as a number", "UPDATE Zdx301Asw SET AswGbi = 20401231 WHERE AswNum = '10007';",
       "Zdx301Asw.AswGbi: Datum nicht in der Form 'YYYY-MM-DD HH:MM:SS': '20401231' "
       "(AswNum='10007', AswGvo='2020-01-01 00:00:00')\n"},
      {"text in a number column", "UPDATE Zdx113Awv SET AwvCod = 'x8' WHERE AwvNum = '10007';",
       "Zdx113Awv.AwvCod: Text in einer Zahlenspalte: 'x8' (AwvNum='10007')\n"},
      {"a NUL byte, which no host STRING holds",
       "UPDATE Zdx301Asw SET AswPnr = CAST(X'500050' AS TEXT) WHERE AswNum = '10002';",
       "Zdx301Asw.AswPnr: Zeichen außerhalb von Windows-1252 oder NUL-Byte, das Programm kann den "
       "Wert nicht lesen: 'P<NUL>P' (AswNum='10002', AswGvo='2020-01-01 00:00:00')\n"},
      {"a badge number of 51 characters",
       "UPDATE Zdx301Asw SET AswNum = '123456789012345678901234567890123456789012345678901' "
       "WHERE AswNum = '10002';",
       "Zdx301Asw.AswNum: Ausweisnummer länger als 50 Zeichen, der Ausweis bleibt aus jeder Datei: "
       "'123456789012345678901234567890123456789012345678901' "
       "(AswNum='123456789012345678901234567890123456789012345678901', AswGvo='2020-01-01 "
       "00:00:00')\n"},
      {"a message set of 11 characters on the terminal",
       "UPDATE Zdx1140Trm SET TrmSal = 'S2345678901' WHERE TrmNam = 'KANTINE';",
       "Zdx1140Trm.TrmSal: Meldungssatz länger als 10 Zeichen, Ausweise ohne eigenen Satz bleiben "
       "aus IDSTAMM: 'S2345678901' (TrmNam='KANTINE')\n"},
      {"a location of six digits", "UPDATE Zdx113Awv SET AwvSto = 123456 WHERE AwvNum = '10007';",
       "Zdx113Awv.AwvSto: Standort nicht in fünf Ziffern, der Ausweis bleibt aus IDSTAMM: '123456' "
       "(AwvNum='10007')\n"},
      {"a line feed in a PIN, never shown",
       "UPDATE Zdx301Asw SET AswPin = 'a' || char(10) || 'b' WHERE AswNum = '10002';",
       "Zdx301Asw.AswPin: Anführungszeichen oder Zeilenumbruch, die IDSTAMM-Zeile bleibt aus "
       "(AswNum='10002', AswGvo='2020-01-01 00:00:00')\n"},
      {"two valid terminal rows",
       "INSERT INTO Zdx1140Trm (TrmNam, TrmSta) VALUES ('KANTINE', 0);"
       // LAGER's first row is deleted: one valid row is no finding.
       "INSERT INTO Zdx1140Trm (TrmNam, TrmSta) VALUES ('LAGER', NULL);",
       "Zdx1140Trm.TrmNam: 2 gültige Terminalzeilen (Status nicht 4/8) mit einem Namen; das "
       "Programm findet keine davon (TrmNam='KANTINE')\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The planted values are what the schema refuses: the checks are off.
    SqliteDatabase db(std::string(kAllowEmptyTexts) + DemoRows() + c.sql);
    ASSERT_TRUE(db.ok()) << db.error();
    const ExplainRun run = Explain(db.NetService(), "geheim", {"--check"});
    // A status of 1 means findings were reported. Each case must give exactly one finding, so out
    // is exactly that line plus "1 Befund(e).\n". A finding in the demo data itself would break
    // every case; the clean run below checks that there is none.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, std::string(c.finding) + "1 Befund(e).\n");
  }

  SqliteDatabase clean(DemoRows());
  ASSERT_TRUE(clean.ok()) << clean.error();
  const ExplainRun run = Explain(clean.NetService(), "geheim", {"--check"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Keine Befunde: das Programm kann alle geprüften Werte lesen.\n");
}

TEST(ZeprinkExplainCheck, RunsOnPostgresToo) {
  // Three findings in one run. chr(937) is U+03A9, Omega, which the UTF8 database can store but
  // Windows-1252 cannot hold. The second KANTINE row with a NULL status makes two valid rows under
  // one name.
  PgDatabase server(std::string(kAllowEmptyTexts) + DemoRows() +
                    "UPDATE zardonix.Zdx301Asw SET AswPin = '' WHERE AswNum = '10002';"
                    "UPDATE zardonix.Zdx301Asw SET AswPnr = 'P' || chr(937) WHERE AswNum = '10003';"
                    "INSERT INTO zardonix.Zdx1140Trm (TrmNam, TrmSta) VALUES ('KANTINE', NULL);");
  ZX_REQUIRE_PG(server);
  const ExplainRun run = Explain(server.NetService(), TestServer().password, {"--check"});
  EXPECT_EQ(run.status, 1);
  // The whole output is compared, so the order of the findings and the count line are fixed as
  // well.
  EXPECT_EQ(run.out,
            "Zdx301Asw.AswPin: leerer Text ('') (AswNum='10002', AswGvo='2020-01-01 00:00:00')\n"
            "Zdx301Asw.AswPnr: Zeichen außerhalb von Windows-1252 oder NUL-Byte, das Programm kann "
            "den Wert nicht lesen: 'P<U+03A9>' (AswNum='10003', AswGvo=(leer))\n"
            "Zdx1140Trm.TrmNam: 2 gültige Terminalzeilen (Status nicht 4/8) mit einem Namen; das "
            "Programm findet keine davon (TrmNam='KANTINE')\n"
            "3 Befund(e).\n");
}

// The engine check on a sound database: every statement and every DNL
// function OK, exit 0; with a table gone, the statement that reads it is
// named as a finding and the exit status is 1.
void ExpectEngine(const std::string& netService, const std::string& password,
                  bool inputsFound) {
  const ExplainRun run = Explain(netService, password, {"--engine"});
  EXPECT_EQ(run.status, 0) << run.out;
  // "OK      " is OK padded to the width of "BEFUND  " (8 characters). Each purpose in
  // statements::kPurposes must have its own OK line.
  for (const statements::Purpose& entry : statements::kPurposes) {
    EXPECT_NE(run.out.find("OK      " + std::string(entry.purpose) + ": "), std::string::npos)
        << entry.purpose << "\n" << run.out;
  }
  // Whether the streams were used can only be compared when the demo rows give real inputs. On an
  // empty database the statements run with substitute values instead.
  if (inputsFound) {
    for (const char* name : {"MGDNL17P", "MGDNL18P", "MGDNL31P", "MGDNL60P", "IDSTAMM"}) {
      EXPECT_NE(run.out.find("OK      " + std::string(name) + ": mit und ohne Streams gleich ("),
                std::string::npos)
          << name << "\n" << run.out;
    }
    // The streamed runs did use the streams, so the comparison means something.
    EXPECT_EQ(run.out.find(", 0 Antworten aus Streams)"), std::string::npos) << run.out;
  }
  // "(Ersatzwert)" must appear exactly when no inputs were found. With the demo rows inputsFound
  // is true and the text is absent; on the empty database both sides are false.
  EXPECT_EQ(run.out.find("(Ersatzwert)") == std::string::npos, inputsFound) << run.out;
  // A sound database gives no finding at all, even where a statement returns no row.
  EXPECT_EQ(run.out.find("BEFUND"), std::string::npos) << run.out;
}

void ExpectEngineFinding(const std::string& netService, const std::string& password) {
  const ExplainRun run = Explain(netService, password, {"--engine"});
  EXPECT_EQ(run.status, 1) << run.out;
  // The SQL code is only pinned as negative ("-"), because its number depends on the backend.
  EXPECT_NE(run.out.find("BEFUND  Saldodaten lesen (O2002TSW): SQL-Code -"), std::string::npos)
      << run.out;
  // The writers go on past the failed lookup; the check says so.
  EXPECT_NE(run.out.find("BEFUND  MGDNL17P mit Streams: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("fehlgeschlagen, zuerst Saldodaten lesen (O2002TSW): SQL-Code -"),
            std::string::npos)
      << run.out;
  // The other statements still run and answer.
  EXPECT_NE(run.out.find("OK      Anzeigetexte des Ausweises lesen: "), std::string::npos) << run.out;
  // Only the closing count line is required; the number of findings is not pinned.
  EXPECT_NE(run.out.find(" Befund(e).\n"), std::string::npos) << run.out;
}

TEST(ZeprinkExplainEngine, EveryStatementAndFunctionOnTheEmbeddedDatabase) {
  SqliteDatabase demo(DemoRows());
  ASSERT_TRUE(demo.ok()) << demo.error();
  ExpectEngine(demo.NetService(), "geheim", true);
  // No rows at all: every statement answers with dummy inputs, "no row" is
  // no finding.
  SqliteDatabase empty("", true);
  ASSERT_TRUE(empty.ok()) << empty.error();
  ExpectEngine(empty.NetService(), "geheim", false);

  // The table is created with the demo rows and only then dropped, so everything else in the
  // schema stays in place.
  SqliteDatabase dropped(DemoRows() + "DROP TABLE O2002TSW;");
  ASSERT_TRUE(dropped.ok()) << dropped.error();
  ExpectEngineFinding(dropped.NetService(), "geheim");
}

TEST(ZeprinkExplainEngine, EveryStatementAndFunctionOnPostgres) {
  PgDatabase server(DemoRows());
  ZX_REQUIRE_PG(server);
  ExpectEngine(server.NetService(), TestServer().password, true);
  // On PostgreSQL the table is named with its schema, zardonix; the sqlite and MariaDB drops use
  // the bare name.
  PgDatabase dropped(DemoRows() + "DROP TABLE zardonix.O2002TSW;");
  ZX_REQUIRE_PG(dropped);
  ExpectEngineFinding(dropped.NetService(), TestServer().password);
}

TEST(ZeprinkExplainEngine, EveryStatementAndFunctionThroughOdbc) {
  PgOdbcDatabase db(DemoRows());
  ZX_REQUIRE_DB(db);
  // The password comes from the fixture's own login settings, as it does for MariaDB below.
  ExpectEngine(db.NetService(), db.Login().password, true);
  PgOdbcDatabase dropped(DemoRows() + "DROP TABLE zardonix.O2002TSW;");
  ZX_REQUIRE_DB(dropped);
  ExpectEngineFinding(dropped.NetService(), dropped.Login().password);
}

TEST(ZeprinkExplainEngine, EveryStatementAndFunctionOnMariaDb) {
  {
    MariaDbDatabase db(DemoRows());
    ZX_REQUIRE_DB(db);
    ExpectEngine(db.NetService(), db.Login().password, true);
  }
  MariaDbDatabase dropped(DemoRows() + "DROP TABLE O2002TSW;");
  ZX_REQUIRE_DB(dropped);
  ExpectEngineFinding(dropped.NetService(), dropped.Login().password);
}

}  // namespace
}  // namespace zx::test
