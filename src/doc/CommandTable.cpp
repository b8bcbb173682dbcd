/*
 * Keeps one process-wide list of command tables, filled through RegisterCommandTable and searched
 * by command id through FindCommandRow.
 */
#include "CommandTable.h"

#include <utility>

namespace {

std::vector<CommandTable>& Tables()
{
    static std::vector<CommandTable> tables;
    return tables;
}

}  // namespace

void RegisterCommandTable(CommandTable table)
{
    for (CommandTable& known : Tables())
        if (known.area == table.area) {
            known = std::move(table);
            return;
        }
    Tables().push_back(std::move(table));
}

const std::vector<CommandTable>& GetCommandTables() { return Tables(); }

// The pointer leads into the stored tables, so a later registration can invalidate it.
const CommandRow* FindCommandRow(UINT id)
{
    for (const CommandTable& table : Tables())
        for (const CommandRow& row : table.rows)
            if (row.id == id) return &row;
    return nullptr;
}
