// "data\ai.txt": configuration syntax, one section per packet, read in sorted section order.
// Save slot 12, big-endian int32, no count: for each critter section of party.txt whose packet
// has the custom disposition, words 1..36, 37, 39, 40, 41, 42, 38, 43..45.
#include "combat_ai.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "actions.h"
#include "animation.h"
#include "art.h"
#include "combat.h"
#include "compat.h"
#include "config.h"
#include "critter.h"
#include "db.h"
#include "debug.h"
#include "display_monitor.h"
#include "game.h"
#include "game_sound.h"
#include "geometry.h"
#include "input.h"
#include "interface.h"
#include "inventory.h"
#include "item.h"
#include "light.h"
#include "map.h"
#include "memory.h"
#include "object.h"
#include "party_member.h"
#include "proto.h"
#include "proto_instance.h"
#include "random.h"
#include "scripts.h"
#include "settings.h"
#include "skill.h"
#include "stat.h"
#include "text_object.h"
#include "tile.h"

// Decides what computer-run critters do in a fight: whom to attack, with which weapon, from which
// hex, and when to flee or take drugs. aiInit reads the personalities from ai.txt; a critter finds
// its own by packet number, and critters with the same number share one packet. _combat_ai_begin
// copies the fighters into _curr_crit_list, which the target, friendly-fire and notification
// searches scan until _combat_ai_over frees it. _combat_ai plays one turn: flee or take drugs,
// pick a target with _ai_danger_source, adjust the distance, then let _ai_try_attack loop over
// reloading, switching, moving and attacking. Movement and attack animations are waited for in
// combat, so later steps see the new hex and points.
static constexpr int AI_TAUNT_SIZE = 260;
static constexpr int AI_PACKET_WORD_COUNT = 45;  // words 1..45 are numbers
// Words 1 to 36 come from integer keys that must be present, word 6 aside. Words 37 to 45 are the
// optional modes and drug pids, which start at -1.
static constexpr int AI_REQUIRED_LAST_WORD = 36;
static constexpr int AI_HURT_TOO_MUCH_WORD = 6;
static constexpr int AI_ANIM_THROW_PUNCH = 16;
static constexpr int AI_ANIM_MAGIC_HANDS_MIDDLE = 11;

// Owned array of gAiPacketsLength entries; the name, body_type and general_type strings of each
// entry are owned as well and go with it in aiPacketsFree. Pointers handed out by aiGetPacket
// normally point into this array, so they must not be kept past aiExit.
AiPacket *gAiPackets = nullptr;
int gAiPacketsLength = 0;
MessageList gCombatAiMessageList;
// A private copy of the pointers given to _combat_ai_begin; the critters themselves are borrowed.
// aiSortNearest reorders it in place, so an index or an iteration over it does not survive a call
// that sorts, such as _ai_danger_source or aiNearestMate.
Object **_curr_crit_list = nullptr;
int _curr_crit_num = 0;
static int _curr_crit_capacity = 0;  // entries allocated; those past _curr_crit_num were removed

static bool gCombatAiMessageListLoaded = false;
static bool gLanguageFilter = false;        // the preference when the list was last loaded
// Filled when a taunt is registered and read later, when the animation callback runs
// _ai_print_msg. The second buffer keeps a waiting run, move or attack line intact while a miss or
// hit line is chosen.
static char _attack_str[AI_TAUNT_SIZE];     // last run, move or attack taunt
static char _target_str[AI_TAUNT_SIZE];     // last miss or hit taunt
static Object *_attackerTeamObj = nullptr;  // leaders of the team fight to set up
static Object *_targetTeamObj = nullptr;
// qsort gives its comparison function no context, so aiSortNearest stores the reference object
// here just before it sorts.
static Object *_combat_obj = nullptr;  // where _compare_nearer measures from

// In these tables the position of a keyword is the number stored in the packet. The switches, the
// setters and the saved games depend on that number, so the order of the words must not change.
const char *gAreaAttackModeKeys[AREA_ATTACK_MODE_COUNT] = { "always", "sometimes", "be_sure",
    "be_careful", "be_absolutely_sure" };
// Read with an offset of -1: "none" becomes -1, "coward" 0 and "never" 5. The numbers 0 to 5 then
// index the six percentages of _hp_run_away_value.
const char *gRunAwayModeKeys[RUN_AWAY_MODE_COUNT] = { "none", "coward", "finger_hurts", "bleeding",
    "not_feeling_good", "tourniquet", "never" };
const char *gBestWeaponKeys[BEST_WEAPON_COUNT] = { "no_pref", "melee", "melee_over_ranged",
    "ranged_over_melee", "ranged", "unarmed", "unarmed_over_thrown", "random" };
const char *gDistanceModeKeys[DISTANCE_MODE_COUNT] = { "stay_close", "charge", "snipe",
    "on_your_own", "stay" };
const char *gAttackWhoKeys[ATTACK_WHO_COUNT] = { "whomever_attacking_me", "strongest", "weakest",
    "whomever", "closest" };
const char *gChemUseKeys[CHEM_USE_COUNT] = { "clean", "stims_when_hurt_little",
    "stims_when_hurt_lots", "sometimes", "anytime", "always" };
// Also read with an offset of -1, so "none" is -1, "custom" 0 and "berserk" 4. The 0 matters
// beyond the AI's behaviour: only packets with that disposition are written to and read from saved
// games.
const char *gDispositionKeys[DISPOSITION_COUNT] = { "none", "custom", "coward", "defensive",
    "aggressive", "berserk" };
const char *gHurtTooMuchKeys[HURT_TOO_MUCH_COUNT] = { "blind", "crippled", "crippled_legs",
    "crippled_arms" };
// Masks for the critter's result flags, in the order of gHurtTooMuchKeys. "crippled" is the union
// of the two after it: 0x0C | 0x30 = 0x3C.
const int _rmatchHurtVals[HURT_TOO_MUCH_COUNT] = { 0x40, 0x3C, 0x0C, 0x30 };
// Percentages of maximum hit points by run-away mode. aiSetRunAwayMode turns one into the packet's
// min_hp, and aiGetRunAwayMode searches the table to find a mode for a packet that has none.
const int _hp_run_away_value[6] = { 0, 25, 40, 60, 75, 100 };
// How many hexes a party member without a target may be from the player before _combat_ai walks it
// back, by distance mode. The 50000 leaves the "stay" mode without a practical limit.
const int aiPartyMemberDistances[5] = { 5, 7, 7, 7, 50000 };

// The ai.txt key of each number word 1..36 (word 6 is the flag list).
static const char *kPacketWordKeys[AI_REQUIRED_LAST_WORD + 1] = { nullptr, "packet_num", "max_dist",
    "min_to_hit", "min_hp", "aggression", "hurt_too_much", "secondary_freq", "called_freq", "font",
    "color", "outline_color", "chance", "run_start", "run_end", "move_start", "move_end",
    "attack_start", "attack_end", "miss_start", "miss_end", "hit_head_start", "hit_head_end",
    "hit_left_arm_start", "hit_left_arm_end", "hit_right_arm_start", "hit_right_arm_end",
    "hit_torso_start", "hit_torso_end", "hit_right_leg_start", "hit_right_leg_end",
    "hit_left_leg_start", "hit_left_leg_end", "hit_eyes_start", "hit_eyes_end", "hit_groin_start",
    "hit_groin_end" };

// The slot-12 word order.
static const int kSaveWordOrder[AI_PACKET_WORD_COUNT] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
    14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37,
    39, 40, 41, 42, 38, 43, 44, 45 };

// The taunt range of a kind: 0 run, 1 move, 2 attack, 3 miss, 4.. the hit locations.
static AiMessageRange *aiPacketRange(AiPacket *packet, int kind)
{
    switch (kind) {
        case 0:
            return &(packet->run);
        case 1:
            return &(packet->move);
        case 2:
            return &(packet->attack);
        case 3:
            return &(packet->miss);
        default:
            // Kinds 4 to 11 give hit[0] to hit[7], head to groin. Nothing is checked here:
            // _combatai_msg rejects other locations before it asks, and aiPacketWord cannot go
            // past kind 11.
            return &(packet->hit[kind - 4]);
    }
}

// Word 1..45 of a packet, in file order.
static int *aiPacketWord(AiPacket *packet, int word)
{
    switch (word) {
        case 1:
            return &(packet->packet_num);
        case 2:
            return &(packet->max_dist);
        case 3:
            return &(packet->min_to_hit);
        case 4:
            return &(packet->min_hp);
        case 5:
            return &(packet->aggression);
        case 6:
            return &(packet->hurt_too_much);
        case 7:
            return &(packet->secondary_freq);
        case 8:
            return &(packet->called_freq);
        case 9:
            return &(packet->font);
        case 10:
            return &(packet->color);
        case 11:
            return &(packet->outline_color);
        case 12:
            return &(packet->chance);
        case 37:
            return &(packet->area_attack_mode);
        case 38:
            return &(packet->run_away_mode);
        case 39:
            return &(packet->best_weapon);
        case 40:
            return &(packet->distance);
        case 41:
            return &(packet->attack_who);
        case 42:
            return &(packet->chem_use);
        default:
            break;
    }
    // Words 43 to 45 are the three wanted drug pids, in the order they are listed in ai.txt.
    if (word >= 43 && word <= 45) {
        return &(packet->chem_primary_desire[word - 43]);
    }
    // Words 13 to 36 are start and end pairs in the order of the taunt kinds. Word 13 gives pair 0
    // and its start; word 36 gives (36 - 13) / 2 = 11 with remainder 1, the end of hit[7]. Any
    // number outside 1..45 would lead to a wrong field, so callers stay within it.
    AiMessageRange *pair = aiPacketRange(packet, (word - 13) / 2);
    return (word - 13) % 2 == 0 ? &(pair->start) : &(pair->end);
}

// Compares whole keywords without regard to case and returns the position of the first match, or
// -1 for a null or unknown text. The count must be that of the table passed with it.
int aiKeywordIndex(const char *const *keys, int count, const char *text)
{
    if (text == nullptr) {
        return -1;
    }
    for (int index = 0; index < count; index++) {
        if (compat_stricmp(keys[index], text) == 0) {
            return index;
        }
    }
    return -1;
}

// Zeroes the packet and then sets the optional words to -1, because 0 is a real choice in each
// mode: a missing area_attack_mode would otherwise read as "always", and a missing disposition as
// "custom", which would put the packet into saved games. The string pointers are overwritten
// without being freed, so this is for packets that own none.
static void aiPacketClear(AiPacket *packet)
{
    memset(packet, 0, sizeof(*packet));
    for (int word = 37; word <= 45; word++) {
        *aiPacketWord(packet, word) = -1;
    }
    packet->disposition = -1;
}

// Also frees a table whose reading stopped halfway: aiReadPackets clears all entries before it
// fills the first, so unread ones hold null strings and not garbage. Pointer and length are reset,
// which makes a second call find nothing to loop over.
static void aiPacketsFree()
{
    for (int index = 0; index < gAiPacketsLength; index++) {
        internal_free(gAiPackets[index].name);
        internal_free(gAiPackets[index].body_type);
        internal_free(gAiPackets[index].general_type);
    }
    internal_free(gAiPackets);
    gAiPackets = nullptr;
    gAiPacketsLength = 0;
}

// Every lookup falls back to the first packet, so the table is never left empty.
static int aiPacketsInstallDefault()
{
    aiPacketsFree();
    gAiPackets = (AiPacket *)internal_malloc(sizeof(AiPacket));
    if (gAiPackets == nullptr) {
        return -1;
    }
    // The cleared packet has a taunt chance of 0, and a roll of 1 to 100 is above that each time,
    // so the default personality stays silent. Its min_hp of 0 and empty hurt_too_much also give
    // it no wound at which it flees.
    aiPacketClear(gAiPackets);
    gAiPackets->name = internal_strdup("default");
    gAiPacketsLength = 1;
    return 0;
}

// Builds the flag mask from a comma-separated list. It works on a lower-case copy because strtok_r
// writes into its input; text past 255 characters is cut off. "blind, crippled_arms" gives 0x40 |
// 0x30 = 0x70. Blanks before a word are skipped but those after it belong to it, and an unknown
// word is logged and adds nothing.
static int aiParseHurtTooMuch(const char *text)
{
    char buffer[256];
    snprintf(buffer, sizeof(buffer), "%s", text);
    compat_strlwr(buffer);
    int flags = 0;
    char *save = nullptr;
    for (char *word = strtok_r(buffer, ",", &save); word != nullptr;
         word = strtok_r(nullptr, ",", &save)) {
        while (*word == ' ' || *word == '\t') {
            word++;
        }
        int index = aiKeywordIndex(gHurtTooMuchKeys, HURT_TOO_MUCH_COUNT, word);
        if (index == -1) {
            debugPrint("Unrecognized flag: %s\n", word);
            continue;
        }
        flags |= _rmatchHurtVals[index];
    }
    return flags;
}

// Leaves *value untouched when the key is absent or its word is unknown, so the -1 from
// aiPacketClear stands for "not chosen". The offset shifts tables whose first word is "none":
// "never" is at position 6 of the run-away words and is stored as 6 - 1 = 5.
static void aiReadModeKey(Config *config, const char *section, const char *key,
    const char *const *keys, int count, int offset, int *value)
{
    char *text;
    if (!configGetString(config, section, key, &text)) {
        return;
    }
    int index = aiKeywordIndex(keys, count, text);
    if (index != -1) {
        *value = index + offset;
    }
}

// Reads up to three comma-separated numbers. strtol stops at the comma and strchr moves past it,
// so "10,20" fills the first two entries and leaves the third at -1. A piece that is not a number
// is stored as 0, and a fourth number is ignored.
static void aiReadDrugs(Config *config, const char *section, AiPacket *packet)
{
    char *text;
    if (!configGetString(config, section, "chem_primary_desire", &text)) {
        return;
    }
    const char *cursor = text;
    for (int index = 0; index < 3 && *cursor != '\0'; index++) {
        packet->chem_primary_desire[index] = (int)strtol(cursor, nullptr, 10);
        cursor = strchr(cursor, ',');
        if (cursor == nullptr) {
            break;
        }
        cursor++;
    }
}

// Copies the text because the configuration it lies in is freed at the end of aiReadPackets; the
// packet owns the copy. An absent key gives null.
static char *aiCopyOptionalText(Config *config, const char *section, const char *key)
{
    char *text;
    return configGetString(config, section, key, &text) ? internal_strdup(text) : nullptr;
}

// 0, or -1 at the first missing required key.
static int aiReadPacket(Config *config, const char *section, AiPacket *packet)
{
    // The copied name belongs to the packet from here on. On a later failure nothing is freed
    // here, since the entry already counts in gAiPacketsLength and aiReadPackets frees the whole
    // table.
    packet->name = internal_strdup(section);
    for (int word = 1; word <= AI_REQUIRED_LAST_WORD; word++) {
        // This word is a list of flags and not a number, and it may be missing, which leaves the
        // mask at 0 from aiPacketClear.
        if (word == AI_HURT_TOO_MUCH_WORD) {
            char *text;
            if (configGetString(config, section, "hurt_too_much", &text)) {
                packet->hurt_too_much = aiParseHurtTooMuch(text);
            }
            continue;
        }
        if (!configGetInt(config, section, kPacketWordKeys[word], aiPacketWord(packet, word))) {
            return -1;
        }
    }
    // The file's groin end is one short of the range the messages use.
    if (packet->hit[7].end < INT_MAX) {
        // randomBetween in _combatai_msg includes both ends, so this makes one more message
        // available for the groin. The test against INT_MAX keeps the addition from overflowing.
        packet->hit[7].end += 1;
    }
    aiReadModeKey(config, section, "area_attack_mode", gAreaAttackModeKeys, AREA_ATTACK_MODE_COUNT,
        0, &(packet->area_attack_mode));
    aiReadModeKey(config, section, "run_away_mode", gRunAwayModeKeys, RUN_AWAY_MODE_COUNT, -1,
        &(packet->run_away_mode));
    aiReadModeKey(config, section, "best_weapon", gBestWeaponKeys, BEST_WEAPON_COUNT, 0,
        &(packet->best_weapon));
    aiReadModeKey(config, section, "distance", gDistanceModeKeys, DISTANCE_MODE_COUNT, 0,
        &(packet->distance));
    aiReadModeKey(
        config, section, "attack_who", gAttackWhoKeys, ATTACK_WHO_COUNT, 0, &(packet->attack_who));
    aiReadModeKey(
        config, section, "chem_use", gChemUseKeys, CHEM_USE_COUNT, 0, &(packet->chem_use));
    aiReadDrugs(config, section, packet);
    aiReadModeKey(config, section, "disposition", gDispositionKeys, DISPOSITION_COUNT, -1,
        &(packet->disposition));
    packet->body_type = aiCopyOptionalText(config, section, "body_type");
    packet->general_type = aiCopyOptionalText(config, section, "general_type");
    return 0;
}

