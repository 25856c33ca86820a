// Every message the engine reads has a text in the generated set, found from the engine's own
// source: each read of a message list (messageListGetItem, getmsg, or the repository's list of a
// number, messageListRepositoryGetMsg), the file the list is loaded from, and the numbers that
// reach the read, through the functions that hand a number on to it (a static one from its own
// file alone) and the places that call them. A number the scan can work out (a literal, a named
// constant, a choice or a sum of those, a random pick between two of them) needs no table; a read
// it cannot work out must stand in the table below with the numbers it reads, or with why it is
// left out: numbers the set's own data chooses, or a table of the engine's whose screen the lint's
// screen table covers. So a new read, or a new caller of a reading function, fails here until it is
// placed and its texts are written.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content_lint.h"
#include "content_writer.h"
#include "critter.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

// A read (or a call of a reading function) whose number the scan cannot work out: the source
// file, the number's expression as written (spaces ignored), the message file and the numbers
// first to last; no numbers (and why) when it is left to other checks.
struct Computed {
    const char *source;
    const char *expression;
    const char *file;
    std::vector<std::pair<int, int>> numbers;
    const char *why = "";
};

std::vector<Computed> computedReads()
{
    // The combat line's sentences: the subject's base, the player's (500, 550 for a woman) or
    // another's (600, 700), and what befell someone from 200, 250, 300 or 400.
    auto subjects = [](std::initializer_list<int> offsets) {
        std::vector<std::pair<int, int>> numbers;
        for (int base : { 500, 550, 600, 700 }) {
            for (int offset : offsets) {
                numbers.push_back({ base + offset, base + offset });
            }
        }
        return numbers;
    };
    std::vector<std::pair<int, int>> effects;
    for (int base : { 200, 250, 300, 400 }) {
        effects.push_back({ base, base + 7 });
        effects.push_back({ base + 10, base + 23 });
    }
    std::vector<std::pair<int, int>> deaths = { { 207, 207 }, { 257, 257 }, { 307, 307 },
        { 407, 407 } };
    // The called-shot window names the body parts of the set's two bodies: a person's, a rat's.
    std::vector<std::pair<int, int>> bodyParts = { { 1000, 1008 },
        { 1000 + 10 * CONTENT_ART_RAT, 1008 + 10 * CONTENT_ART_RAT } };
    std::vector<Computed> rows = {
        { "combat.cc", "1000+10*_art_alias_num(gCalledShotCritter->fid&0xFFF)+location",
            "combat.msg", bodyParts },
        { "combat.cc", "1000+10*_art_alias_num(critter->fid&0xFFF)+location", "combat.msg",
            bodyParts },
        { "combat.cc", "base+6", "combat.msg", { { 506, 506 }, { 556, 556 } } },
        { "combat.cc", "base+7", "combat.msg", deaths },
        { "combat.cc", "deathBase+7", "combat.msg", deaths },
        { "combat.cc", "base+bits[index]", "combat.msg", effects },
        { "combat.cc", "attack->criticalMessageId", "", {}, "the critical hit tables' own" },
        { "combat.cc", "base+kTorso[offset]", "combat.msg", subjects({ 20, 24, 28 }) },
        { "combat.cc", "number", "combat.msg", subjects({ 11, 12, 15, 21, 22, 25, 26 }) },
        { "combat.cc", "base+8", "combat.msg", subjects({ 8 }) },
        { "combat.cc", "base+9", "combat.msg", subjects({ 9 }) },
        { "combat.cc", "base+13", "combat.msg", subjects({ 13 }) },
        { "combat.cc", "base+14", "combat.msg", subjects({ 14 }) },
        { "combat.cc", "base+15", "combat.msg", subjects({ 15 }) },
        { "combat.cc", "base+23", "combat.msg", subjects({ 23 }) },
        { "combat.cc", "base+27", "combat.msg", subjects({ 27 }) },
        { "combat.cc", "base+33", "combat.msg", subjects({ 33 }) },
        { "combat.cc", "base+34", "combat.msg", subjects({ 34 }) },
        { "combat_ai.cc", "randomBetween(range->start,range->end)", "", {},
            "the AI packets' ranges (data/ai.txt), which the lint checks" },
        { "critter.cc", "CRITTER_NAME_FIRST_MESSAGE+critter->scriptIndex", "", {},
            "by the scripts list's rows; a missing name falls back on the prototype's" },
        { "critter.cc", "message", "misc.msg", { { 3000, 3000 }, { 3002, 3003 } } },
        { "critter.cc", "KILL_TYPE_NAME_FIRST_MESSAGE+killType", "proto.msg",
            { { 1450, 1450 + KILL_TYPE_COUNT - 1 } } },
        { "critter.cc", "KILL_TYPE_DESCRIPTION_FIRST_MESSAGE+killType", "proto.msg",
            { { 1469, 1469 + KILL_TYPE_COUNT - 1 } } },
        { "critter.cc",
            "event->isHealing!=0?MESSAGE_POISON_GONE:MESSAGE_RADIATION_EFFECT_BASE+event->"
            "radiationLevel",
            "misc.msg", { { 1000, 1005 }, { 3003, 3003 } } },
        { "game.cc", "GAME_KEY_MONTH_MESSAGE_BASE+month", "editor.msg", { { 500, 511 } } },
        { "character_printout.cc", "499+month", "editor.msg", { { 500, 511 } } },
        { "character_printout.cc", "645+critterGetStat(dude(),STAT_GENDER)", "editor.msg",
            { { 645, 646 } } },
        { "character_printout.cc", "row[0]", "editor.msg",
            { { 636, 636 }, { 638, 638 }, { 640, 640 } } },
        { "character_printout.cc", "row[2]", "editor.msg",
            { { 637, 637 }, { 639, 639 }, { 641, 641 } } },
        { "character_editor.cc", "std::min(199+value,210)", "editor.msg", { { 200, 210 } } },
        { "character_editor.cc", "number", "editor.msg", {},
            "the card of the item picked: its stat's, skill's, trait's or perk's texts" },
        { "loadsave.cc", "116+header.gameMonth", "LSGAME.MSG", { { 117, 128 } } },
        { "game_dialog.cc", "number", "proto.msg", { { 670, 674 }, { 677, 678 } } },
        { "interface.cc", "description.title", "intrface.msg", { { 100, 104 } } },
        { "map.cc", "200+3*map+elevation", "", {}, "by the maps of the maps table" },
        { "map.cc", "1500+area", "", {}, "by the areas of the area table" },
        { "party_member.cc", "PARTY_LEVEL_TEXT_BASE+10*section+levelUpsDone", "", {},
            "a companion's own words at a level, shown only when written" },
        { "skill.cc", "number", "skill.msg", { { 1000, 1005 }, { 1100, 1104 } } },
        { "skill.cc", "530+limb", "skill.msg", { { 530, 534 } } },
        { "skill.cc", "message", "skill.msg", { { 520, 521 }, { 525, 526 }, { 570, 573 } } },
        { "tabrix.cc", "quest.description", "", {}, "by the quest table (data/quests.txt)" },
        { "tabrix.cc", "quest.location", "", {}, "by the quest table (data/quests.txt)" },
        { "worldmap.cc", "1500+area", "", {}, "by the areas of the area table" },
        // Examining a critter: the health words, the player's sentence (crippled or not) or
        // another's by gender; with the perk, the sentence by body and gender; a crippled limb.
        { "proto_instance.cc", "number", "proto.msg",
            { { 500, 504 }, { 518, 518 }, { 520, 520 }, { 522, 523 } } },
        { "proto_instance.cc",
            "critterGetBodyType(target)!=0?537:535+critterGetStat(target,STAT_GENDER)", "proto.msg",
            { { 535, 537 } } },
        { "proto_instance.cc", "target==gDude?number+2:number", "proto.msg", { { 530, 533 } } },
        // The four healing items that use a skill, used up; a book read (or of no use), by the
        // engine's own books table, as the set writes no books file.
        { "proto_instance.cc", "entry.usedUpMessage", "proto.msg", { { 900, 901 }, { 910, 911 } } },
        { "proto_instance.cc", "messageId", "proto.msg", { { 801, 806 } } },
        { "tabrix.cc", "301+option", "tabrix.msg", { { 302, 315 } } },
        { "worldmap_encounter.cc", "3000+50*wmGenData.encounterTableId+wmGenData.encounterEntryId",
            "", {}, "by the encounter tables" },
        { "worldmap_town_map.cc", "200+10*wmTownMapCurArea+entrance", "", {},
            "by the town maps' entrances" },
        // Other functions of the name "get" than the printout's.
        { "interpreter_lib.cc", "", "", {}, "another function's call" },
        { "korva_arrays.cc", "", "", {}, "another function's call" },
    };
    // The editor's folders, the holodisks, the holidays and the preferences' labels come from
    // the engine's own tables of them, which the lint's screen table lists screen by screen.
    for (const char *expression : { "title->titleMessage", "entry.descriptionMessage",
             "entry.nameMessage", "word->lineMessage", "word->descriptionMessage" }) {
        rows.push_back(
            { "character_editor_folders.cc", expression, "", {}, "the folders' tables" });
    }
    for (const char *expression :
        { "title->titleMessage", "entry.nameMessage", "word->lineMessage" }) {
        rows.push_back({ "character_printout.cc", expression, "", {}, "the folders' tables" });
    }
    for (const char *expression :
        { "gameDialogCustomChoiceMessage(row,value)", "choice.messageId", "label[0]" }) {
        rows.push_back({ "game_dialog.cc", expression, "", {}, "the companion panel's tables" });
    }
    for (const char *expression : { "gHolodiskDescriptions[index].name", "disk.description+offset",
             "disk.name", "first", "first+index", "holiday.message" }) {
        rows.push_back({ "tabrix.cc", expression, "", {}, "the holodisk and holiday tables" });
    }
    for (const char *expression :
        { "meta->labelIds[label]", "meta->labelIds[0]", "meta->labelIds[1]" }) {
        rows.push_back({ "preferences.cc", expression, "", {}, "the preferences' labels" });
    }
    return rows;
}

