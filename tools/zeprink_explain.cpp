// zeprink-explain: says, in the terms of the DNL files, why a badge is or is
// not in each of a terminal's files. It reads the configuration and connects
// as the program does, and lets the program's own badge cursor and writers
// decide (tools/badge_explain.h).

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/config_file.h"
#include "base/text_utils.h"
#include "base/tool_cli.h"
#include "driver/run_config.h"
#include "driver/db_session.h"
#include "driver/run_driver.h"
#include "sql/session.h"
#include "tools/badge_explain.h"
#include "tools/data_check.h"
#include "tools/dnl_layout.h"
#include "tools/engine_check.h"
#include "tools/explain_support.h"

namespace {

// The usage text printed by --help or -h. The exit codes it lists match the kExitDone, kExitFound
// and failure returns in main, Check and Engine.
constexpr char kUsage[] =
    "Aufruf:\n"
    "  zeprink-explain [--config DATEI] [--function DNL-FUNKTION]... TERMINAL AUSWEIS\n"
    "  zeprink-explain [--config DATEI] --check\n"
    "  zeprink-explain [--config DATEI] --engine\n"
    "  zeprink-explain --help | --version\n"
    "\n"
    "Erklärt Schritt für Schritt, warum der Ausweis in den DNL-Dateien des Terminals steht\n"
    "oder nicht: Gültigkeit, Sperren, Zuordnung zum Terminal, Zeit- und Zutrittsberechtigung,\n"
    "Leser, Standort, Saldo und Anzeigetexte. Ohne --function für alle fünf DNL-Funktionen.\n"
    "Die Konfiguration wird wie vom Programm gelesen (../../files/morvalent.ini relativ zum\n"
    "Arbeitsverzeichnis, oder DATEI); die Datenbank wird nur gelesen.\n"
    "\n"
    "--check prüft die Datenbank auf Werte, die das Programm so nicht verwenden kann (leere\n"
    "Texte, Daten nicht in der Form 'YYYY-MM-DD HH:MM:SS', Text in Zahlenspalten, zwei\n"
    "gültige Terminalzeilen mit einem Namen) und nennt Tabelle, Spalte und Schlüssel.\n"
    "\n"
    "--engine prüft, ob Datenbank und Treiber geben, was das Programm braucht: jede Anweisung\n"
    "des Programms läuft einmal (Terminal aus Zdx1140Trm, Ausweis aus dem Ausweiscursor), je\n"
    "eine Zeile mit Zweck und Ergebnis (Zeilen, keine Zeile, SQL-Code und Worte der Datenbank);\n"
    "dann jede DNL-Funktion für das Terminal im Speicher, mit und ohne Streams, und beide\n"
    "Ergebnisse werden verglichen. Vor dem ersten echten Lauf auf Oracle oder SQL Server\n"
    "ausführen. Es wird keine Datei geschrieben.\n"
    "\n"
    "Ein Terminal, das das Programm ablehnt (unbekannt, mehrfach vorhanden, nicht lesbar),\n"
    "wird abgelehnt wie dort: keine Erklärung, Exit-Status 255.\n"
    "\n"
    "Exit-Status: 0 erklärt (--check, --engine: nichts gefunden), 1 --check oder --engine\n"
    "hat Befunde, 255 Fehler oder falscher Aufruf (Grund auf der Standardfehlerausgabe).\n";

constexpr char kProgram[] = "zeprink-explain";

// Prints the reason through ToolReason on stderr, and its return value becomes the exit status of
// each caller.
int Failed(const std::string& reason) { return zx::ToolReason(stderr, kProgram, reason); }

struct Options {
  // Defaults to the same config path the program uses, and a later --config replaces an earlier
  // one.
  std::string config = zx::kConfigFilePath;
  bool check = false;
  bool engine = false;
  std::vector<std::string> functions;
  // Positional arguments in order: names[0] is the terminal and names[1] the badge. ParseArgs
  // guarantees two of them when neither mode flag is set.
  std::vector<std::string> names;  // terminal, badge
};

// --config and --function take the next argument only when one follows. A trailing "--config"
// therefore reaches the "--" branch and is reported as an unknown option, and so is --help when
// mixed with other arguments. Each --function name is checked at once, so the first unknown one
// stops parsing.
bool ParseArgs(const std::vector<std::string_view>& args, Options& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--config" && hasValue) {
      options.config = args[++i];
    } else if (arg == "--function" && hasValue) {
      options.functions.emplace_back(args[++i]);
      if (!zx::explain::IsDnlFunction(options.functions.back())) {
        error = "unbekannte DNL-Funktion " + options.functions.back();
        return false;
      }
    } else if (arg == "--check") {
      options.check = true;
    } else if (arg == "--engine") {
      options.engine = true;
    } else if (arg.starts_with("--")) {
      error = "unbekannte Option " + std::string(arg) + " (zeprink-explain --help)";
      return false;
    } else {
      options.names.emplace_back(arg);
    }
  }
  // At most one combination error is set, and a non-empty error makes the function return false.
  if (options.check && options.engine) {
    error = "--check und --engine nur einzeln (zeprink-explain --help)";
  } else if ((options.check || options.engine) &&
             (!options.names.empty() || !options.functions.empty())) {
    error = std::string(options.check ? "--check" : "--engine") +
            " nimmt weder TERMINAL noch AUSWEIS (zeprink-explain --help)";
  } else if (!options.check && !options.engine && options.names.size() != 2) {
    error = "TERMINAL und AUSWEIS erwartet (zeprink-explain --help)";
  }
  return error.empty();
}