// Loads the whole table or nothing. Every way out passes the fail label, which frees the
// configuration on success too; rc tells the two cases apart.
static int aiReadPackets()
{
    Config config;
    if (!configInit(&config)) {
        return -1;
    }
    int rc = -1;
    if (!configRead(&config, "data\\ai.txt", true)) {
        debugPrint("\nError: couldn't read data\\ai.txt\n");
        goto fail;
    }
    if (config.entriesLength == 0) {
        debugPrint("\nError: ai.txt holds no packet\n");
        goto fail;
    }
    gAiPackets = (AiPacket *)internal_malloc(sizeof(AiPacket) * config.entriesLength);
    if (gAiPackets == nullptr) {
        goto fail;
    }
    // All entries are cleared, and the length set, before the first section is read. aiPacketsFree
    // can then be called after a failure at any section.
    for (int index = 0; index < config.entriesLength; index++) {
        aiPacketClear(&(gAiPackets[index]));
    }
    gAiPacketsLength = config.entriesLength;
    for (int index = 0; index < config.entriesLength; index++) {
        if (aiReadPacket(&config, config.entries[index].key, &(gAiPackets[index])) == -1) {
            debugPrint("Error processing ai.txt");
            goto fail;
        }
    }
    rc = 0;

fail:
    configFree(&config);
    // One section without a required key discards all the packets, not just that one. aiInit then
    // puts the default packet in their place.
    if (rc == -1) {
        aiPacketsFree();
    }
    return rc;
}

// Loads the taunts and applies the language filter. On failure the list is freed again and the
// loaded flag stays false, so aiMessageListFree has nothing to do later. gLanguageFilter records
// the preference these texts were prepared for, which aiMessageListReloadIfNeeded compares with
// the current one.
int aiMessageListInit()
{
    if (!messageListInit(&gCombatAiMessageList)) {
        return -1;
    }
    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, "combatai.msg");
    if (!messageListLoad(&gCombatAiMessageList, path)) {
        messageListFree(&gCombatAiMessageList);
        return -1;
    }
    gCombatAiMessageListLoaded = true;
    gLanguageFilter = settings.preferences.language_filter;
    if (gLanguageFilter) {
        messageListFilterBadwords(&gCombatAiMessageList);
    }
    messageListRepositorySetStandardMessageList(
        STANDARD_MESSAGE_LIST_COMBAT_AI, &gCombatAiMessageList);
    return 0;
}

// Takes the list out of the repository before freeing it, so nobody can look up a freed list. When
// nothing is loaded it answers 0 at once, which makes repeated calls harmless.
static int aiMessageListFree()
{
    if (!gCombatAiMessageListLoaded) {
        return 0;
    }
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_COMBAT_AI, nullptr);
    gCombatAiMessageListLoaded = false;
    return messageListFree(&gCombatAiMessageList) ? 0 : -1;
}

// Call after the preferences may have changed. Switching the filter on works on the loaded texts
// in place; switching it off needs the original words, so the file is read again. The result is -1
// only when that reload fails.
int aiMessageListReloadIfNeeded()
{
    bool filter = settings.preferences.language_filter;
    if (filter == gLanguageFilter) {
        return 0;
    }
    gLanguageFilter = filter;
    if (filter) {
        messageListFilterBadwords(&gCombatAiMessageList);
        return 0;
    }
    aiMessageListFree();
    return aiMessageListInit();
}

// The two loads are independent, and -1 reports the failure of either. Even then the packet table
// is usable, because a failed ai.txt is replaced by the default packet; the sole exception is when
// that one cannot be allocated, and aiGetPacketByNum covers this case with its built-in packet.
int aiInit()
{
    int rc = 0;
    if (aiMessageListInit() == -1) {
        debugPrint("\nError: couldn't load combatai.msg\n");
        rc = -1;
    }
    if (aiReadPackets() == -1) {
        rc = -1;
        if (aiPacketsInstallDefault() == -1) {
            return -1;
        }
    }
    return rc;
}

void aiReset() { }

// Drops the packets, the fight's critter list, the team leaders, the waiting taunts and the
// messages. Each part resets its own pointer, count or flag, so a second call does nothing more.
int aiExit()
{
    aiPacketsFree();
    _combat_ai_over();
    _attackerTeamObj = nullptr;
    _targetTeamObj = nullptr;
    _attack_str[0] = '\0';
    _target_str[0] = '\0';
    return aiMessageListFree();
}

// Returns the first packet with the number, so of two sections with the same number the later one
// is unreachable. An unknown number answers with the first packet of the table. The result is not
// null in any case, which is why callers use it without a test.
static AiPacket *aiGetPacketByNum(int packetNum)
{
    for (int index = 0; index < gAiPacketsLength; index++) {
        if (gAiPackets[index].packet_num == packetNum) {
            return &(gAiPackets[index]);
        }
    }
    debugPrint("Missing AI Packet\n");
    if (gAiPacketsLength > 0) {
        return &(gAiPackets[0]);
    }
    // Before the packets are read (or after they are freed) the built-in personality answers.
    static AiPacket builtIn;
    static char builtInName[] = "default";
    // Cleared again at each call, so anything a setter wrote into it is gone the next time. It
    // lies outside gAiPackets and its name is a static array; it must not be handed to
    // aiPacketsFree.
    aiPacketClear(&builtIn);
    builtIn.name = builtInName;
    return &builtIn;
}

// Reads data.critter without a check, so the object must be a real critter. Of the mode getters,
// aiGetDisposition alone accepts null.
AiPacket *aiGetPacket(Object *critter)
{
    return aiGetPacketByNum(critter->data.critter.aiPacket);
}

// The party sections whose pid is a critter's, with their packets; -1 when a proto is missing.
typedef int(AiPacketVisitor)(XFile *stream, AiPacket *packet);

// Saving and loading both walk the party through here, since the stream holds no count or packet
// number in front of each block: both must meet the same packets in the same order. The packet
// comes from the proto and not from a critter on the map, which is why critterSetAiPacket also
// updates the proto. Two members with one packet write it twice, and loading reads it twice.
static int aiVisitPartyPackets(XFile *stream, AiPacketVisitor *visitor)
{
    for (int index = 0; index < gPartyMemberDescriptionsLength; index++) {
        int pid = gPartyMemberPids[index];
        if (pidGetType(pid) != PROTO_TYPE_CRITTER) {
            continue;
        }
        Proto *proto;
        if (protoGetProto(pid, &proto) == -1) {
            return -1;
        }
        AiPacket *packet = aiGetPacketByNum(proto->critter.aiPacket);
        if (packet != nullptr && packet->disposition == 0 && visitor(stream, packet) == -1) {
            return -1;
        }
    }
    return 0;
}

static int aiWritePacket(XFile *stream, AiPacket *packet)
{
    // The order is the save format. Word 38, the run-away mode, comes after word 42, so a plain
    // loop from 1 to 45 would swap values between fields.
    for (int word : kSaveWordOrder) {
        if (fileWriteInt32(stream, *aiPacketWord(packet, word)) == -1) {
            return -1;
        }
    }
    return 0;
}

// The modes choose rows of tables: each stays within what ai.txt can give it, -1 for none.
static bool aiPacketModesAreValid(const AiPacket &packet)
{
    // The largest value is the keyword count minus 1, except for run_away_mode: its seven words
    // include "none", which is stored as -1, so the values end at 7 - 2 = 5.
    const struct {
        int value;
        int max;
    } modes[] = {
        { packet.area_attack_mode, AREA_ATTACK_MODE_COUNT - 1 },
        { packet.run_away_mode, RUN_AWAY_MODE_COUNT - 2 },
        { packet.best_weapon, BEST_WEAPON_COUNT - 1 },
        { packet.distance, DISTANCE_MODE_COUNT - 1 },
        { packet.attack_who, ATTACK_WHO_COUNT - 1 },
        { packet.chem_use, CHEM_USE_COUNT - 1 },
    };

    for (const auto &mode : modes) {
        if (mode.value < -1 || mode.value > mode.max) {
            return false;
        }
    }
    return true;
}

// Reads into a copy and assigns it once all words have arrived and the modes have passed, so a
// short or damaged block leaves this packet as it was. The copy carries the string pointers and
// the disposition along unchanged, because neither is part of the saved words.
static int aiReadPacketWords(XFile *stream, AiPacket *packet)
{
    AiPacket read = *packet;
    for (int word : kSaveWordOrder) {
        if (fileReadInt32(stream, aiPacketWord(&read, word)) == -1) {
            return -1;
        }
    }
    // Modes from a file end up as table indices, for example best_weapon in _weapPrefOrderings, so
    // a value out of range fails the load instead of being stored.
    if (!aiPacketModesAreValid(read)) {
        debugPrint("\nai_load: a mode of packet %d out of range", packet->packet_num);
        return -1;
    }
    *packet = read;
    return 0;
}

// Stops at the first failure with -1. Packets read before that point keep their loaded values.
int aiLoad(XFile *stream)
{
    return aiVisitPartyPackets(stream, aiReadPacketWords);
}

int aiSave(XFile *stream)
{
    return aiVisitPartyPackets(stream, aiWritePacket);
}

int aiGetAreaAttackMode(Object *critter)
{
    return aiGetPacket(critter)->area_attack_mode;
}

// Returns the packet's own mode, or derives one from min_hp when it is -1. The percentage of
// maximum hit points is compared with the table, and the last entry not above it wins: min_hp 30
// of 100 is 30 %, 40 is the first entry above it, at index 2, so the answer is 1. At 100 % or more
// it is 5.
int aiGetRunAwayMode(Object *critter)
{
    AiPacket *packet = aiGetPacket(critter);
    if (packet->run_away_mode != -1) {
        return packet->run_away_mode;
    }
    int maxHp = critterGetStat(critter, STAT_MAXIMUM_HIT_POINTS);
    // Guards the division below; a critter without positive maximum hit points has no mode to
    // derive.
    if (maxHp <= 0) {
        return -1;
    }
    // Computed in long long because min_hp comes from a file and times 100 could overflow an int.
    int percent = (int)((long long)packet->min_hp * 100 / maxHp);
    if (percent < 0) {
        return -1;
    }
    for (int mode = 1; mode < 6; mode++) {
        if (percent < _hp_run_away_value[mode]) {
            return mode - 1;
        }
    }
    return 5;
}

int aiGetBestWeapon(Object *critter)
{
    return aiGetPacket(critter)->best_weapon;
}

int aiGetDistance(Object *critter)
{
    return aiGetPacket(critter)->distance;
}

int aiGetAttackWho(Object *critter)
{
    return aiGetPacket(critter)->attack_who;
}

int aiGetChemUse(Object *critter)
{
    return aiGetPacket(critter)->chem_use;
}

int aiGetDisposition(Object *critter)
{
    return critter != nullptr ? aiGetPacket(critter)->disposition : 0;
}

// -1 ("none") up to the last keyword.
static int aiSetMode(Object *critter, int AiPacket::*field, int value, int last)
{
    if (value < -1 || value > last) {
        return -1;
    }
    // Writes into the packet that all critters with this number share. The pointer to member lets
    // one range check serve the setters for area attack, weapon, distance, target and drugs.
    aiGetPacket(critter)->*field = value;
    return 0;
}

int aiSetAreaAttackMode(Object *critter, int areaAttackMode)
{
    return aiSetMode(critter, &AiPacket::area_attack_mode, areaAttackMode, 4);
}

// Unlike the other mode setters it refuses -1, since the value must index the percentages. It also
// stores the matching min_hp, the field aiIsHurtTooMuch tests: with 80 maximum hit points and mode
// 2 this is 80 - 80 * 40 / 100 = 48. The number is worked out from this critter's maximum.
int aiSetRunAwayMode(Object *critter, int runAwayMode)
{
    if (runAwayMode < 0 || runAwayMode > 5) {
        return -1;
    }
    AiPacket *packet = aiGetPacket(critter);
    packet->run_away_mode = runAwayMode;
    int maxHp = critterGetStat(critter, STAT_MAXIMUM_HIT_POINTS);
    packet->min_hp = maxHp - maxHp * _hp_run_away_value[runAwayMode] / 100;
    debugPrint("\n%s minHp = %d; curHp = %d", critterGetName(critter), packet->min_hp,
        critterGetHitPoints(critter));
    return 0;
}

int aiSetBestWeapon(Object *critter, int bestWeapon)
{
    return aiSetMode(critter, &AiPacket::best_weapon, bestWeapon, 7);
}

int aiSetDistance(Object *critter, int distance)
{
    return aiSetMode(critter, &AiPacket::distance, distance, 4);
}

int aiSetAttackWho(Object *critter, int attackWho)
{
    return aiSetMode(critter, &AiPacket::attack_who, attackWho, 4);
}

int aiSetChemUse(Object *critter, int chemUse)
{
    return aiSetMode(critter, &AiPacket::chem_use, chemUse, 5);
}

// Leaves the packet alone and moves the critter to another one. This relies on the packets of one
// personality having consecutive numbers that fall as the disposition rises: from packet 50 with
// disposition 1, a request for 3 gives 50 + (1 - 3) = 48. It does not check that the resulting
// number exists; if not, lookups answer with the first packet.
int aiSetDisposition(Object *critter, int disposition)
{
    if (critter == nullptr || disposition < 0 || disposition > 4) {
        return -1;
    }
    AiPacket *packet = aiGetPacket(critter);
    critter->data.critter.aiPacket += packet->disposition - disposition;
    return 0;
}

static bool aiIsCritter(Object *object)
{
    return object != nullptr && pidGetType(object->pid) == PROTO_TYPE_CRITTER;
}

// Adapts _ai_print_msg to the animation callback, which takes two pointers; the taunt type travels
// inside the second one as an integer.
static int aiPrintMessageStep(void *critter, void *type)
{
    return _ai_print_msg((Object *)critter, (int)(intptr_t)type);
}