// Lists the scan cannot trace to a load: the scripts' own lists, whose numbers the scripts
// choose, and a list whose file its caller names.
const std::map<std::string, std::string> kListFiles = {
    { "scripts.cc messageList", "" },
    { "proto.cc &(_proto_msg_files[pidGetType(pid)])", "" },  // by each prototype's id
    { "tabrix.cc &gQuestsMessageList", "quests.msg" },
    { "message_box.cc &box->messages", "DBOX.MSG" }, { "character_printout.cc list", "editor.msg" },
    { "inventory.cc &gInventoryKit.messages", "inventry.msg" },
    { "korva_opcodes.cc list", "" },  // a script's choice
};

std::string squeezed(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (!isspace((unsigned char)c)) {
            out += c;
        }
    }
    return out;
}

std::string readText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The arguments of a call whose "(" is at open: split at the top-level commas. end gets the
// position after the ")".
std::vector<std::string> callArguments(const std::string &text, size_t open, size_t *end)
{
    std::vector<std::string> arguments(1);
    int depth = 0;
    size_t at = open;
    for (; at < text.size(); at++) {
        char c = text[at];
        if (c == '(' || c == '[' || c == '{') {
            if (depth++ == 0) {
                continue;
            }
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth == 0) {
                break;
            }
        } else if (c == ',' && depth == 1) {
            arguments.emplace_back();
            continue;
        }
        arguments.back() += c;
    }
    if (end != nullptr) {
        *end = at + 1;
    }
    for (std::string &argument : arguments) {
        argument = squeezed(argument);
    }
    return arguments;
}

