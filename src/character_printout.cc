/*
 * Writes the player's sheet as plain text, section by section, into one stream.
 * characterPrintToFile picks the message list, opens the file and calls the section writers in the
 * order they appear on the page; they build lines as strings and pass them down to
 * characterPrintWrite. A failed write does not stop the sections: it sets a file-wide flag, which
 * is tested together with the result of the close. Most values are read from the live player and
 * the game's global variables, but the traits come from the editor's temporary array and the hit
 * points from the editor's helper.
 */
#include "character_printout.h"

#include <algorithm>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <string>

#include "character_editor_folders.h"
#include "character_editor_parts.h"
#include "combat.h"
#include "critter.h"
#include "debug.h"
#include "item.h"
#include "object.h"
#include "scripts.h"
#include "stat.h"
#include "trait.h"
#include "worldmap.h"

static bool gCharacterPrintWriteFailed = false;  // a write of the printout being made failed

// The editor's texts, or editor.msg read for the sheet alone when the editor is closed.
struct CharacterPrintMessages {
    // Filled and freed here only when the editor's own list is not in use; ownLoaded records which
    // case holds.
    MessageList own = { 0, nullptr };
    bool ownLoaded = false;
    MessageList *list = nullptr;

    // Runs on each return of characterPrintToFile, the early ones included. A list borrowed from
    // the editor's kit is left alone, as the kit still uses it.
    ~CharacterPrintMessages()
    {
        if (ownLoaded) {
            messageListFree(&own);
        }
    }

    const char *get(int number)
    {
        MessageListItem item;
        return getmsg(list, &item, number);
    }
};

static bool characterPrintLoadMessages(CharacterPrintMessages *messages)
{
    // An open editor lends its list, which must stay loaded until the printout is done.
    if (gCharacterEditorKit.messagesLoaded) {
        messages->list = &gCharacterEditorKit.messages;
        return true;
    }
    // A failed load leaves ownLoaded false, so the destructor frees nothing and the caller stops
    // before any text is looked up.
    messages->ownLoaded = gameMessageListLoad(&messages->own, "editor.msg");
    messages->list = &messages->own;
    return messages->ownLoaded;
}

// text followed by fill up to width characters; nothing added to a text as long or longer.
static std::string characterPrintPad(const std::string &text, size_t width, char fill)
{
    // The size test comes first because the subtraction is unsigned and would wrap to a huge count
    // for a longer text. A text of 11 characters padded to 16 gets 5 fill characters.
    return text.size() >= width ? text : text + std::string(width - text.size(), fill);
}

static std::string characterPrintFormat(const char *format, ...)
    __attribute__((format(printf, 1, 2)));