// Picks a taunt and registers it as a step of the animation sequence being built, so the callers
// here place it between reg_anim_begin and reg_anim_end. Types are 0 run, 1 move, 2 attack, 3 miss
// and 4 hit. -1 merely means that nothing will be said, as for the player, with taunts switched
// off, or after a roll above the packet's chance.
int _combatai_msg(Object *critter, Attack *attack, int type, int delay)
{
    if (critter == nullptr || critter == gDude || !settings.preferences.combat_taunts
        || (critter->data.critter.results & (CRITTER_RESULT_KNOCKED_OUT | CRITTER_RESULT_DEAD))
            != 0) {
        return -1;
    }
    AiPacket *packet = aiGetPacket(critter);
    debugPrint("%s is using %s packet with a %d%% chance to taunt\n", objectGetName(critter),
        packet->name, packet->chance);
    if (randomBetween(1, 100) > packet->chance) {
        return -1;
    }

    int kind = type;
    // A hit taunt depends on where the attack landed, so it needs the attack. Location 2 gives
    // kind 4 + 2 = 6, which is hit[2]; an uncalled hit, location 8, has no range and stays silent.
    if (type == 4) {
        if (attack == nullptr || attack->defenderHitLocation < 0
            || attack->defenderHitLocation > 7) {
            return -1;
        }
        kind = 4 + attack->defenderHitLocation;
    } else if (type < 0 || type > 4) {
        return -1;
    }
    AiMessageRange *range = aiPacketRange(packet, kind);
    // A range whose end lies before its start holds no messages. This must be tested before the
    // random pick, which needs ordered limits.
    if (range->end < range->start) {
        return -1;
    }

    MessageListItem item;
    item.number = randomBetween(range->start, range->end);
    if (!messageListGetItem(&gCombatAiMessageList, &item)) {
        debugPrint("\nERROR: combatai_msg: Couldn't find message # %d for %s", item.number,
            critterGetName(critter));
        return -1;
    }
    debugPrint("%s said message %d\n", objectGetName(critter), item.number);
    char *buffer = type == 3 || type == 4 ? _target_str : _attack_str;
    snprintf(buffer, AI_TAUNT_SIZE, "%s", item.text);
    return animationRegisterCallback(critter, (void *)(intptr_t)type, aiPrintMessageStep, delay);
}

// Runs when the animation reaches the callback. If a text already floats on the screen the taunt
// is dropped, not delayed. It reads the buffer as it is at that moment, so the text is the last
// one chosen for its group.
int _ai_print_msg(Object *critter, int type)
{
    if (textObjectsGetCount() > 0) {
        return 0;
    }
    AiPacket *packet = aiGetPacket(critter);
    const char *text = type == 3 || type == 4 ? _target_str : _attack_str;
    Rect rect;
    if (textObjectAdd(critter, text, packet->font, packet->color, packet->outline_color, &rect)
        == 0) {
        tileWindowRefreshRect(&rect, critter->elevation);
    }
    return 0;
}

// Plays the hand animation and then reports what was done on the display monitor, as in "name text
// item." or "name text." when item is null. It waits for the animation only in combat and only
// when the sequence was accepted. A missing message skips the report but not the animation.
void _ai_magic_hands(Object *critter, Object *item, int messageId)
{
    reg_anim_begin(ANIMATION_REQUEST_RESERVED);
    animationRegisterAnimate(critter, AI_ANIM_MAGIC_HANDS_MIDDLE, 0);
    if (reg_anim_end() == 0 && (gCombatState & 0x01) != 0) {
        _combat_turn_run();
    }

    MessageListItem messageItem;
    messageItem.number = messageId;
    if (!messageListGetItem(&gMiscMessageList, &messageItem)) {
        return;
    }
    char text[200];
    if (item != nullptr) {
        snprintf(text, sizeof(text), "%s %s %s.", objectGetName(critter), messageItem.text,
            objectGetName(item));
    } else {
        snprintf(text, sizeof(text), "%s %s.", objectGetName(critter), messageItem.text);
    }
    displayMonitorAddMessage(text);
}

// Starts by dropping the list of an earlier fight. With no critters, or when memory runs out, the
// list stays empty: the scans then find nobody, so critters without a whoHitMe to answer find no
// target.
void _combat_ai_begin(int count, Object **list)
{
    _combat_ai_over();
    if (count <= 0 || list == nullptr) {
        return;
    }
    _curr_crit_list = (Object **)internal_malloc(sizeof(Object *) * count);
    if (_curr_crit_list == nullptr) {
        return;
    }
    memcpy(_curr_crit_list, list, sizeof(Object *) * count);
    _curr_crit_num = count;
    _curr_crit_capacity = count;
}

void _combat_ai_over()
{
    internal_free(_curr_crit_list);
    _curr_crit_list = nullptr;
    _curr_crit_num = 0;
    _curr_crit_capacity = 0;
}

// Swaps the critter with the last active entry and shortens the count, so that it ends up just
// past the end: removing B from A B C D leaves A D C, with B in the fourth slot. The order
// changes, so do not call it while stepping through the list. An unknown critter changes nothing.
void _combatai_delete_critter(Object *critter)
{
    for (int index = 0; index < _curr_crit_num; index++) {
        if (_curr_crit_list[index] == critter) {
            _curr_crit_num--;
            _curr_crit_list[index] = _curr_crit_list[_curr_crit_num];
            _curr_crit_list[_curr_crit_num] = critter;
            return;
        }
    }
}

// For an object about to be freed. It is first moved out of the active part, then its pointer is
// cleared in the slots past the count, which also covers a critter removed earlier. The team
// leaders and the sort reference are cleared too, so none of them can point to freed memory.
void aiForgetObject(Object *object)
{
    _combatai_delete_critter(object);
    for (int index = _curr_crit_num; index < _curr_crit_capacity; index++) {
        if (_curr_crit_list[index] == object) {
            _curr_crit_list[index] = nullptr;
        }
    }
    for (Object **held : { &_attackerTeamObj, &_targetTeamObj, &_combat_obj }) {
        if (*held == object) {
            *held = nullptr;
        }
    }
}

static bool aiIsKnockedOutOrDead(Object *critter)
{
    return (critter->data.critter.results & (CRITTER_RESULT_KNOCKED_OUT | CRITTER_RESULT_DEAD))
        != 0;
}

// Decides in a fixed order whether a critter enters a running fight. Being hidden, on another
// elevation or out of action rules it out; damage taken last turn brings it in at once. After that
// the maneuver flags decide, and without any of them it joins when _ai_danger_source finds an
// enemy.
bool _combatai_want_to_join(Object *critter)
{
    _process_bk();
    if ((critter->flags & OBJECT_HIDDEN) != 0 || critter->elevation != gDude->elevation
        || aiIsKnockedOutOrDead(critter)) {
        return false;
    }
    if (critter->data.critter.damageLastTurn > 0) {
        return true;
    }
    // The script's combat procedure runs before the maneuver flags are read, so a script that
    // changes them settles the decision below.
    if (critter->sid != -1) {
        scriptSetObjects(critter->sid, nullptr, nullptr);
        scriptSetFixedParam(critter->sid, 5);
        scriptExecProc(critter->sid, SCRIPT_PROC_COMBAT);
    }
    int maneuver = critter->data.critter.maneuver;
    if ((maneuver & CRITTER_MANEUVER_ENGAGING) != 0) {
        return true;
    }
    if ((maneuver & (CRITTER_MANEUVER_DISENGAGING | CRITTER_MANEUVER_FLEEING)) != 0) {
        return false;
    }
    return _ai_danger_source(critter) != nullptr;
}

// The critter wants out when it is fleeing, disengaging or cannot act, and also when it has no
// target or cannot perceive the one it has. _ai_danger_source may return whoHitMe without testing
// perception, hence the test here.
bool _combatai_want_to_stop(Object *critter)
{
    _process_bk();
    if ((critter->data.critter.maneuver & (CRITTER_MANEUVER_DISENGAGING | CRITTER_MANEUVER_FLEEING))
            != 0
        || aiIsKnockedOutOrDead(critter)) {
        return true;
    }
    Object *target = _ai_danger_source(critter);
    return target == nullptr || !isWithinPerception(critter, target);
}

// Draws in each listed critter that perceives the event and is not engaged yet. If the critter is
// dead and the onlooker cannot make out a killer, it also remembers the body; _combat_ai later
// makes it move away from there. Critters already engaged are passed over and record no body.
void _combatai_notify_onlookers(Object *critter)
{
    for (int index = 0; index < _curr_crit_num; index++) {
        Object *onlooker = _curr_crit_list[index];
        if ((onlooker->data.critter.maneuver & CRITTER_MANEUVER_ENGAGING) != 0
            || !isWithinPerception(onlooker, critter)) {
            continue;
        }
        onlooker->data.critter.maneuver |= CRITTER_MANEUVER_ENGAGING;
        if (critterIsDead(critter)) {
            Object *killer = critter->data.critter.whoHitMe;
            if (killer == nullptr || !isWithinPerception(onlooker, killer)) {
                debugPrint("\nSomebody Died and I don't know why!  Run!!!");
                aiInfoSetFriendlyDead(onlooker, critter);
            }
        }
    }
}

// Draws in team mates that perceive the critter. Compared with _combatai_notify_onlookers it
// leaves other teams alone and records no bodies.
void _combatai_notify_friends(Object *critter)
{
    int team = critter->data.critter.team;
    for (int index = 0; index < _curr_crit_num; index++) {
        Object *other = _curr_crit_list[index];
        if (other->data.critter.team == team
            && (other->data.critter.maneuver & CRITTER_MANEUVER_ENGAGING) == 0
            && isWithinPerception(other, critter)) {
            other->data.critter.maneuver |= CRITTER_MANEUVER_ENGAGING;
        }
    }
}

// A critter that cannot act rates 0.
static int aiActiveRating(Object *critter)
{
    return critterIsActive(critter) ? _combatai_rating(critter) : 0;
}

// Changes whom the critter holds responsible only when the new attacker can act and is rated
// strictly higher. With a current rating of 20, an attacker of 25 takes over and one of 20 does
// not. A previous hitter that can no longer act rates 0, so nearly any active attacker replaces
// it.
void _combatai_check_retaliation(Object *critter, Object *attacker)
{
    Object *whoHitMe = critter->data.critter.whoHitMe;
    if (whoHitMe == nullptr) {
        _critter_set_who_hit_me(critter, attacker);
        return;
    }
    if (critterIsActive(attacker) && aiActiveRating(attacker) > aiActiveRating(whoHitMe)) {
        _critter_set_who_hit_me(critter, attacker);
    }
}

// Marks the critters on the leader's elevation as engaging, the player excepted, and keeps both
// leaders for _caiTeamCombatInit, which pairs the teams once the fight has its list.
int _caiSetupTeamCombat(Object *attackerLeader, Object *targetLeader)
{
    for (Object *object = objectFindFirstAtElevation(attackerLeader->elevation); object != nullptr;
         object = objectFindNextAtElevation()) {
        if (aiIsCritter(object) && object != gDude) {
            object->data.critter.maneuver |= CRITTER_MANEUVER_ENGAGING;
        }
    }
    _attackerTeamObj = attackerLeader;
    _targetTeamObj = targetLeader;
    return 0;
}

// The nearest living critter of the team in the AI's list, or null.
static Object *aiNearestOfTeam(Object *critter, int team)
{
    // Ties go to the critter that comes first in the list, because only a smaller distance
    // replaces the best. The critter itself and the dead are left out.
    Object *nearest = nullptr;
    int best = INT_MAX;
    for (int index = 0; index < _curr_crit_num; index++) {
        Object *other = _curr_crit_list[index];
        if (other == critter || other->data.critter.team != team || critterIsDead(other)) {
            continue;
        }
        int distance = objectGetDistanceBetween(critter, other);
        if (distance < best) {
            best = distance;
            nearest = other;
        }
    }
    return nearest;
}

// Gives each member of the two teams the nearest living opponent as whoHitMe, so that both sides
// have a target in their first turn. aiNearestOfTeam looks in _curr_crit_list and not in the list
// passed in, so _combat_ai_begin must have run before. Without opponents there the field becomes
// null. Other teams are not touched.
int _caiTeamCombatInit(Object **list, int count)
{
    if (list == nullptr) {
        return -1;
    }
    if (count == 0 || _attackerTeamObj == nullptr || _targetTeamObj == nullptr) {
        return 0;
    }
    int attackerTeam = _attackerTeamObj->data.critter.team;
    int targetTeam = _targetTeamObj->data.critter.team;
    for (int index = 0; index < count; index++) {
        Object *critter = list[index];
        if (!aiIsCritter(critter)) {
            continue;
        }
        int team = critter->data.critter.team;
        if (team == attackerTeam) {
            critter->data.critter.whoHitMe = aiNearestOfTeam(critter, targetTeam);
        } else if (team == targetTeam) {
            critter->data.critter.whoHitMe = aiNearestOfTeam(critter, attackerTeam);
        }
    }
    // The leaders are used up here, so the next fight does not pair the same teams again.
    _attackerTeamObj = nullptr;
    _targetTeamObj = nullptr;
    return 0;
}

void _caiTeamCombatExit()
{
    _attackerTeamObj = nullptr;
    _targetTeamObj = nullptr;
}

// Moves a critter to a team and clears what would make it fight its new friends: whoHitMe when
// that one is in the team, and the last target. Objects that are not critters are ignored with 0.
int critterSetTeam(Object *critter, int team)
{
    if (!aiIsCritter(critter)) {
        return 0;
    }
    critter->data.critter.team = team;
    // Tests for the invalid pointer value -1 before whoHitMe is followed below; reading its team
    // would crash.
    if (critter->data.critter.whoHitMe == (Object *)(intptr_t)-1) {
        critter->data.critter.whoHitMe = nullptr;
        debugPrint("\nError: CombatData found with invalid who_hit_me!");
        return -1;
    }
    Object *whoHitMe = critter->data.critter.whoHitMe;
    if (whoHitMe != nullptr && whoHitMe->data.critter.team == team) {
        critter->data.critter.whoHitMe = nullptr;
    }
    aiInfoSetLastTarget(critter, nullptr);
    if ((gCombatState & 0x01) != 0) {
        // Whether the outline is visible must be read before objectClearOutline removes it. The
        // new outline takes its type from the team, 2 for the player's and 1 for others, and then
        // gets the old visibility back.
        bool shown = (critter->outline & OUTLINE_TYPE_MASK) != 0
            && (critter->outline & OUTLINE_DISABLED) == 0;
        objectClearOutline(critter, nullptr);
        objectSetOutline(critter, team == gDude->data.critter.team ? 2 : 1, nullptr);
        if (shown) {
            Rect rect;
            objectEnableOutline(critter, &rect);
            tileWindowRefreshRect(&rect, critter->elevation);
        } else {
            objectDisableOutline(critter, nullptr);
        }
    }
    return 0;
}

int critterSetAiPacket(Object *critter, int packet)
{
    if (!aiIsCritter(critter)) {
        return -1;
    }
    critter->data.critter.aiPacket = packet;
    // Party members can have their packet saved, and aiVisitPartyPackets finds it through the
    // proto. Without this step a saved game would store the packet the member had before.
    if (_isPotentialPartyMember(critter)) {
        Proto *proto;
        if (protoGetProto(critter->pid, &proto) == -1) {
            return -1;
        }
        proto->critter.aiPacket = packet;
    }
    return 0;
}

// A rough measure of danger: the larger of the melee damage stat and the maximum damage of the
// weapons in either hand, plus armor class. Melee damage 5, a weapon of up to 20 and armor class
// 10 give 30. Skill, ammunition and hit points play no part. Null rates 0.
int _combatai_rating(Object *critter)
{
    if (critter == nullptr) {
        return 0;
    }
    int best = critterGetStat(critter, STAT_MELEE_DAMAGE);
    for (Object *weapon : { critterGetItem2(critter), critterGetItem1(critter) }) {
        int minDamage;
        int maxDamage;
        if (weapon != nullptr && itemGetType(weapon) == ITEM_TYPE_WEAPON
            && weaponGetDamageMinMax(weapon, &minDamage, &maxDamage) == 0 && maxDamage > best) {
            best = maxDamage;
        }
    }
    return best + critterGetStat(critter, STAT_ARMOR_CLASS);
}