struct Function {
    std::string name;
    std::vector<std::string> parameters;  // their names
    size_t body = 0;                      // where the body starts
    bool isStatic = false;                // called from its own file alone
};

struct Source {
    std::string name;
    std::string text;
    std::map<std::string, int> constants;
    std::vector<Function> functions;  // in the order of their bodies
};

bool identifierChar(char c)
{
    return isalnum((unsigned char)c) || c == '_';
}

// Each position of a whole word in a text.
std::vector<size_t> wordsAt(const std::string &text, const std::string &word)
{
    std::vector<size_t> found;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        bool before = at > 0 && identifierChar(text[at - 1]);
        bool after = at + word.size() < text.size() && identifierChar(text[at + word.size()]);
        if (!before && !after) {
            found.push_back(at);
        }
    }
    return found;
}

// The house style opens a function's body on a line of its own, after the parameters' ")".
std::vector<Function> functionsOf(const std::string &text)
{
    std::vector<Function> functions;
    for (size_t at = text.find("\n"); at != std::string::npos; at = text.find('\n', at + 1)) {
        size_t brace = text.find_first_not_of(" \t", at + 1);
        if (brace == std::string::npos || text[brace] != '{' || text[brace + 1] != '\n') {
            continue;
        }
        size_t close = text.find_last_not_of(" \t\n", at);
        if (close == std::string::npos) {
            continue;
        }
        if (text.compare(close >= 4 ? close - 4 : 0, 5, "const") == 0) {
            close = text.find_last_not_of(" \t\n", close - 5);
        }
        if (text[close] != ')') {
            continue;
        }
        int depth = 0;
        size_t open = close;
        for (;; open--) {
            depth += text[open] == ')' ? 1 : text[open] == '(' ? -1 : 0;
            if (depth == 0 || open == 0) {
                break;
            }
        }
        size_t nameEnd = text.find_last_not_of(" \t", open - 1) + 1;
        size_t nameStart = nameEnd;
        while (nameStart > 0 && identifierChar(text[nameStart - 1])) {
            nameStart--;
        }
        Function function;
        function.name = text.substr(nameStart, nameEnd - nameStart);
        if (function.name.empty() || function.name == "if" || function.name == "for"
            || function.name == "while" || function.name == "switch") {
            continue;
        }
        function.body = brace + 1;
        size_t lineStart = text.rfind('\n', nameStart);
        lineStart = lineStart == std::string::npos ? 0 : lineStart;
        function.isStatic =
            text.substr(lineStart, nameStart - lineStart).find("static ") != std::string::npos;
        std::stringstream list(text.substr(open + 1, close - open - 1));
        std::string parameter;
        while (std::getline(list, parameter, ',')) {
            size_t end = parameter.find('=');
            parameter = parameter.substr(0, end);
            size_t last = parameter.find_last_not_of(" \t\n");
            if (last == std::string::npos) {
                continue;
            }
            size_t first = last;
            while (first > 0 && identifierChar(parameter[first - 1])) {
                first--;
            }
            function.parameters.push_back(parameter.substr(first, last - first + 1));
        }
        functions.push_back(function);
    }
    return functions;
}

