// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: the global objects, then the windows in their order, then the message loop; or,
// with --export-csv, the history's export without a window.
#include "app/application.h"
#include "history/export_command.h"

int main(int argc, char* argv[])
{
    if (const std::optional<int> exported = RunExportCsvCommand(argc, argv))
        return *exported;
    return RunKivotec(argc, argv);
}