// Nulls go last in every order.
static int aiCompareNulls(Object *a, Object *b)
{
    if (a == nullptr) {
        return b == nullptr ? 0 : 1;
    }
    // The 2 is not a sort result: it tells the caller that both objects exist and must be compared
    // by its own measure.
    return b == nullptr ? -1 : 2;
}

int _compare_nearer(const void *a, const void *b)
{
    Object *first = *(Object *const *)a;
    Object *second = *(Object *const *)b;
    int nulls = aiCompareNulls(first, second);
    if (nulls != 2) {
        return nulls;
    }
    int distance1 = objectGetDistanceBetween(first, _combat_obj);
    int distance2 = objectGetDistanceBetween(second, _combat_obj);
    return distance1 < distance2 ? -1 : (distance1 > distance2 ? 1 : 0);
}

static int aiCompareRatings(const void *a, const void *b, int sign)
{
    Object *first = *(Object *const *)a;
    Object *second = *(Object *const *)b;
    int nulls = aiCompareNulls(first, second);
    if (nulls != 2) {
        return nulls;
    }
    int rating1 = aiActiveRating(first) * sign;
    int rating2 = aiActiveRating(second) * sign;
    return rating1 < rating2 ? -1 : (rating1 > rating2 ? 1 : 0);
}

int _compare_strength(const void *a, const void *b)
{
    return aiCompareRatings(a, b, 1);
}

int _compare_weakness(const void *a, const void *b)
{
    return aiCompareRatings(a, b, -1);
}

static void aiSortNearest(Object **list, int count, Object *from)
{
    _combat_obj = from;
    qsort(list, count, sizeof(*list), _compare_nearer);
}

// Sneaking shrinks what the player shows of himself.
static int aiPlayerAdjustedRange(Object *other, int range)
{
    // Changes the range for the player only. While sneaking succeeds, a range of 50 becomes 50 / 4
    // = 12, and 11 with a sneak skill above 120. With the sneak state on but dudeIsSneaking false
    // it is 50 * 2 / 3 = 33.
    if (other != gDude) {
        return range;
    }
    if (dudeIsSneaking()) {
        range /= 4;
        if (skillGetValue(gDude, SKILL_SNEAK) > 120) {
            range -= 1;
        }
    } else if (dudeHasState(DUDE_STATE_SNEAKING)) {
        range = range * 2 / 3;
    }
    return range;
}

// Two chances to notice the other: by sight, and by a shorter range that needs no view. With
// perception 6 sight reaches 30 hexes, or 15 for an object with the glass flag; without sight it
// is 12 in combat and 6 outside. A critter in view but too far for sight still gets the second
// test. Null on either side answers false.
bool isWithinPerception(Object *critter, Object *other)
{
    if (critter == nullptr || other == nullptr) {
        return false;
    }
    int distance = objectGetDistanceBetween(critter, other);
    int perception = critterGetStat(critter, STAT_PERCEPTION);
    if (_can_see(critter, other)) {
        int range = perception * 5;
        if ((other->flags & OBJECT_TRANS_GLASS) != 0) {
            range /= 2;
        }
        if (distance <= aiPlayerAdjustedRange(other, range)) {
            return true;
        }
    }
    int range = (gCombatState & 0x01) != 0 ? perception * 2 : perception;
    return distance <= aiPlayerAdjustedRange(other, range);
}

// The searches that failed in the acting critter's turn. While one critter acts nothing else
// moves, and its own moves change the key, so a failed search would fail again: the attempts of
// a turn that cannot reach its target ask once instead of at each attempt.
struct AiFailedSearch {
    Object *mover;
    int from;
    int to;
    int elevation;
    bool metCritter;  // a critter stood in the way somewhere in the search
};

// When the table is full, further failures are simply not remembered; a repeated search then costs
// time but gives the same answer.
static constexpr int AI_FAILED_SEARCHES_MAX = 16;
static AiFailedSearch gAiFailedSearches[AI_FAILED_SEARCHES_MAX];
static int gAiFailedSearchCount;
static bool gAiInTurn;            // failures are remembered only inside a turn
static bool gAiSearchMetCritter;  // set by the blocking test of the search under way

// Open for the length of one critter's turn; nothing is remembered across turns.
struct AiTurnScope {
    // The constructor and destructor tie the memory to a block, so each early return of _combat_ai
    // clears it as well. Searches made outside a turn, such as those of _combatai_want_to_join,
    // are run afresh.
    AiTurnScope()
    {
        gAiFailedSearchCount = 0;
        gAiInTurn = true;
    }

    ~AiTurnScope()
    {
        gAiFailedSearchCount = 0;
        gAiInTurn = false;
    }
};

// Answers exactly as _obj_blocking_at does and only notes on the side that a critter was met.
// Through this note the caller learns whether a second search that looks past critters could do
// any good.
static Object *aiBlockingNotingCritters(Object *mover, int tile, int elevation)
{
    Object *blocker = _obj_blocking_at(mover, tile, elevation);
    if (blocker != nullptr && ((blocker->fid & 0xF000000) >> 24) == OBJ_TYPE_CRITTER) {
        gAiSearchMetCritter = true;
    }
    return blocker;
}

// A search from the critter's hex to tile that anything blocks; the steps, 0 when none leads
// there. *metCritter (may be null) tells whether a critter stood in the way.
static int aiFindPath(Object *critter, int tile, unsigned char *path, bool *metCritter)
{
    // A remembered failure counts only for the same mover, start, goal and elevation. The start is
    // part of the key, so one step taken by the critter makes the old entries useless, as it
    // should. path is not written on this way out.
    for (int index = 0; index < gAiFailedSearchCount; index++) {
        const AiFailedSearch &failed = gAiFailedSearches[index];
        if (failed.mover == critter && failed.from == critter->tile && failed.to == tile
            && failed.elevation == critter->elevation) {
            if (metCritter != nullptr) {
                *metCritter = failed.metCritter;
            }
            return 0;
        }
    }
    // Must be cleared before the search: the flag is a file-wide variable that the blocking test
    // only ever sets.
    gAiSearchMetCritter = false;
    int length =
        pathfinderFindPath(critter, critter->tile, tile, path, 0, aiBlockingNotingCritters);
    if (length == 0 && gAiInTurn && gAiFailedSearchCount < AI_FAILED_SEARCHES_MAX) {
        gAiFailedSearches[gAiFailedSearchCount++] = { critter, critter->tile, tile,
            critter->elevation, gAiSearchMetCritter };
    }
    if (metCritter != nullptr) {
        *metCritter = gAiSearchMetCritter;
    }
    return length;
}

static bool aiCanReach(Object *critter, Object *target)
{
    unsigned char path[PATHFINDER_MAX_STEPS];
    return aiFindPath(critter, target->tile, path, nullptr) > 0;
}

// A party member that is not charging passes over fleeing critters unless it is berserk.
static bool aiSkipsFleeing(Object *critter, Object *candidate)
{
    if (!objectIsPartyMember(critter) || !critterIsFleeing(candidate)) {
        return false;
    }
    AiPacket *packet = aiGetPacket(critter);
    // Applies to dispositions 0 to 3. A packet with none (-1) or berserk (4) keeps after a fleeing
    // critter, as do all critters outside the party.
    return packet->disposition >= 0 && packet->disposition <= 3
        && packet->distance != AI_DISTANCE_CHARGE;
}

static bool aiIsEnemyAimingAtPlayer(Object *critter, Object *other)
{
    return critterIsActive(other) && other->data.critter.team != critter->data.critter.team
        && aiInfoGetLastTarget(other) == gDude;
}

// The party member's "whomever attacking me": the player's attackers.
static Object *aiPartyDefendsPlayer(Object *critter)
{
    Object *last = aiInfoGetLastTarget(critter);
    // The last target is kept as long as it still aims at the player, so the member does not
    // change opponents from turn to turn. If it is fleeing and must be left alone, the answer is
    // null and no other is looked for.
    if (last != nullptr && aiIsEnemyAimingAtPlayer(critter, last)) {
        return aiSkipsFleeing(critter, last) ? nullptr : last;
    }
    aiSortNearest(_curr_crit_list, _curr_crit_num, critter);
    for (int index = 0; index < _curr_crit_num; index++) {
        Object *other = _curr_crit_list[index];
        if (!aiIsEnemyAimingAtPlayer(critter, other) || !aiCanReach(critter, other)) {
            continue;
        }
        int badShot = _combat_check_bad_shot(critter, other, 2, false);
        // Accepts a clear shot and the two hindrances the turn itself can remove: no ammunition
        // (1) and too great a distance (2). A blocked line, too few points or crippled arms pass
        // on to the next nearest attacker.
        if (badShot == 0 || badShot == 1 || badShot == 2) {
            return aiSkipsFleeing(critter, other) ? nullptr : other;
        }
    }
    return nullptr;
}

// Chooses whom a critter fights, or null. A critter outside the party, or a member set to
// "whomever", goes for the living critter that hit it. A member set to defend the player goes
// through aiPartyDefendsPlayer. Otherwise up to four candidates are gathered, sorted, and the
// first that is perceived and can be reached or shot wins. The call is not free of effects: it
// reorders _curr_crit_list and may clear whoHitMe.
Object *_ai_danger_source(Object *critter)
{
    if (critter == nullptr) {
        return nullptr;
    }
    int attackWho = -1;
    // Slot 0 is the nearest team mate of a dead critter that hit this one, 1 somebody this critter
    // has hit, 2 an enemy that hit a team mate, and 3 an enemy that a team mate has hit. The same
    // critter may fill several slots.
    Object *candidates[4] = {};
    bool fromList = false;
    if (objectIsPartyMember(critter)) {
        attackWho = aiGetPacket(critter)->attack_who;
        // These choices (1, 2 and 4) rank enemies by their own measure, so the personal grudge is
        // erased, and slot 0, which depends on it, stays empty.
        if (attackWho == 1 || attackWho == 2 || attackWho == 4) {
            critter->data.critter.whoHitMe = nullptr;
            fromList = true;
        } else if (attackWho == 0) {
            return aiPartyDefendsPlayer(critter);
        }
    }

    int team = critter->data.critter.team;
    if (!fromList) {
        Object *whoHitMe = critter->data.critter.whoHitMe;
        if (whoHitMe != nullptr && whoHitMe != critter) {
            if (critterIsDead(whoHitMe)) {
                if (whoHitMe->data.critter.team != team) {
                    candidates[0] = aiNearestOfTeam(critter, whoHitMe->data.critter.team);
                }
            } else if (attackWho == -1 || attackWho == 3) {
                // The living attacker is returned without testing perception or a path. Callers
                // that care, such as _combatai_want_to_stop, test it themselves.
                return whoHitMe;
            }
        }
    }

    // With the list sorted by distance, the first critter that fits a slot is also the nearest, so
    // slots are filled once and the scan ends when 1 to 3 are taken. For slot 2 it is the wounded
    // team mate that is nearest, not necessarily its attacker.
    aiSortNearest(_curr_crit_list, _curr_crit_num, critter);
    for (int index = 0; index < _curr_crit_num; index++) {
        if (candidates[1] != nullptr && candidates[2] != nullptr && candidates[3] != nullptr) {
            break;
        }
        Object *other = _curr_crit_list[index];
        if (other == critter || critterIsDead(other)) {
            continue;
        }
        Object *hitter = other->data.critter.whoHitMe;
        if (candidates[1] == nullptr && hitter == critter) {
            candidates[1] = other;
        }
        if (candidates[2] == nullptr && other->data.critter.team == team && hitter != nullptr
            && hitter != critter && hitter->data.critter.team != team && !critterIsDead(hitter)) {
            candidates[2] = hitter;
        }
        if (candidates[3] == nullptr && other->data.critter.team != team && hitter != nullptr
            && hitter->data.critter.team == team) {
            candidates[3] = other;
        }
    }

    // Cleared slots are sorted behind the others by aiCompareNulls, so gaps do no harm below.
    for (Object *&candidate : candidates) {
        if (candidate != nullptr && aiSkipsFleeing(critter, candidate)) {
            candidate = nullptr;
        }
    }
    if (attackWho == 1) {
        qsort(candidates, 4, sizeof(Object *), _compare_strength);
    } else if (attackWho == 2) {
        qsort(candidates, 4, sizeof(Object *), _compare_weakness);
    } else {
        aiSortNearest(candidates, 4, critter);
    }

    for (Object *candidate : candidates) {
        if (candidate == nullptr || !isWithinPerception(critter, candidate)) {
            continue;
        }
        // The path search comes before the shot: a target behind an obstacle is still accepted if
        // there is a way to it, and one that cannot be walked to is accepted if it can be shot now
        // with hit mode 2.
        if (aiCanReach(critter, candidate)
            || _combat_check_bad_shot(critter, candidate, 2, false) == 0) {
            return candidate;
        }
        debugPrint("\nai_danger_source: I couldn't get at my target!  Picking alternate!");
    }
    return nullptr;
}

static constexpr int AI_RESULT_ARMS_CRIPPLED = 0x30;
static constexpr int AI_RESULT_LOSE_TURN = 0x8000;
static constexpr int AI_PID_FLARE = 79;
static constexpr int AI_PID_SOLAR_WEAPON = 390;
static constexpr int AI_PID_NEVER_ENDANGERS = 0x010001E0;
static constexpr int AI_PID_ARMED_CRITTER = 0x01000098;
static constexpr int AI_SOLAR_LIGHT = 62259;     // above this (95 % of full light) it recharges
static constexpr int AI_FLARE_DARKNESS = 55705;  // below 85 % of full light a flare is lit
// Larger than any position in a preference row, so an unacceptable weapon loses to an acceptable
// one when ranks are compared.
static constexpr int AI_RANK_NONE = 999;
static constexpr int AI_BIPED = 0;
static constexpr int AI_ROBOT = 2;

// The attack types a packet takes, best first, by best_weapon + 1.
static const int _weapPrefOrderings[BEST_WEAPON_COUNT + 1][5] = {
    { ATTACK_TYPE_RANGED, ATTACK_TYPE_THROW, ATTACK_TYPE_MELEE, ATTACK_TYPE_UNARMED, 0 },
    { ATTACK_TYPE_RANGED, ATTACK_TYPE_THROW, ATTACK_TYPE_MELEE, ATTACK_TYPE_UNARMED, 0 },
    { ATTACK_TYPE_MELEE, 0, 0, 0, 0 },
    { ATTACK_TYPE_MELEE, ATTACK_TYPE_RANGED, 0, 0, 0 },
    { ATTACK_TYPE_RANGED, ATTACK_TYPE_MELEE, 0, 0, 0 },
    { ATTACK_TYPE_RANGED, 0, 0, 0, 0 },
    { ATTACK_TYPE_UNARMED, 0, 0, 0, 0 },
    { ATTACK_TYPE_UNARMED, ATTACK_TYPE_THROW, 0, 0, 0 },
    { 0, 0, 0, 0, 0 },
};

// Row 0 belongs to a packet without a choice, so the mode is shifted by one: "ranged_over_melee"
// is 3 and uses row 4, ranged first and melee second. A mode out of range falls back to row 0.
static const int *aiPreferenceRow(Object *critter)
{
    int bestWeapon = aiGetPacket(critter)->best_weapon;
    if (bestWeapon < -1 || bestWeapon >= BEST_WEAPON_COUNT) {
        bestWeapon = -1;
    }
    return _weapPrefOrderings[bestWeapon + 1];
}

// The rank is the position in the row, and lower is better. For "ranged_over_melee" a melee weapon
// ranks 1, and a throwing weapon is not in the row and gets 999.
static int aiPreferenceRank(Object *critter, int attackType)
{
    const int *row = aiPreferenceRow(critter);
    for (int index = 0; index < 5; index++) {
        if (row[index] == attackType) {
            return index;
        }
    }
    return AI_RANK_NONE;
}