// The function a position lies in: the last body that starts before it.
Function enclosing(const Source &source, size_t position)
{
    Function found;
    for (const Function &function : source.functions) {
        if (function.body > position) {
            break;
        }
        found = function;
    }
    return found;
}

// A reading function: name, message file ("" : the list is the call's argument), the number's
// argument, the list's argument (-1: none), and for a static one its file.
using Reader = std::tuple<std::string, std::string, int, int, std::string>;

class MessageScan {
public:
    std::vector<Source> sources;
    std::map<std::string, int> globalConstants;
    std::map<std::string, std::map<int, std::string>> reads;  // file -> number -> where
    std::vector<std::string> unplaced;
    std::set<std::string> computedUsed;
    std::vector<Computed> computed_ = computedReads();

    void load(const fs::path &folder)
    {
        static const std::regex constant(R"(\b([A-Z][A-Z0-9_]+)\s*=\s*(\d+)\s*[,;])");
        static const std::regex define(R"(#define\s+([A-Z][A-Z0-9_]+)\s+(\d+)\b)");
        std::vector<fs::path> paths;
        for (const auto &entry : fs::directory_iterator(folder)) {
            paths.push_back(entry.path());
        }
        std::sort(paths.begin(), paths.end());
        for (const fs::path &path : paths) {
            std::string text = readText(path);
            std::map<std::string, int> found;
            for (const std::regex *pattern : { &constant, &define }) {
                for (std::sregex_iterator at(text.begin(), text.end(), *pattern), end; at != end;
                     ++at) {
                    std::string digits = (*at)[2].str();
                    if (digits.size() < 10) {
                        found.emplace((*at)[1].str(), std::stoi(digits));
                    }
                }
            }
            if (path.extension() == ".h") {
                globalConstants.insert(found.begin(), found.end());
            } else if (path.extension() == ".cc" && path.filename() != "message.cc") {
                Source source { path.filename().string(), "\n" + text, found, {} };
                source.functions = functionsOf(source.text);
                sources.push_back(source);
            }
        }
    }