static std::string characterPrintFormat(const char *format, ...)
{
    // Longer results are cut at 1023 characters. The buffer is copied into the returned string, so
    // nothing points to it afterwards.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// A full disk shows in a write or only at the close: both fail the printout.
static void characterPrintWrite(XFile *stream, const std::string &text)
{
    // The flag is set and not cleared here, so one failure among many good writes still fails the
    // whole printout.
    if (fileWriteString(text.c_str(), stream) < 0) {
        gCharacterPrintWriteFailed = true;
    }
}

static void characterPrintLine(XFile *stream, const std::string &text)
{
    characterPrintWrite(stream, text + "\n");
}

static void characterPrintCentred(XFile *stream, const std::string &text)
{
    // Centres on a page of 80 columns, less two: a text of 20 characters gets (80 - 20) / 2 - 2 =
    // 28 spaces. The length is cast to int so that a text wider than the page gives a negative
    // number, which max turns into 0.
    int spaces = std::max(0, (80 - (int)text.size()) / 2 - 2);
    characterPrintLine(stream, std::string((size_t)spaces, ' ') + text);
}

static int characterPrintGlobal(int variable)
{
    // An index outside the table reads as 0, so such an entry is treated like a variable that was
    // not set.
    return variable >= 0 && variable < gGameGlobalVarsLength ? gGameGlobalVars[variable] : 0;
}

static void characterPrintHeader(XFile *stream, CharacterPrintMessages *messages)
{
    characterPrintLine(stream, "");
    characterPrintLine(stream, "");
    characterPrintCentred(stream, messages->get(620));
    characterPrintCentred(stream, messages->get(621));
    int month;
    int day;
    int year;
    gameTimeGetDate(&month, &day, &year);
    // Month names are consecutive messages with month 1 at 500, hence 499 + month. The precision
    // in %.2d pads with zeros: day 5 prints as 05.
    characterPrintCentred(stream,
        characterPrintFormat("%.2d %s %d  %.4d %s", day, messages->get(499 + month), year,
            gameTimeGetHour(), messages->get(622)));
    characterPrintLine(stream, "");

    const char *name = critterGetName(dude());
    // The name field is filled to 27 characters so that the age starts in the same column; a
    // longer name pushes the age to the right.
    std::string line = characterPrintPad(
        characterPrintFormat("%s %s", messages->get(642), name != nullptr ? name : ""), 27, ' ');
    line += characterPrintFormat("%s %d", messages->get(643), critterGetStat(dude(), STAT_AGE));
    // The gender's value is added to the message number, 0 giving 645 and 1 giving 646. Message
    // 647 is already the level's label.
    line += characterPrintFormat(
        "%s %s", messages->get(644), messages->get(645 + critterGetStat(dude(), STAT_GENDER)));
    characterPrintLine(stream, line);

    char experience[16];
    char next[16];
    _itostndn(pcGetStat(PC_STAT_EXPERIENCE), experience);
    _itostndn(pcGetExperienceForNextLevel(), next);
    line = characterPrintFormat("%s %.2d %s %s ", messages->get(647), pcGetStat(PC_STAT_LEVEL),
        messages->get(648), experience);
    // Fills the experience up to 12 characters to keep the next label in its column: a text of 5
    // characters gets 7 spaces. Without max, a negative count would become a huge size_t.
    line += std::string((size_t)std::max(0, 12 - (int)strlen(experience)), ' ');
    line += characterPrintFormat("%s %s", messages->get(649), next);
    characterPrintLine(stream, line);
    characterPrintLine(stream, "");
}

static void characterPrintStatistics(XFile *stream, CharacterPrintMessages *messages)
{
    // Stats are passed by number. Down the rows the left column runs through stats 0 to 6, with
    // other values beside them.
    auto stat = [](int number) { return critterGetStat(dude(), number); };
    characterPrintLine(stream, messages->get(623));
    // Zero-padded to fixed widths to keep the columns straight: 35 of 40 hit points print as
    // 035/040.
    characterPrintLine(stream,
        characterPrintFormat("%s %.2d %s %.3d/%.3d %s %.2d", messages->get(624), stat(0),
            messages->get(625), characterEditorShownHitPoints(), stat(7), messages->get(626),
            stat(13)));
    characterPrintLine(stream,
        characterPrintFormat("%s %.2d %s %.3d %s %.2d", messages->get(627), stat(1),
            messages->get(628), stat(9), messages->get(629), stat(14)));
    characterPrintLine(stream,
        characterPrintFormat("%s %.2d %s %.2d %s %.3d%%", messages->get(630), stat(2),
            messages->get(631), stat(8), messages->get(632), stat(15)));
    // Unless the bonus is set to be displayed, 2 points for each rank of perk 2 are taken off
    // again: a stat of 9 with two ranks prints as 5.
    int meleeDamage = stat(11);
    if (!damageModGetDisplayBonusDamage()) {
        meleeDamage -= 2 * perkGetRank(dude(), 2);
    }
    characterPrintLine(stream,
        characterPrintFormat("%s %.2d %s %.2d %s %.3d lbs.", messages->get(633), stat(3),
            messages->get(634), meleeDamage, messages->get(635), stat(12)));
    // Each row holds the left label's message, its stat, the right label's message and its stat;
    // the right value is printed as a percentage.
    const int lastRows[3][4] = { { 636, 4, 637, 24 }, { 638, 5, 639, 31 }, { 640, 6, 641, 32 } };
    for (const auto &row : lastRows) {
        characterPrintLine(stream,
            characterPrintFormat("%s %.2d %s %.3d%%", messages->get(row[0]), stat(row[1]),
                messages->get(row[2]), stat(row[3])));
    }
    characterPrintLine(stream, "");
    characterPrintLine(stream, "");
}

static void characterPrintTraitsAndPerks(XFile *stream, CharacterPrintMessages *messages)
{
    // Slot 0 decides for the whole section: when it is -1, neither the heading nor a name is
    // printed. A -1 in the second slot just leaves out that line.
    if (gCharacterEditorTempTraits[0] != -1) {
        characterPrintLine(stream, messages->get(650));
        for (int trait : gCharacterEditorTempTraits) {
            const char *name = trait != -1 ? traitGetName(trait) : nullptr;
            if (trait != -1) {
                characterPrintLine(
                    stream, characterPrintFormat("  %s", name != nullptr ? name : ""));
            }
        }
    }

    // A first pass looks for one perk with a rank, so that the heading is not printed over an
    // empty list.
    bool anyPerk = false;
    for (int perk = 0; perk < PERK_COUNT && !anyPerk; perk++) {
        anyPerk = perkGetRank(dude(), perk) > 0;
    }
    if (anyPerk) {
        characterPrintLine(stream, messages->get(651));
        for (int perk = 0; perk < PERK_COUNT; perk++) {
            int rank = perkGetRank(dude(), perk);
            const char *name = perkGetName(perk);
            // Rank 1 prints the bare name, a higher one adds the number, as in "(3)", and rank 0
            // prints nothing.
            if (rank == 1) {
                characterPrintLine(stream, characterPrintFormat("  %s", name));
            } else if (rank > 1) {
                characterPrintLine(stream, characterPrintFormat("  %s (%d)", name, rank));
            }
        }
    }
}

static void characterPrintReputation(XFile *stream, CharacterPrintMessages *messages)
{
    characterPrintLine(stream, "");
    characterPrintLine(stream, messages->get(652));
    for (int index = 0; index < gKarmaEntriesLength; index++) {
        const KarmaEntry &entry = gKarmaEntries[index];
        // Variable 0 is the karma itself and gets its number and title; if no title matches, the
        // line is left out. The other entries are marks that print their name when their variable
        // is not 0.
        if (entry.globalVariable == 0) {
            int karma = characterPrintGlobal(0);
            const GenericReputationEntry *title = genericReputationFind(karma);
            if (title != nullptr) {
                characterPrintLine(stream,
                    characterPrintFormat("  %s: %d (%s)", messages->get(125), karma,
                        messages->get(title->titleMessage)));
            }
        } else if (characterPrintGlobal(entry.globalVariable) != 0) {
            characterPrintLine(
                stream, characterPrintFormat("  %s", messages->get(entry.nameMessage)));
        }
    }

    // The heading waits for the first known area, so a player who knows none gets no empty
    // section. The addictions below reuse the flag in the same way.
    bool first = true;
    for (int index = 0; index < gCustomTownReputationEntriesLength; index++) {
        const TownReputationEntry &entry = gCustomTownReputationEntries[index];
        if (!wmAreaIsKnown(entry.area)) {
            continue;
        }
        if (first) {
            characterPrintLine(stream, "");
            characterPrintLine(stream, messages->get(657));
            first = false;
        }
        // Starts empty, so the line still has a valid string to print if no name is written into
        // it.
        char area[64] = "";
        wmGetAreaIdxName(entry.area, area);
        const TownReputationWord *word =
            townReputationWordGet(characterPrintGlobal(entry.globalVariable));
        characterPrintLine(stream,
            characterPrintFormat(
                "  %s: %s", area, word != nullptr ? messages->get(word->lineMessage) : ""));
    }

    first = true;
    for (int index = 0; index < ADDICTION_REPUTATION_COUNT; index++) {
        if (characterPrintGlobal(gAddictionReputationVars[index]) == 0) {
            continue;
        }
        if (first) {
            characterPrintLine(stream, "");
            characterPrintLine(stream, messages->get(656));
            first = false;
        }
        // The names are found by position: gAddictionReputationVars[2] goes with message 1006. The
        // array and the messages must keep the same order.
        characterPrintLine(stream, characterPrintFormat("  %s", messages->get(1004 + index)));
    }
}

// Skills, with the kill types that have kills beside the first of them.
static void characterPrintSkills(XFile *stream, CharacterPrintMessages *messages)
{
    characterPrintLine(stream, "");
    characterPrintLine(stream, messages->get(653));
    // Moves forward across the rows of the skill loop and is not reset. With kills in types 0 and
    // 3 only, the first skill's row shows type 0, the second type 3, and the rest show the skill
    // alone.
    int killType = 0;
    for (int skill = 0; skill < SKILL_COUNT; skill++) {
        const char *name = skillGetName(skill);
        std::string field =
            characterPrintPad(characterPrintFormat("%s ", name != nullptr ? name : ""), 16, '.');
        while (killType < KILL_TYPE_COUNT && killsGetByType(killType) <= 0) {
            killType++;
        }
        if (killType < KILL_TYPE_COUNT) {
            std::string kill =
                characterPrintPad(characterPrintFormat("%s ", killTypeGetName(killType)), 16, '.');
            characterPrintWrite(stream,
                characterPrintFormat("  %s %.3d%%        %s %.3d\n", field.c_str(),
                    skillGetValue(dude(), skill), kill.c_str(), killsGetByType(killType)));
            // Steps past the type just printed; otherwise the next row would show it again.
            killType++;
        } else {
            characterPrintWrite(stream,
                characterPrintFormat("  %s %.3d%%\n", field.c_str(), skillGetValue(dude(), skill)));
        }
    }
}

static void characterPrintInventory(XFile *stream, CharacterPrintMessages *messages)
{
    characterPrintLine(stream, "");
    characterPrintLine(stream, "");
    characterPrintLine(stream, messages->get(654));
    Inventory *inventory = &(dude()->data.inventory);
    std::string row;
    for (int index = 0; index < inventory->length; index++) {
        InventoryEntry *entry = &(inventory->items[index]);
        char quantity[16];
        _itostndn(entry->quantity, quantity);
        const char *name = objectGetName(entry->item);
        row += characterPrintPad(
            characterPrintFormat("  %sx %s", quantity, name != nullptr ? name : ""), 25, ' ');
        // Three cells of 25 characters make a line, and the last item flushes an unfinished one:
        // four items give a line of three and a line of one. An empty inventory prints no rows,
        // but the weight still follows.
        if (index % 3 == 2 || index == inventory->length - 1) {
            characterPrintLine(stream, row);
            row.clear();
        }
    }
    characterPrintLine(stream, "");
    characterPrintLine(stream,
        characterPrintFormat("%s %d lbs.", messages->get(655), objectGetInventoryWeight(dude())));
    characterPrintLine(stream, "");
    characterPrintLine(stream, "");
}

int characterPrintToFile(const char *path)
{
    CharacterPrintMessages messages;
    // Checked before the file is opened, because "wt" empties an existing file: without texts, an
    // earlier printout at this path stays as it was.
    if (!characterPrintLoadMessages(&messages)) {
        debugPrint("\ncharacterPrintToFile: no editor.msg\n");
        return -1;
    }
    XFile *stream = fileOpen(path, "wt");
    if (stream == nullptr) {
        debugPrint("\ncharacterPrintToFile: cannot write %s\n", path);
        return -1;
    }
    // The flag is static and outlives a call, so a failure in an earlier printout must be cleared
    // before the first write.
    gCharacterPrintWriteFailed = false;
    characterPrintHeader(stream, &messages);
    characterPrintStatistics(stream, &messages);
    characterPrintTraitsAndPerks(stream, &messages);
    characterPrintReputation(stream, &messages);
    characterPrintSkills(stream, &messages);
    characterPrintInventory(stream, &messages);
    // The close stands first in the condition so that it runs even after a failed write; swapped,
    // the stream would stay open. On failure, what was written so far remains on disk.
    if (fileClose(stream) != 0 || gCharacterPrintWriteFailed) {
        debugPrint("\ncharacterPrintToFile: cannot write %s\n", path);
        return -1;
    }
    return 0;
}