// Attack type 0 always finds a place in a row, since the rest of each row is 0.
static bool aiAcceptsAttackType(Object *critter, int attackType)
{
    return aiPreferenceRank(critter, attackType) != AI_RANK_NONE;
}

static bool aiIsBrightEnoughToRecharge()
{
    return lightGetAmbientIntensity() > AI_SOLAR_LIGHT;
}

// The critter's range with its primary mode is short for a weapon without an animation code.
static bool aiUnwieldsForUnfittingBox(Object *critter, Object *weapon)
{
    return weaponGetAnimationCode(weapon) == 0 || weaponGetRange(critter, 2) <= 2;
}

// Ammunition in the pack that fits; an unfitting box met on the way lowers a short-range weapon.
static Object *aiFindFittingAmmo(Object *critter, Object *weapon)
{
    int index = -1;
    // Returns the first box that fits, with no comparison between kinds of ammunition. index is
    // the search position in the pack and starts at -1.
    for (Object *ammo = _inven_find_type(critter, ITEM_TYPE_AMMO, &index); ammo != nullptr;
         ammo = _inven_find_type(critter, ITEM_TYPE_AMMO, &index)) {
        if (weaponCanBeReloadedWith(weapon, ammo)) {
            return ammo;
        }
        if (aiUnwieldsForUnfittingBox(critter, weapon)) {
            _inven_unwield(critter, HAND_RIGHT);
        }
    }
    return nullptr;
}

// Builds the picture number the critter would need to use this weapon in the given mode and asks
// whether it exists. A creature without those frames cannot show the attack, so the weapon is
// refused.
static bool aiHasArtFor(Object *critter, Object *weapon, int hitMode)
{
    int code = weaponGetAnimationCode(weapon);
    int fid = buildFid(OBJ_TYPE_CRITTER, critter->fid & 0xFFF,
        weaponGetAnimationForHitMode(weapon, hitMode), code > 0 ? code : 0, critter->rotation + 1);
    return artExists(fid);
}

static bool aiArmsAllow(Object *critter, Object *weapon)
{
    // With both flags set no weapon can be held; with one of them, for instance 0x10 alone,
    // one-handed weapons remain possible.
    int arms = critter->data.critter.results & AI_RESULT_ARMS_CRIPPLED;
    if (arms == AI_RESULT_ARMS_CRIPPLED) {
        return false;
    }
    return arms == 0 || !weaponIsTwoHanded(weapon);
}

// The filters every weapon candidate passes, in the pack or on the ground.
static bool aiWeaponUsable(Object *critter, Object *weapon)
{
    if (!aiArmsAllow(critter, weapon) || !aiHasArtFor(critter, weapon, 2)) {
        return false;
    }
    AiPacket *packet = aiGetPacket(critter);
    // Compares the bare skill value with min_to_hit, which costs little. The actual chance against
    // a target is worked out later, in _ai_try_attack.
    if (skillGetValue(critter, weaponGetSkillForHitMode(weapon, 2)) < packet->min_to_hit) {
        return false;
    }
    return aiAcceptsAttackType(critter, weaponGetAttackTypeForHitMode(weapon, 2));
}

static bool aiWeaponHasRounds(Object *critter, Object *weapon)
{
    // Weapons that do not shoot, have no magazine or still hold a round pass at once. An empty one
    // passes when it can be filled now, from the light or from the pack. Note that the search of
    // the pack can make the critter lower the weapon in its hand.
    if (weaponGetAttackTypeForHitMode(weapon, 2) != ATTACK_TYPE_RANGED
        || ammoGetCapacity(weapon) <= 0 || ammoGetQuantity(weapon) > 0) {
        return true;
    }
    if (weapon->pid == AI_PID_SOLAR_WEAPON) {
        return aiIsBrightEnoughToRecharge();
    }
    return aiFindFittingAmmo(critter, weapon) != nullptr;
}

static int aiWeaponAverage(Object *critter, Object *weapon, Object *target)
{
    int minDamage = 0;
    int maxDamage = 0;
    weaponGetDamageMinMax(weapon, &minDamage, &maxDamage);
    int average = (minDamage + maxDamage) / 2;
    // A blast is worth more the more critters it reaches. A weapon of 10 to 20 averages 15; with
    // two extras in the blast it counts 15 * 3 = 45, and a perk doubles that to 90. The explosion
    // is asked for without damage, as only the number of victims matters.
    if (target != nullptr && weaponGetDamageRadius(weapon, 2) > 0) {
        Attack attack;
        attackInit(&attack, critter, target, 2, HIT_LOCATION_TORSO);
        attack.weapon = weapon;
        _compute_explosion_on_extras(&attack, false, weaponIsGrenade(weapon), true);
        average *= 1 + attack.extrasLength;
    }
    if (weaponGetPerk(weapon) != -1) {
        average *= 2;
    }
    return average;
}

static int aiWeaponRank(Object *critter, Object *weapon, Object *target)
{
    // A weapon that would endanger team mates or the critter itself gets the worst rank. Null is
    // passed for the safe distance because stepping back is not considered while weapons are being
    // compared.
    if (_combat_safety_invalidate_weapon(critter, weapon, 2, target, nullptr)) {
        return AI_RANK_NONE;
    }
    return aiPreferenceRank(critter, weaponGetAttackTypeForHitMode(weapon, 2));
}

// Which of the current best and the candidate is better; null when neither will do.
static Object *aiCompareWeapons(Object *critter, Object *best, Object *candidate, Object *target)
{
    if (best != nullptr && itemIsHidden(best)) {
        return best;
    }
    if (itemIsHidden(candidate)) {
        return candidate;
    }
    // No weapon yet means punching: its rank depends on the punch range, its worth is 0.
    int bestRank;
    int bestAverage = 0;
    int bestCost = 0;
    if (best != nullptr) {
        bestRank = aiWeaponRank(critter, best, target);
        bestAverage = aiWeaponAverage(critter, best, target);
        bestCost = itemGetCost(best);
    } else {
        bool inPunchRange = target != nullptr
            && objectGetDistanceBetween(critter, target) <= weaponGetRange(critter, 4);
        bestRank = inPunchRange ? aiPreferenceRank(critter, ATTACK_TYPE_UNARMED)
                                : aiPreferenceRank(critter, -1);
    }
    int rank = aiWeaponRank(critter, candidate, target);
    int average = aiWeaponAverage(critter, candidate, target);
    // Neither is acceptable, so the earlier best is dropped as well and the search in
    // _ai_search_inven_weap goes on with none.
    if (rank == AI_RANK_NONE && bestRank == AI_RANK_NONE) {
        return nullptr;
    }
    // Between equal ranks, average damage decides if it differs by more than 5; otherwise the
    // higher cost does. Averages of 12 and 16 are treated as equal, 12 and 18 are not.
    if (rank == bestRank) {
        if (abs(average - bestAverage) > 5) {
            return average > bestAverage ? candidate : best;
        }
        return itemGetCost(candidate) > bestCost ? candidate : best;
    }
    // A flare loses to any weapon of another rank, whatever the ranks are, so it is not preferred
    // for being a thrown weapon.
    if (best != nullptr && best->pid == AI_PID_FLARE) {
        return candidate;
    }
    if (candidate->pid == AI_PID_FLARE) {
        return best;
    }
    int bestWeapon = aiGetPacket(critter)->best_weapon;
    // Packets with mode -1, 6 or 7 let a clear difference in damage outweigh the order of attack
    // types. For the others the rank alone decides.
    if ((bestWeapon == -1 || bestWeapon > 5) && abs(average - bestAverage) > 5) {
        return average > bestAverage ? candidate : best;
    }
    return rank < bestRank ? candidate : best;
}

static bool aiUsesWeapons(Object *critter)
{
    int bodyType = critterGetBodyType(critter);
    return bodyType == AI_BIPED || bodyType == AI_ROBOT || critter->pid == AI_PID_ARMED_CRITTER;
}

// Finds the best usable weapon in the pack, or null. The weapon in the right hand is not a
// candidate, since the callers want something in place of it. checkActionPoints leaves out weapons
// whose primary attack costs more than the critter has left. Critters that cannot handle weapons
// get null at once.
Object *_ai_search_inven_weap(Object *critter, bool checkActionPoints, Object *target)
{
    if (!aiUsesWeapons(critter)) {
        return nullptr;
    }
    bool random = aiGetPacket(critter)->best_weapon == 7;
    Object *rightHand = critterGetItem2(critter);
    Object *best = nullptr;
    int index = -1;
    for (Object *weapon = _inven_find_type(critter, ITEM_TYPE_WEAPON, &index); weapon != nullptr;
         weapon = _inven_find_type(critter, ITEM_TYPE_WEAPON, &index)) {
        if (weapon == rightHand) {
            continue;
        }
        if (checkActionPoints
            && weaponGetPrimaryActionPointCost(weapon) > critter->data.critter.ap) {
            continue;
        }
        if (!aiWeaponUsable(critter, weapon) || !aiWeaponHasRounds(critter, weapon)) {
            continue;
        }
        if (random) {
            // Each usable weapon replaces the earlier pick with a chance of one half. Of two
            // weapons the second is taken half of the time, the first a quarter, and in the
            // remaining quarter the answer is none.
            if (randomBetween(1, 100) > 50) {
                best = weapon;
            }
            continue;
        }
        best = aiCompareWeapons(critter, best, weapon, target);
    }
    return best;
}

// Crippled arms, missing art or too little skill keep the critter to the primary mode.
static bool aiCanUseSecondary(Object *critter, Object *weapon, int attackType)
{
    if (!aiArmsAllow(critter, weapon) || !aiHasArtFor(critter, weapon, 3)) {
        return false;
    }
    if (skillGetValue(critter, weaponGetSkillForHitMode(weapon, 3))
        < aiGetPacket(critter)->min_to_hit) {
        return false;
    }
    return aiAcceptsAttackType(critter, attackType);
}

// Answers 2 for the primary or 3 for the secondary mode. The packet's area attack mode first says
// whether the secondary one is wanted; range, cost and the loss of a thrown weapon can then still
// veto it. Range and cost are asked of the critter, so the weapon must already be in its hand.
int _ai_pick_hit_mode(Object *critter, Object *weapon, Object *target)
{
    if (weapon == nullptr) {
        return 2;
    }
    int attackType = weaponGetAttackTypeForHitMode(weapon, 3);
    if (attackType == 0 || !aiCanUseSecondary(critter, weapon, attackType)) {
        return 2;
    }
    AiPacket *packet = aiGetPacket(critter);
    bool secondary = false;
    // Needed chance to hit for "be_sure", "be_careful" and "be_absolutely_sure", which are modes 2
    // to 4, hence the index minus 2.
    static const int kSureChances[3] = { 85, 50, 95 };
    switch (packet->area_attack_mode) {
        case 0:
            secondary = true;
            break;
        case -1:
            // Without a chosen mode, a critter with intelligence above 5 keeps to the primary mode
            // when the target is more than 9 hexes away. In all other cases it behaves as
            // "sometimes", a chance of one in secondary_freq.
            if (critterGetStat(critter, STAT_INTELLIGENCE) > 5 && target != nullptr
                && objectGetDistanceBetween(critter, target) > 9) {
                break;
            }
            [[fallthrough]];
        case 1:
            secondary = randomBetween(1, packet->secondary_freq) == 1;
            break;
        case 2:
        case 3:
        case 4:
            secondary = target != nullptr
                && _determine_to_hit(critter, target, HIT_LOCATION_TORSO, 3)
                    >= kSureChances[packet->area_attack_mode - 2]
                && !_combat_safety_invalidate_weapon(critter, weapon, 3, target, nullptr);
            break;
        default:
            break;
    }
    if (!secondary || target == nullptr) {
        return 2;
    }
    if (objectGetDistanceBetween(critter, target) > weaponGetRange(critter, 3)
        || weaponGetActionPointCost(critter, 3, false) > critter->data.critter.ap) {
        return 2;
    }
    // A thrown weapon is gone afterwards. With no other weapon in the pack, an intelligence roll
    // above 1 makes the critter hold on to it.
    if (attackType == ATTACK_TYPE_THROW && _ai_search_inven_weap(critter, false, target) == nullptr
        && statRoll(critter, STAT_INTELLIGENCE, 0, nullptr) > 1) {
        return 2;
    }
    return 3;
}

// Waits for the sequence just registered when combat runs.
static void aiWait()
{
    if ((gCombatState & 0x01) != 0) {
        _combat_turn_run();
    }
}

// The item picked up from the ground, found again in the pack; null when the pick-up failed.
static Object *aiPickUp(Object *critter, Object *item)
{
    int id = item->id;
    if (actionPickUp(critter, item) == -1) {
        return nullptr;
    }
    aiWait();
    Object *found = _inven_find_id(critter, id);
    // The lookup by id can answer with the critter itself, which is not the item that was picked
    // up, so that counts as a failure.
    return found != critter ? found : nullptr;
}

// Puts a better weapon into the right hand, from the pack or, for bipeds, from the ground. Both
// outputs are reset first, so if none is found the caller goes on with hit mode 4, the punch. -1
// means a failed pick-up or a mode too dear for the remaining points; in the second case the
// outputs still describe what is in the hand now.
int _ai_switch_weapons(Object *critter, int *hitMode, Object **weapon, Object *target)
{
    *weapon = nullptr;
    *hitMode = 4;
    Object *best = _ai_search_inven_weap(critter, true, target);
    if (best == nullptr && critterGetBodyType(critter) == AI_BIPED) {
        Object *ground = _ai_search_environ(critter, ITEM_TYPE_WEAPON);
        if (ground != nullptr) {
            best = aiPickUp(critter, ground);
            if (best == nullptr) {
                return -1;
            }
        }
    }
    // The hit mode is judged with the weapon in hand: ranges and costs are the hand's.
    if (best != nullptr) {
        *weapon = best;
        _inven_wield(critter, best, HAND_RIGHT);
        aiWait();
        *hitMode =
            itemGetType(best) == ITEM_TYPE_WEAPON ? _ai_pick_hit_mode(critter, best, target) : 4;
    }
    return weaponGetActionPointCost(critter, *hitMode, false) > critter->data.critter.ap ? -1 : 0;
}

// The sum of armor class and the resistance and threshold for each damage type, all with the same
// weight, so one point of threshold counts as much as one point of resistance.
static int aiArmorScore(Object *armor)
{
    int score = armorGetArmorClass(armor);
    for (int type = 0; type < DAMAGE_TYPE_COUNT; type++) {
        score += armorGetDamageResistance(armor, type) + armorGetDamageThreshold(armor, type);
    }
    return score;
}

// Only party members change armor this way. The piece must score strictly higher than the one
// worn, so null also means that the present armor is at least as good.
Object *_ai_search_inven_armor(Object *critter)
{
    if (!objectIsPartyMember(critter)) {
        return nullptr;
    }
    Object *worn = critterGetArmor(critter);
    int bestScore = worn != nullptr ? aiArmorScore(worn) : 0;
    Object *best = nullptr;
    int index = -1;
    for (Object *armor = _inven_find_type(critter, ITEM_TYPE_ARMOR, &index); armor != nullptr;
         armor = _inven_find_type(critter, ITEM_TYPE_ARMOR, &index)) {
        if (armor == worn) {
            continue;
        }
        int score = aiArmorScore(armor);
        if (score > bestScore) {
            bestScore = score;
            best = armor;
        }
    }
    return best;
}