    // The values of a loop's counter at a position: "for (int name = A; name < B; ...)" (or
    // "<=") in the function before it, with bounds the scan can work out.
    std::optional<std::set<int>> counter(
        const Source &source, size_t position, const std::string &name)
    {
        Function function = enclosing(source, position);
        std::string body = squeezed(source.text.substr(function.body, position - function.body));
        std::string head = "for(int" + name + "=";
        size_t at = body.rfind(head);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        size_t semicolon = body.find(';', at);
        size_t second = body.find(';', semicolon + 1);
        if (semicolon == std::string::npos || second == std::string::npos) {
            return std::nullopt;
        }
        std::string condition = body.substr(semicolon + 1, second - semicolon - 1);
        bool inclusive = condition.compare(0, name.size() + 2, name + "<=") == 0;
        if (!inclusive && condition.compare(0, name.size() + 1, name + "<") != 0) {
            return std::nullopt;
        }
        auto low = evaluate(source, body.substr(at + head.size(), semicolon - at - head.size()));
        auto high = evaluate(source, condition.substr(name.size() + (inclusive ? 2 : 1)));
        if (!low || !high || low->size() != 1 || high->size() != 1) {
            return std::nullopt;
        }
        std::set<int> values;
        for (int value = *low->begin(); value < *high->begin() + (inclusive ? 1 : 0); value++) {
            values.insert(value);
        }
        return values;
    }

    // The entries of a table of numbers the source defines: "name[...] = { ... }".
    std::optional<std::set<int>> table(const Source &source, const std::string &name)
    {
        for (size_t at : wordsAt(source.text, name)) {
            size_t bracket = source.text.find_first_not_of(" \t", at + name.size());
            if (bracket == std::string::npos || source.text[bracket] != '[') {
                continue;
            }
            size_t equals =
                source.text.find_first_not_of(" \t", source.text.find(']', bracket) + 1);
            if (equals == std::string::npos || source.text[equals] != '=') {
                continue;
            }
            size_t open = source.text.find('{', equals);
            size_t close = source.text.find('}', open);
            std::stringstream entries(squeezed(source.text.substr(open + 1, close - open - 1)));
            std::set<int> values;
            std::string entry;
            while (std::getline(entries, entry, ',')) {
                auto value = evaluate(source, entry);
                if (!value) {
                    return std::nullopt;
                }
                values.insert(value->begin(), value->end());
            }
            return values;
        }
        return std::nullopt;
    }

    // The numbers an expression can take, when the scan can tell; position is where it stands,
    // for the loops around it.
    std::optional<std::set<int>> evaluate(
        const Source &source, const std::string &expression, size_t position = 0)
    {
        if (expression.empty()) {
            return std::nullopt;
        }
        // A choice: both sides.
        int depth = 0;
        for (size_t at = 0; at < expression.size(); at++) {
            char c = expression[at];
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            if (c == '?' && depth == 0) {
                size_t colon = expression.find(':', at);
                auto yes = evaluate(source, expression.substr(at + 1, colon - at - 1), position);
                auto no = evaluate(source, expression.substr(colon + 1), position);
                if (!yes || !no) {
                    return std::nullopt;
                }
                yes->insert(no->begin(), no->end());
                return yes;
            }
        }
        // A sum of literals, constants and random picks between them.
        std::set<int> sums = { 0 };
        std::vector<std::string> terms(1);
        depth = 0;
        for (char c : expression) {
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            if (c == '+' && depth == 0) {
                terms.emplace_back();
            } else {
                terms.back() += c;
            }
        }
        static const std::regex random(R"(randomBetween\((.+),(.+)\))");
        for (const std::string &term : terms) {
            std::set<int> values;
            std::smatch pick;
            if (term.size() < 10 && std::regex_match(term, std::regex(R"(\d+)"))) {
                values.insert(std::stoi(term));
            } else if (std::regex_match(term, pick, random)) {
                auto low = evaluate(source, pick[1].str(), position);
                auto high = evaluate(source, pick[2].str(), position);
                if (!low || !high || low->size() != 1 || high->size() != 1) {
                    return std::nullopt;
                }
                for (int value = *low->begin(); value <= *high->begin(); value++) {
                    values.insert(value);
                }
            } else if (source.constants.count(term)) {
                values.insert(source.constants.at(term));
            } else if (globalConstants.count(term)) {
                values.insert(globalConstants.at(term));
            } else if (term.find('*') != std::string::npos) {
                // A product of two things the scan can work out.
                size_t star = term.find('*');
                auto left = evaluate(source, term.substr(0, star), position);
                auto right = evaluate(source, term.substr(star + 1), position);
                if (!left || !right) {
                    return std::nullopt;
                }
                for (int a : *left) {
                    for (int b : *right) {
                        values.insert(a * b);
                    }
                }
            } else if (term.back() == ']' && term.find('[') != std::string::npos) {
                auto entries = table(source, term.substr(0, term.find('[')));
                if (!entries) {
                    return std::nullopt;
                }
                values = *entries;
            } else if (position != 0 && std::all_of(term.begin(), term.end(), identifierChar)) {
                auto counted = counter(source, position, term);
                if (!counted) {
                    return std::nullopt;
                }
                values = *counted;
            } else {
                return std::nullopt;
            }
            std::set<int> next;
            for (int sum : sums) {
                for (int value : values) {
                    next.insert(sum + value);
                }
            }
            sums = next;
        }
        return sums;
    }