// Reads LOGIN, PASS, NET8 and SCHEMA as the program reads them and connects.
bool Connect(const std::string& path, zx::SqlSession& session, std::string& error) {
  // Without its file the program has no login: say so, rather than what
  // connecting with empty values gives.
  if (const int fileError = zx::ConfigFileError(path); fileError != 0) {
    // strerror turns the code from ConfigFileError into the system's text, and the path is shown
    // absolute so the user sees which file was tried.
    error = "Konfigurationsdatei " + zx::AbsolutePath(path) + " nicht lesbar (" +
            std::strerror(fileError) + "); im Arbeitsverzeichnis des Programms starten oder "
            "--config DATEI angeben";
    return false;
  }
  // values[i] pairs with keys[i]. Only kRefused aborts; any other result leaves that value as
  // FindConfigValue set it.
  std::string values[4];
  const char* keys[4] = {"LOGIN", "PASS", "NET8", "SCHEMA"};
  for (int i = 0; i < 4; ++i) {
    if (zx::FindConfigValue("", keys[i], 0, path, values[i]) == zx::ConfigLookup::kRefused) {
      error = std::string("Konfigurationseintrag ") + keys[i] + " in " + path +
              " zu lang oder ungueltig";
      return false;
    }
  }
  std::string& schema = values[3];
  // The schema's last character is dropped and the rest is uppercased. The empty check keeps
  // pop_back off an empty string.
  if (!schema.empty()) schema.pop_back();
  zx::ToUpper(schema.data());
  const zx::ConnectionSettings login{.user = values[0], .password = values[1], .netService = values[2]};
  const int32_t code = zx::ConnectDatabase(session, login, schema.c_str());
  if (code != 0) {
    // The error repeats user, net service and schema, but not the password.
    error = "keine Verbindung zur Datenbank: " + zx::explain::Failure(session, code) + ", Name " +
            values[0] + ", Net " + values[2] + ", Schema " + schema + " (Konfiguration " + path +
            ")";
    return false;
  }
  return true;
}

// The data check: 0 nothing found, 1 findings, 255 the check failed.
int Check(const Options& options) {
  zx::SqlSession session;
  std::string error;
  if (!Connect(options.config, session, error)) return Failed(error);
  std::string text;
  // The session's LooseColumnTypes result selects the date and number checks.
  const int findings =
      zx::explain::CheckDatabase(session, session.LooseColumnTypes(), text, error);
  // The text is printed even when the check failed, so the findings made before the failing
  // statement appear above the reason.
  if (!zx::PrintToStdout(text)) return Failed("Standardausgabe nicht schreibbar");
  if (findings < 0) return Failed("die Prüfung ist fehlgeschlagen: " + error);
  return findings == 0 ? zx::kExitDone : zx::kExitFound;
}

// The engine check: 0 nothing found, 1 findings, 255 no connection.
int Engine(const Options& options) {
  zx::SqlSession session;
  std::string error;
  if (!Connect(options.config, session, error)) return Failed(error);
  std::string text;
  // After connecting there is no failure path; only the number of findings decides the exit
  // status.
  const int findings = zx::explain::CheckEngine(session, text);
  if (!zx::PrintToStdout(text)) return Failed("Standardausgabe nicht schreibbar");
  return findings == 0 ? zx::kExitDone : zx::kExitFound;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name is dropped, and --help, -h and --version are honoured only as the sole
  // argument.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    return zx::PrintToStdout(kUsage) ? zx::kExitDone : zx::kExitFailed;
  }
  if (args.size() == 1 && args[0] == "--version") {
    return zx::PrintToStdout(zx::VersionLine(kProgram)) ? zx::kExitDone : zx::kExitFailed;
  }
  Options options;
  std::string error;
  if (!ParseArgs(args, options, error)) return Failed(error);
  // A mode flag takes precedence over the explanation path, which needs exactly one terminal and
  // one badge.
  if (options.check) return Check(options);
  if (options.engine) return Engine(options);

  zx::explain::Request request;
  request.terminal = options.names[0];
  request.functions = options.functions;
  // The database holds Windows-1252; the command line is UTF-8.
  if (!zx::dnl::Utf8ToWin1252(options.names[1], request.badge)) {
    return Failed("die Ausweisnummer hat ein Zeichen, das Windows-1252 nicht kennt");
  }
  std::string terminalBytes;
  if (zx::dnl::Utf8ToWin1252(request.terminal, terminalBytes)) request.terminal = terminalBytes;
  if (request.terminal.size() > 255) return Failed("Terminal-Name zu lang (mehr als 255 Zeichen)");

  zx::SqlSession session;
  if (!Connect(options.config, session, error)) return Failed(error);
  std::string text;
  // The explanation text is printed before a failure reason, so partial output appears even when
  // the exit status is a failure.
  const bool explained = zx::explain::ExplainBadge(session, request, text, error);
  if (!zx::PrintToStdout(text)) return Failed("Standardausgabe nicht schreibbar");
  return explained ? zx::kExitDone : Failed(error);
}