// Tells whether to pick the item up from the ground. The pids the packet desires are wanted in any
// state of health. Healing items are for critters of kill types 0 to 4 with intelligence 3 or more
// and few hit points: with chem_use 2 and a maximum of 80, at 80 * 30 / 100 = 24 or below.
static bool aiIsWantedDrug(Object *critter, Object *item)
{
    AiPacket *packet = aiGetPacket(critter);
    for (int pid : packet->chem_primary_desire) {
        if (pid != -1 && item->pid == pid) {
            return true;
        }
    }
    int killType = critterGetKillType(critter);
    if (killType < 0 || killType > 4 || critterGetStat(critter, STAT_INTELLIGENCE) < 3
        || !itemIsHealing(item->pid)) {
        return false;
    }
    int percent;
    switch (packet->chem_use) {
        case 0:
            percent = 0;
            break;
        case 1:
            percent = 60;
            break;
        case 2:
            percent = 30;
            break;
        default:
            percent = 50;
            break;
    }
    return critterGetHitPoints(critter)
        <= critterGetStat(critter, STAT_MAXIMUM_HIT_POINTS) * percent / 100;
}

// Returns the nearest suitable item on the critter's elevation, or null. Since the items are
// sorted by distance, the first match is the nearest and the scan can end at the first item out of
// reach; perception 6 reaches 11 hexes. The list is freed here, while the item returned stays on
// the ground.
Object *_ai_search_environ(Object *critter, int itemType)
{
    if (critterGetBodyType(critter) != AI_BIPED) {
        return nullptr;
    }
    Object **items;
    int count = objectListCreate(-1, critter->elevation, OBJ_TYPE_ITEM, &items);
    if (count <= 0) {
        return nullptr;
    }
    aiSortNearest(items, count, critter);
    int reach = critterGetStat(critter, STAT_PERCEPTION) + 5;
    Object *rightHand = critterGetItem2(critter);
    Object *found = nullptr;
    for (int index = 0; index < count && found == nullptr; index++) {
        Object *item = items[index];
        if (objectGetDistanceBetween(critter, item) > reach) {
            break;
        }
        if (itemGetType(item) != itemType) {
            continue;
        }
        switch (itemType) {
            case ITEM_TYPE_WEAPON:
                if (aiWeaponUsable(critter, item)) {
                    found = item;
                }
                break;
            case ITEM_TYPE_AMMO:
                if (rightHand != nullptr && weaponCanBeReloadedWith(rightHand, item)) {
                    found = item;
                }
                break;
            default:
                if (aiIsWantedDrug(critter, item)) {
                    found = item;
                }
                break;
        }
    }
    objectListFree(items);
    return found;
}

static void aiPlayWeaponSound(Object *critter, Object *weapon, int action)
{
    char *name = sfxBuildWeaponName(action, weapon, 2, nullptr);
    if (name != nullptr) {
        _gsound_play_sfx_file_volume(name, _gsound_compute_relative_volume(critter));
    }
}

// 0 when reloaded; the emptied box is destroyed.
static int aiReloadWith(Object *critter, Object *weapon, Object *ammo)
{
    // The result of weaponReload is -1 for a failure, 0 for a box that is used up, and otherwise
    // what remains. ammo is null for a weapon charged by light, so there is no box to remove.
    int left = weaponReload(weapon, ammo);
    if (left == -1) {
        return -1;
    }
    // The emptied box of a stack that no id is left to split stays as the stack's next full box.
    if (left == 0 && ammo != nullptr && itemRemoveSpent(critter, ammo, 1) == 0) {
        objectDestroy(ammo, nullptr);
    }
    return 0;
}

void aiAttemptWeaponReload(Object *critter, bool animate)
{
    Object *weapon = critterGetItem2(critter);
    // Comparing quantity with capacity also sends away weapons without a magazine, for which 0 >=
    // 0 holds.
    if (weapon == nullptr || itemGetType(weapon) != ITEM_TYPE_WEAPON
        || ammoGetQuantity(weapon) >= ammoGetCapacity(weapon)) {
        return;
    }
    Object *ammo = nullptr;
    if (weapon->pid == AI_PID_SOLAR_WEAPON) {
        if (!aiIsBrightEnoughToRecharge()) {
            return;
        }
    } else {
        ammo = aiFindFittingAmmo(critter, weapon);
        if (ammo == nullptr) {
            return;
        }
    }
    if (aiReloadWith(critter, weapon, ammo) == -1) {
        return;
    }
    // The sound and the message belong to party members; other critters reload silently here. No
    // action points are charged, unlike in aiReloadInCombat.
    if (objectIsPartyMember(critter)) {
        aiPlayWeaponSound(critter, weapon, 0);
        if (animate) {
            _ai_magic_hands(critter, weapon, 5002);
        }
    }
}

int _cAIPrepWeaponItem(Object *critter, Object *item)
{
    if (item != nullptr && critterGetStat(critter, STAT_INTELLIGENCE) > 2
        && item->pid == AI_PID_FLARE && lightGetAmbientIntensity() < AI_FLARE_DARKNESS) {
        _protinst_use_item(critter, item);
    }
    return 0;
}

// A team mate that the blast or burst would hurt.
static bool aiMateWouldBeHurt(Object *shooter, Object *target, Object *mate, Object *weapon)
{
    // Leaves out objects that are not critters (null included), the dead, the shooter, the target,
    // other teams, and a mate whose whoHitMe is itself. The shooter's own danger is judged by the
    // callers, through its distance from the target.
    if (!aiIsCritter(mate) || critterIsDead(mate) || mate == shooter || mate == target
        || mate->data.critter.team != shooter->data.critter.team
        || mate->data.critter.whoHitMe == mate) {
        return false;
    }
    int damageType = weaponGetDamageType(shooter, weapon);
    int minDamage = 0;
    int maxDamage = 0;
    weaponGetDamageMinMax(weapon, &minDamage, &maxDamage);
    long long resistance = critterGetStat(mate, STAT_DAMAGE_RESISTANCE + damageType);
    long long threshold = critterGetStat(mate, STAT_DAMAGE_THRESHOLD + damageType);
    return resistance * (maxDamage - threshold) >= 100;
}

// A dim shooter misjudges a blast as smaller than it is.
static int aiJudgedRadius(Object *shooter, int radius)
{
    // Below intelligence 5 the radius shrinks by one for each missing point, not below 0:
    // intelligence 2 sees a radius of 4 as 2 + 4 - 5 = 1. A dull critter therefore throws where a
    // clever one would hold back.
    int intelligence = critterGetStat(shooter, STAT_INTELLIGENCE);
    if (intelligence <= 4) {
        radius = intelligence + radius - 5;
        if (radius < 0) {
            radius = 0;
        }
    }
    return radius;
}

static bool aiAnyMateHurtInBlast(Object *shooter, Object *target, Object *weapon, int radius)
{
    for (int index = 0; index < _curr_crit_num; index++) {
        Object *mate = _curr_crit_list[index];
        if (objectGetDistanceBetween(mate, target) <= radius
            && aiMateWouldBeHurt(shooter, target, mate, weapon)) {
            return true;
        }
    }
    return false;
}

static bool aiIsSprayAnimation(Object *weapon, int hitMode)
{
    int animation = weaponGetAnimationForHitMode(weapon, hitMode);
    return animation == 46 || animation == 47;
}

// A trial burst at the target; its extras are who else it would hit.
static void aiTrialSpray(
    Object *shooter, Object *target, Object *weapon, int hitMode, Attack *attack)
{
    // Works on the caller's local attack, and damage is not applied from here. weapon is set by
    // hand after attackInit because the weapon being judged need not be the one in the shooter's
    // hand.
    attackInit(attack, shooter, target, hitMode, HIT_LOCATION_TORSO);
    attack->weapon = weapon;
    int roundsHit = 0;
    int roundsSpent = 0;
    int accuracy = _determine_to_hit(shooter, target, HIT_LOCATION_TORSO, hitMode);
    _compute_spray(
        attack, accuracy, &roundsHit, &roundsSpent, weaponGetAnimationForHitMode(weapon, hitMode));
}

// Asks whether the shooter's primary attack would hurt friendObj, another team mate or, with a
// blast, the shooter. friendObj may be null. For a blast it must be closer to the target than the
// judged radius; for a burst it must be among the extras of a trial spray. Single shots answer
// false, so the straight line needs its own test, as in aiStandsInLineOfFire.
bool _combatTestIncidentalHit(Object *shooter, Object *target, Object *friendObj, Object *weapon)
{
    if (shooter == nullptr || target == nullptr || weapon == nullptr
        || shooter->pid == AI_PID_NEVER_ENDANGERS) {
        return false;
    }
    int radius = weaponGetDamageRadius(weapon, 2);
    if (radius > 0) {
        radius = aiJudgedRadius(shooter, radius);
        if (friendObj != nullptr && objectGetDistanceBetween(friendObj, target) < radius) {
            debugPrint("Friendly was in the way!");
            return true;
        }
        if (aiAnyMateHurtInBlast(shooter, target, weapon, radius)) {
            return true;
        }
        return objectGetDistanceBetween(shooter, target) <= radius;
    }
    if (!aiIsSprayAnimation(weapon, 2)) {
        return false;
    }
    Attack attack;
    aiTrialSpray(shooter, target, weapon, 2, &attack);
    for (int index = 0; index < attack.extrasLength; index++) {
        if (attack.extras[index] == friendObj) {
            debugPrint("Friendly was in the way!");
            return true;
        }
        if (aiMateWouldBeHurt(shooter, target, attack.extras[index], weapon)) {
            return true;
        }
    }
    return false;
}

// True means the weapon must not be used in this mode. Mates in danger forbid it outright. If only
// the critter stands too close, a caller passing safeDistance gets false and a distance instead:
// radius 3 at 2 hexes gives 3 - 2 + 1 = 2. A caller passing null gets true. Weapons with neither
// blast nor spray are accepted.
bool _combat_safety_invalidate_weapon(
    Object *critter, Object *weapon, int hitMode, Object *target, int *safeDistance)
{
    if (safeDistance != nullptr) {
        *safeDistance = 0;
    }
    if (critter == nullptr || target == nullptr || weapon == nullptr
        || critter->pid == AI_PID_NEVER_ENDANGERS) {
        return false;
    }
    int radius = weaponGetDamageRadius(weapon, hitMode);
    if (radius > 0) {
        radius = aiJudgedRadius(critter, radius);
        if (aiAnyMateHurtInBlast(critter, target, weapon, radius)) {
            return true;
        }
        int distance = objectGetDistanceBetween(critter, target);
        if (distance > radius) {
            return false;
        }
        if (safeDistance != nullptr) {
            *safeDistance = radius - distance + 1;
            return false;
        }
        return true;
    }
    if (!aiIsSprayAnimation(weapon, hitMode)) {
        return false;
    }
    Attack attack;
    aiTrialSpray(critter, target, weapon, hitMode, &attack);
    for (int index = 0; index < attack.extrasLength; index++) {
        if (aiMateWouldBeHurt(critter, target, attack.extras[index], weapon)) {
            return true;
        }
    }
    return false;
}

// True when the mate's shot at the target would meet the critter first.
static bool aiStandsInLineOfFire(Object *mate, Object *target, Object *critter, Object *weapon)
{
    // The single shot is tested first: blocker becomes what stops the straight line from the mate
    // to the target. If that is not the critter, a blast or burst may still catch it.
    Object *blocker = mate;
    _make_straight_path_func(
        mate, mate->tile, target->tile, nullptr, &blocker, 32, _obj_shoot_blocking_at);
    if (blocker == critter) {
        return true;
    }
    return _combatTestIncidentalHit(mate, target, critter, weapon);
}