    // The file a list expression reads, from the load that fills it; "" for a list the scan
    // leaves alone; nullopt when it cannot tell.
    std::map<std::string, std::optional<std::string>> listFiles;

    std::optional<std::string> listFile(const Source &source, const std::string &list)
    {
        std::string key = source.name + " " + list;
        if (!listFiles.count(key)) {
            listFiles[key] = findListFile(source, list);
        }
        return listFiles[key];
    }

    // Where a read's list comes from: one of the enclosing function's parameters (its index), or
    // the file it was loaded from. With `member`, "list->x" counts as the parameter "list".
    enum class ListOrigin {
        PARAMETER,
        FILE,
        LEFT_ALONE,
        UNKNOWN
    };

    ListOrigin listOrigin(const Source &source, const Function &function, const std::string &list,
        bool member, int *parameter, std::string *file)
    {
        std::string bare = list[0] == '&' ? list.substr(1) : list;
        if (member) {
            bare = bare.substr(0, bare.find("->"));
        }
        auto found = std::find(function.parameters.begin(), function.parameters.end(), bare);
        if (found != function.parameters.end()) {
            *parameter = (int)(found - function.parameters.begin());
            return ListOrigin::PARAMETER;
        }
        std::optional<std::string> loaded = listFile(source, list);
        if (!loaded) {
            return ListOrigin::UNKNOWN;
        }
        if (loaded->empty()) {
            return ListOrigin::LEFT_ALONE;
        }
        *file = *loaded;
        return ListOrigin::FILE;
    }

    std::optional<std::string> findListFile(const Source &source, const std::string &list)
    {
        auto known = kListFiles.find(source.name + " " + list);
        if (known != kListFiles.end()) {
            return known->second;
        }
        std::string name = list;
        if (!name.empty() && name[0] == '&') {
            name = name.substr(1);
        }
        // A list of the repository, by its number: the list registered under it.
        if (name.compare(0, 22, "STANDARD_MESSAGE_LIST_") == 0) {
            static const std::regex registered(
                R"(messageListRepositorySetStandardMessageList\(\s*(\w+)\s*,\s*(&?\s*\w+)\s*\))");
            for (const Source &other : sources) {
                for (std::sregex_iterator at(other.text.begin(), other.text.end(), registered), end;
                     at != end; ++at) {
                    if ((*at)[1].str() == name) {
                        return listFile(other, squeezed((*at)[2].str()));
                    }
                }
            }
            return std::nullopt;
        }
        std::string kit = name;
        for (const char *member : { "->messages", ".messages" }) {
            size_t at = kit.find(member);
            if (at != std::string::npos && at + strlen(member) == kit.size()) {
                kit = kit.substr(0, at);
            }
        }
        // The load: in this file first (a local list, a kit parameter), then anywhere.
        static const std::regex load(
            R"((?:messageListLoad|gameMessageListLoad|screenKitLoadMessages)\(\s*&?\s*([^,]+?)\s*,\s*([^)]*)\))");
        for (int pass = 0; pass < 2; pass++) {
            for (const Source &other : sources) {
                if ((pass == 0) != (&other == &source)) {
                    continue;
                }
                for (std::sregex_iterator at(other.text.begin(), other.text.end(), load), end;
                     at != end; ++at) {
                    std::string loaded = squeezed((*at)[1].str());
                    if (loaded != name && loaded != kit
                        && loaded != name.substr(0, name.find('.'))) {
                        continue;
                    }
                    // The file: the literal in the call, or the last one before it.
                    std::smatch file;
                    std::string before = other.text.substr(
                        (size_t)std::max<long>(0, at->position() - 400), 400 + at->length());
                    static const std::regex literal(
                        R"(\"(?:[^\"]*(?:%s|\\|/))?([A-Za-z_]\w*\.(?:msg|MSG))\")");
                    std::string found;
                    for (std::sregex_iterator lit(before.begin(), before.end(), literal), stop;
                         lit != stop; ++lit) {
                        found = (*lit)[1].str();
                    }
                    if (!found.empty()) {
                        return found;
                    }
                }
            }
        }
        return std::nullopt;
    }

