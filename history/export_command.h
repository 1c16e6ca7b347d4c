// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV export from the command line, the same in the window's program and in kivotec-serve:
//   --export-csv FILE [--board SET] [--gauge BODY]... [--from TIME] [--to TIME]
// FILE "-" is standard output; TIME is ISO 8601, local unless it gives its offset.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the usage text of either program says about it.
QString ExportCsvUsage();
// True when the arguments ask for an export.
bool IsExportCsvCommand(const QStringList& args);
// Runs the export in the working folder; the exit status: 0 done, 1 it failed, 2 a wrong
// argument. Messages go to standard error.
int RunExportCsvCommand(const QStringList& args);
// For either program's main: nothing when argv asks for no export (or for --help or --version,
// which the program answers). --home FOLDER, $KIVOTEC_HOME or the default names the working
// folder, as for the program itself; the folder is not made.
std::optional<int> RunExportCsvCommand(int argc, char* argv[]);