// Replaces *tile with a neighbouring hex when a critter standing there would be in a friend's line
// of fire. Only mates attacking the same target with a rating at least as high count, so the
// weaker one steps aside for the stronger. 0 is returned even when nothing changed, so callers
// compare the tile; -1 means unusable input or no fight.
int _cai_retargetTileFromFriendlyFire(Object *critter, Object *target, int *tile)
{
    if (critter == nullptr || target == nullptr || tile == nullptr || *tile == -1
        || _curr_crit_num == 0) {
        return -1;
    }
    int team = critter->data.critter.team;
    int rating = aiActiveRating(critter);
    Object *mates[64];
    int mateCount = 0;
    for (int index = 0; index < _curr_crit_num && mateCount < 64; index++) {
        Object *other = _curr_crit_list[index];
        if (other != critter && !critterIsDead(other) && other->data.critter.team == team
            && aiInfoGetLastTarget(other) == target && aiActiveRating(other) >= rating) {
            mates[mateCount++] = other;
        }
    }
    aiSortNearest(mates, mateCount, critter);

    int candidates[32];
    for (int &candidate : candidates) {
        candidate = -1;
    }
    int candidateCount = 0;
    if (critterGetStat(critter, STAT_INTELLIGENCE) > 0) {
        for (int index = 0; index < mateCount; index++) {
            Object *mate = mates[index];
            int hitMode = 2;
            bool aiming;
            // The player's weapon depends on the mode selected in the interface bar; for other
            // mates the primary mode is assumed.
            if (mate == gDude) {
                interfaceGetCurrentHitMode(&hitMode, &aiming);
            }
            Object *weapon = critterGetWeaponForHitMode(mate, hitMode);
            if (weapon == nullptr || weaponGetRange(mate, hitMode) <= 0) {
                continue;
            }
            if (aiStandsInLineOfFire(mate, target, critter, weapon)) {
                debugPrint("In the way!");
                // The two hexes lie beside the mate's facing: + 5 modulo 6 is one step back, so
                // for rotation 0 they are directions 1 and 5. The loop ends after the first mate
                // in the way, so two candidates at most are compared, and either may be blocked or
                // off the map.
                candidates[candidateCount++] =
                    tileGetTileInDirection(*tile, (mate->rotation + 1) % 6, 1);
                candidates[candidateCount++] =
                    tileGetTileInDirection(*tile, (mate->rotation + 5) % 6, 1);
                break;
            }
        }
    }

    int best = -1;
    int bestDistance = INT_MAX;
    for (int index = 0; index < candidateCount; index++) {
        int candidate = candidates[index];
        if (candidate == -1
            || _obj_blocking_at(nullptr, candidate, critter->elevation) != nullptr) {
            continue;
        }
        int distance = tileDistanceBetween(*tile, candidate);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    if (best != -1) {
        *tile = best;
    }
    return 0;
}

static bool aiHasActionPoints(Object *critter, int count)
{
    return critter->data.critter.ap >= count;
}

static void aiSpendDrugActionPoints(Object *critter)
{
    critter->data.critter.ap = critter->data.critter.ap >= 2 ? critter->data.critter.ap - 2 : 0;
}

// Takes one unit that is out of the pack already: 0 taken (and destroyed), -1 put back.
static int aiTakeDrug(Object *critter, Object *drug)
{
    // The drug has already left the pack here, so a refused one must be put back or it would be
    // lost. On success the message comes before the destruction, because it still needs the item's
    // name.
    if (_item_d_take_drug(critter, drug) == -1) {
        itemAdd(critter, drug, 1);
        return -1;
    }
    _ai_magic_hands(critter, drug, 5000);
    _obj_disconnect(drug, nullptr);
    _obj_connect(drug, critter->tile, critter->elevation, nullptr);
    objectDestroy(drug, nullptr);
    return 0;
}

// Removes one unit of the item from the pack and uses it: 0 taken, -1 not (put back),
// AI_DRUG_KEPT when it could not leave the pack (no id left to split its stack).
static constexpr int AI_DRUG_KEPT = -2;

static int aiRemoveAndTake(Object *critter, Object *drug)
{
    if (itemRemove(critter, drug, 1) == -1) {
        return AI_DRUG_KEPT;
    }
    int rc = aiTakeDrug(critter, drug);
    aiSpendDrugActionPoints(critter);
    // The points are spent for a failed try as well. The loops that try again stop when points run
    // low, so this is what ends them.
    return rc;
}

static bool aiIsPreferredDrug(AiPacket *packet, Object *drug)
{
    for (int pid : packet->chem_primary_desire) {
        if (pid != -1 && drug->pid == pid) {
            return true;
        }
    }
    return false;
}

// Random drugs: preferred ones first, a limited number for the timid packets.
static bool aiTakeRandomDrugs(Object *critter, AiPacket *packet)
{
    Object *preferred[3];
    Object *others[3];
    int preferredCount = 0;
    int otherCount = 0;
    int index = -1;
    for (Object *drug = _inven_find_type(critter, ITEM_TYPE_DRUG, &index); drug != nullptr;
         drug = _inven_find_type(critter, ITEM_TYPE_DRUG, &index)) {
        if (aiIsPreferredDrug(packet, drug)) {
            if (preferredCount < 3) {
                preferred[preferredCount++] = drug;
            }
        } else if (!itemIsHealing(drug->pid) && otherCount < 3) {
            others[otherCount++] = drug;
        }
    }
    // chem_use 3 allows one random drug and 4 two; other modes go on until the points or the drugs
    // run out. Drugs that failed do not count.
    int limit = packet->chem_use == 3 ? 1 : (packet->chem_use == 4 ? 2 : INT_MAX);
    int taken = 0;
    while (critter->data.critter.ap > 1 && (preferredCount > 0 || otherCount > 0)) {
        Object **list = preferredCount > 0 ? preferred : others;
        int *count = preferredCount > 0 ? &preferredCount : &otherCount;
        int pick = randomBetween(0, *count - 1);
        Object *drug = list[pick];
        // The picked entry is overwritten with the last one and the list shortened, so each drug
        // object is tried once and the loop ends even if none can be taken.
        list[pick] = list[*count - 1];
        (*count)--;
        if (aiRemoveAndTake(critter, drug) == 0) {
            taken++;
            if (taken >= limit) {
                break;
            }
        }
    }
    return taken > 0;
}

// A drug, else a misc item, from the ground.
static void aiTakeDrugFromGround(Object *critter)
{
    Object *item = _ai_search_environ(critter, ITEM_TYPE_DRUG);
    if (item == nullptr) {
        item = _ai_search_environ(critter, ITEM_TYPE_MISC);
    }
    if (item == nullptr) {
        return;
    }
    Object *held = aiPickUp(critter, item);
    if (held == nullptr) {
        return;
    }
    // A failed use puts it back into the pack: try it again while the points last.
    // One that cannot leave the pack spends no points: it is not tried again.
    while (aiRemoveAndTake(critter, held) == -1 && critter->data.critter.ap > 1
        && _inven_find_id(critter, held->id) == held) { }
}

// Drug use has three stages: healing while hit points are below the threshold, then a random drug
// by chance, then the ground. Successful healing ends it after the first stage. _combat_ai calls
// it for bipeds whose chem_use is neither -1 nor 0.
static void aiUseDrugs(Object *critter, AiPacket *packet)
{
    int chemUse = packet->chem_use;
    int percent = 50;
    int chance = 0;
    switch (chemUse) {
        case 1:
            percent = 60;
            break;
        case 2:
            percent = 30;
            break;
        case 3:
            // Modes 3 and 4 get their chance only in rounds whose number is divisible by 3. In the
            // others the chance is 0 and no roll is made.
            chance = _combatNumTurns % 3 == 0 ? 25 : 0;
            break;
        case 4:
            chance = _combatNumTurns % 3 == 0 ? 75 : 0;
            break;
        case 5:
            chance = 100;
            break;
        default:
            break;
    }
    // The limit for healing: with a maximum of 50 hit points, chem_use 2 heals below 50 * 30 / 100
    // = 15 and chem_use 1 below 30.
    int threshold = critterGetStat(critter, STAT_MAXIMUM_HIT_POINTS) * percent / 100;

    bool healed = false;
    bool ranOut = false;
    int index = -1;
    while (critterGetHitPoints(critter) < threshold && aiHasActionPoints(critter, 2)) {
        Object *drug = _inven_find_type(critter, ITEM_TYPE_DRUG, &index);
        if (drug == nullptr) {
            ranOut = true;
            break;
        }
        // Going on without resetting index moves to the next drug in the pack. After a use it is
        // set back to -1 instead, because the pack has changed and the old position no longer
        // holds.
        if (!itemIsHealing(drug->pid) || itemRemove(critter, drug, 1) == -1) {
            continue;
        }
        if (aiTakeDrug(critter, drug) == 0) {
            healed = true;
        }
        aiSpendDrugActionPoints(critter);
        index = -1;
    }
    if (healed) {
        return;
    }
    bool triedRandom = false;
    bool tookRandom = false;
    if (chance != 0 && randomBetween(0, 100) < chance) {
        triedRandom = true;
        tookRandom = aiTakeRandomDrugs(critter, packet);
    }
    // The ground is searched when the pack ran out of healing drugs and no random one was tried,
    // or when one was tried in vain. A critter that was not hurt and rolled no chance leaves the
    // ground alone.
    if ((ranOut && !triedRandom) || (triedRandom && !tookRandom)) {
        aiTakeDrugFromGround(critter);
    }
}

static bool aiIsHurtTooMuch(Object *critter, AiPacket *packet)
{
    // Any one of three reasons is enough: it is already fleeing, it has one of the wounds its
    // packet fears, or its hit points are below min_hp. Exactly min_hp is not yet too little. The
    // fleeing flag makes the flight last into later turns.
    return (critter->data.critter.maneuver & CRITTER_MANEUVER_FLEEING) != 0
        || (critter->data.critter.results & packet->hurt_too_much) != 0
        || critterGetHitPoints(critter) < packet->min_hp;
}

// Moves away from a friend's body; the record goes once the body is far enough.
static void aiLeaveBody(Object *critter)
{
    Object *body = aiInfoGetFriendlyDead(critter);
    if (body == nullptr) {
        return;
    }
    _ai_move_away(critter, body, 10);
    if (objectGetDistanceBetween(critter, body) > 9) {
        aiInfoSetFriendlyDead(critter, nullptr);
    }
}

// The nearest living team mate with a who-hit-me (0..) and its distance; null for none.
static Object *aiNearestMate(Object *critter, bool needsAttacker)
{
    aiSortNearest(_curr_crit_list, _curr_crit_num, critter);
    for (int index = 0; index < _curr_crit_num; index++) {
        Object *other = _curr_crit_list[index];
        if (other != critter && !critterIsDead(other)
            && other->data.critter.team == critter->data.critter.team
            && (!needsAttacker || other->data.critter.whoHitMe != nullptr)) {
            return other;
        }
    }
    return nullptr;
}

// One whole turn of a critter. target may be null, in which case it is chosen here. The order
// matters: flight comes before anything that costs points, drugs before the fight, and distance
// before the attack. Afterwards the critter leaves a body, returns to its group if it has no
// target, or uses what points remain for its distance preference.
void _combat_ai(Object *critter, Object *target)
{
    AiTurnScope turn;
    AiPacket *packet = aiGetPacket(critter);
    // This block only writes the log. The decision to flee below rests on the stored min_hp and
    // not on this percentage.
    if (packet->run_away_mode != -1) {
        int maxHp = critterGetStat(critter, STAT_MAXIMUM_HIT_POINTS);
        int runAwayMode =
            packet->run_away_mode >= 0 && packet->run_away_mode <= 5 ? packet->run_away_mode : 0;
        debugPrint("\n%s minHp = %d; curHp = %d", critterGetName(critter),
            maxHp - maxHp * _hp_run_away_value[runAwayMode] / 100,
            critterGetStat(critter, STAT_CURRENT_HIT_POINTS));
    }
    if (aiIsHurtTooMuch(critter, packet)) {
        debugPrint("%s: FLEEING: I'm Hurt!", critterGetName(critter));
        _ai_run_away(critter, target);
        return;
    }
    if (critterGetBodyType(critter) == AI_BIPED && packet->chem_use != 0
        && packet->chem_use != -1) {
        aiUseDrugs(critter, packet);
    }

    if (target == nullptr) {
        target = _ai_danger_source(critter);
        _cai_perform_distance_prefs(critter, target);
        if (target == nullptr) {
            // Hurt last turn but with no target it can find: a critter outside the party leaves a
            // remembered body, or else runs from an unseen shooter. Null makes _ai_run_away flee
            // from the player.
            Object *whoHitMe = critter->data.critter.whoHitMe;
            if (!objectIsPartyMember(critter) && critter->data.critter.damageLastTurn > 0
                && whoHitMe != nullptr && !critterIsDead(whoHitMe)) {
                Object *body = aiInfoGetFriendlyDead(critter);
                if (body != nullptr) {
                    _ai_move_away(critter, body, 10);
                    aiInfoSetFriendlyDead(critter, nullptr);
                } else {
                    debugPrint("%s: FLEEING: Somebody is shooting at me that I can't see!",
                        critterGetName(critter));
                    _ai_run_away(critter, nullptr);
                }
            }
        }
    } else {
        _cai_perform_distance_prefs(critter, target);
    }

    if (target != nullptr) {
        _ai_try_attack(critter, target);
        // The target lives but is farther away than the packet allows. If there is no body to
        // leave and no living mate within twice the perception, the critter gives up and
        // disengages.
        if (!critterIsDead(target) && critter->data.critter.ap > 0
            && objectGetDistanceBetween(critter, target) > packet->max_dist) {
            Object *body = aiInfoGetFriendlyDead(critter);
            if (body != nullptr) {
                _ai_move_away(critter, body, 10);
                aiInfoSetFriendlyDead(critter, nullptr);
            } else {
                Object *mate = aiNearestMate(critter, false);
                int reach = critterGetStat(critter, STAT_PERCEPTION) * 2;
                if (mate == nullptr || objectGetDistanceBetween(critter, mate) > reach) {
                    critter->data.critter.maneuver |= CRITTER_MANEUVER_DISENGAGING;
                }
            }
        }
    }

    aiLeaveBody(critter);

    Object *anchor = nullptr;
    int allowed = 5;
    // Team 0 gathers around the player. Other teams gather around the nearest mate that has been
    // hit by someone, which draws idle critters to where the fighting is.
    if (critter->data.critter.team == 0) {
        anchor = gDude;
        if (objectIsPartyMember(critter)) {
            int distance = packet->distance;
            allowed = distance >= 0 && distance <= 4 ? aiPartyMemberDistances[distance] : 5;
        }
    } else {
        anchor = aiNearestMate(critter, true);
    }
    // Only critters without a target walk back, and only as far as needed: at 12 hexes with 5
    // allowed they take up to 7 steps. That ends the turn.
    if (target == nullptr && anchor != nullptr && anchor != critter) {
        int distance = objectGetDistanceBetween(critter, anchor);
        if (distance > allowed) {
            _ai_move_steps_closer(critter, anchor, distance - allowed, false);
            return;
        }
    }

    if (critter->data.critter.ap > 0) {
        debugPrint("\n>>>NOTE: %s had extra AP's to use!<<<", critterGetName(critter));
        _cai_perform_distance_prefs(critter, target);
    }
}

static bool aiCanAct(Object *critter)
{
    return (critter->data.critter.results
               & (CRITTER_RESULT_KNOCKED_OUT | CRITTER_RESULT_DEAD | AI_RESULT_LOSE_TURN))
        == 0;
}

// The out-of-ammunition case: 0 reloaded or switched, -1 to stop.
static int aiReloadInCombat(Object *critter, Object **weapon, int *hitMode, Object *target)
{
    // Tries light, then ammunition in the pack, then a box from the ground, and last another
    // weapon. 0 is returned even if a pick-up or reload failed; _ai_try_attack then checks the
    // shot again, and its limit of ten attempts keeps this from going on forever.
    Object *gun = *weapon;
    if (gun->pid == AI_PID_SOLAR_WEAPON && aiIsBrightEnoughToRecharge()) {
        return aiReloadWith(critter, gun, nullptr) == 0 ? 0 : -1;
    }
    Object *ammo = aiFindFittingAmmo(critter, gun);
    if (ammo == nullptr) {
        Object *ground = _ai_search_environ(critter, ITEM_TYPE_AMMO);
        if (ground == nullptr) {
            aiPlayWeaponSound(critter, gun, 2);
            _ai_magic_hands(critter, gun, 5001);
            if (_inven_unwield(critter, HAND_RIGHT) == 0) {
                aiWait();
            }
            _ai_switch_weapons(critter, hitMode, weapon, target);
            return 0;
        }
        ammo = aiPickUp(critter, ground);
        if (ammo == nullptr) {
            return 0;
        }
    }
    if (aiReloadWith(critter, gun, ammo) == -1) {
        return 0;
    }
    aiPlayWeaponSound(critter, gun, 0);
    _ai_magic_hands(critter, gun, 5002);
    // The cost is taken off but not below 0, so a critter can reload with too few points. Charging
    // by light returns earlier and costs nothing.
    int cost = weaponGetActionPointCost(critter, 7, false);
    critter->data.critter.ap =
        critter->data.critter.ap > cost ? critter->data.critter.ap - cost : 0;
    return 0;
}

static int aiFleeCantHit(Object *critter, Object *target)
{
    debugPrint("%s: FLEEING: Can't possibly Hit Target!", critterGetName(critter));
    _ai_run_away(critter, target);
    return 0;
}

// Steps along the path until the to-hit from the hex reached is good enough.
static int aiStepsUntilHittable(
    Object *critter, Object *target, int hitMode, int minToHit, int *actionPoints)
{
    // Walks the path in thought and counts the steps to the first hex with a good enough chance.
    // With 8 points and a path of 6, a good third hex gives 3; if none is good the answer is 6.
    // *actionPoints is lowered to the path length on the way. Without a path it returns all the
    // points and leaves the failure to the move itself.
    unsigned char path[PATHFINDER_MAX_STEPS];
    int length = aiFindPath(critter, target->tile, path, nullptr);
    if (length == 0) {
        return *actionPoints;
    }
    if (length < *actionPoints) {
        *actionPoints = length;
    }
    int tile = critter->tile;
    int steps = 0;
    for (int index = 0; index < *actionPoints; index++) {
        tile = tileGetTileInDirection(tile, path[index], 1);
        steps++;
        if (_determine_to_hit_from_tile(critter, tile, target, HIT_LOCATION_UNCALLED, hitMode)
            >= minToHit) {
            break;
        }
    }
    return steps;
}

// A move that failed, or that left the critter on its hex with its points, ends the attempts:
// the next attempt would find everything as this one did.
static bool aiMoveCloser(Object *critter, Object *target, int actionPoints, bool taunt)
{
    int tile = critter->tile;
    int points = critter->data.critter.ap;
    if (_ai_move_steps_closer(critter, target, actionPoints, taunt) == -1) {
        return false;
    }
    return critter->tile != tile || critter->data.critter.ap != points;
}

// Attacks as long as points and circumstances allow. Each attempt asks what hinders the shot,
// removes one hindrance or attacks, and checks anew. -1 is the normal end, when no further attack
// is possible, and 0 means the critter turned to flight, so the result does not say whether it
// attacked.
int _ai_try_attack(Object *critter, Object *target)
{
    _critter_set_who_hit_me(critter, target);
    Object *weapon = critterGetItem2(critter);
    if (weapon != nullptr && itemGetType(weapon) != ITEM_TYPE_WEAPON) {
        weapon = nullptr;
    }
    int hitMode = weapon != nullptr ? _ai_pick_hit_mode(critter, weapon, target) : 4;
    int actionPoints = critter->data.critter.ap;
    AiPacket *packet = aiGetPacket(critter);
    int safeDistance = 0;

    if (weapon == nullptr) {
        int punchFid = buildFid(
            OBJ_TYPE_CRITTER, critter->fid & 0xFFF, AI_ANIM_THROW_PUNCH, 0, critter->rotation + 1);
        // Bare hands will do only against a biped whose picture shows no weapon, and only if the
        // critter has the punch animation. Otherwise it looks for a weapon first.
        if (critterGetBodyType(target) != AI_BIPED || (target->fid & 0xF000) != 0
            || !artExists(punchFid)
            || _combat_safety_invalidate_weapon(critter, weapon, hitMode, target, nullptr)) {
            _ai_switch_weapons(critter, &hitMode, &weapon, target);
        }
    } else if (_combat_safety_invalidate_weapon(critter, weapon, hitMode, target, &safeDistance)) {
        _ai_switch_weapons(critter, &hitMode, &weapon, target);
    }

    int steps = 0;
    bool tauntedMove = false;
    // The state is tested before each attempt, since an attack can also go badly for the attacker
    // and knock it out or cost it the turn. The limit of ten ends cases where every step succeeds
    // without leading to an attack.
    for (int attempt = 0; attempt < 10 && aiCanAct(critter); attempt++) {
        int badShot = _combat_check_bad_shot(critter, target, hitMode, false);
        switch (badShot) {
            case 1:
                if (weapon == nullptr
                    || aiReloadInCombat(critter, &weapon, &hitMode, target) == -1) {
                    return -1;
                }
                break;
            case 3:
            case 6:
            case 7:
                if (_ai_switch_weapons(critter, &hitMode, &weapon, target) == -1) {
                    return -1;
                }
                break;
            case 2:
                // Out of range, but if the chance would be too low even next to the target,
                // walking there is pointless and the critter flees instead.
                if (_determine_to_hit_no_range(
                        critter, target, HIT_LOCATION_UNCALLED, hitMode, nullptr)
                    < packet->min_to_hit) {
                    return aiFleeCantHit(critter, target);
                }
                // With a weapon the critter walks closer. Bare-handed it first looks for a weapon
                // and walks only when that gave none or one it cannot pay for.
                if (weapon != nullptr) {
                    if (!aiMoveCloser(critter, target, actionPoints, !tauntedMove)) {
                        return -1;
                    }
                    tauntedMove = true;
                } else if ((_ai_switch_weapons(critter, &hitMode, &weapon, target) == -1
                               || weapon == nullptr)
                    && !aiMoveCloser(critter, target, critter->data.critter.ap, false)) {
                    return -1;
                }
                break;
            case 5:
                // Something blocks the line of fire, so a nearer hex may open it. The taunt for
                // moving is said once per call.
                if (!aiMoveCloser(critter, target, critter->data.critter.ap, !tauntedMove)) {
                    return -1;
                }
                tauntedMove = true;
                break;
            case 0: {
                int toHit = _determine_to_hit(critter, target, HIT_LOCATION_UNCALLED, hitMode);
                if (safeDistance != 0) {
                    if (_ai_move_away(critter, target, safeDistance) == -1) {
                        return -1;
                    }
                }
                if (toHit >= packet->min_to_hit) {
                    if (_ai_attack(critter, target, hitMode) == -1) {
                        return -1;
                    }
                } else {
                    // The chance is too low from here. If it would suffice beside the target the
                    // critter approaches before attacking, and if not it flees.
                    if (_determine_to_hit_no_range(
                            critter, target, HIT_LOCATION_UNCALLED, hitMode, nullptr)
                        < packet->min_to_hit) {
                        return aiFleeCantHit(critter, target);
                    }
                    if (actionPoints > 0) {
                        steps += aiStepsUntilHittable(
                            critter, target, hitMode, packet->min_to_hit, &actionPoints);
                    } else {
                        steps += actionPoints;
                    }
                    if (_ai_move_steps_closer(critter, target, steps, false) == -1) {
                        debugPrint("%s: FLEEING: Can't possibly get closer to Target!",
                            critterGetName(critter));
                        _ai_run_away(critter, target);
                        return 0;
                    }
                    if (_ai_attack(critter, target, hitMode) == -1) {
                        return -1;
                    }
                }
                // The next attack would cost more than is left, so the loop ends here instead of
                // going on to a shot refused for lack of points, which would set off a change of
                // weapons.
                if (weaponGetActionPointCost(critter, hitMode, false) > critter->data.critter.ap) {
                    return -1;
                }
                break;
            }
            default:
                return -1;
        }
    }
    return -1;
}

// Turns to the target, may choose a body part, and attacks. The turn is waited for before the
// attack starts its own sequence. A fleeing critter does not attack and gets -1.
int _ai_attack(Object *critter, Object *target, int hitMode)
{
    if ((critter->data.critter.maneuver & CRITTER_MANEUVER_FLEEING) != 0) {
        return -1;
    }
    reg_anim_begin(ANIMATION_REQUEST_RESERVED);
    animationRegisterRotateToTile(critter, target->tile);
    reg_anim_end();
    aiWait();

    AiPacket *packet = aiGetPacket(critter);
    int location = HIT_LOCATION_TORSO;
    // A called shot needs the points for aiming, a mode that can aim and a chance of one in
    // called_freq.
    if (weaponGetActionPointCost(critter, hitMode, true) <= critter->data.critter.ap
        && critterCanAim(critter, hitMode) && randomBetween(1, packet->called_freq) == 1) {
        int minIntelligence;
        // The intelligence needed for a called shot falls as the difficulty rises: 7 at setting 0,
        // 3 at setting 2 and 5 otherwise.
        switch (settings.preferences.combat_difficulty) {
            case 0:
                minIntelligence = 7;
                break;
            case 2:
                minIntelligence = 3;
                break;
            default:
                minIntelligence = 5;
                break;
        }
        if (critterGetStat(critter, STAT_INTELLIGENCE) >= minIntelligence) {
            // The location is random from 0 to 8, the uncalled shot included. If the chance for it
            // is below min_to_hit, the torso is attacked instead.
            location = randomBetween(0, 8);
            if (_determine_to_hit(critter, target, location, hitMode) < packet->min_to_hit) {
                location = HIT_LOCATION_TORSO;
            }
        }
    }
    if (_combat_attack(critter, target, hitMode, location) != 0) {
        return -1;
    }
    aiWait();
    return 0;
}

// Moves up to actionPoints steps toward the target. -1 means that no move was made: no points, no
// target, already adjacent, the "stay" mode, or a refused animation. aiMoveCloser relies on this
// to end the attempts of a turn.
int _ai_move_steps_closer(Object *critter, Object *target, int actionPoints, bool taunt)
{
    if (actionPoints <= 0 || target == nullptr) {
        return -1;
    }
    int distanceMode = aiGetPacket(critter)->distance;
    if (distanceMode == AI_DISTANCE_STAY) {
        return -1;
    }
    // A critter that must stay close does not follow a target away from the player: if both it and
    // the target are more than 5 hexes from him, it stays. Walking to the player himself is
    // allowed.
    if (distanceMode == AI_DISTANCE_STAY_CLOSE && target != gDude
        && objectGetDistanceBetween(critter, gDude) > 5
        && objectGetDistanceBetween(target, gDude) > 5) {
        return -1;
    }
    if (objectGetDistanceBetween(critter, target) <= 1) {
        return -1;
    }

    reg_anim_begin(ANIMATION_REQUEST_RESERVED);
    if (taunt) {
        _combatai_msg(critter, nullptr, 1, 0);
    }

    Object *destination = target;
    bool multiHex = (target->flags & OBJECT_MULTI_HEX) != 0;
    // A target covering several hexes would block the search with its own body, so it is hidden
    // meanwhile. The flag must be taken off again before the move is registered.
    if (multiHex) {
        target->flags |= OBJECT_HIDDEN;
    }
    // The search that passes one critter takes the same steps as the first until the first meets
    // a critter: without one there is none for it to find.
    unsigned char path[PATHFINDER_MAX_STEPS];
    bool metCritter = false;
    int length;
    // The hidden target changes what blocks the way, so this search neither uses nor adds
    // remembered failures; their key does not include that state.
    if (multiHex) {
        gAiSearchMetCritter = false;
        length = pathfinderFindPath(
            critter, critter->tile, target->tile, path, 0, aiBlockingNotingCritters);
        metCritter = gAiSearchMetCritter;
    } else {
        length = aiFindPath(critter, target->tile, path, &metCritter);
    }
    if (length == 0) {
        // No way to the target, but a critter stood in it. The second search sets _moveBlockObj to
        // the one it meets, and walking up to that critter still brings this one nearer. The
        // variable is cleared first so that an old value is not taken for a result.
        _moveBlockObj = nullptr;
        if (metCritter
            && pathfinderFindPath(
                   critter, critter->tile, target->tile, path, 0, _obj_ai_blocking_at)
                == 0
            && _moveBlockObj != nullptr && aiIsCritter(_moveBlockObj)) {
            destination = _moveBlockObj;
        }
    }
    if (multiHex) {
        target->flags &= ~OBJECT_HIDDEN;
    }

    int tile = destination->tile;
    // The sidestep out of a friend's line of fire applies to the real target only, not to a
    // critter that is merely in the way.
    if (destination == target) {
        _cai_retargetTileFromFriendlyFire(critter, target, &tile);
    }
    // Runs when the move may use at least half of the maximum points, if its art allows running.
    // With a maximum of 9 that is 9 / 2 = 4 points or more.
    bool run = actionPoints >= critterGetStat(critter, STAT_MAXIMUM_ACTION_POINTS) / 2
        && artCritterFidShouldRun(critter->fid);
    bool toObject = (destination->flags & OBJECT_MULTI_HEX) != 0;
    if (toObject) {
        if (run) {
            animationRegisterRunToObject(critter, destination, actionPoints, 0);
        } else {
            animationRegisterMoveToObject(critter, destination, actionPoints, 0);
        }
    } else if (run) {
        animationRegisterRunToTile(critter, tile, critter->elevation, actionPoints, 0);
    } else {
        animationRegisterMoveToTile(critter, tile, critter->elevation, actionPoints, 0);
    }
    if (reg_anim_end() == -1) {
        return -1;
    }
    aiWait();
    return 0;
}

// The first hex away from `from` that a path reaches, trying nearer ones after farther ones;
// -1 when none does, with *lastTried (may be null) the last hex tried (-1 none).
static int aiFindHexAway(Object *critter, Object *from, int steps, int *lastTried)
{
    int rotation = tileGetRotationTo(from->tile, critter->tile);
    int tried = -1;
    int found = -1;
    // With 3 steps it tries hexes at distance 3 straight away from the danger and one direction to
    // either side (5 is one back, modulo 6), then the same at 2 and at 1. A tile of -1 is no hex
    // and is not counted as tried.
    for (int index = 0; index < steps && found == -1; index++) {
        for (int turn : { 0, 1, 5 }) {
            int tile = tileGetTileInDirection(critter->tile, (rotation + turn) % 6, steps - index);
            if (tile == -1) {
                continue;
            }
            tried = tile;
            if (_make_path(critter, critter->tile, tile, nullptr, 1) != 0) {
                found = tile;
                break;
            }
        }
    }
    if (lastTried != nullptr) {
        *lastTried = tried;
    }
    return found;
}

// Puts distance between the critter and an object, as far as the points go. 0 does not prove a
// move: it is also returned when the critter is far enough, has no points or finds no hex. Only
// the "stay" mode gives -1.
int _ai_move_away(Object *critter, Object *from, int distance)
{
    if (aiGetPacket(critter)->distance == AI_DISTANCE_STAY) {
        return -1;
    }
    if (objectGetDistanceBetween(critter, from) > distance) {
        return 0;
    }
    int steps = critter->data.critter.ap < distance ? critter->data.critter.ap : distance;
    if (steps <= 0) {
        return 0;
    }
    int lastTried;
    int tile = aiFindHexAway(critter, from, steps, &lastTried);
    // If no hex could be reached, the last one tried still serves as the goal of the move.
    if (tile == -1) {
        tile = lastTried;
    }
    if (tile == -1) {
        return 0;
    }
    reg_anim_begin(ANIMATION_REQUEST_RESERVED);
    animationRegisterMoveToTile(critter, tile, critter->elevation, steps, 0);
    if (reg_anim_end() == 0) {
        aiWait();
    }
    return 0;
}

// Flees from an object, or from the player for null. At max_dist or farther the critter is out of
// it and only marked as disengaging. Nearer, it is marked as fleeing even if it has no points to
// run with, and aiIsHurtTooMuch makes it continue next turn.
int _ai_run_away(Object *critter, Object *from)
{
    if (from == nullptr) {
        from = gDude;
    }
    AiPacket *packet = aiGetPacket(critter);
    if (objectGetDistanceBetween(critter, from) >= packet->max_dist) {
        critter->data.critter.maneuver |= CRITTER_MANEUVER_DISENGAGING;
        return 0;
    }
    critter->data.critter.maneuver |= CRITTER_MANEUVER_FLEEING;
    int actionPoints = critter->data.critter.ap;
    if (actionPoints <= 0) {
        return 0;
    }
    int tile = aiFindHexAway(critter, from, actionPoints, nullptr);
    if (tile < 0) {
        return 0;
    }
    reg_anim_begin(ANIMATION_REQUEST_RESERVED);
    _combatai_msg(critter, nullptr, 0, 0);
    animationRegisterRunToTile(critter, tile, critter->elevation, actionPoints, 0);
    if (reg_anim_end() == 0) {
        aiWait();
    }
    return 0;
}

// Applies the packet's distance mode before the attack and again with the points left after it. A
// dead target counts as none. -1 means no points or a refused move.
int _cai_perform_distance_prefs(Object *critter, Object *target)
{
    if (critter->data.critter.ap <= 0) {
        return -1;
    }
    if (target != nullptr && critterIsDead(target)) {
        target = nullptr;
    }
    switch (aiGetPacket(critter)->distance) {
        case AI_DISTANCE_STAY_CLOSE:
            // Returns to within 5 hexes of the player: at 12 hexes it asks for 7 steps. A critter
            // that was last hit by the player does not seek his company.
            if (critter->data.critter.whoHitMe != gDude) {
                int distance = objectGetDistanceBetween(critter, gDude);
                if (distance > 5) {
                    _ai_move_steps_closer(critter, gDude, distance - 5, false);
                }
            }
            break;
        case AI_DISTANCE_CHARGE:
            if (target != nullptr) {
                _ai_move_steps_closer(critter, target, critter->data.critter.ap, true);
            }
            break;
        case AI_DISTANCE_SNIPE:
            if (target != nullptr && objectGetDistanceBetween(critter, target) < 10) {
                // left is what remains after one primary attack. With nothing left over the sniper
                // backs off; with some left it does so only if distance plus left is at most 5 and
                // its rating is below the target's, for example at 3 hexes with 2 points left.
                int left = critter->data.critter.ap - weaponGetActionPointCost(critter, 2, false);
                if (left <= 0) {
                    _ai_move_away(critter, target, 10);
                } else if (objectGetDistanceBetween(critter, target) + left <= 5
                    && aiActiveRating(critter) < aiActiveRating(target)) {
                    _ai_move_away(critter, target, 10);
                }
            }
            break;
        default:
            break;
    }

    // Whatever the mode did, the critter then checks whether it stands in a mate's line of fire
    // and steps to the hex found. The tile is read here, after the move above, because the critter
    // may stand elsewhere by now.
    int tile = critter->tile;
    if (target != nullptr && _cai_retargetTileFromFriendlyFire(critter, target, &tile) == 0
        && tile != critter->tile) {
        reg_anim_begin(ANIMATION_REQUEST_RESERVED);
        animationRegisterMoveToTile(critter, tile, critter->elevation, critter->data.critter.ap, 0);
        if (reg_anim_end() == -1) {
            return -1;
        }
        aiWait();
    }
    return 0;
}
