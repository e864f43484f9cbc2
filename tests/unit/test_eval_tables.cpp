// Every weight table of the evaluation against the tables written out apart
// from the code (tests/fixtures/eval/weights.txt), so that a slip of a
// single value is caught.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "eval/eval.h"

namespace {

struct TableRef {
    const char *name;
    const void *data;
    int size;
    int is_int8;
};

const TableRef Tables[] = {
    {"PawnSquareMiddle", PawnSquareMiddle, 64, 0},
    {"PawnSquareEnd", PawnSquareEnd, 64, 0},
    {"PawnStormQueenside", PawnStormQueenside, 64, 0},
    {"PawnStormKingside", PawnStormKingside, 64, 0},
    {"IsolatedByFile", IsolatedByFile, 8, 0},
    {"IsolatedCount", IsolatedCount, 9, 0},
    {"WeakOnOpenFileRoot", WeakOnOpenFileRoot, 9, 0},
    {"WeakOnOpenFileOther", WeakOnOpenFileOther, 9, 0},
    {"PassedFree", PassedFree, 8, 0},
    {"PassedBlocked", PassedBlocked, 8, 0},
    {"PassedSound", PassedSound, 8, 0},
    {"KingNearPassed", KingNearPassed, 8, 0},
    {"PassedScale", PassedScale, 33, 0},
    {"OutsidePassedValue", OutsidePassedValue, 33, 0},
    {"PasserKingFiles", PasserKingFiles, 8, 0},
    {"KingSquareMiddle", KingSquareMiddle, 64, 0},
    {"KingSquareEnd", KingSquareEnd, 64, 0},
    {"CastleBonus", CastleBonus, 3, 0},
    {"EndgameWeight", EndgameWeight, 33, 0},
    {"MiddlegameWeight", MiddlegameWeight, 33, 0},
    {"ShelterPenalty", ShelterPenalty, 28, 0},
    {"ShelterScale", ShelterScale, 28, 0},
    {"AttackScale", AttackScale, 37, 0},
    {"KnightSquare", KnightSquare, 64, 0},
    {"BishopSquare", BishopSquare, 64, 0},
    {"RookSquare", RookSquare, 64, 0},
    {"QueenSquare", QueenSquare, 64, 0},
    {"OutpostValue", OutpostValue, 64, 1},
    {"BishopPairValue", BishopPairValue, 17, 0},
    {"BishopMobility", BishopMobility, 14, 0},
    {"BadBishop", BadBishop, 9, 0},
    {"KnightTropism", KnightTropism, 8, 0},
    {"FileTropism", FileTropism, 8, 0},
    {"RookTropism", RookTropism, 8, 0},
    {"QueenTropism", QueenTropism, 8, 0},
    {"SeventhRankValue", SeventhRankValue, 7, 0},
    {"BareKingEdge", BareKingEdge, 64, 0},
    {"KbnCorner", KbnCorner, 64, 0},
};

int value_at(const TableRef &t, int i) {
    return t.is_int8 ? static_cast<const int8_t *>(t.data)[i]
                     : static_cast<const int32_t *>(t.data)[i];
}

// Expands a value list of the text: "a, b, X for A to B, then X from N on,
// ... (A to B)" into size values.
std::vector<int> expand_list(std::string text, int size) {
    std::vector<int> out;
    for (char &c : text)
        if (c == ',') c = ' ';
    std::istringstream in(text);
    std::string w;
    std::vector<std::string> words;
    while (in >> w)
        words.push_back(w);
    for (size_t i = 0; i < words.size(); i++) {
        const std::string &x = words[i];
        if (x == "then") continue;
        if (x[0] == '(') { // "(8 to 16)": a range note, skip three words
            i += 2;
            continue;
        }
        int v = std::atoi(x.c_str());
        if (i + 1 < words.size() && words[i + 1] == "for") { // v for A to B
            int a = std::atoi(words[i + 2].c_str()), b = std::atoi(words[i + 4].c_str());
            for (int k = a; k <= b; k++)
                out.push_back(v);
            i += 4;
        } else if (i + 1 < words.size() && words[i + 1] == "from") { // v from N on
            while (static_cast<int>(out.size()) < size)
                out.push_back(v);
            i += 3;
        } else {
            out.push_back(v);
        }
    }
    return out;
}

// The tables of the fixture by name.
std::map<std::string, std::vector<int>> read_fixture() {
    std::map<std::string, std::vector<int>> tables;
    std::map<std::string, int> sizes;
    for (const TableRef &t : Tables)
        sizes[t.name] = t.size;
    FILE *f = std::fopen(ZORBEL_FIXTURES "/eval/weights.txt", "r");
    EXPECT_NE(f, nullptr);
    if (!f) return tables;
    char line[1024];
    std::string square_name;
    while (std::fgets(line, sizeof line, f)) {
        std::string l(line);
        if (l[0] == '#') continue;
        if (l.rfind("square ", 0) == 0) {
            square_name = l.substr(7, l.find_first_of(" \n", 7) - 7);
            tables[square_name].assign(64, 0);
        } else if (l.rfind("list ", 0) == 0) {
            square_name.clear();
            size_t colon = l.find(':');
            std::string name = l.substr(5, colon - 5);
            tables[name] = expand_list(l.substr(colon + 1), sizes[name]);
        } else if (!square_name.empty() && l.find(':') != std::string::npos) {
            // "  R: v v v ..." or "  8 to 3: v ...": the row for ranks R..R2.
            int first = std::atoi(l.c_str()), last = first;
            size_t to = l.find(" to ");
            if (to != std::string::npos && to < l.find(':')) last = std::atoi(l.c_str() + to + 4);
            std::istringstream in(l.substr(l.find(':') + 1));
            int row[8] = {};
            for (int &v : row)
                in >> v;
            for (int rank = first; rank >= last; rank--)
                for (int file = 0; file < 8; file++)
                    tables[square_name][(8 - rank) * 8 + file] = row[file];
        }
    }
    std::fclose(f);
    return tables;
}

TEST(EvalTables, EveryTableMatchesTheText) {
    std::map<std::string, std::vector<int>> text = read_fixture();
    for (const TableRef &t : Tables) {
        ASSERT_TRUE(text.count(t.name)) << t.name << " missing from the fixture";
        const std::vector<int> &want = text[t.name];
        ASSERT_EQ(static_cast<int>(want.size()), t.size) << t.name;
        for (int i = 0; i < t.size; i++)
            EXPECT_EQ(value_at(t, i), want[i]) << t.name << "[" << i << "]";
    }
}

// The four pawn-hash salts differ in their lowest bits, so a small pawn
// hash still separates one structure scored with different tables.
TEST(EvalTables, SaltsDifferInTheLowBits) {
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++)
            EXPECT_NE(TableSalt[i] & 7, TableSalt[j] & 7) << i << " " << j;
}

} // namespace