    void note(const std::string &file, const std::set<int> &numbers, const std::string &where)
    {
        for (int number : numbers) {
            reads[file].emplace(number, where);
        }
    }

    // A number expression of a read or a call in a function: worked out, handed on to the
    // function's callers when it is one of its parameters, or looked up in the table.
    void place(const Source &source, size_t position, const Function &function,
        const std::string &expression, const std::string &file, const std::string &where,
        std::vector<Reader> &readers, int listParameter)
    {
        if (auto numbers = evaluate(source, expression, position)) {
            if (!file.empty()) {
                note(file, *numbers, where);
            }
            return;
        }
        auto parameter =
            std::find(function.parameters.begin(), function.parameters.end(), expression);
        if (parameter != function.parameters.end()) {
            readers.push_back({ function.name, file, (int)(parameter - function.parameters.begin()),
                listParameter, function.isStatic ? source.name : "" });
            return;
        }
        for (const Computed &computed : computed_) {
            if (source.name == computed.source && squeezed(computed.expression) == expression) {
                computedUsed.insert(std::string(computed.source) + " " + computed.expression);
                std::set<int> numbers;
                for (const auto &[first, last] : computed.numbers) {
                    for (int number = first; number <= last; number++) {
                        numbers.insert(number);
                    }
                }
                if (computed.file[0] != '\0') {
                    note(computed.file, numbers, where);
                }
                return;
            }
        }
        unplaced.push_back(where + ": number " + expression);
    }

    void scan()
    {
        std::vector<Reader> readers;
        for (const Source &source : sources) {
            // Where, and the number's argument (-1: the item's number, set before the call).
            std::vector<std::pair<size_t, int>> calls;
            const std::pair<const char *, int> kReads[] = { { "messageListGetItem", -1 },
                { "getmsg", 2 }, { "messageListRepositoryGetMsg", 1 } };
            for (const auto &[reader, numberArgument] : kReads) {
                for (size_t at : wordsAt(source.text, reader)) {
                    size_t open = source.text.find_first_not_of(" \t\n", at + strlen(reader));
                    if (open != std::string::npos && source.text[open] == '(') {
                        calls.push_back({ open, numberArgument });
                    }
                }
            }
            for (const auto &[open, numberArgument] : calls) {
                std::vector<std::string> arguments = callArguments(source.text, open, nullptr);
                Function function = enclosing(source, open);
                int line =
                    (int)std::count(source.text.begin(), source.text.begin() + (long)open, '\n');
                std::string where = source.name + ":" + std::to_string(line);
                if (function.name == "messageListGetItem" || function.name == "getmsg") {
                    continue;
                }
                std::string expression;
                if (numberArgument >= 0) {
                    expression = arguments.size() > (size_t)numberArgument
                        ? arguments[(size_t)numberArgument]
                        : "";
                } else {
                    // messageListGetItem(list, &item): the last "item.number = ..." before it.
                    std::string item = arguments.size() > 1 ? arguments[1] : "";
                    if (!item.empty() && item[0] == '&') {
                        item = item.substr(1);
                    }
                    std::string body = source.text.substr(function.body, open - function.body);
                    std::regex assign("\\b"
                        + std::regex_replace(item, std::regex(R"([.\-\>])"), "\\$&")
                        + R"(\s*(?:\.|->)\s*number\s*=\s*([^;]+);)");
                    for (std::sregex_iterator as(body.begin(), body.end(), assign), stop;
                         as != stop; ++as) {
                        expression = squeezed((*as)[1].str());
                    }
                }
                std::string file;
                int listArgument = -1;
                ListOrigin origin =
                    listOrigin(source, function, arguments[0], true, &listArgument, &file);
                if (origin == ListOrigin::LEFT_ALONE) {
                    continue;
                }
                if (origin == ListOrigin::UNKNOWN) {
                    unplaced.push_back(where + ": list " + arguments[0]);
                    continue;
                }
                place(source, open, function, expression, file, where, readers, listArgument);
            }
        }
        // The callers of each reading function, and theirs in turn.
        std::set<std::string> done;
        while (!readers.empty()) {
            auto [name, file, numberArgument, listArgument, home] = readers.back();
            readers.pop_back();
            if (!done.insert(home + " " + name + " " + file).second) {
                continue;
            }
            for (const Source &source : sources) {
                if (!home.empty() && source.name != home) {
                    continue;
                }
                for (size_t at : wordsAt(source.text, name)) {
                    size_t open = source.text.find_first_not_of(" \t\n", at + name.size());
                    if (open == std::string::npos || source.text[open] != '(') {
                        continue;
                    }
                    size_t close;
                    std::vector<std::string> arguments = callArguments(source.text, open, &close);
                    // A declaration or the definition: a type stands before the name.
                    size_t before = source.text.find_last_not_of(" \t\n", at - 1);
                    if (source.text[before] == '*' || source.text[before] == '&') {
                        continue;
                    }
                    if (identifierChar(source.text[before])) {
                        size_t word = before;
                        while (word > 0 && identifierChar(source.text[word - 1])) {
                            word--;
                        }
                        std::string previous = source.text.substr(word, before - word + 1);
                        if (previous != "return" && previous != "case" && previous != "else") {
                            continue;
                        }
                    }
                    if ((int)arguments.size() <= numberArgument) {
                        continue;
                    }
                    Function function = enclosing(source, open);
                    int line = (int)std::count(
                        source.text.begin(), source.text.begin() + (long)open, '\n');
                    std::string where = source.name + ":" + std::to_string(line) + " " + name;
                    std::string target = file;
                    int nextList = -1;
                    if (listArgument >= 0) {
                        const std::string &list = arguments[(size_t)listArgument];
                        ListOrigin origin =
                            listOrigin(source, function, list, false, &nextList, &target);
                        if (origin == ListOrigin::LEFT_ALONE) {
                            continue;
                        }
                        if (origin == ListOrigin::UNKNOWN) {
                            unplaced.push_back(where + ": list " + list);
                            continue;
                        }
                    }
                    place(source, open, function, arguments[(size_t)numberArgument], target, where,
                        readers, nextList);
                }
            }
        }
    }
};

