// The command tables of the console, xboard, UCI and book-administration
// dialects, and the look-up that every dispatcher uses.
#include <cstring>

#include "interface/interface.h"
#include "search/search.h"

static constexpr CommandEntry ConsoleRows[] = {
    {"analyze", cmd_analyze}, {"xboard", cmd_xboard},     {"uci", cmd_uci},
    {"quit", cmd_quit},       {"undo", cmd_undo},         {"setboard", cmd_setboard},
    {"tab", cmd_tab},         {"egtbload", cmd_egtbload}, {"quies", cmd_quies},
    {"debugpv", cmd_debugpv}, {"badmin", cmd_badmin},     {"perf", cmd_perf},
    {"perft", cmd_perft},     {"epd", cmd_epd},           {"eval", cmd_eval},
    {"loadfen", cmd_loadfen}, {"help", cmd_help},         {"san", cmd_san},
    {"hash", cmd_hash},       {"dprune", cmd_dprune},
};

static constexpr CommandEntry XboardRows[] = {
    {"analyze", cmd_analyze},
    {"computer", cmd_ignore},
    {"rating", cmd_ignore},
    {"ping", cmd_ping},
    {"protover", cmd_ignore},
    {"accepted", cmd_ignore},
    {"rejected", cmd_ignore},
    {"random", cmd_ignore},
    {"new", cmd_new},
    {"level", cmd_level},
    {"quit", cmd_quit},
    {"hard", cmd_hard},
    {"easy", cmd_easy},
    {"post", cmd_post},
    {"nopost", cmd_nopost},
    {"force", cmd_force},
    {"white", cmd_white},
    {"black", cmd_black},
    {"sd", cmd_ignore},
    {"time", cmd_time},
    {"otim", cmd_otim},
    {"go", cmd_go},
    {"remove", cmd_remove},
    {"undo", cmd_undo},
    {"result", cmd_result},
    {"setboard", cmd_setboard},
    {"edit", cmd_edit},
    {"bk", cmd_bk},
    {"name", cmd_name},
    {"ics", cmd_ics},
    {"perft", cmd_xboard_perft},
    {"eval", cmd_xboard_eval},
};

static constexpr CommandEntry UciRows[] = {
    {"debug", cmd_ignore},      {"isready", uci_isready}, {"setoption", uci_setoption},
    {"position", uci_position}, {"go", uci_go},           {"stop", uci_stop},
    {"quit", cmd_quit},
};

static constexpr CommandEntry BookAdminRows[] = {
    {"build", book_cmd_build}, {"cap", book_cmd_cap},       {"clear", book_cmd_clear},
    {"del", book_cmd_del},     {"edit", book_cmd_edit},     {"help", book_cmd_help},
    {"load", book_cmd_load},   {"import", book_cmd_import}, {"probe", book_cmd_probe},
    {"quit", book_cmd_quit},   {"setboard", cmd_setboard},  {"stats", book_cmd_stats},
    {"tab", cmd_tab},          {"undo", cmd_undo},
};

// A table over a fixed array of rows.
template <size_t N> static constexpr CommandTable make_table(const CommandEntry (&rows)[N]) {
    return CommandTable{static_cast<int32_t>(N), rows};
}

const CommandTable ConsoleCommands = make_table(ConsoleRows);
const CommandTable XboardCommands = make_table(XboardRows);
const CommandTable UciCommands = make_table(UciRows);
const CommandTable BookAdminCommands = make_table(BookAdminRows);
const CommandTable *ActiveCommandTable = &ConsoleCommands;

// First row of the table whose word equals word exactly.
CommandHandler find_command(const CommandTable *table, const char *word) {
    for (int i = 0; i < table->Count; ++i)
        if (!strcmp(table->Entries[i].Word, word)) return table->Entries[i].Handler;
    return nullptr;
}

// Runs the current table's handler of word with the line's word count.
int dispatch_command(const char *word) {
    CommandHandler handler = find_command(ActiveCommandTable, word);
    if (!handler) return 0;
    handler(line_word_count());
    return 1;
}

// The rest of the line is consumed, so none of its words runs as a command.
int cmd_ignore(int) {
    take_rest_of_line(CommandWord);
    return 0;
}