TEST(ContentMessagesTest, EveryMessageTheEngineReadsHasARealText)
{
    MessageScan scan;
    scan.load(ASHVALE_ENGINE_SOURCE_DIR);
    ASSERT_GT(scan.sources.size(), 100u);
    scan.scan();
    std::string unplaced;
    for (const std::string &line : scan.unplaced) {
        unplaced += line + "\n";
    }
    EXPECT_TRUE(scan.unplaced.empty()) << "reads the scan cannot work out; give them a row:\n"
                                       << unplaced;
    for (const Computed &computed : scan.computed_) {
        EXPECT_TRUE(!computed.numbers.empty() || computed.why[0] != '\0')
            << computed.source << ": " << computed.expression << " left out without a why";
        EXPECT_TRUE(
            scan.computedUsed.count(std::string(computed.source) + " " + computed.expression))
            << computed.source << ": " << computed.expression << " is read nowhere now";
    }

    const ContentSet &content = harnessContentSet();
    // The placeholders the generator once wrote: a file's name and a number, or a few words
    // counted off ("Rad effect 1").
    static const std::regex placeholder(R"(^(?:\w+ )?\w+ [0-9]+$)");
    int checked = 0;
    for (const auto &[file, numbers] : scan.reads) {
        std::string path = "text/english/game/" + file;
        auto bytes = content.files.find(path);
        if (bytes == content.files.end()) {
            ADD_FAILURE() << path << " is read (" << numbers.begin()->second << ") but not written";
            continue;
        }
        std::map<int, std::string> texts = contentMessageTexts(bytes->second);
        for (const auto &[number, where] : numbers) {
            checked++;
            auto text = texts.find(number);
            if (text == texts.end() || text->second.empty()) {
                ADD_FAILURE() << file << " " << number << " has no text; " << where << " reads it";
            } else if (std::regex_match(text->second, placeholder)) {
                ADD_FAILURE() << file << " " << number << " is a placeholder (\"" << text->second
                              << "\"); " << where << " reads it";
            }
        }
    }
    EXPECT_GT(checked, 300);
}

}  // namespace
