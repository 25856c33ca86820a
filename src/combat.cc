/*
 * Runs turn-based fights from the opening blow to the award of experience, and works out each
 * attack made in them. _combat gathers the critters of one elevation into _combat_list and plays
 * rounds, in which _combat_turn gives each combatant to its script, the player's input loop or the
 * AI. _combat_attack fills the shared _main_ctd with rolls, flags and damage and starts the
 * animation, but the critters are changed only when _combat_anim_finished sees the last running
 * sequence end. The list holds the combatants first, then the bystanders, then the rest, while a
 * critter's cid leads to its AI record whatever its place. combatInit must have built the rule
 * tables before an attack is computed. combatSave and combatLoad carry a running fight through a
 * saved game.
 */
#include "combat.h"

#include <algorithm>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "actions.h"
#include "animation.h"
#include "art.h"
#include "button.h"
#include "color.h"
#include "combat_ai.h"
#include "compat.h"
#include "config.h"
#include "critter.h"
#include "db.h"
#include "debug.h"
#include "display_monitor.h"
#include "draw.h"
#include "font_manager.h"
#include "fps_limiter.h"
#include "game.h"
#include "game_mouse.h"
#include "game_sound.h"
#include "geometry.h"
#include "input.h"
#include "interface.h"
#include "inventory.h"
#include "item.h"
#include "keyboard.h"
#include "korva_config.h"
#include "korva_global_scripts.h"
#include "light.h"
#include "loadsave.h"
#include "map.h"
#include "memory.h"
#include "message.h"
#include "object.h"
#include "party_member.h"
#include "perk.h"
#include "proto.h"
#include "queue.h"
#include "random.h"
#include "scripts.h"
#include "settings.h"
#include "skill.h"
#include "sound.h"
#include "stat.h"
#include "tile.h"
#include "trait.h"
#include "video.h"
#include "window_manager.h"

// One AI record per combat-list entry.
struct CombatAiInfo {
    // Set through aiInfoSetFriendlyDead, which refuses the critter itself. Like the other object
    // fields it goes into a save as an object id, with -1 for null.
    Object *friendlyDead;
    // A critter already dead when it is handed to aiInfoSetLastTarget is stored as null.
    Object *lastTarget;
    Object *lastItem;
    // combatRound sets this back to 0 for every combatant before the round's first turn.
    int lastMove;
};

// One row of the unarmed table, by hit mode.
struct UnarmedHitDescription {
    // Compared with the player's own level in unarmedBestHitMode; no other critter is measured
    // against it.
    int requiredLevel;
    int requiredSkill;
    // Lowest values by primary stat number, where 0 asks for nothing. Row 9, for instance, wants
    // at least 5 in stat 0 and 6 in stat 5.
    int requiredStats[7];
    int minDamage;
    int maxDamage;
    // Handed out by unarmedGetDamage beside the range and not yet added to it, so the caller has
    // to add it.
    int bonusDamage;
    // A percentage: _combat_attack turns the player's unarmed hit into a critical one when a draw
    // from 1 to 100 is not above it.
    int bonusCriticalChance;
    int actionPointCost;
    // Divides the target's damage threshold by 5 in attackComputeDamage and leaves its resistance
    // alone.
    bool isPenetrate;
    // Splits the modes into two sets. A search for one set skips the rows of the other, however
    // good they are.
    bool isSecondary;
};

// Seam until the damage issue: how tests put critters in an explosion's reach.
static ExplosionExtrasProbe *gExplosionExtrasProbe;
static CombatProbe *gCombatProbe;  // seam: sees the fights started

// Shared with the loop: the attack in progress, the start request, the combat list and its AI
// records (indexed by combat id), the experience of the fight and the display flags.
static Attack _main_ctd;
// Borrowed from the caller of _combat, not copied, so that data must outlive the opening turn.
// combatRound drops it after the first turn played, and with it the bonuses to accuracy, damage
// and action points.
static CombatStartData *_gcsd;
// Places 0 to _list_com - 1 are the combatants, the next _list_noncom the bystanders, and from
// there to _list_total the dead. Critters taken out by _combat_delete_critter wait between
// _list_total and the capacity.
static Object **_combat_list;
static int _list_com;
static int _list_noncom;
static int _list_total;
static int _combat_list_capacity;  // entries of the list and of the AI records
static CombatAiInfo *_aiInfoList;  // _list_total records while combat runs, else null
// Grows in _damage_object with each kill by the player's team and is paid out once, by
// _combat_over.
static int _combat_exps;
// Raised by _combat_anim_begin and lowered by _combat_anim_finished; _combat_turn_run waits for it
// to reach 0.
static int _combat_turn_running;  // combat animation sequences still running
// Asks _combat_anim_finished to print the attack's messages; set with each attack that gets under
// way.
static bool _combat_call_display;
// True from the start of an attack until its results are applied. It keeps animations that belong
// to no attack, such as standing up, from applying _main_ctd again.
static bool _combat_cleanup_enabled;
MessageList gCombatMessageList;

// The fight and its turns.
int gCombatState = 0x02;
// Kept after a turn is over, so ask _combat_whose_turn, which answers null when no fight is
// running.
Object *_combat_turn_obj;
// Hexes the player may still walk without paying: two for each rank of perk 3. The player's turn
// goes on while this or the action points are at least 1.
int _combat_free_move;
// Counts the finished rounds of the fight, starting from 0.
int _combatNumTurns;
static int _combat_elev;              // the elevation the fight is on
static Object *_combat_ending_guy;    // knocked the player out: the fight ends
static bool _combat_end_due_to_load;  // a game is being loaded
// The preference as last applied, kept so that _combat_highlight_change can tell what changed.
static int _combat_highlight;         // the target highlighting in use, 0..2
// Values are added to the chance to hit, so a harder location holds a negative number.
static int hit_location_penalty[HIT_LOCATION_COUNT];
static const CombatAiHooks *gCombatAiHooks;  // tests answer for the AI
// _combat_is_shot_blocked sets it for the length of a walk and then puts back what was there
// before.
static struct ShotWalk *gShotWalk;  // the line-of-fire walk in progress, for the path callback

// Damage, criticals, unarmed attacks and bursts.
static Attack _shoot_ctd;      // a burst's side hits
static Attack _explosion_ctd;  // an explosion's victims
static int gCriticalHitTables[CRITICAL_KILL_TYPE_COUNT][CRITICAL_LOCATION_COUNT]
                             [CRITICAL_LEVEL_COUNT][CRITICAL_FIELD_COUNT];
// The player has a table apart from the kill types; criticalsEntry picks it for
// CRITICAL_KILL_TYPE_PLAYER.
static int gPlayerCriticalHitTable[CRITICAL_LOCATION_COUNT][CRITICAL_LEVEL_COUNT]
                                  [CRITICAL_FIELD_COUNT];
// Taken after any override file has been read, so a reset returns to the configured values and not
// to the built-in ones.
static int gBaseCriticalHitTables[CRITICAL_KILL_TYPE_COUNT][CRITICAL_LOCATION_COUNT]
                                 [CRITICAL_LEVEL_COUNT][CRITICAL_FIELD_COUNT];
static int gBasePlayerCriticalHitTable[CRITICAL_LOCATION_COUNT][CRITICAL_LEVEL_COUNT]
                                      [CRITICAL_FIELD_COUNT];
static UnarmedHitDescription gUnarmedHitDescriptions[HIT_MODE_COUNT];
static bool gBonusHthDamageFix = true;
static bool gDisplayBonusDamage;
static int gDamageCalculationType;  // "DamageFormula"; every value acts as formula 0
static bool gBurstModEnabled;       // "ComputeSprayMod"
static int gBurstModCenterMultiplier = 1;
static int gBurstModCenterDivisor = 3;  // at least 1, never below the multiplier
static int gBurstModTargetMultiplier = 1;
static int gBurstModTargetDivisor = 2;

// The player's attacks: the called-shot window while it is open.
static int gCalledShotWindow = -1;
// Whose locations the window names; null while the window is closed, which makes _draw_loc_ do
// nothing.
static Object *gCalledShotCritter;

// The fight: the combat list, the turn order, the rounds and turns, the start and end of a
// fight, the waiting for combat animations; then attacks and to-hit.

static constexpr int COMBAT_STATE_RUNNING = 0x01;
// Set between fights as well, which is what lets _combat_attack_this start a fight from a click.
static constexpr int COMBAT_STATE_PLAYER_TURN = 0x02;
// Raised by combatAskToEnd and taken down by the player's loop, which then leaves the fight.
static constexpr int COMBAT_STATE_END_ASKED = 0x08;
// Two bits, one for each arm. Equal to the whole mask means both are crippled, any non-zero part
// means at least one.
static constexpr int COMBAT_RESULT_CRIPPLED_ARMS = 0x30;
// Kept in a critter's results until its next turn, which is skipped and clears the bit.
static constexpr int COMBAT_RESULT_TURN_LOST = 0x8000;
static constexpr int COMBAT_TRANSFORMING_PID = 0x01000098;  // changes its art for the fight
static constexpr int COMBAT_PERK_FREE_MOVE = 3;
static constexpr int COMBAT_PERK_CRACK_SHOT = 14;
static constexpr int COMBAT_PERK_WEAPON_LONG_RANGE = 58;
static constexpr int COMBAT_PERK_WEAPON_ACCURATE = 59;
static constexpr int COMBAT_PERK_WEAPON_SCOPE_RANGE = 64;
static constexpr int COMBAT_PERK_WEAPON_NIGHT_SIGHT = 66;
static constexpr int COMBAT_PERK_QUICK_STAND = 102;
static constexpr int COMBAT_PERK_STRONG_GRIP = 106;
static constexpr int COMBAT_TRAIT_SINGLE_GRIP = 3;

// The object type sits in bits 24 to 27: 0x01002003 gives 1.
static int combatFidType(int fid)
{
    return (fid >> 24) & 0x0F;
}

// Leaves null pointers and zero counts behind, so it can run when no fight is on and may be called
// twice. A freed list must not stay reachable, since forget and save code test these pointers.
static void combatFreeList()
{
    if (_combat_list != nullptr) {
        objectListFree(_combat_list);
        _combat_list = nullptr;
    }
    free(_aiInfoList);
    _aiInfoList = nullptr;
    _list_com = 0;
    _list_noncom = 0;
    _list_total = 0;
    _combat_list_capacity = 0;
}

// Common to start-up and to a game reset. It drops the list without touching the critters in it;
// the orderly end of a fight, with outlines and scripts put right, is _combat_over.
static void combatResetState()
{
    _combatNumTurns = 0;
    combatFreeList();
    _gcsd = nullptr;
    _combat_call_display = false;
    _combat_cleanup_enabled = false;
    _combat_free_move = 0;
    _combat_ending_guy = nullptr;
    // A load resets the game after ending the fight it interrupts: the player's turn it came
    // from must still see the fight ended, or it goes on with the bar's lights put out.
    if (!_isLoadingGame()) {
        _combat_end_due_to_load = false;
    }
    _combat_exps = 0;
    _combat_turn_running = 0;
    _combat_turn_obj = nullptr;
    gCombatState = COMBAT_STATE_PLAYER_TURN;
    // With no player yet there is nobody to refill.
    if (gDude != nullptr) {
        gDude->data.critter.ap = critterGetStat(gDude, STAT_MAXIMUM_ACTION_POINTS);
    }
}

// Returns -1 when the messages cannot be loaded, and then neither the rule tables nor the location
// penalties have been set up.
int combatInit()
{
    combatResetState();
    if (!messageListInit(&gCombatMessageList)) {
        debugPrint("\nError initing combat messages!\n");
        return -1;
    }
    char path[COMPAT_MAX_PATH];
    snprintf(path, sizeof(path), "%s%s", gMessagePathPrefix, "combat.msg");
    if (!messageListLoad(&gCombatMessageList, path)) {
        debugPrint("\nError loading combat messages!\n");
        // The list was initialised above, so a failed load has to free it before leaving.
        messageListFree(&gCombatMessageList);
        return -1;
    }
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_COMBAT, &gCombatMessageList);
    combatRulesInit();
    combat_reset_hit_location_penalty();
    return 0;
}

// The message list stays loaded. Critical cells changed through criticalsSetValue go back to the
// values found at start-up.
void combatReset()
{
    combatResetState();
    combatRulesReset();
    combat_reset_hit_location_penalty();
}

// The shared registration is withdrawn first, so that nobody can fetch the list once it is freed.
void combatExit()
{
    messageListRepositorySetStandardMessageList(STANDARD_MESSAGE_LIST_COMBAT, nullptr);
    messageListFree(&gCombatMessageList);
    combatRulesExit();
}

// The pointer is kept, not the contents, so the hooks must live as long as they are set. A null
// entry, or null for all, falls back to the real AI.
void combatSetAiHooks(const CombatAiHooks *hooks)
{
    gCombatAiHooks = hooks;
}

void combatSetCombatProbe(CombatProbe *probe)
{
    gCombatProbe = probe;
}

// target is the defender of the start data during the opening turn and null afterwards.
static void aiTurn(Object *critter, Object *target)
{
    if (gCombatAiHooks != nullptr && gCombatAiHooks->turn != nullptr) {
        gCombatAiHooks->turn(critter, target);
    } else {
        _combat_ai(critter, target);
    }
}

static bool aiWantsToJoin(Object *critter)
{
    if (gCombatAiHooks != nullptr && gCombatAiHooks->wantToJoin != nullptr) {
        return gCombatAiHooks->wantToJoin(critter);
    }
    return _combatai_want_to_join(critter);
}

static bool aiWantsToStop(Object *critter)
{
    if (gCombatAiHooks != nullptr && gCombatAiHooks->wantToStop != nullptr) {
        return gCombatAiHooks->wantToStop(critter);
    }
    return _combatai_want_to_stop(critter);
}

void _combat_data_init(Object *critter)
{
    critter->data.critter.results = 0;
    critter->data.critter.damageLastTurn = 0;
}

// _combat_turn_obj may still name the last critter of a finished fight, hence the test of the
// running bit.
Object *_combat_whose_turn()
{
    return (gCombatState & COMBAT_STATE_RUNNING) != 0 ? _combat_turn_obj : nullptr;
}

// Gives the team of the critter recorded by _combat_anim_finished. A dead player counts as killed
// rather than knocked out and gives -1.
int _combat_player_knocked_out_by()
{
    if (critterIsDead(gDude) || _combat_ending_guy == nullptr) {
        return -1;
    }
    return _combat_ending_guy->data.critter.team;
}

int combatGetTargetHighlight()
{
    return _combat_highlight;
}

// Takes pointers to list entries, as qsort passes them. Higher Sequence goes first and Luck breaks
// ties: Sequence 12 with Luck 3 acts before Sequence 10 with Luck 9. Equal in both gives 0.
int _compare_faster(const void *a1, const void *a2)
{
    Object *a = *(Object *const *)a1;
    Object *b = *(Object *const *)a2;
    for (int stat : { STAT_SEQUENCE, STAT_LUCK }) {
        int valueA = critterGetStat(a, stat);
        int valueB = critterGetStat(b, stat);
        if (valueA != valueB) {
            return valueA > valueB ? -1 : 1;
        }
    }
    return 0;
}

// Hostile: off the player's team, or on it and hit by one of its own.
static bool combatIsHostile(Object *critter)
{
    int team = gDude->data.critter.team;
    // combatBegin clears whoHitMe, so only blows from this fight can make a team mate hostile.
    Object *whoHitMe = critter->data.critter.whoHitMe;
    return critter->data.critter.team != team
        || (whoHitMe != nullptr && whoHitMe->data.critter.team == team);
}

// The same place given twice leaves the list as it was, which combatPlace and
// combatSortOutCombatants rely on.
static void combatSwap(int a, int b)
{
    Object *object = _combat_list[a];
    _combat_list[a] = _combat_list[b];
    _combat_list[b] = object;
}

// Swaps the critter, searched from place on, into place; the next free place.
static int combatPlace(Object *critter, int place)
{
    // No critter takes no place, so a start request may lack an attacker or a defender.
    if (critter == nullptr) {
        return place;
    }
    // Searching from place on keeps those already placed where they are. With A B C in the list,
    // putting C at 0 gives C B A and returns 1.
    for (int index = place; index < _list_total; index++) {
        if (_combat_list[index] == critter) {
            combatSwap(index, place);
            return place + 1;
        }
    }
    // A critter that is not in the list uses up no place, so the count of first combatants stays
    // right.
    return place;
}

static void combatShowMessage(int number)
{
    MessageListItem item;
    item.number = number;
    if (messageListGetItem(&gCombatMessageList, &item)) {
        displayMonitorAddMessage(item.text);
    }
}

// Chooses the outline each living critter would have but keeps it hidden; _combat_outline_on shows
// it later.
static void combatOutlinesForLos()
{
    for (int index = 0; index < _list_total; index++) {
        Object *critter = _combat_list[index];
        if (critter != gDude && !critterIsDead(critter)) {
            _combat_update_critter_outline_for_los(critter, false);
        }
    }
}

// The attacker is filled in even with no attack under way, because _combat_anim_begin and
// _combat_anim_finished look at it to decide whether the player's controls are blocked.
static void combatResetMainAttack(Object *attacker)
{
    attackInit(&_main_ctd, attacker, nullptr, HIT_MODE_PUNCH, HIT_LOCATION_TORSO);
}

// Used by a new fight, with null, and by a loaded one, with the player. The list and its count
// must be in place before the call, since the outlines and the AI are given them.
void _combat_begin_extra(Object *critter)
{
    combatOutlinesForLos();
    combatResetMainAttack(critter);
    _combat_turn_obj = critter;
    _combat_ai_begin(_list_total, _combat_list);
    _combat_highlight = settings.preferences.target_highlight;
}

// The transforming critter's costume: animation 6, then the art of the index given.
static void combatChangeCostume(Object *critter, int artIndex)
{
    // A fight that a load cuts short may come here through _combat_over, and then the art is left
    // alone.
    if (_isLoadingGame()) {
        return;
    }
    reg_anim_clear(critter);
    reg_anim_begin(ANIMATION_REQUEST_RESERVED);
    animationRegisterAnimate(critter, 6, 0);
    int fid = critter->fid;
    // Only the art index changes. The type, the two middle fields and the top bits are taken from
    // the present fid and built in again.
    animationRegisterSetFid(critter,
        buildFid(
            combatFidType(fid), artIndex, (fid >> 16) & 0xFF, (fid >> 12) & 0xF, (fid >> 28) & 0x7),
        -1);
    // The sequence was not accepted, so there is nothing to wait for.
    if (reg_anim_end() == -1) {
        return;
    }
    // The fight must not go on, or be taken apart, until the new art is on.
    while (animationIsBusy(critter) != 0) {
        _process_bk();
    }
}

// Walks the whole list and keeps overwriting the result, so of several the one furthest down is
// returned.
static Object *combatLastLiving(int pid)
{
    Object *found = nullptr;
    for (int index = 0; index < _list_total; index++) {
        Object *critter = _combat_list[index];
        if (critter->pid == pid && !critterIsDead(critter)) {
            found = critter;
        }
    }
    return found;
}

// A new fight: the list of every critter of the elevation and one AI record per entry. -1
// without memory: the fight does not start.
static int combatBegin()
{
    _combatNumTurns = 0;
    _combat_exps = 0;
    _combat_list = nullptr;
    int count = objectListCreate(-1, _combat_elev, OBJ_TYPE_CRITTER, &_combat_list);
    if (count < 0) {
        debugPrint("\nError: couldn't list the critters of the fight!\n");
        _combat_list = nullptr;
        return -1;
    }
    // With nobody on the elevation the records stay null, a case the readers of _aiInfoList test
    // for.
    if (count > 0) {
        _aiInfoList = (CombatAiInfo *)calloc(count, sizeof(*_aiInfoList));
        if (_aiInfoList == nullptr) {
            debugPrint("\nError: couldn't allocate AI info for %d critters!\n", count);
            objectListFree(_combat_list);
            _combat_list = nullptr;
            return -1;
        }
    }
    _list_total = count;
    _combat_list_capacity = count;
    // Everyone begins as a bystander. _combat then moves the first fighters to the front and
    // shifts the two counts.
    _list_noncom = count;
    _list_com = 0;
    for (int index = 0; index < count; index++) {
        Object *critter = _combat_list[index];
        // Only the engaging bit survives from before the fight.
        critter->data.critter.maneuver &= CRITTER_MANEUVER_ENGAGING;
        critter->data.critter.damageLastTurn = 0;
        // An old entry here would make combatIsHostile see a quarrel that is not part of this
        // fight.
        critter->data.critter.whoHitMe = nullptr;
        critter->data.critter.ap = 0;
        // The index into _aiInfoList. It stays with the critter when turns reorder the list, so a
        // record is not looked up by list place.
        critter->cid = index;
        if (critter->sid != -1) {
            scriptSetObjects(critter->sid, nullptr, nullptr);
            scriptSetFixedParam(critter->sid, 0);
        }
    }

    // The bit goes up only after the list and records exist, because the outline code and aiInfoOf
    // use them as soon as they see it.
    gCombatState |= COMBAT_STATE_RUNNING;
    tileWindowRefresh();
    // The controls stay blocked until the player's own turn enables them.
    gameUiDisable(0);
    gameMouseSetCursor(GAME_MOUSE_CURSOR_WAIT_WATCH);
    // A name left from an earlier fight would make combatRound stop after the first turn.
    _combat_ending_guy = nullptr;
    _combat_begin_extra(nullptr);
    _caiTeamCombatInit(_combat_list, _list_total);
    interfaceBarEndButtonsShow(true);
    _gmouse_enable_scrolling();

    Object *transformer = combatLastLiving(COMBAT_TRANSFORMING_PID);
    if (transformer != nullptr) {
        combatChangeCostume(transformer, 100);
    }
    return 0;
}

// Standing costs 3 points, or 1 for the player with perk 102. Critters run by the AI pay what they
// have when it is 2 or less, and a player who cannot pay in full drops to 0; nobody stays down for
// want of points.
static void combatStandUp(Object *critter)
{
    int &actionPoints = critter->data.critter.ap;
    int cost = 3;
    if (critter == gDude) {
        cost = perkGetRank(gDude, COMBAT_PERK_QUICK_STAND) != 0 ? 1 : 3;
    } else if (actionPoints <= 2) {
        cost = actionPoints;
    }
    actionPoints = actionPoints < cost ? 0 : actionPoints - cost;
    if (critter == gDude) {
        interfaceRenderActionPoints(actionPoints, _combat_free_move);
    }
    _dude_standup(critter);
    // Waits for the critter to be on its feet, so that its turn does not start during the
    // animation.
    _combat_turn_run();
}

// _process_bk keeps the animations moving, and their ends call _combat_anim_finished, which lowers
// the count. With none running it returns at once.
void _combat_turn_run()
{
    while (_combat_turn_running > 0) {
        sharedFpsLimiter.mark();
        _process_bk();
        renderPresent();
        sharedFpsLimiter.throttle();
    }
}

// Sequences may overlap. Only the first of them blocks the controls, and only when the player is
// the attacker.
int _combat_anim_begin()
{
    _combat_turn_running++;
    if (_combat_turn_running == 1 && _main_ctd.attacker == gDude) {
        gameUiDisable(1);
        gameMouseSetCursor(GAME_MOUSE_CURSOR_WAIT_WATCH);
        // With highlight setting 2 the outlines are hidden while the attack plays;
        // _combat_anim_finished brings them back.
        if (_combat_highlight == 2) {
            _combat_outline_off();
        }
    }
    return 0;
}

// The last sequence to end carries out the attack waiting in _main_ctd: ammunition, messages,
// damage, the check for a knocked-out player, and the attacker getting up.
int _combat_anim_finished()
{
    // A sequence begun outside combat may end inside it: the count never goes below 0.
    if (_combat_turn_running <= 0) {
        return 0;
    }
    _combat_turn_running--;
    if (_combat_turn_running != 0) {
        return 0;
    }

    Object *attacker = _main_ctd.attacker;
    if (attacker == gDude) {
        gameUiEnable();
    }
    // No attack is waiting: the sequence was a movement of another kind and must not apply
    // _main_ctd.
    if (!_combat_cleanup_enabled) {
        return 0;
    }
    // Taken down before the damage is applied, because scripts run there and the standing up below
    // may finish sequences of their own and come back here; the same blow would then land twice.
    _combat_cleanup_enabled = false;

    Object *weapon = _main_ctd.weapon;
    if (weapon != nullptr && ammoGetCapacity(weapon) > 0) {
        // _combat_attack only noted how many rounds go; they leave the weapon here, when the
        // shooting is over.
        ammoSetQuantity(weapon, ammoGetQuantity(weapon) - _main_ctd.ammoQuantity);
        if (attacker == gDude) {
            _intface_update_ammo_lights();
        }
    }
    // Messages come before the damage. _combat_display leaves out dead critters, so a victim
    // killed first would get no line.
    if (_combat_call_display) {
        _combat_display(&_main_ctd);
        _combat_call_display = false;
    }
    _apply_damage(&_main_ctd, true);

    if (attacker == gDude && _combat_highlight == 2 && settings.preferences.target_highlight != 0
        && gameMouseGetMode() == GAME_MOUSE_MODE_CROSSHAIR) {
        _combat_outline_on();
    }
    // When the player is out cold and the scripts want the fight ended, someone has to be named as
    // the winner. If the attacker is on the player's own team, the last one to hit the player is
    // named instead. combatRound stops as soon as the name is set.
    if (_scr_end_combat() && (gDude->data.critter.results & CRITTER_RESULT_KNOCKED_OUT) != 0) {
        if (attacker != nullptr && attacker->data.critter.team == gDude->data.critter.team) {
            _combat_ending_guy = gDude->data.critter.whoHitMe;
        } else {
            _combat_ending_guy = attacker;
        }
    }
    // The used attack is wiped, yet the attacker stays, for any sequence that follows.
    combatResetMainAttack(attacker);
    // True when, of the bits masked here, the knocked-down one is the only one set: an attacker
    // who has also lost the next turn, or has one of the other bits, stays down.
    if (attacker != nullptr && combatFidType(attacker->fid) == OBJ_TYPE_CRITTER
        && (attacker->data.critter.results & (COMBAT_RESULT_TURN_LOST | 0x83))
            == CRITTER_RESULT_KNOCKED_DOWN) {
        combatStandUp(attacker);
    }
    return 0;
}

// Ends the player's turn from inside its loop: the fight ends.
static int combatPlayerTurnAbort()
{
    // Blocks the controls again as at the normal end of a turn; _combat enables them once the
    // fight is wound up.
    gameUiDisable(0);
    gameMouseSetCursor(GAME_MOUSE_CURSOR_WAIT_WATCH);
    interfaceBarEndButtonsRenderRedLights();
    // After a load the player, the fight and the bar are the loaded game's, as it was saved.
    if (!_combat_end_due_to_load) {
        gDude->data.critter.damageLastTurn = 0;
        _combat_outline_off();
        interfaceRenderActionPoints(-1, -1);
        _combat_free_move = 0;
    }
    interfaceRenderArmorClass(true);
    // Passed up through combatPlayerTurn and _combat_turn to combatRound, or to _combat for a
    // resumed turn, which plays no further round.
    return -1;
}

// Enter: every hostile combatant must agree and no hostile bystander may want to join.
static void combatAskToEnd()
{
    // A player who has left the fight's elevation asks nobody.
    if (gDude->elevation == _combat_elev) {
        // The dead stand behind both counts and are not asked.
        for (int index = 0; index < _list_com + _list_noncom; index++) {
            Object *critter = _combat_list[index];
            if (critter == gDude || !combatIsHostile(critter)) {
                continue;
            }
            // The same wish is asked from two sides: a combatant refuses by not wanting to stop, a
            // bystander by wanting to join. The first refusal settles it and the fight goes on.
            bool refuses = index < _list_com ? !aiWantsToStop(critter) : aiWantsToJoin(critter);
            if (refuses) {
                combatShowMessage(103);
                return;
            }
        }
    }
    // Nothing ends here. The player's loop sees the bit at the start of its next pass and leaves
    // from there.
    gCombatState |= COMBAT_STATE_END_ASKED;
    _caiTeamCombatExit();
}

// -1 ends the fight, 0 ends the turn.
static int combatPlayerTurn(bool resumed)
{
    gameUiEnable();
    _gmouse_3d_refresh();
    // In the opening turn the click that began the fight is now played as the attack. The running
    // bit is set by this time, so _combat_attack_this attacks instead of starting another fight.
    if (_gcsd != nullptr) {
        _combat_attack_this(_gcsd->defender);
    }
    // A resumed turn keeps the state bits as the save gave them.
    if (!resumed) {
        gCombatState |= COMBAT_STATE_PLAYER_TURN;
    }
    interfaceBarEndButtonsRenderGreenLights();
    combatOutlinesForLos();
    if (_combat_highlight != 0 && gameMouseGetMode() == GAME_MOUSE_MODE_CROSSHAIR) {
        _combat_outline_on();
    }

    ScopedGameMode gameMode(GAME_MODE_PLAYER_TURN);
    // Two ways out: an abort returns -1 and ends the fight, while a break ends the turn alone. The
    // bits and results are tested before input is read, since the last pass may have changed them.
    while ((gCombatState & COMBAT_STATE_PLAYER_TURN) != 0) {
        sharedFpsLimiter.mark();
        if ((gCombatState & COMBAT_STATE_END_ASKED) != 0) {
            gCombatState &= ~COMBAT_STATE_END_ASKED;
            // The value 1 is used up by leaving the fight; a stronger wish to quit is left
            // standing.
            if (_game_user_wants_to_quit == 1) {
                _game_user_wants_to_quit = 0;
            }
            return combatPlayerTurnAbort();
        }
        if (_game_user_wants_to_quit != 0) {
            if (_game_user_wants_to_quit == 1) {
                _game_user_wants_to_quit = 0;
            }
            return combatPlayerTurnAbort();
        }
        // The player is dead, knocked out or has lost the turn, perhaps through his own last
        // attack, so there is no input to wait for.
        if ((gDude->data.critter.results & (COMBAT_RESULT_TURN_LOST | 0x81)) != 0) {
            break;
        }
        // _combat_over_from_load has run since the last pass. The fight this loop belonged to is
        // gone, and the abort leaves the loaded one alone.
        if (_combat_end_due_to_load) {
            return combatPlayerTurnAbort();
        }

        int key = inputGetInput();
        korva_gl_scr_process_main();
        // A blast is let to finish before the key is handled, so the player cannot act on critters
        // it is still moving.
        if (_action_explode_running()) {
            _combat_turn_run();
        }
        // Ends the turn with the remaining points unspent; _combat_turn then redraws the armour
        // class that counts them.
        if (key == KEY_SPACE) {
            break;
        }
        if (key == KEY_RETURN) {
            combatAskToEnd();
        } else {
            _scripts_check_state_in_combat();
            gameHandleKey(key, true);
        }
        // Both stores must be empty: with 0 action points and 2 free hexes the turn goes on.
        if (gDude->data.critter.ap < 1 && _combat_free_move < 1) {
            break;
        }
        renderPresent();
        sharedFpsLimiter.throttle();
    }
    // Requests made by scripts in the last pass would otherwise wait until after the turn.
    _scripts_check_state_in_combat();
    return 0;
}

// Returns -1 to end the fight and 0 to go on. resumed is true when a fight that was already
// running is taken up again: the critter does not get up a second time and the state bits are not
// set anew.
int _combat_turn(Object *critter, bool resumed)
{
    _combat_turn_obj = critter;
    combatResetMainAttack(critter);

    int &results = critter->data.critter.results;
    if ((results & (CRITTER_RESULT_KNOCKED_OUT | CRITTER_RESULT_DEAD | COMBAT_RESULT_TURN_LOST))
        != 0) {
        // The lost turn is paid for by being skipped here. The other results, such as being
        // knocked out, stay as they are.
        results &= ~COMBAT_RESULT_TURN_LOST;
    } else {
        if (critter == gDude) {
            keyboardReset();
            interfaceRenderArmorClass(true);
            // Counted before the bar is drawn, which shows it beside the action points.
            _combat_free_move = 2 * perkGetRank(gDude, COMBAT_PERK_FREE_MOVE);
            interfaceRenderActionPoints(gDude->data.critter.ap, _combat_free_move);
        } else {
            soundContinueAll();
        }

        // The script is told first, with parameter 4. If it sets overrides it has played the turn
        // itself, and neither the input loop nor the AI runs.
        bool overridden = false;
        if (critter->sid != -1) {
            scriptSetObjects(critter->sid, nullptr, nullptr);
            scriptSetFixedParam(critter->sid, 4);
            scriptExecProc(critter->sid, SCRIPT_PROC_COMBAT);
            // The script may have made the game quit, so this is looked at before anything more is
            // started.
            if (_game_user_wants_to_quit == 1) {
                return -1;
            }
            Script *script;
            overridden = scriptGetScript(critter->sid, &script) != -1 && script->overrides != 0;
        }

        if (!overridden) {
            // Getting up comes out of this turn's points, so it has to happen before the player or
            // the AI plans with them.
            if (!resumed && _critter_is_prone(critter)) {
                combatStandUp(critter);
            }
            if (critter == gDude) {
                if (combatPlayerTurn(resumed) == -1) {
                    return -1;
                }
            } else {
                Rect rect;
                // The acting critter is outlined while the AI moves it, and the outline goes off
                // again below.
                if (objectEnableOutline(critter, &rect) == 0) {
                    tileWindowRefreshRect(&rect, critter->elevation);
                }
                aiTurn(critter, _gcsd != nullptr ? _gcsd->defender : nullptr);
            }
        }

        // Nobody else may act until the animations have ended; the damage of the turn's last
        // attack is applied in here too.
        _combat_turn_run();
        if (critter == gDude) {
            gameUiDisable(0);
            gameMouseSetCursor(GAME_MOUSE_CURSOR_WAIT_WATCH);
            interfaceBarEndButtonsRenderRedLights();
            _combat_outline_off();
            interfaceRenderActionPoints(-1, -1);
            // The armour class shown counts the unspent action points.
            _combat_turn_obj = nullptr;
            interfaceRenderArmorClass(true);
            _combat_turn_obj = gDude;
        } else {
            Rect rect;
            if (objectDisableOutline(critter, &rect) == 0) {
                tileWindowRefreshRect(&rect, critter->elevation);
            }
        }
    }

    // The fight is over when the player has died in anyone's turn, or has left its elevation in
    // his own.
    if (critterIsDead(gDude) || (critter == gDude && gDude->elevation != _combat_elev)) {
        return -1;
    }
    _combat_free_move = 0;
    return 0;
}

// Points are set, not added, so nothing is carried over from the last round. In a fight's first
// round _gcsd is still set when all combatants are served, so each of them gets the bonus.
static void combatGiveActionPoints(Object *critter)
{
    int actionPoints = critterGetStat(critter, STAT_MAXIMUM_ACTION_POINTS);
    if (_gcsd != nullptr) {
        actionPoints += _gcsd->actionPointsBonus;
    }
    critter->data.critter.ap = actionPoints;
}

// Bystanders that want to fight join and act at once.
static void combatJoinBystanders()
{
    // The player's friends are told first, so that their answers below can take it into account.
    _combatai_notify_friends(gDude);
    // A joiner trades places with the first bystander and the border moves up by one. With 2
    // combatants and 3 bystanders, the one at place 4 goes to place 2 and the counts become 3 and
    // 2; their sum, the end of this loop, does not change.
    for (int index = _list_com; index < _list_com + _list_noncom; index++) {
        Object *critter = _combat_list[index];
        if (!aiWantsToJoin(critter)) {
            continue;
        }
        critter->data.critter.maneuver = 0;
        combatSwap(index, _list_com);
        _list_com++;
        _list_noncom--;
        // A joining player gets no more than the bonus of the start data, which is 0 once the
        // opening turn is past; full points come with the next round.
        if (critter == gDude) {
            critter->data.critter.ap = _gcsd != nullptr ? _gcsd->actionPointsBonus : 0;
        } else {
            combatGiveActionPoints(critter);
        }
        // Joiners act now, at the end of the round, and take their place by Sequence from the next
        // one on.
        _combat_turn(critter, false);
    }
}

// The dead go behind the bystanders; the knocked out and the disengaging become bystanders.
static void combatSortOutCombatants()
{
    // The index stands still after a swap, because the critter brought in has not been looked at
    // yet.
    for (int index = 0; index < _list_com;) {
        Object *critter = _combat_list[index];
        if ((critter->data.critter.results & CRITTER_RESULT_DEAD) != 0) {
            // Two swaps carry the dead one across both stretches. With 3 combatants, 2 bystanders
            // and the dead at 0, it goes to 2 and then to 4; the counts become 2 and 2, and place
            // 4 lies behind both.
            combatSwap(index, _list_com - 1);
            combatSwap(_list_com - 1, _list_com + _list_noncom - 1);
            _list_com--;
        } else {
            index++;
        }
    }
    for (int index = 0; index < _list_com;) {
        Object *critter = _combat_list[index];
        // The player stays a combatant even when knocked out, since the fight cannot go on without
        // him in that part of the list.
        if (critter != gDude
            && ((critter->data.critter.results & CRITTER_RESULT_KNOCKED_OUT) != 0
                || critter->data.critter.maneuver == CRITTER_MANEUVER_DISENGAGING)) {
            critter->data.critter.maneuver &= ~CRITTER_MANEUVER_ENGAGING;
            combatSwap(index, _list_com - 1);
            // The border moves down, so the critter just swapped to the end of the combatants
            // becomes the first bystander without a further move.
            _list_com--;
            _list_noncom++;
        } else {
            index++;
        }
    }
}

// Goes on only with two or more combatants, the player among them and at least one hostile.
// Bystanders do not count, however hostile.
static bool combatShouldGoOn()
{
    if (_list_com < 2) {
        return false;
    }
    bool playerFights = false;
    bool hostileFights = false;
    for (int index = 0; index < _list_com; index++) {
        playerFights = playerFights || _combat_list[index] == gDude;
        hostileFights = hostileFights || combatIsHostile(_combat_list[index]);
    }
    return playerFights && hostileFights;
}

// One round from place start; false when the fight ends.
static bool combatRound(int start)
{
    // Everyone is served before the first turn, so a combatant whose turn comes late already holds
    // this round's points.
    for (int index = 0; index < _list_com; index++) {
        Object *critter = _combat_list[index];
        combatGiveActionPoints(critter);
        if (_aiInfoList != nullptr && critter->cid >= 0 && critter->cid < _list_total) {
            _aiInfoList[critter->cid].lastMove = 0;
        }
    }
    // _list_com is read anew on each pass, as a turn can take critters out of the list.
    for (int index = start; index < _list_com; index++) {
        if (_combat_turn(_combat_list[index], false) == -1 || _combat_ending_guy != nullptr) {
            return false;
        }
        // The start request covers one turn. From the second on, its bonuses and its target no
        // longer apply.
        _gcsd = nullptr;
    }
    // Order matters here: joiners are let in, then the dead, the knocked out and the leavers go,
    // and only then is the new set of combatants sorted.
    combatJoinBystanders();
    combatSortOutCombatants();
    // Equal Sequence and Luck keep their places, so a recorded game replays the same turns.
    std::stable_sort(_combat_list, _combat_list + _list_com,
        [](Object *a, Object *b) { return _compare_faster(&a, &b) < 0; });
    // A round takes five seconds of game time.
    gameTimeAddSeconds(5);
    _combatNumTurns++;
    return combatShouldGoOn();
}

// Plays the whole fight before it returns, and returns 0 on every path. data may be null for a
// fight without a named attacker; otherwise it must stay valid through the opening turn.
int _combat(CombatStartData *data)
{
    if (gCombatProbe != nullptr) {
        gCombatProbe(data);
        return 0;
    }

    ScopedGameMode gameMode(GAME_MODE_COMBAT);
    // A quarrel between two critters who are both away from the shown elevation starts nothing.
    if (data != nullptr && data->attacker != nullptr && data->attacker->elevation != gElevation
        && data->defender != nullptr && data->defender->elevation != gElevation) {
        return 0;
    }

    // Animations from before the fight are stopped, so none of them may be left in the count.
    _combat_turn_running = 0;
    animationStop();
    // The player's idle movement pauses for the fight. _combat_over puts it back, and so does the
    // failure path below.
    tickersRemove(_dude_fidget);
    _combat_elev = gElevation;

    int start = 0;
    if ((gCombatState & COMBAT_STATE_RUNNING) == 0) {
        if (combatBegin() == -1) {
            tickersAdd(_dude_fidget);
            return 0;
        }
        // The first combatants stand in the order attacker, defender, player. If two others
        // quarrel the player still gets place 2, because a fight without him would be over after
        // one round.
        int placed = 0;
        if (data != nullptr) {
            placed = combatPlace(data->attacker, placed);
            placed = combatPlace(data->defender, placed);
        }
        if (data == nullptr || (gDude != data->attacker && gDude != data->defender)) {
            placed = combatPlace(gDude, placed);
        }
        _list_com = placed;
        _list_noncom -= placed;
        if (data != nullptr) {
            if (data->attacker != nullptr) {
                // Each is recorded as having struck the other, so the AI and combatIsHostile know
                // the sides before any blow falls.
                _critter_set_who_hit_me(data->attacker, data->defender);
            }
            if (data->defender != nullptr) {
                _critter_set_who_hit_me(data->defender, data->attacker);
            }
        }
        _gcsd = data;
    } else {
        // A fight is already running, as after a load. The player's turn is finished first, and
        // the round then continues with the combatant behind him rather than from the top.
        _gcsd = nullptr;
        if (_combat_turn(gDude, true) == -1) {
            start = -1;
        } else {
            for (int index = 0; index < _list_com; index++) {
                if (_combat_list[index] == gDude) {
                    start = index + 1;
                    break;
                }
            }
        }
    }

    if (start != -1) {
        // Only the first round can begin part of the way down; each later one starts at place 0.
        while (combatRound(start)) {
            start = 0;
        }
    }

    _gcsd = nullptr;
    // _combat_over_from_load has already wound up the interrupted fight. Running _combat_over
    // again would take apart the fight that was loaded.
    if (_combat_end_due_to_load) {
        gameUiEnable();
        gameMouseSetMode(GAME_MOUSE_MODE_MOVE);
    } else {
        _gmouse_disable_scrolling();
        interfaceBarEndButtonsHide(true);
        _gmouse_enable_scrolling();
        _combat_over();
        // Scripts get a look at the map as the fight has left it.
        scriptsExecMapUpdateProc();
    }
    _combat_end_due_to_load = false;
    if (_game_user_wants_to_quit == 1) {
        _game_user_wants_to_quit = 0;
    }
    return 0;
}

// Puts the critters, the bar and the state back to peace. All that needs the list, from reloading
// to the change of art, comes before combatFreeList.
void _combat_over()
{
    // No reloading when the game is being left.
    if (_game_user_wants_to_quit == 0) {
        for (int index = 0; index < _list_com; index++) {
            Object *critter = _combat_list[index];
            if (critter != gDude && !critterIsDead(critter)) {
                aiAttemptWeaponReload(critter, false);
            }
        }
    }
    tickersAdd(_dude_fidget);

    // Those behind the two counts, the dead, keep their manoeuvre; the loop after this one covers
    // the whole list.
    for (int index = 0; index < _list_com + _list_noncom; index++) {
        _combat_list[index]->data.critter.damageLastTurn = 0;
        _combat_list[index]->data.critter.maneuver = 0;
    }
    for (int index = 0; index < _list_total; index++) {
        Object *critter = _combat_list[index];
        critter->data.critter.ap = 0;
        // Nobody may keep an outline after the fight, since _combat_outline_off would only reach
        // the critters of the present elevation.
        objectClearOutline(critter, nullptr);
        critter->data.critter.whoHitMe = nullptr;
        if (critter->sid != -1) {
            scriptSetObjects(critter->sid, nullptr, nullptr);
            scriptSetFixedParam(critter->sid, 0);
        }
        // Undoes the change made in combatBegin: art 100 for the fight, 99 for peace.
        if (critter->pid == COMBAT_TRANSFORMING_PID && !critterIsDead(critter)) {
            combatChangeCostume(critter, 99);
        }
    }

    tileWindowRefresh();
    int leftAction;
    int rightAction;
    if (interfaceGetItemActions(&leftAction, &rightAction) == 0) {
        interfaceUpdateItems(true, leftAction, rightAction);
    }
    gDude->data.critter.ap = critterGetStat(gDude, STAT_MAXIMUM_ACTION_POINTS);
    interfaceRenderActionPoints(0, 0);
    if (_game_user_wants_to_quit == 0) {
        // Paid out before the total is cleared, and not at all when the game is being left.
        _combat_give_exps(_combat_exps);
    }
    _combat_exps = 0;

    // The running bit goes, and the player's bit is left set so that the next attack can start a
    // new fight.
    gCombatState = (gCombatState & ~(COMBAT_STATE_RUNNING | COMBAT_STATE_PLAYER_TURN))
        | COMBAT_STATE_PLAYER_TURN;
    combatFreeList();
    _combat_ai_over();
    gameUiEnable();
    gameMouseSetMode(GAME_MOUSE_MODE_MOVE);
    interfaceRenderArmorClass(true);

    // A player left lying is brought round at once: the waiting knockout event is removed and its
    // work done now. If a knockout is what ended the fight, he stays down.
    if (!critterIsDead(gDude) && _critter_is_prone(gDude) && _combat_ending_guy == nullptr) {
        queueRemoveEventsByType(gDude, EVENT_TYPE_KNOCKOUT);
        knockoutEventProcess(gDude, nullptr);
    }
}

// For a load begun in the middle of a fight. The fight is wound up here, and the flag makes both
// the player's loop and _combat leave without doing it again.
void _combat_over_from_load()
{
    _combat_over();
    gCombatState = 0;
    _combat_end_due_to_load = true;
}

// Shows the amount that pcAddExperience reports as gained, not the amount asked for. Nothing is
// given for zero or less, or to a dead player.
void _combat_give_exps(int experience)
{
    if (experience <= 0 || critterIsDead(gDude)) {
        return;
    }
    int gained = 0;
    pcAddExperience(experience, &gained);

    MessageListItem format;
    format.number = 621;
    if (!messageListGetItem(&gProtoMessageList, &format)) {
        return;
    }
    MessageListItem praise;
    // A player at full hit points gets message 626 when the draw is above 65, which is 35 of the
    // 101 values. In the other cases one of 622 to 625 is picked evenly.
    if (critterGetHitPoints(gDude) == critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS)
        && randomBetween(0, 100) > 65) {
        praise.number = 626;
    } else {
        praise.number = 622 + randomBetween(0, 3);
    }
    if (!messageListGetItem(&gProtoMessageList, &praise)) {
        return;
    }
    char text[133];
    messageFormat(text, sizeof(text), format.text, (const char *)praise.text, gained);
    displayMonitorAddMessage(text);
}

int _combat_explode_scenery(Object *scenery, Object *attacker)
{
    (void)attacker;
    _scr_explode_scenery(
        scenery, scenery->tile, weaponGetRocketExplosionRadius(nullptr), scenery->elevation);
    return 0;
}

// The destroy procedure runs while the critter is still whole, and the kill follows. The player
// cannot be killed this way.
void _combatKillCritterOutsideCombat(Object *critter, char *message)
{
    if (critter == nullptr || critter == gDude) {
        return;
    }
    displayMonitorAddMessage(message);
    if (critter->sid != -1) {
        scriptExecProc(critter->sid, SCRIPT_PROC_DESTROY);
    }
    critterKill(critter, -1, true);
}

// A location outside the table costs nothing, so callers need not check it.
int combat_get_hit_location_penalty(int hitLocation)
{
    return hitLocation >= 0 && hitLocation < HIT_LOCATION_COUNT ? hit_location_penalty[hitLocation]
                                                                : 0;
}

void combat_set_hit_location_penalty(int hitLocation, int penalty)
{
    if (hitLocation >= 0 && hitLocation < HIT_LOCATION_COUNT) {
        hit_location_penalty[hitLocation] = penalty;
    }
}

void combat_reset_hit_location_penalty()
{
    // By location number 0 to 8. The hardest is 6 at -60, while 3 and 8 carry no penalty.
    static constexpr int DEFAULTS[HIT_LOCATION_COUNT] = { -40, -30, -30, 0, -20, -20, -60, -30, 0 };
    memcpy(hit_location_penalty, DEFAULTS, sizeof(hit_location_penalty));
}

// Starts an attack from nothing: no hit, no damage, no extras. The weapon follows from the hit
// mode, and -1 stands for no message and no tile.
void attackInit(Attack *attack, Object *attacker, Object *defender, int hitMode, int hitLocation)
{
    memset(attack, 0, sizeof(*attack));
    attack->attacker = attacker;
    attack->hitMode = hitMode;
    attack->weapon = critterGetWeaponForHitMode(attacker, hitMode);
    attack->attackerHitLocation = HIT_LOCATION_TORSO;
    attack->criticalMessageId = -1;
    attack->defender = defender;
    attack->tile = defender != nullptr ? defender->tile : -1;
    attack->defenderHitLocation = hitLocation;
    // Remembers who was aimed at. defender may later change to whoever is really struck, and
    // comparing the two tells a stray hit from an intended one.
    attack->oops = defender;
}

static bool hitModeIsUnarmed(int hitMode)
{
    return hitMode == HIT_MODE_PUNCH || hitMode == HIT_MODE_KICK || (hitMode >= 8 && hitMode <= 19);
}

// The range part of a ranged attack's chance.
static int attackDistanceModifier(
    Object *attacker, int tile, Object *weapon, Object *defender, bool useDistance)
{
    // Hexes each point of Perception makes up for; the two weapon perks below raise it.
    int multiplier = 2;
    int minDistance = 0;
    switch (weaponGetPerk(weapon)) {
        case COMBAT_PERK_WEAPON_LONG_RANGE:
            multiplier = 4;
            break;
        case COMBAT_PERK_WEAPON_SCOPE_RANGE:
            multiplier = 5;
            // A scope hinders up close. At 3 hexes the modifier is 8 + 3 = 11, which costs 44
            // points in the end.
            minDistance = 8;
            break;
    }
    int perception = critterGetStat(attacker, STAT_PERCEPTION);
    if (attacker == gDude) {
        perception += 2 * perkGetRank(gDude, COMBAT_PERK_CRACK_SHOT);
    }
    int distance = 0;
    if (defender != nullptr && useDistance) {
        distance = objectGetDistanceBetweenTiles(attacker, tile, defender, defender->tile);
    }
    int modifier;
    if (distance < minDistance) {
        modifier = minDistance + distance;
    } else {
        // Negative is good here. With Perception 6 at 15 hexes, 15 - 12 = 3 costs 12 points; at 5
        // hexes, 5 - 12 = -7 gives 28. The player counts as two points lower: 15 - 8 = 7 costs 28.
        modifier = distance - multiplier * (attacker == gDude ? perception - 2 : perception);
    }
    // Limits the gain from being close to 8 points for each point of Perception, 48 at Perception
    // 6, whatever the weapon's multiplier.
    if (modifier < -2 * perception) {
        modifier = -2 * perception;
    }
    bool blind = (attacker->data.critter.results & CRITTER_RESULT_BLINDED) != 0;
    // Turns hexes into points, 4 for each. For a blinded shooter each hex too many costs 12
    // instead, while a gain is not made smaller.
    modifier *= modifier >= 0 && blind ? -12 : -4;
    // Without distance only a gain is passed on, so a scope's penalty for being close is not
    // charged when no range was measured.
    return modifier > 0 || useDistance ? modifier : 0;
}

static int attackDetermineToHit(
    Object *attacker, int tile, Object *defender, int hitLocation, int hitMode, bool useDistance)
{
    // Null for a bare-handed attack, which takes the Unarmed skill and skips the range, grip and
    // strength parts below.
    Object *weapon = critterGetWeaponForHitMode(attacker, hitMode);
    bool targetIsCritter = defender != nullptr && combatFidType(defender->fid) == OBJ_TYPE_CRITTER;
    bool ranged = false;
    int accuracy;
    if (weapon == nullptr || hitModeIsUnarmed(hitMode)) {
        accuracy = skillGetValue(attacker, SKILL_UNARMED);
    } else {
        accuracy = weaponGetSkillValue(attacker, hitMode);
        int attackType = weaponGetAttackTypeForHitMode(weapon, hitMode);
        if (attackType == ATTACK_TYPE_THROW || attackType == ATTACK_TYPE_RANGED) {
            ranged = true;
            accuracy += attackDistanceModifier(attacker, tile, weapon, defender, useDistance);
            if (defender != nullptr && useDistance) {
                int crittersInLine = 0;
                _combat_is_shot_blocked(attacker, tile, defender->tile, defender, &crittersInLine);
                // Critters between the two make the shot harder by 10 points each, and a multi-hex
                // one counts as two.
                accuracy -= 10 * crittersInLine;
            }
        }
        // This trait is the player's: 20 better with a one-handed weapon, 40 worse with a
        // two-handed one.
        if (attacker == gDude && traitIsSelected(COMBAT_TRAIT_SINGLE_GRIP)) {
            accuracy += weaponIsTwoHanded(weapon) ? -40 : 20;
        }
        // Every missing point of Strength costs 20. A weapon wanting 7 in the hands of Strength 5
        // loses 40, and perk 106 takes 3 off the shortfall, so that player loses nothing.
        int shortfall =
            weaponGetMinStrengthRequired(weapon) - critterGetStat(attacker, STAT_STRENGTH);
        if (attacker == gDude && perkGetRank(gDude, COMBAT_PERK_STRONG_GRIP) != 0) {
            shortfall -= 3;
        }
        if (shortfall > 0) {
            accuracy -= 20 * shortfall;
        }
        if (weaponGetPerk(weapon) == COMBAT_PERK_WEAPON_ACCURATE) {
            accuracy += 20;
        }
    }

    if (targetIsCritter) {
        int armorClass =
            critterGetStat(defender, STAT_ARMOR_CLASS) + weaponGetAmmoArmorClassModifier(weapon);
        // Ammunition can cancel armour but not turn it into a bonus: a sum below 0 is ignored.
        if (armorClass > 0) {
            accuracy -= armorClass;
        }
    }
    int penalty = combat_get_hit_location_penalty(hitLocation);
    // Thrown and shot attacks bear the whole penalty, the others half: -60 becomes -30 at close
    // quarters.
    accuracy += ranged ? penalty : penalty / 2;

    if (defender != nullptr && (defender->flags & OBJECT_MULTI_HEX) != 0) {
        accuracy += 15;
    }
    // Darkness matters to the player's attacks alone. The darker the target stands the more is
    // lost, in steps of 40, 25 and 10; a light of 30000 costs 25. With no target the full 40 is
    // taken.
    if (attacker == gDude) {
        if (defender == nullptr) {
            accuracy -= 40;
        } else if (weaponGetPerk(weapon) != COMBAT_PERK_WEAPON_NIGHT_SIGHT) {
            int light = objectGetLightIntensity(defender);
            if (light <= 26214) {
                accuracy -= 40;
            } else if (light <= 39321) {
                accuracy -= 25;
            } else if (light <= 52428) {
                accuracy -= 10;
            }
        }
    }
    // The start data's bonus, which counts while the opening turn is played.
    if (_gcsd != nullptr) {
        accuracy += _gcsd->accuracyBonus;
    }
    // This comes on top of the tripled range cost, and it applies to close attacks too.
    if ((attacker->data.critter.results & CRITTER_RESULT_BLINDED) != 0) {
        accuracy -= 25;
    }
    if (targetIsCritter
        && (defender->data.critter.results
               & (CRITTER_RESULT_KNOCKED_OUT | CRITTER_RESULT_KNOCKED_DOWN))
            != 0) {
        accuracy += 40;
    }
    // Difficulty changes only the chances of those off the player's team; 1 leaves them as they
    // are.
    if (attacker->data.critter.team != gDude->data.critter.team) {
        switch (settings.preferences.combat_difficulty) {
            case 0:
                accuracy -= 20;
                break;
            case 2:
                accuracy += 20;
                break;
        }
    }

    // There is a ceiling but no floor: very bad odds come back negative, and _print_tohit shows
    // dashes for them.
    if (accuracy > 95) {
        accuracy = 95;
    }
    if (accuracy < -100) {
        debugPrint("Whoa! Bad skill value in determine_to_hit!\n");
    }
    return accuracy;
}

int _determine_to_hit(Object *attacker, Object *defender, int hitLocation, int hitMode)
{
    return attackDetermineToHit(attacker, attacker->tile, defender, hitLocation, hitMode, true);
}

// Answers for a shot from another hex, without moving the attacker: the distance and the line of
// fire are both taken from tile.
int _determine_to_hit_from_tile(
    Object *attacker, int tile, Object *defender, int hitLocation, int hitMode)
{
    return attackDetermineToHit(attacker, tile, defender, hitLocation, hitMode, true);
}

// Leaves out distance and the critters in the line, but armour, location, light and the rest still
// count.
int _determine_to_hit_no_range(
    Object *attacker, Object *defender, int hitLocation, int hitMode, unsigned char *rotations)
{
    (void)rotations;
    return attackDetermineToHit(attacker, attacker->tile, defender, hitLocation, hitMode, false);
}

// The line of fire is walked once along one straight path, so every object on it is met once
// and in order: two objects sharing a hex cannot send the walk back and forth, and the walk
// ends within the path's 200 nodes.
struct ShotWalk {
    // Meeting the target ends the walk. Null for a bare line, which then only scenery and walls
    // can stop.
    Object *target;
    // The caller's counter, or null when only the answer matters.
    int *crittersInLine;
    Object *passed[STRAIGHT_PATH_MAX_NODES];  // critters already met (a multi-hex one spans hexes)
    int passedCount;
};

// Decides whether an object counts at all. On a neighbouring hex only a blocking multi-hex object
// does, since its body reaches onto the line. The shooter, hidden things, things shot through,
// dead critters and items are passed over.
static bool shotStopsAt(Object *shooter, Object *object, bool neighbour)
{
    if (object == shooter || (object->flags & (OBJECT_HIDDEN | OBJECT_SHOOT_THROUGH)) != 0) {
        return false;
    }
    if (neighbour
        && ((object->flags & OBJECT_MULTI_HEX) == 0 || (object->flags & OBJECT_NO_BLOCK) != 0)) {
        return false;
    }
    int type = combatFidType(object->fid);
    return type == OBJ_TYPE_SCENERY || type == OBJ_TYPE_WALL
        || (type == OBJ_TYPE_CRITTER && !critterIsDead(object));
}

// One object met on the line: the object that ends the walk, or null to go on.
static Object *shotWalkMeet(ShotWalk *walk, Object *object)
{
    // The target ends the walk as reached; scenery or a wall ends it as blocked. Other critters
    // are only noted, so by themselves they do not block a shot.
    if (object == walk->target || combatFidType(object->fid) != OBJ_TYPE_CRITTER) {
        return object;
    }
    // A multi-hex critter shows up at several steps of the line but must count once.
    for (int index = 0; index < walk->passedCount; index++) {
        if (walk->passed[index] == object) {
            return nullptr;
        }
    }
    if (walk->passedCount < STRAIGHT_PATH_MAX_NODES) {
        walk->passed[walk->passedCount++] = object;
    }
    // Critters whose results hold any of the two low bits or the dead bit are not in the way and
    // are not counted.
    if (walk->target != nullptr && walk->crittersInLine != nullptr
        && (object->data.critter.results & (CRITTER_RESULT_DEAD | 0x03)) == 0) {
        *walk->crittersInLine += (object->flags & OBJECT_MULTI_HEX) != 0 ? 2 : 1;
    }
    return nullptr;
}

// Called for each hex of the path through a plain function pointer, which is why the walk's state
// comes from gShotWalk. Objects on the hex itself come first, then multi-hex ones on its six
// neighbours.
static Object *shotWalkAt(Object *shooter, int tile, int elevation)
{
    ShotWalk *walk = gShotWalk;
    for (ObjectListNode *node = objectGetTileList(tile); node != nullptr; node = node->next) {
        Object *object = node->obj;
        if (object->elevation == elevation && shotStopsAt(shooter, object, false)) {
            Object *stop = shotWalkMeet(walk, object);
            if (stop != nullptr) {
                return stop;
            }
        }
    }
    for (int rotation = 0; rotation < 6; rotation++) {
        int neighbour = tileGetTileInDirection(tile, rotation, 1);
        // No other hex lies that way, and this one has been looked at above.
        if (neighbour == tile) {
            continue;
        }
        for (ObjectListNode *node = objectGetTileList(neighbour); node != nullptr;
             node = node->next) {
            Object *object = node->obj;
            if (object->elevation == elevation && shotStopsAt(shooter, object, true)) {
                Object *stop = shotWalkMeet(walk, object);
                if (stop != nullptr) {
                    return stop;
                }
            }
        }
    }
    return nullptr;
}

// True when something other than the target stops the line. The count is complete only up to the
// point where the walk ended.
bool _combat_is_shot_blocked(Object *source, int from, int to, Object *target, int *crittersInLine)
{
    // Cleared before the early return, so the caller never reads an unset count.
    if (crittersInLine != nullptr) {
        *crittersInLine = 0;
    }
    if (source == nullptr) {
        return false;
    }
    ShotWalk walk;
    walk.target = target;
    walk.crittersInLine = crittersInLine;
    walk.passedCount = 0;
    // Saved and put back, so a walk begun inside another would not lose the outer one's state.
    ShotWalk *outer = gShotWalk;
    gShotWalk = &walk;
    Object *stop = nullptr;
    _make_straight_path_func(source, from, to, nullptr, &stop, 32, shotWalkAt);
    gShotWalk = outer;
    return stop != nullptr && stop != target;
}

// Returns 0 when the attack is possible, or the first obstacle found: 4 dead target, 7 both arms
// crippled, 6 one arm for a two-handed weapon, 3 too few action points, 2 out of range, 1 no
// ammunition, 5 line blocked. combatPlayerMayAttack turns these codes into messages.
int _combat_check_bad_shot(Object *attacker, Object *target, int hitMode, bool aiming)
{
    // Without a target the distance counts as 1, so a range of at least 1 passes.
    int distance = 1;
    int targetTile = -1;
    if (target != nullptr) {
        distance = objectGetDistanceBetween(attacker, target);
        targetTile = target->tile;
        if (critterIsDead(target)) {
            return 4;
        }
    }
    Object *weapon = critterGetWeaponForHitMode(attacker, hitMode);
    if (weapon != nullptr) {
        int arms = attacker->data.critter.results & COMBAT_RESULT_CRIPPLED_ARMS;
        if (arms == COMBAT_RESULT_CRIPPLED_ARMS) {
            return 7;
        }
        if (arms != 0 && weaponIsTwoHanded(weapon)) {
            return 6;
        }
    }
    if (attacker->data.critter.ap < weaponGetActionPointCost(attacker, hitMode, aiming)) {
        return 3;
    }
    int range = weaponGetRange(attacker, hitMode);
    if (range < distance) {
        return 2;
    }
    if (weapon != nullptr && ammoGetCapacity(weapon) > 0 && ammoGetQuantity(weapon) == 0) {
        return 1;
    }
    int attackType = weaponGetAttackTypeForHitMode(weapon, hitMode);
    // An attack with the reach of one hex has nothing between it and the target; longer close
    // weapons go on to the line test.
    if (attackType != ATTACK_TYPE_THROW && attackType != ATTACK_TYPE_RANGED && range < 2) {
        return 0;
    }
    return _combat_is_shot_blocked(attacker, attacker->tile, targetTile, target, nullptr) ? 5 : 0;
}

// For showing the chance to the player: false means no attack is possible now, and accuracy is
// then left untouched.
bool _combat_to_hit(Object *target, int *accuracy)
{
    int hitMode;
    bool aiming;
    if (interfaceGetCurrentHitMode(&hitMode, &aiming) == -1) {
        return false;
    }
    if (_combat_check_bad_shot(gDude, target, hitMode, aiming) != 0) {
        return false;
    }
    *accuracy =
        attackDetermineToHit(gDude, gDude->tile, target, HIT_LOCATION_UNCALLED, hitMode, true);
    return true;
}

// The hex next to the attacker on the side of the target.
int _combat_bullet_start(Object *attacker, Object *target)
{
    int rotation = tileGetRotationTo(attacker->tile, target->tile);
    return tileGetTileInDirection(attacker->tile, rotation, 1);
}

// While a probe is set it takes the place of the whole search in _compute_explosion_on_extras.
void combatSetExplosionExtrasProbe(ExplosionExtrasProbe *probe)
{
    gExplosionExtrasProbe = probe;
}

// Damage, critical hits, unarmed attacks, attack resolution, combat messages and the combat
// record of saved games.

// Critter flags of a prototype.
static constexpr int CRITTER_PROTO_FLAG_NO_DROP = 0x40;
static constexpr int CRITTER_PROTO_FLAG_INVULNERABLE = 0x400;
static constexpr int CRITTER_PROTO_FLAG_NO_KNOCKBACK = 0x4000;

// Null is no critter, so callers may pass an empty defender.
static bool attackObjectIsCritter(Object *object)
{
    return object != nullptr && ((object->fid >> 24) & 0x0F) == OBJ_TYPE_CRITTER;
}

// Reads the object's pid, so it must not be null.
static bool attackObjectIsInvulnerable(Object *object)
{
    return _critter_flag_check(object->pid, CRITTER_PROTO_FLAG_INVULNERABLE);
}

// Modes from 8 to the end of the table count as unarmed, beside the plain punch and kick; these
// are the rows unarmedReadOverride may change.
static bool attackHitModeIsUnarmed(int hitMode)
{
    return hitMode == HIT_MODE_PUNCH || hitMode == HIT_MODE_KICK
        || (hitMode >= 8 && hitMode < HIT_MODE_COUNT);
}

static int attackTypeOf(Attack *attack)
{
    return weaponGetAttackTypeForHitMode(attack->weapon, attack->hitMode);
}

// Built-in critical cells that the data does not give: double damage, no effect, no message.
static const int kCriticalPlaceholder[CRITICAL_FIELD_COUNT] = { 4, 0, -1, 0, 0, -1, -1 };

static void criticalsBuildTables()
{
    // Rows beyond the known kill types stay all zero; the placeholder goes only into the rows up
    // to KILL_TYPE_COUNT.
    memset(gCriticalHitTables, 0, sizeof(gCriticalHitTables));
    for (int killType = 0; killType < KILL_TYPE_COUNT; killType++) {
        for (int location = 0; location < CRITICAL_LOCATION_COUNT; location++) {
            for (int level = 0; level < CRITICAL_LEVEL_COUNT; level++) {
                memcpy(gCriticalHitTables[killType][location][level], kCriticalPlaceholder,
                    sizeof(kCriticalPlaceholder));
            }
        }
    }
    for (int location = 0; location < CRITICAL_LOCATION_COUNT; location++) {
        for (int level = 0; level < CRITICAL_LEVEL_COUNT; level++) {
            memcpy(gPlayerCriticalHitTable[location][level], kCriticalPlaceholder,
                sizeof(kCriticalPlaceholder));
        }
    }

    // Cells for kill type 0 at location 0. Levels 2 and 3 are not given and keep the placeholder.
    static const struct {
        int level;
        int entry[CRITICAL_FIELD_COUNT];
    } kHeadRows[] = {
        { 0, { 4, 0, -1, 0, 0, 5001, 5000 } },
        { 1, { 4, 0x800, 2, 0, 0x01, 5002, 5003 } },
        { 4, { 6, 0x801, 6, 0, 0x40, 5005, 5006 } },
        { 5, { 6, 0x80, -1, 0, 0, 5007, 5000 } },
    };

    for (const auto &row : kHeadRows) {
        memcpy(gCriticalHitTables[0][0][row.level], row.entry, sizeof(row.entry));
    }
    static const int kPlayerTorso5[CRITICAL_FIELD_COUNT] = { 4, 0x802, 6, 2, 0x80, 6503, 6513 };
    memcpy(gPlayerCriticalHitTable[3][5], kPlayerTorso5, sizeof(kPlayerTorso5));
}

// The one gate to the tables: null for any index out of range. The player's number is tested first
// because it selects another table and is not a row of this one.
static int *criticalsEntry(int killType, int location, int level)
{
    if (location < 0 || location >= CRITICAL_LOCATION_COUNT || level < 0
        || level >= CRITICAL_LEVEL_COUNT) {
        return nullptr;
    }
    if (killType == CRITICAL_KILL_TYPE_PLAYER) {
        return gPlayerCriticalHitTable[location][level];
    }
    if (killType < 0 || killType >= CRITICAL_KILL_TYPE_COUNT) {
        return nullptr;
    }
    return gCriticalHitTables[killType][location][level];
}

// Lets criticalsEntry check the indexes, then takes the same cell from the kept copy.
static int *criticalsBaseEntry(int killType, int location, int level)
{
    if (criticalsEntry(killType, location, level) == nullptr) {
        return nullptr;
    }
    if (killType == CRITICAL_KILL_TYPE_PLAYER) {
        return gBasePlayerCriticalHitTable[location][level];
    }
    return gBaseCriticalHitTables[killType][location][level];
}

static const char *const kCriticalFieldKeys[CRITICAL_FIELD_COUNT] = { "DamageMultiplier",
    "EffectFlags", "StatCheck", "StatMod", "FailureEffect", "Message", "FailMessage" };

// prefix: "" for the keys of mode 1, "e<level>_" for those of mode 3.
static void criticalsReadEntry(Config *config, const char *section, const char *prefix, int *entry)
{
    // A key that is missing leaves the cell as it is, so an override file needs to name only what
    // it changes.
    for (int field = 0; field < CRITICAL_FIELD_COUNT; field++) {
        char key[64];
        snprintf(key, sizeof(key), "%s%s", prefix, kCriticalFieldKeys[field]);
        int value;
        if (configGetInt(config, section, key, &value)) {
            entry[field] = value;
        }
    }
}

// Mode 1 numbers the player's table 19, mode 3 numbers it 38.
static void criticalsReadOverride(Config *config, int mode)
{
    char section[32];
    if (mode == 1) {
        // One section for each cell: kill type 0, location 3, level 5 is c_00_3_5. The number
        // after the last kill type is turned into the player's table.
        for (int killType = 0; killType <= KILL_TYPE_COUNT; killType++) {
            int tableType = killType == KILL_TYPE_COUNT ? CRITICAL_KILL_TYPE_PLAYER : killType;
            for (int location = 0; location < CRITICAL_LOCATION_COUNT; location++) {
                for (int level = 0; level < CRITICAL_LEVEL_COUNT; level++) {
                    snprintf(section, sizeof(section), "c_%02d_%d_%d", killType, location, level);
                    criticalsReadEntry(
                        config, section, "", criticalsEntry(tableType, location, level));
                }
            }
        }
        return;
    }

    // A kill type has a section of its own with a switch, such as c_05, and one for each location,
    // such as c_05_3, whose keys carry the level in front, as in e2_DamageMultiplier.
    for (int killType = 0; killType <= CRITICAL_KILL_TYPE_PLAYER; killType++) {
        snprintf(section, sizeof(section), "c_%02d", killType);
        int enabled = 0;
        configGetInt(config, section, "Enabled", &enabled);
        // 0 skips the kill type, 1 takes only the locations marked by a Part key, and other values
        // take them all.
        if (enabled == 0) {
            continue;
        }
        for (int location = 0; location < CRITICAL_LOCATION_COUNT; location++) {
            if (enabled == 1) {
                char key[16];
                snprintf(key, sizeof(key), "Part_%d", location);
                bool wanted = false;
                // The buffer was used for the location's section in the pass before, so the kill
                // type's name has to be written again.
                snprintf(section, sizeof(section), "c_%02d", killType);
                configGetBool(config, section, key, &wanted);
                if (!wanted) {
                    continue;
                }
            }
            snprintf(section, sizeof(section), "c_%02d_%d", killType, location);
            for (int level = 0; level < CRITICAL_LEVEL_COUNT; level++) {
                char prefix[16];
                snprintf(prefix, sizeof(prefix), "e%d_", level);
                criticalsReadEntry(
                    config, section, prefix, criticalsEntry(killType, location, level));
            }
        }
    }
}

// Built-in cells, then the override file, then the copy that resets go back to. Copying sooner
// would lose the overrides at the first reset.
static void criticalsInit()
{
    criticalsBuildTables();

    int value = 2;
    configGetInt(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "OverrideCriticalTable", &value);
    unsigned int mode = (unsigned int)value;
    // Modes 2 and 3 would write corrections into the built-in data; that data is a neutral
    // placeholder, so there is nothing to correct.
    char *fileName = nullptr;
    // A missing or empty file name leaves the built-in tables alone, and so does a file that
    // cannot be read.
    if ((mode == 1 || mode == 3)
        && configGetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "OverrideCriticalFile", &fileName)
        && fileName != nullptr && fileName[0] != '\0') {
        Config config;
        if (configInit(&config)) {
            if (configRead(&config, fileName, false)) {
                criticalsReadOverride(&config, (int)mode);
            }
            configFree(&config);
        }
    }

    memcpy(gBaseCriticalHitTables, gCriticalHitTables, sizeof(gCriticalHitTables));
    memcpy(gBasePlayerCriticalHitTable, gPlayerCriticalHitTable, sizeof(gPlayerCriticalHitTable));
}

// Undoes every criticalsSetValue at once.
static void criticalsRestore()
{
    memcpy(gCriticalHitTables, gBaseCriticalHitTables, sizeof(gCriticalHitTables));
    memcpy(gPlayerCriticalHitTable, gBasePlayerCriticalHitTable, sizeof(gPlayerCriticalHitTable));
}

// Any index out of range reads as 0. attackComputeCriticalHit counts on that for kinds without a
// row.
int criticalsGetValue(int killType, int hitLocation, int level, int field)
{
    int *entry = criticalsEntry(killType, hitLocation, level);
    if (entry == nullptr || field < 0 || field >= CRITICAL_FIELD_COUNT) {
        return 0;
    }
    return entry[field];
}

void criticalsSetValue(int killType, int hitLocation, int level, int field, int value)
{
    int *entry = criticalsEntry(killType, hitLocation, level);
    if (entry != nullptr && field >= 0 && field < CRITICAL_FIELD_COUNT) {
        entry[field] = value;
    }
}

// Takes back one field. The base cell cannot be null here, because it passes the same index check
// as the cell above.
void criticalsResetValue(int killType, int hitLocation, int level, int field)
{
    int *entry = criticalsEntry(killType, hitLocation, level);
    if (entry != nullptr && field >= 0 && field < CRITICAL_FIELD_COUNT) {
        entry[field] = criticalsBaseEntry(killType, hitLocation, level)[field];
    }
}

// Hit modes 4, 5 and 8..19; rows 0..3, 6 and 7 stay empty.
static const UnarmedHitDescription kUnarmedHitDescriptions[HIT_MODE_COUNT] = {
    {},
    {},
    {},
    {},
    { 0, 0, { 0, 0, 0, 0, 0, 0, 0 }, 1, 2, 0, 0, 3, false, false },
    { 0, 0, { 0, 0, 0, 0, 0, 0, 0 }, 1, 2, 0, 0, 3, false, false },
    {},
    {},
    { 0, 55, { 0, 0, 0, 0, 0, 6, 0 }, 1, 2, 3, 0, 3, false, false },
    { 6, 75, { 5, 0, 0, 0, 0, 6, 0 }, 1, 2, 5, 5, 3, false, false },
    { 9, 100, { 5, 0, 0, 0, 0, 7, 0 }, 1, 2, 7, 15, 3, false, false },
    { 5, 75, { 5, 0, 0, 0, 0, 7, 0 }, 1, 2, 3, 10, 3, false, true },
    { 12, 115, { 5, 0, 0, 0, 0, 7, 0 }, 1, 2, 7, 20, 6, true, true },
    { 16, 130, { 5, 0, 0, 0, 0, 7, 0 }, 1, 2, 10, 40, 8, true, true },
    { 0, 40, { 0, 0, 0, 0, 0, 6, 0 }, 1, 2, 5, 0, 4, false, false },
    { 6, 60, { 0, 0, 0, 0, 0, 6, 0 }, 1, 2, 7, 0, 4, false, false },
    { 9, 80, { 6, 0, 0, 0, 0, 6, 0 }, 1, 2, 9, 5, 4, false, false },
    { 6, 60, { 6, 0, 0, 0, 0, 7, 0 }, 1, 2, 7, 0, 7, false, true },
    { 12, 100, { 6, 0, 0, 0, 0, 7, 0 }, 1, 2, 9, 10, 7, true, true },
    { 15, 125, { 6, 0, 0, 0, 0, 8, 0 }, 1, 2, 12, 50, 9, true, true },
};

// Each unarmed mode has a section named by its number, such as 8. The present value of a field is
// its default, so a file may give a few keys only.
static void unarmedReadOverride(Config *config)
{
    // Pairs a key with the field it fills, so one loop serves all the whole-number fields.
    static const struct {
        const char *key;
        int UnarmedHitDescription::*field;
    } kIntKeys[] = {
        { "ReqLevel", &UnarmedHitDescription::requiredLevel },
        { "SkillLevel", &UnarmedHitDescription::requiredSkill },
        { "MinDamage", &UnarmedHitDescription::minDamage },
        { "MaxDamage", &UnarmedHitDescription::maxDamage },
        { "BonusDamage", &UnarmedHitDescription::bonusDamage },
        { "BonusCrit", &UnarmedHitDescription::bonusCriticalChance },
        { "APCost", &UnarmedHitDescription::actionPointCost },
    };

    for (int hitMode = 0; hitMode < HIT_MODE_COUNT; hitMode++) {
        if (!attackHitModeIsUnarmed(hitMode)) {
            continue;
        }
        UnarmedHitDescription *row = &gUnarmedHitDescriptions[hitMode];
        char section[8];
        snprintf(section, sizeof(section), "%d", hitMode);
        for (const auto &key : kIntKeys) {
            configGetInt(config, section, key.key, &(row->*key.field));
        }
        // Keys Stat0 to Stat6, numbered like the primary stats.
        for (int stat = 0; stat < PRIMARY_STAT_COUNT; stat++) {
            char key[16];
            snprintf(key, sizeof(key), "Stat%d", stat);
            configGetInt(config, section, key, &row->requiredStats[stat]);
        }
        configGetBool(config, section, "Secondary", &row->isSecondary);
        configGetBool(config, section, "Penetrate", &row->isPenetrate);
    }
}

static void unarmedInit()
{
    // Starts from the built-in rows each time, so nothing from an earlier override file is left
    // over.
    memcpy(gUnarmedHitDescriptions, kUnarmedHitDescriptions, sizeof(kUnarmedHitDescriptions));
    char *fileName = nullptr;
    if (configGetString(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "UnarmedFile", &fileName)
        && fileName != nullptr && fileName[0] != '\0') {
        Config config;
        if (configInit(&config)) {
            if (configRead(&config, fileName, false)) {
                unarmedReadOverride(&config);
            }
            configFree(&config);
        }
    }

    gBonusHthDamageFix = true;
    gDisplayBonusDamage = false;
    configGetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "BonusHtHDamageFix", &gBonusHthDamageFix);
    configGetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "DisplayBonusDamage", &gDisplayBonusDamage);
}

// Defaults first, then the settings, then the limits. The defaults send a third of the rounds down
// the centre and half of those at the main target.
static void burstSettingsInit()
{
    gBurstModEnabled = false;
    gBurstModCenterMultiplier = 1;
    gBurstModCenterDivisor = 3;
    gBurstModTargetMultiplier = 1;
    gBurstModTargetDivisor = 2;
    configGetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ComputeSprayMod", &gBurstModEnabled);
    configGetInt(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ComputeSpray_CenterMult",
        &gBurstModCenterMultiplier);
    configGetInt(
        &gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ComputeSpray_CenterDiv", &gBurstModCenterDivisor);
    configGetInt(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ComputeSpray_TargetMult",
        &gBurstModTargetMultiplier);
    configGetInt(
        &gKorvaConfig, KORVA_CONFIG_MISC_KEY, "ComputeSpray_TargetDiv", &gBurstModTargetDivisor);
    // burstSplit divides by this, so it must be at least 1.
    if (gBurstModCenterDivisor < 1) {
        gBurstModCenterDivisor = 1;
    }
    // Keeps the share at or below the whole. 5 over 3 becomes 3 over 3, all rounds to the centre;
    // a larger share would leave negative counts for the sides.
    if (gBurstModCenterMultiplier > gBurstModCenterDivisor) {
        gBurstModCenterMultiplier = gBurstModCenterDivisor;
    }
    if (gBurstModTargetDivisor < 1) {
        gBurstModTargetDivisor = 1;
    }
    if (gBurstModTargetMultiplier > gBurstModTargetDivisor) {
        gBurstModTargetMultiplier = gBurstModTargetDivisor;
    }
}

// Reads gKorvaConfig throughout, so the configuration must be loaded before it.
void combatRulesInit()
{
    criticalsInit();
    burstSettingsInit();
    unarmedInit();
    gDamageCalculationType = 0;
    configGetInt(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "DamageFormula", &gDamageCalculationType);
}

// Only the critical tables have a setter that changes them during play; the unarmed rows and burst
// settings are written at start-up alone.
void combatRulesReset()
{
    criticalsRestore();
}

void combatRulesExit()
{
    criticalsRestore();
}

// A mode outside the table reads as a row of zeros, so the getters below need no checks of their
// own.
static const UnarmedHitDescription *unarmedRow(int hitMode)
{
    static const UnarmedHitDescription kEmpty = {};
    if (hitMode < 0 || hitMode >= HIT_MODE_COUNT) {
        return &kEmpty;
    }
    return &gUnarmedHitDescriptions[hitMode];
}

// The range goes through the pointers, which must not be null, and the bonus is returned apart
// from it.
int unarmedGetDamage(int hitMode, int *minDamagePtr, int *maxDamagePtr)
{
    const UnarmedHitDescription *row = unarmedRow(hitMode);
    *minDamagePtr = row->minDamage;
    *maxDamagePtr = row->maxDamage;
    return row->bonusDamage;
}

int unarmedGetBonusCriticalChance(int hitMode)
{
    return unarmedRow(hitMode)->bonusCriticalChance;
}

int unarmedGetActionPointCost(int hitMode)
{
    return unarmedRow(hitMode)->actionPointCost;
}

bool unarmedIsPenetrating(int hitMode)
{
    return unarmedRow(hitMode)->isPenetrate;
}

// Looks through the whole range and keeps the last row that fits, so the order of the rows is
// their ranking. With skill 100, level 9, stat 0 at 5 and stat 5 at 7, rows 8, 9 and 10 fit for
// the primary punch and 10 is returned. If none fits, the plain mode given as none is.
static int unarmedBestHitMode(int first, int last, int none, bool secondary)
{
    int skill = skillGetValue(gDude, SKILL_UNARMED);
    int level = pcGetStat(PC_STAT_LEVEL);
    int stats[PRIMARY_STAT_COUNT];
    for (int stat = 0; stat < PRIMARY_STAT_COUNT; stat++) {
        stats[stat] = critterGetStat(gDude, stat);
    }

    int best = none;
    for (int hitMode = first; hitMode <= last; hitMode++) {
        const UnarmedHitDescription *row = &gUnarmedHitDescriptions[hitMode];
        if (row->isSecondary != secondary || skill < row->requiredSkill
            || level < row->requiredLevel) {
            continue;
        }
        bool qualifies = true;
        for (int stat = 0; stat < PRIMARY_STAT_COUNT; stat++) {
            if (stats[stat] < row->requiredStats[stat]) {
                qualifies = false;
            }
        }
        if (qualifies) {
            best = hitMode;
        }
    }
    return best;
}

int unarmedGetPunchHitMode(bool secondary)
{
    return unarmedBestHitMode(8, 13, HIT_MODE_PUNCH, secondary);
}

// Modes up to 19 are the kicks; the split from the punches lies between 13 and
// HIT_MODE_FIRST_KICK.
int unarmedGetKickHitMode(bool secondary)
{
    return unarmedBestHitMode(HIT_MODE_FIRST_KICK, 19, HIT_MODE_KICK, secondary);
}

bool damageModGetBonusHthDamageFix()
{
    return gBonusHthDamageFix;
}

bool damageModGetDisplayBonusDamage()
{
    return gDisplayBonusDamage;
}

// Works out the damage of rounds hits and, for a defender, the knockback. It only writes into the
// attack; hit points change later, in _apply_damage. multiplier counts in halves, so 2 is plain
// damage and 4 is double.
void attackComputeDamage(Attack *attack, int rounds, int multiplier)
{
    Object *target;
    int *damagePtr;
    int *flagsPtr;
    int *knockbackPtr = nullptr;
    // The hit bit decides who suffers. Without it the attack turns on the attacker, which critical
    // failures and blasts use on purpose by clearing the bit for the call.
    if ((attack->attackerFlags & 0x100) != 0) {
        target = attack->defender;
        damagePtr = &attack->defenderDamage;
        flagsPtr = &attack->defenderFlags;
        knockbackPtr = &attack->defenderKnockback;
    } else {
        target = attack->attacker;
        damagePtr = &attack->attackerDamage;
        flagsPtr = &attack->attackerFlags;
    }
    *damagePtr = 0;
    // Scenery and other objects take no damage; it has been set to 0 above.
    if (!attackObjectIsCritter(target)) {
        return;
    }

    Object *attacker = attack->attacker;
    Object *weapon = attack->weapon;
    int damageType = weaponGetDamageType(attacker, weapon);
    int threshold = 0;
    int resistance = 0;
    // Threshold and resistance are two rows of seven stats, one for each damage type, so another
    // number would read an unrelated stat.
    if (damageType >= 0 && damageType < 7) {
        threshold = critterGetStat(target, STAT_DAMAGE_THRESHOLD + damageType);
        resistance = critterGetStat(target, STAT_DAMAGE_RESISTANCE + damageType);
    }

    // This effect leaves a fifth of both: threshold 10 becomes 2 and resistance 50 becomes 10.
    // Damage type 5 does not profit from it. Weapon perk, penetrating blow and trait are looked at
    // only when it is absent.
    if ((*flagsPtr & 0x800) != 0 && damageType != 5) {
        threshold /= 5;
        resistance /= 5;
    } else {
        if (weaponGetPerk(weapon) == 60
            || (attackHitModeIsUnarmed(attack->hitMode) && unarmedIsPenetrating(attack->hitMode))) {
            threshold /= 5;
        }
        if (attacker != nullptr && attacker == gDude && traitIsSelected(TRAIT_PRECISE)) {
            resistance += 30;
        }
    }

    int rangedBonus = 0;
    if (attacker != nullptr && attacker == gDude
        && weaponGetAttackTypeForHitMode(weapon, attack->hitMode) == ATTACK_TYPE_RANGED) {
        // Added to each round before the multipliers, so a critical hit multiplies it as well.
        rangedBonus = 2 * perkGetRank(gDude, 4);
    }

    int difficulty = 100;
    // Scales the damage done by those off the player's team: 75 percent at difficulty 0, 125 at 2.
    if (attacker != nullptr && attacker->data.critter.team != gDude->data.critter.team) {
        if (settings.preferences.combat_difficulty == 0) {
            difficulty = 75;
        } else if (settings.preferences.combat_difficulty == 2) {
            difficulty = 125;
        }
    }

    // Other formulas are not built: every value acts as formula 0.
    resistance += weaponGetAmmoDamageResistanceModifier(weapon);
    // Ammunition may push the value out of range. Below 0 it would add damage, and above 100 it
    // would make the result negative.
    resistance = resistance < 0 ? 0 : (resistance > 100 ? 100 : resistance);
    long long damageMultiplier = (long long)weaponGetAmmoDamageMultiplier(weapon) * multiplier;
    long long damageDivisor = weaponGetAmmoDamageDivisor(weapon);

    // Prototype numbers are outside data: sums are taken in 64 bits and held to int.
    long long damage = 0;
    // Every round is drawn and reduced by itself, so many weak rounds can all stop at the
    // threshold. A draw of 20 with multiplier 2, plain ammunition, threshold 4 and resistance 30
    // gives 20 - 4 = 16, less 16 * 30 / 100 = 4, so 12. With multiplier 4 it is 36 less 10, so 26.
    for (int round = 0; round < rounds; round++) {
        long long value = (long long)weaponGetDamage(attacker, attack->hitMode) + rangedBonus;
        value *= damageMultiplier;
        // A divisor of 0 in the prototype counts as no division.
        if (damageDivisor != 0) {
            value /= damageDivisor;
        }
        value /= 2;
        value = value * difficulty / 100;
        value -= threshold;
        if (value > 0) {
            value -= value * resistance / 100;
            if (value > 0) {
                damage += value;
                // Held at the top after each addition, so the sum cannot run away over many
                // rounds.
                if (damage > INT_MAX) {
                    damage = INT_MAX;
                }
            }
        }
    }

    // The player's flat bonuses are added once for the attack, not for each round, and after
    // armour, so they count even when every round was stopped.
    if (attacker != nullptr && attacker == gDude) {
        if (perkGetRank(gDude, 97) != 0) {
            int killType = critterGetKillType(attack->defender);
            if (killType != 10 && killType != 16) {
                damage += 5;
            }
        }
        if (perkGetRank(gDude, 101) != 0 && damageType == 2) {
            damage += 5;
        }
    }
    *damagePtr = damage > INT_MAX ? INT_MAX : (int)damage;

    // Only a defender is pushed back; an attacker who hurts himself stays where he is.
    if (knockbackPtr == nullptr) {
        return;
    }
    *knockbackPtr = 0;
    if ((target->flags & OBJECT_MULTI_HEX) != 0) {
        return;
    }
    // Bare-handed and melee blows push, and so does damage type 6. Other armed attacks do not.
    if (damageType != 6 && weapon != nullptr
        && weaponGetAttackTypeForHitMode(weapon, attack->hitMode) != ATTACK_TYPE_MELEE) {
        return;
    }
    if (_critter_flag_check(target->pid, CRITTER_PROTO_FLAG_NO_KNOCKBACK)) {
        return;
    }
    // A hex for every 10 points, or for every 5 with weapon perk 61: 23 damage pushes 2 or 4
    // hexes.
    int knockback = weaponGetPerk(weapon) == 61 ? *damagePtr / 5 : *damagePtr / 10;
    // With perk 104 the player is not pushed at all on a draw below 50, and half as far otherwise.
    if (target == gDude && perkGetRank(gDude, 104) != 0) {
        if (randomBetween(0, 100) < 50) {
            knockback = 0;
        } else {
            knockback /= 2;
        }
    }
    *knockbackPtr = knockback;
}

// Each of the four limb bits is equally likely.
static int attackRandomLimbFlag()
{
    static const int kLimbs[4] = { 0x04, 0x08, 0x10, 0x20 };
    return kLimbs[randomBetween(0, 3)];
}

// Bit 0x200000 stands for some limb. It is exchanged for one real limb bit, so it does not reach
// the results or the messages.
static int attackReplaceRandomLimb(int flags)
{
    if ((flags & 0x200000) != 0) {
        flags = (flags & ~0x200000) | attackRandomLimbFlag();
    }
    return flags;
}

// A critter that never drops its weapon, or (but for the player) holds a hidden one, keeps it.
static int attackKeepWeapon(Object *critter, int flags)
{
    if ((flags & 0x4000) != 0
        && (_critter_flag_check(critter->pid, CRITTER_PROTO_FLAG_NO_DROP)
            || (critter != gDude && itemIsHidden(critterGetItem2(critter))))) {
        flags &= ~0x4000;
    }
    return flags;
}

// Counts the limits the chance lies above. With 20, 45, 70, 90 and 100 a chance of 46 gives level
// 2 and 100 gives 4; level 5 takes 101 or more, which only a bonus can reach.
static int criticalLevel(int chance, const int *limits, int count)
{
    int level = 0;
    while (level < count && chance > limits[level]) {
        level++;
    }
    return level;
}

// Returns the damage multiplier and sets the effects and the message in the attack. It has to run
// before attackComputeDamage, which reads the effect bits. A defender who cannot suffer a critical
// hit gives 2, plain damage, and the critical bit stays off.
int attackComputeCriticalHit(Attack *attack)
{
    Object *defender = attack->defender;
    if (!attackObjectIsCritter(defender) || attackObjectIsInvulnerable(defender)) {
        return 2;
    }

    attack->attackerFlags |= 0x200;
    static const int kLimits[5] = { 20, 45, 70, 90, 100 };
    int chance = randomBetween(1, 100) + critterGetStat(attack->attacker, STAT_BETTER_CRITICALS);
    int level = criticalLevel(chance, kLimits, 5);

    // A kind from prototype data outside the tables reads as an empty row, never as the
    // player's table.
    int killType = defender == gDude ? CRITICAL_KILL_TYPE_PLAYER : critterGetKillType(defender);
    if (defender != gDude && (killType < 0 || killType >= CRITICAL_KILL_TYPE_COUNT)) {
        killType = -1;
    }
    int entry[CRITICAL_FIELD_COUNT];
    for (int field = 0; field < CRITICAL_FIELD_COUNT; field++) {
        entry[field] = criticalsGetValue(killType, attack->defenderHitLocation, level, field);
    }

    // The cell's effects hold in any case; the stat roll below can only add to them.
    attack->defenderFlags |= entry[1];
    attack->criticalMessageId = entry[5];
    // A stat of -1 asks for no roll. For the player's location 3 at level 5 the roll is on stat 6
    // with modifier 2: failing it adds 0x80 and shows message 6513 in place of 6503.
    if (entry[2] != -1 && statRoll(defender, entry[2], entry[3], nullptr) <= ROLL_FAILURE) {
        attack->defenderFlags |= entry[4];
        attack->criticalMessageId = entry[6];
    }
    // Done after both sets of effects are in, so a limb asked for by either is chosen here.
    attack->defenderFlags = attackReplaceRandomLimb(attack->defenderFlags);
    if (weaponGetPerk(attack->weapon) == 117) {
        attack->defenderFlags |= 0x01;
    }
    // Last, because any of the steps above may have set the bit for dropping the weapon.
    attack->defenderFlags = attackKeepWeapon(defender, attack->defenderFlags);
    return entry[0];
}

// A row for each failure type of the weapon, a column for each level from criticalLevel. 0 means
// that nothing further happens.
static const int kCriticalFailureTable[7][5] = {
    { 0, 0x8000, 0x8000, 0x80002, 0x200000 },
    { 0, 0x8000, 0x4000, 0x100000, 0x10000 },
    { 0, 0x20000, 0x4000, 0x100000, 0x2000 },
    { 0x8000, 0x28000, 0xc000, 0x100000, 0x9000 },
    { 0x40000, 0x4000, 0x84000, 0x100000, 0x1000 },
    { 0x8000, 0x40000, 0x2000, 0x100000, 0x9002 },
    { 0, 0x8000, 0x100000, 0x2000, 0x9400 },
};

// The player is spared until the game time passes 5183999, unless the setting lifts that limit. It
// is read at each failure, not at start-up.
static bool attackPlayerCriticalFailuresAllowed()
{
    bool noTimeLimits = false;
    configGetBool(&gKorvaConfig, KORVA_CONFIG_MISC_KEY, "RemoveCriticalTimelimits", &noTimeLimits);
    return noTimeLimits || gameTimeGetTime() > 5183999;
}

// Turns a bad miss into harm for the attacker, or for somebody else. The hit bit is cleared first
// so that attackComputeDamage aims at the attacker.
void attackComputeCriticalFailure(Attack *attack)
{
    attack->attackerFlags &= ~0x100;
    Object *attacker = attack->attacker;
    if (attacker == nullptr || attackObjectIsInvulnerable(attacker)) {
        return;
    }
    if (attacker == gDude && !attackPlayerCriticalFailuresAllowed()) {
        return;
    }

    // A type from the prototype outside the table reads as type 0.
    int type = weaponGetCriticalFailureType(attack->weapon);
    if (type < 0 || type >= 7) {
        type = 0;
    }
    static const int kLimits[4] = { 20, 50, 75, 95 };
    // Luck 5 changes nothing, and each point above it lowers the chance by 5. A draw of 60 stays
    // 60 at Luck 5 and gives level 2, but at Luck 8 it becomes 45 and gives level 1.
    int chance = randomBetween(1, 100) + 25 - 5 * critterGetStat(attacker, STAT_LUCK);
    int value = kCriticalFailureTable[type][criticalLevel(chance, kLimits, 4)];
    if (value == 0) {
        return;
    }
    // The critical bit without the hit bit is how the rest of the code recognises a critical
    // failure.
    attack->attackerFlags = attackKeepWeapon(attacker, attack->attackerFlags | value | 0x200);

    bool ranged = attackTypeOf(attack) == ATTACK_TYPE_RANGED;
    // A ranged failure can bring down all the rounds fired, other attacks one blow.
    int rounds = ranged ? attack->ammoQuantity : 1;
    // The hit bit is still clear, so both cases hurt the attacker; they differ in how many rounds
    // count.
    if ((attack->attackerFlags & 0x10000) != 0) {
        attackComputeDamage(attack, rounds, 2);
    } else if ((attack->attackerFlags & 0x1000) != 0) {
        attackComputeDamage(attack, 1, 2);
    }
    // The rest of this turn goes at once, and the bit passes into the results, which also costs
    // the next turn.
    if ((attack->attackerFlags & 0x8000) != 0) {
        attacker->data.critter.ap = 0;
    }
    // The whole magazine is emptied. For an attack that shoots nothing the bit is taken back, or
    // the messages would speak of it.
    if ((attack->attackerFlags & 0x20000) != 0) {
        if (ranged) {
            attack->ammoQuantity = ammoGetQuantity(attack->weapon);
        } else {
            attack->attackerFlags &= ~0x20000;
        }
    }
    attack->attackerFlags = attackReplaceRandomLimb(attack->attackerFlags);
    // The blow goes to someone else. It then counts as a plain hit: the hit bit is set and the
    // critical one removed, so the damage falls on the new defender. With nobody suitable the
    // original target is put back.
    if ((attack->attackerFlags & 0x100000) != 0) {
        Object *target = _combat_ai_random_target(attack);
        if (target != nullptr) {
            attack->defender = target;
            attack->defenderHitLocation = 3;
            attack->attackerFlags = (attack->attackerFlags | 0x100) & ~0x200;
            attackComputeDamage(attack, rounds, 2);
        } else {
            attack->defender = attack->oops;
        }
        attack->tile = attack->defender != nullptr ? attack->defender->tile : -1;
    }
}

// A critter the blast reaches: alive, not shot through, and only critters between it and the
// centre.
static bool explosionReaches(Object *object, int centre)
{
    // The line is drawn without a target, so critters in between do not shield one another and
    // only scenery and walls do.
    return attackObjectIsCritter(object) && (object->data.critter.results & 0x80) == 0
        && (object->flags & OBJECT_SHOOT_THROUGH) == 0
        && !_combat_is_shot_blocked(object, object->tile, centre, nullptr, nullptr);
}

// The caller has made sure of a free place. A critter met on several hexes is entered once, or the
// blast would hurt it again for each of them.
static void explosionAddExtra(Attack *attack, Object *critter, bool noDamage)
{
    for (int index = 0; index < attack->extrasLength; index++) {
        if (attack->extras[index] == critter) {
            return;
        }
    }
    int index = attack->extrasLength++;
    attack->extras[index] = critter;
    attack->extrasHitLocation[index] = 3;
    // Lists the critter as reached without drawing any damage.
    if (noDamage) {
        attack->extrasDamage[index] = 0;
        attack->extrasFlags[index] = 0;
        attack->extrasKnockback[index] = 0;
        return;
    }
    // Each victim is worked out as an attack of its own in _explosion_ctd, so the main attack's
    // defender and damage stay as they are.
    attackInit(&_explosion_ctd, attack->attacker, critter, attack->hitMode, 3);
    _explosion_ctd.attackerFlags = 0x100;
    attackComputeDamage(&_explosion_ctd, 1, 2);
    attack->extrasDamage[index] = _explosion_ctd.defenderDamage;
    attack->extrasFlags[index] = _explosion_ctd.defenderFlags;
    attack->extrasKnockback[index] = _explosion_ctd.defenderKnockback;
}

// Finds the critters around a blast and enters them as extras with their damage. Attacker,
// defender and extras must have been set by attackInit, and the defender at the centre is not
// searched for.
int _compute_explosion_on_extras(Attack *attack, bool fromAttacker, bool grenade, bool noDamage)
{
    if (gExplosionExtrasProbe != nullptr) {
        gExplosionExtrasProbe(attack);
        return 0;
    }

    Object *attacker = attack->attacker;
    Object *centreObject;
    int centre;
    // The centre is the attacker when the weapon goes off in his hands, the defender when it hit,
    // and otherwise the tile where it came down.
    if (fromAttacker) {
        centreObject = attacker;
        centre = attacker != nullptr ? attacker->tile : -1;
    } else if ((attack->attackerFlags & 0x100) != 0 && attack->defender != nullptr) {
        centreObject = attack->defender;
        centre = attack->defender->tile;
    } else {
        centreObject = nullptr;
        centre = attack->tile;
    }
    if (centre == -1) {
        debugPrint("\nError: compute_explosion_on_extras: Called with bad target/tileNum");
        return 0;
    }

    int radius = grenade ? weaponGetGrenadeExplosionRadius(attack->weapon)
                         : weaponGetRocketExplosionRadius(attack->weapon);
    // An Attack holds six extras, whatever the setting asks for.
    int maxTargets = explosionGetMaxTargets();
    if (maxTargets > 6) {
        maxTargets = 6;
    }
    int elevation = attacker != nullptr ? attacker->elevation : gElevation;

    // Walks ring after ring outwards. A ring starts the right number of hexes away in direction 0
    // and follows its edge, turning after every ring steps: ring 2 has 12 hexes and turns after
    // each second one. The order decides who is left out when the places run out.
    for (int ring = 1; ring <= radius; ring++) {
        int tile = tileGetTileInDirection(centre, 0, ring);
        int rotation = 2;
        for (int step = 0; step < 6 * ring; step++) {
            // A full list or a tile off the grid ends the whole search, not just this ring.
            if (attack->extrasLength >= maxTargets || tile < 0 || tile >= HEX_GRID_SIZE) {
                return 0;
            }
            Object *object = _obj_blocking_at(centreObject, tile, elevation);
            if (object != nullptr && explosionReaches(object, centre)) {
                // The attacker stands in his own blast. With the hit bit off for the call the
                // damage is booked to him, and then the bit is set again with 0x400000 beside it.
                if (object == attacker) {
                    attack->attackerFlags &= ~0x100;
                    attackComputeDamage(attack, 1, 2);
                    attack->attackerFlags |= 0x100 | 0x400000;
                } else {
                    explosionAddExtra(attack, object, noDamage);
                }
            }
            if ((step + 1) % ring == 0) {
                int next = tileGetTileInDirection(tile, rotation, 1);
                rotation = (rotation + 1) % 6;
                // A step that does not move has reached the edge, and -1 makes the next pass stop.
                tile = next == tile ? -1 : next;
            } else {
                int next = tileGetTileInDirection(tile, rotation, 1);
                tile = next == tile ? -1 : next;
            }
        }
    }
    return 0;
}

// Marks with 0x80 those whose hit points the damage will use up, without taking any yet. It must
// run after all damage is known and before _action_attack, which gets the attack with these bits.
void attackComputeDeathFlags(Attack *attack)
{
    auto check = [](Object *object, int damage, int *flags) {
        if (damage <= 0) {
            return;
        }
        if (object == nullptr
            || (attackObjectIsCritter(object) && !attackObjectIsInvulnerable(object)
                && critterGetHitPoints(object) - damage <= 0)) {
            *flags |= 0x80;
        }
    };
    check(attack->attacker, attack->attackerDamage, &attack->attackerFlags);
    check(attack->defender, attack->defenderDamage, &attack->defenderFlags);
    for (int index = 0; index < attack->extrasLength && index < 6; index++) {
        check(attack->extras[index], attack->extrasDamage[index], &attack->extrasFlags[index]);
    }
}

// Carries the lasting effects of an attack over to the critter and queues its waking up.
// Invulnerable critters are left alone.
static void _set_new_results(Object *critter, int flags)
{
    if (attackObjectIsInvulnerable(critter)) {
        return;
    }
    if ((flags & 0x80) != 0) {
        // The dead have nothing left to wait for, so all their queued events go.
        queueRemoveEvents(critter);
    } else if ((flags & 0x01) != 0) {
        // An older wake-up is removed first; two of them would bring the critter round too early.
        queueRemoveEventsByType(critter, EVENT_TYPE_KNOCKOUT);
        // Endurance shortens the knockout: 5 gives 350 - 150 = 200. From 12 on the result is below
        // 0 and held at 0.
        int delay = 350 - 30 * critterGetStat(critter, STAT_ENDURANCE);
        queueAddEvent(delay > 0 ? delay : 0, critter, nullptr, EVENT_TYPE_KNOCKOUT);
    }
    // The mask keeps bits that describe the critter and leaves out those of the attack itself,
    // such as hit and critical.
    critter->data.critter.results |= flags & 0x80ff;
    // A crippled arm can change what the player may do with the held items, so the buttons are
    // drawn again.
    if (critter == gDude && (flags & 0x30) != 0) {
        int leftAction;
        int rightAction;
        interfaceGetItemActions(&leftAction, &rightAction);
        interfaceUpdateItems(true, leftAction, rightAction);
    }
}

// Takes the hit points, runs the damage procedure, and for a critter now dead does everything that
// follows a death. quiet leaves out the damage procedure only.
static void _damage_object(Object *critter, int damage, bool animated, bool quiet, Object *attacker)
{
    critterAdjustHitPoints(critter, -damage);
    if (critter == gDude) {
        interfaceRenderHitPoints(animated);
    }
    critter->data.critter.damageLastTurn += damage;

    // Damage between two party members goes unreported to the victim's script.
    if (!quiet && !(objectIsPartyMember(critter) && objectIsPartyMember(attacker))) {
        scriptSetFixedParam(critter->sid, damage);
        scriptExecProc(critter->sid, SCRIPT_PROC_DAMAGE);
    }

    // From here on it is about the dead only.
    if ((critter->data.critter.results & 0x80) == 0) {
        return;
    }
    Script *script = nullptr;
    if (scriptGetScript(critter->sid, &script) != -1) {
        // Names the killer for the destroy procedure, which runs next.
        script->source = critter->data.critter.whoHitMe;
    }
    scriptExecProc(critter->sid, SCRIPT_PROC_DESTROY);
    itemDestroyAllHidden(critter);

    // Experience and the kill count are for deaths caused by the player's team. A script that
    // overrides the death also keeps its reward from being counted.
    if (critter != gDude && attacker != nullptr
        && (attacker == gDude || attacker->data.critter.team == gDude->data.critter.team)) {
        script = nullptr;
        if (scriptGetScript(critter->sid, &script) == -1 || script->overrides == 0) {
            _combat_exps += critterGetExp(critter);
            killsIncByType(critterGetKillType(critter));
        }
    }
    if (critter->sid != -1) {
        // The script goes only after its last procedure has run, and the -1 keeps later calls from
        // using the removed one.
        scriptRemove(critter->sid);
        critter->sid = -1;
    }
    partyMemberRemove(critter);
}

// Tested again for each target just before its damage, since a script run for an earlier one may
// have killed it.
static bool attackIsLivingCritter(Object *object)
{
    return attackObjectIsCritter(object) && (object->data.critter.results & 0x80) == 0;
}

// A defender or an extra: results, blame, scripts and damage.
static void applyDamageToTarget(Attack *attack, Object *target, int flags, int damage,
    bool animated, bool isExtra, bool defenderIsCritter)
{
    Object *attacker = attack->attacker;
    // The results go in first, because the branches below test the bits set here.
    _set_new_results(target, flags);
    // Extras lay no blame when the main target is no critter, as after a shot at a door.
    if (!isExtra || defenderIsCritter) {
        // A dead or unconscious target just notes who did it, except a player struck by an attack
        // meant for someone else. A target still on its feet may turn on the attacker if it was
        // aimed at or is of another team.
        if ((target->data.critter.results & 0x81) != 0) {
            if (!(target == gDude && attack->defender != attack->oops)) {
                _critter_set_who_hit_me(target, attacker);
            }
        } else {
            bool otherTeam =
                attacker != nullptr && target->data.critter.team != attacker->data.critter.team;
            if ((!isExtra && target == attack->oops) || otherTeam) {
                _combatai_check_retaliation(target, attacker);
            }
        }
    }
    // Set before the damage is dealt, so the damage procedure can ask who struck and with what.
    scriptSetObjects(target->sid, attacker, attack->weapon);
    if (damage > 0) {
        // The main target's damage procedure runs if it was the one aimed at. For extras it runs
        // when the blow went to somebody other than the one aimed at.
        bool quiet = isExtra ? attack->defender == attack->oops : target != attack->oops;
        _damage_object(target, damage, animated, quiet, attacker);
    }
    _combatai_notify_onlookers(target);
    // The attacker's script hears of each hit, even one for 0 damage, with parameter 2 and the
    // victim as the object.
    if (damage >= 0 && (attack->attackerFlags & 0x100) != 0 && attacker != nullptr) {
        scriptSetObjects(attacker->sid, nullptr, target);
        scriptSetFixedParam(attacker->sid, 2);
        scriptExecProc(attacker->sid, SCRIPT_PROC_COMBAT);
    }
}

// Carries out a computed attack: attacker first, then the defender, then the extras. Anyone
// already dead is skipped at each step.
void _apply_damage(Attack *attack, bool animated)
{
    Object *attacker = attack->attacker;
    Object *defender = attack->defender;
    bool defenderIsCritter = attackObjectIsCritter(defender);

    if (attackIsLivingCritter(attacker) && !attackObjectIsInvulnerable(attacker)) {
        _set_new_results(attacker, attack->attackerFlags);
        if (attack->attackerDamage > 0) {
            _damage_object(
                attacker, attack->attackerDamage, animated, defender == attack->oops, attacker);
        }
    }

    // The one who was aimed at and escaped was still attacked, so its onlookers are told.
    if (attack->oops != nullptr && attack->oops != defender) {
        _combatai_notify_onlookers(attack->oops);
    }

    // A thing that is no critter loses nothing here; its script alone decides what the blow does.
    if (defender != nullptr && !defenderIsCritter && defender == attack->oops
        && !(objectIsPartyMember(defender) && objectIsPartyMember(attacker))) {
        scriptSetFixedParam(defender->sid, attack->attackerDamage);
        scriptSetObjects(defender->sid, attacker, attack->weapon);
        scriptExecProc(defender->sid, SCRIPT_PROC_DAMAGE);
    }

    if (attackIsLivingCritter(defender)) {
        applyDamageToTarget(
            attack, defender, attack->defenderFlags, attack->defenderDamage, animated, false, true);
    }

    for (int index = 0; index < attack->extrasLength && index < 6; index++) {
        Object *extra = attack->extras[index];
        if (attackIsLivingCritter(extra)) {
            applyDamageToTarget(attack, extra, attack->extrasFlags[index],
                attack->extrasDamage[index], animated, true, defenderIsCritter);
        }
    }
}

// Starts at a random place and goes once round the list, so every candidate gets a look: with 5
// critters and start 3 the order is 3, 4, 0, 1, 2. The one returned is visible and could be
// attacked now; null if there is none.
Object *_combat_ai_random_target(Attack *attack)
{
    if (_curr_crit_num <= 0 || _curr_crit_list == nullptr) {
        return nullptr;
    }
    int start = randomBetween(0, _curr_crit_num - 1);
    for (int offset = 0; offset < _curr_crit_num; offset++) {
        Object *critter = _curr_crit_list[(start + offset) % _curr_crit_num];
        if (critter != attack->attacker && critter != attack->defender
            && _can_see(attack->attacker, critter)
            && _combat_check_bad_shot(attack->attacker, critter, attack->hitMode, false) == 0) {
            return critter;
        }
    }
    return nullptr;
}

// The struck critter becomes the defender, hit for one round.
static void attackStrike(Attack *attack, Object *object)
{
    attack->defender = object;
    attack->tile = object->tile;
    attack->attackerFlags |= 0x100;
    attackComputeDamage(attack, 1, 2);
}

// Only a critter in the line can be struck: scenery and walls stop the shot harmlessly.
bool _check_ranged_miss(Attack *attack)
{
    Object *attacker = attack->attacker;
    Object *defender = attack->defender;
    // A stray hit has no chosen location, so the neutral one, 3, is used for the odds and for the
    // result.
    attack->defenderHitLocation = 3;
    if (attacker == nullptr || defender == nullptr) {
        return false;
    }
    int range = weaponGetRange(attacker, attack->hitMode);
    // The shot does not end at the target it missed but flies on to the weapon's full range.
    int end = _tile_num_beyond(attacker->tile, defender->tile, range);
    if (end == -1) {
        return false;
    }

    int from = attacker->tile;
    Object *passed = attacker;
    // Each pass begins at the critter met last, and the counter bounds the walk should two objects
    // keep leading to each other.
    for (int guard = 0; guard < HEX_GRID_SIZE && from != end; guard++) {
        Object *object = passed;
        _make_straight_path_func(attacker, from, end, nullptr, &object, 32, _obj_shoot_blocking_at);
        // Nothing further was met on the line.
        if (object == nullptr || object == passed) {
            return false;
        }
        if (!attackObjectIsCritter(object)) {
            return false;
        }
        // The intended target has been missed already and gets no second draw.
        if (object != defender) {
            // A third of the normal chance for the living, so 60 becomes 20, and a flat 5 percent
            // for a dead one.
            int chance = (object->data.critter.results & 0x80) != 0
                ? 5
                : _determine_to_hit(attacker, object, attack->defenderHitLocation, attack->hitMode)
                    / 3;
            if (randomBetween(1, 100) <= chance) {
                attackStrike(attack, object);
                return true;
            }
        }
        passed = object;
        from = object->tile;
    }
    return false;
}

// Sends rounds down one line, each critter on it stopping some. Returns how many struck the
// attack's defender; the others become extras with their damage worked out here.
int _shoot_along_path(Attack *attack, int endTile, int rounds, int animation)
{
    Object *attacker = attack->attacker;
    int mainHits = 0;
    int from = attacker->tile;
    Object *passed = attacker;
    for (int guard = 0; guard < HEX_GRID_SIZE; guard++) {
        // Animation 46 stops when the rounds are used up. Animation 47 does not run out and goes
        // on to the end of the line. Both stop when the six places for extras are full.
        if ((rounds <= 0 && animation != 47) || from == endTile || attack->extrasLength >= 6) {
            break;
        }
        Object *critter = passed;
        _make_straight_path_func(
            attacker, from, endTile, nullptr, &critter, 32, _obj_shoot_blocking_at);
        // Nothing new on the line, or something that is no critter and swallows the rest.
        if (critter == nullptr || critter == passed || !attackObjectIsCritter(critter)) {
            break;
        }

        int accuracy = _determine_to_hit(attacker, critter, 3, attack->hitMode);
        if (animation == 47) {
            // Each critter on the line can be struck once, however many stand before it.
            rounds = 1;
        }
        // The draw order is part of the game: a new number after every hit, rounds left or not.
        int hits = 0;
        int draw = randomBetween(1, 100);
        // Rounds hit until the first miss, and what is left flies on to the next critter. With
        // accuracy 60, 4 rounds and draws of 30, 55 and 80, two hit and two go on.
        while (rounds > 0 && draw <= accuracy) {
            hits++;
            rounds--;
            draw = randomBetween(1, 100);
        }

        if (hits != 0) {
            if (critter == attack->defender) {
                mainHits += hits;
            } else {
                int index = 0;
                // A critter may already be an extra from one of the burst's other lines.
                while (index < attack->extrasLength && attack->extras[index] != critter) {
                    index++;
                }
                attackInit(&_shoot_ctd, attacker, critter, attack->hitMode, 3);
                _shoot_ctd.attackerFlags = 0x100;
                attackComputeDamage(&_shoot_ctd, hits, 2);
                attack->extrasHitLocation[index] = 3;
                if (index == attack->extrasLength) {
                    attack->extras[index] = critter;
                    attack->extrasDamage[index] = _shoot_ctd.defenderDamage;
                    attack->extrasFlags[index] = _shoot_ctd.defenderFlags;
                    attack->extrasKnockback[index] = _shoot_ctd.defenderKnockback;
                    attack->extrasLength++;
                } else if (animation == 46) {
                    attack->extrasDamage[index] += _shoot_ctd.defenderDamage;
                    attack->extrasFlags[index] |= _shoot_ctd.defenderFlags;
                    attack->extrasKnockback[index] += _shoot_ctd.defenderKnockback;
                }
            }
        }
        passed = critter;
        from = critter->tile;
    }
    // With animation 47 the defender's share is left to the caller's own rolls.
    return animation == 47 ? 0 : mainHits;
}

// The split of a burst's rounds over the left, centre and right lines and the main target.
struct BurstSplit {
    int left;
    int centre;
    int right;
    int main;
};

// main is the part of the centre aimed at the target itself; the caller sends what is left of the
// centre down the line.
static BurstSplit burstSplit(int rounds, int animation)
{
    BurstSplit split = { 1, 1, 1, 1 };
    if (animation != 46) {
        return split;
    }
    if (!gBurstModEnabled) {
        // Thirds, with the remainder to the right: 10 rounds give 3, 3 and 4, and 10 / 6 = 1 of
        // the centre is for the target.
        split.left = rounds / 3;
        split.centre = rounds / 3;
        // One or two rounds cannot be shared: one goes to the target and the other, if any, to the
        // right.
        if (rounds / 3 == 0) {
            split.centre = 0;
            split.left = 0;
            split.right = rounds - 1;
            split.main = 1;
        } else {
            split.right = rounds - 2 * (rounds / 3);
            split.main = rounds / 6;
            // With 3 to 5 rounds the target still gets one, taken from the centre: 5 rounds become
            // 1 left, 0 centre, 3 right and 1 main.
            if (split.main == 0) {
                split.main = 1;
                split.centre = rounds / 3 - 1;
            }
        }
        return split;
    }
    // The configured shares are rounded up. 10 rounds at 1/3 give 12 / 3 = 4 to the centre and 3
    // to each side; of the 4, at 1/2, 5 / 2 = 2 go to the target.
    split.centre =
        (rounds * gBurstModCenterMultiplier + gBurstModCenterDivisor - 1) / gBurstModCenterDivisor;
    if (split.centre < 1) {
        split.centre = 1;
    }
    split.left = (rounds - split.centre) / 2;
    split.right = rounds - split.centre - split.left;
    split.main = (split.centre * gBurstModTargetMultiplier + gBurstModTargetDivisor - 1)
        / gBurstModTargetDivisor;
    return split;
}

// Opens the split to callers outside without showing them the struct.
void attackComputeBurstSplit(
    int rounds, int animation, int *leftPtr, int *centrePtr, int *rightPtr, int *mainPtr)
{
    BurstSplit split = burstSplit(rounds, animation);
    *leftPtr = split.left;
    *centrePtr = split.centre;
    *rightPtr = split.right;
    *mainPtr = split.main;
}

// Fires a burst and returns its overall roll. The rounds that hit the defender and the rounds used
// go through the pointers, everyone else into the extras. The attack's weapon must not be null.
int _compute_spray(
    Attack *attack, int accuracy, int *roundsHitMainTarget, int *roundsSpent, int animation)
{
    *roundsHitMainTarget = 0;
    int rounds = ammoGetQuantity(attack->weapon);
    int burstRounds = weaponGetBurstRounds(attack->weapon);
    // Never more rounds than are loaded.
    if (burstRounds < rounds) {
        rounds = burstRounds;
    }
    *roundsSpent = rounds;

    int roll =
        randomRoll(accuracy, critterGetStat(attack->attacker, STAT_CRITICAL_CHANCE), nullptr);
    // No round is traced after a critical failure; its effects are computed by the caller.
    if (roll == ROLL_CRITICAL_FAILURE) {
        return roll;
    }
    if (roll == ROLL_CRITICAL_SUCCESS) {
        accuracy += 20;
    }

    BurstSplit split = burstSplit(rounds, animation);
    // The rounds meant for the target roll one by one, with no chance of a critical of their own.
    for (int round = 0; round < split.main; round++) {
        if (randomRoll(accuracy, 0, nullptr) >= ROLL_SUCCESS) {
            *roundsHitMainTarget += 1;
        }
    }
    // When all of them miss, a stray may strike someone else. That critter becomes the defender,
    // and the burst counts as one hit on it.
    if (*roundsHitMainTarget == 0 && _check_ranged_miss(attack)) {
        *roundsHitMainTarget = 1;
    }

    Object *attacker = attack->attacker;
    // Read only now, because the stray shot above may have put another critter in its place.
    Object *defender = attack->defender;
    int range = weaponGetRange(attacker, attack->hitMode);
    *roundsHitMainTarget +=
        _shoot_along_path(attack, _tile_num_beyond(attacker->tile, defender->tile, range),
            split.centre - *roundsHitMainTarget, animation);

    int aim = defender->tile;
    // A near target would spread the side lines too widely, so they are laid out from a point 3
    // hexes away.
    if (objectGetDistanceBetween(attacker, defender) <= 3) {
        aim = _tile_num_beyond(attacker->tile, defender->tile, 3);
    }
    // The two hexes beside the aim, seen from it towards the attacker, give the directions of the
    // side lines.
    int rotation = tileGetRotationTo(aim, attacker->tile);
    int left = tileGetTileInDirection(aim, (rotation + 1) % 6, 1);
    *roundsHitMainTarget += _shoot_along_path(
        attack, _tile_num_beyond(attacker->tile, left, range), split.left, animation);
    int right = tileGetTileInDirection(aim, (rotation + 5) % 6, 1);
    *roundsHitMainTarget += _shoot_along_path(
        attack, _tile_num_beyond(attacker->tile, right, range), split.right, animation);

    // The roll was made before the rounds were traced and is now matched to what they did: a
    // failure that struck somebody becomes a success, and any success that struck nobody a
    // failure.
    bool anyHit = *roundsHitMainTarget > 0 || attack->extrasLength > 0;
    if (roll == ROLL_FAILURE && anyHit) {
        roll = ROLL_SUCCESS;
    } else if (roll >= ROLL_SUCCESS && !anyHit) {
        roll = ROLL_FAILURE;
    }
    return roll;
}

// A missed throw or shot flies on; what stands in its way is hit.
static void attackLandMiss(Attack *attack, bool grenade)
{
    Object *attacker = attack->attacker;
    Object *defender = attack->defender;
    int tile;
    if (grenade) {
        // A grenade lands up to half the throwing distance away from the target: thrown 8 hexes,
        // it comes down 1 to 4 off. From one hex away the upper bound is 0, so the result is held
        // at 1.
        int distance = randomBetween(1, objectGetDistanceBetween(attacker, defender) / 2);
        if (distance < 1) {
            distance = 1;
        }
        tile = tileGetTileInDirection(defender->tile, randomBetween(0, 5), distance);
    } else {
        tile = _tile_num_beyond(
            attacker->tile, defender->tile, weaponGetRange(attacker, attack->hitMode));
    }
    if (tile == -1) {
        return;
    }
    attack->tile = tile;

    // The flight is followed from the defender on, who was missed and is the one object the path
    // starts by ignoring.
    Object *object = defender;
    _make_straight_path_func(
        defender, defender->tile, tile, nullptr, &object, 32, _obj_shoot_blocking_at);
    if (object != nullptr && object != defender) {
        // Something stopped it on the way, so it lands there; failing that, whatever stands on the
        // last hex is taken.
        attack->tile = object->tile;
    } else {
        object = _obj_blocking_at(nullptr, tile, defender->elevation);
    }
    if (object != nullptr && (object->flags & OBJECT_SHOOT_THROUGH) == 0) {
        attackStrike(attack, object);
    }
}

// Works out one attack in _main_ctd and starts its animation; nothing is applied yet. -1 means
// that it did not take place: out of range, no valid ammunition cost, or the action was refused.
// No points are taken in those cases.
int _combat_attack(Object *attacker, Object *defender, int hitMode, int hitLocation)
{
    // One punch in four by anyone but the player turns into a kick, provided the critter has art
    // for it.
    if (attacker != gDude && hitMode == HIT_MODE_PUNCH && randomBetween(1, 4) == 1) {
        int fid = buildFid(OBJ_TYPE_CRITTER, attacker->fid & 0xFFF, 17,
            (attacker->fid & 0xF000) >> 12, (attacker->fid & 0x70000000) >> 28);
        if (artExists(fid)) {
            hitMode = HIT_MODE_KICK;
        }
    }

    // It has to be _main_ctd, because _combat_anim_finished and the animation callbacks look
    // there.
    attackInit(&_main_ctd, attacker, defender, hitMode, hitLocation);
    debugPrint("computing attack...\n");

    if (weaponGetRange(attacker, hitMode) < objectGetDistanceBetween(attacker, defender)) {
        return -1;
    }

    Attack *attack = &_main_ctd;
    int animation = critterGetAnimationForHitMode(attacker, hitMode);
    int accuracy = _determine_to_hit(attacker, defender, hitLocation, hitMode);
    int damageType = weaponGetDamageType(attacker, attack->weapon);
    bool grenade = animation == 18
        && (damageType == explosionGetDamageType() || damageType == 3 || damageType == 5);
    // The chance above was taken with the uncalled location's own penalty; from here on the blow
    // lands on location 3.
    if (attack->defenderHitLocation == 8) {
        attack->defenderHitLocation = 3;
    }
    int location = attack->defenderHitLocation;

    int attackType = weaponGetAttackTypeForHitMode(attack->weapon, hitMode);
    int roundsHit = 1;
    int roundsSpent = 1;
    int multiplier = 2;

    int roll;
    // A burst rolls for itself and reports how many rounds hit. Any other attack is one roll.
    if (animation == 46 || animation == 47) {
        roll = _compute_spray(attack, accuracy, &roundsHit, &roundsSpent, animation);
    } else {
        roll = randomRoll(accuracy,
            critterGetStat(attacker, STAT_CRITICAL_CHANCE)
                - combat_get_hit_location_penalty(location),
            nullptr);
    }

    // The trait and the perk are the player's, but with either of them half of all failures turn
    // critical, whoever attacks.
    if (roll == ROLL_FAILURE && (traitIsSelected(9) || perkGetRank(gDude, 118) != 0)
        && randomBetween(0, 1) == 1) {
        roll = ROLL_CRITICAL_FAILURE;
    }

    bool sneakAttack = false;
    bool closeAttack = attackType == ATTACK_TYPE_UNARMED || attackType == ATTACK_TYPE_MELEE;
    if (roll >= ROLL_SUCCESS && attacker == gDude && closeAttack) {
        if (perkGetRank(gDude, 23) != 0) {
            roll = ROLL_CRITICAL_SUCCESS;
        }
        // A close attack from behind, while sneaking, on someone the player has not hit before:
        // double damage, and twice the critical multiplier if the hit is critical.
        if (perkGetRank(gDude, 25) != 0 && !_is_hit_from_front(gDude, defender)
            && dudeHasState(DUDE_STATE_SNEAKING) && defender->data.critter.whoHitMe != gDude) {
            sneakAttack = true;
            multiplier = 4;
        }
        int bonus = attackHitModeIsUnarmed(hitMode) ? unarmedGetBonusCriticalChance(hitMode) : 0;
        // The draw is made even with a bonus of 0, which cannot succeed.
        if (bonus >= randomBetween(1, 100)) {
            roll = ROLL_CRITICAL_SUCCESS;
        }
    }

    if (attackType == ATTACK_TYPE_RANGED) {
        attack->ammoQuantity = roundsSpent;
        // Perk 24 turns a plain hit into a critical one with a chance of 10 percent for each point
        // of Luck.
        if (roll == ROLL_SUCCESS && attacker == gDude && perkGetRank(gDude, 24) != 0
            && randomBetween(1, 10) <= critterGetStat(gDude, STAT_LUCK)) {
            roll = ROLL_CRITICAL_SUCCESS;
        }
    } else if (ammoGetCapacity(attack->weapon) > 0) {
        attack->ammoQuantity = 1;
    }
    // May change the amount. This comes before any effect is computed, so a refusal leaves nobody
    // harmed.
    if (_item_w_compute_ammo_cost(attack->weapon, &attack->ammoQuantity) == -1) {
        return -1;
    }

    bool throwOrRanged = attackType == ATTACK_TYPE_THROW || attackType == ATTACK_TYPE_RANGED;
    switch (roll) {
        case ROLL_CRITICAL_SUCCESS:
            // The critical effects come before the damage below, because one of them weakens the
            // target's armour.
            multiplier = attackComputeCriticalHit(attack);
            if (sneakAttack) {
                multiplier *= 2;
            }
            [[fallthrough]];
        case ROLL_SUCCESS:
            attack->attackerFlags |= 0x100;
            // Weapon perk 117 can knock the target out with a percentage of Strength less 8: at
            // Strength 10 that is 2 in 100.
            if (weaponGetPerk(attack->weapon) == 117
                && randomBetween(1, 100) <= critterGetStat(attacker, STAT_STRENGTH) - 8) {
                attack->defenderFlags |= 0x01;
            }
            attackComputeDamage(attack, roundsHit, multiplier);
            break;
        case ROLL_FAILURE:
            if (throwOrRanged) {
                // A critter along the line may catch the missed shot; it then becomes the defender
                // and the hit bit is set.
                _check_ranged_miss(attack);
            }
            break;
        case ROLL_CRITICAL_FAILURE:
            attackComputeCriticalFailure(attack);
            break;
    }

    // Neither hit nor critical: the missile has struck nobody so far, and it is followed to where
    // it comes down.
    if (throwOrRanged && (attack->attackerFlags & 0x300) == 0 && attack->defender != nullptr) {
        attackLandMiss(attack, grenade);
    }

    // After a critical failure there is no blast at the target. It goes off at the attacker
    // instead if the failure says so by 0x1000.
    bool criticalWithoutHit = (attack->attackerFlags & 0x300) == 0x200;
    if ((damageType == explosionGetDamageType() || grenade) && !criticalWithoutHit) {
        _compute_explosion_on_extras(attack, false, grenade, false);
    } else if ((attack->attackerFlags & 0x1000) != 0) {
        _compute_explosion_on_extras(attack, true, grenade, false);
    }
    // All damage of the attack itself is known here, and the animation below is given the death
    // bits.
    attackComputeDeathFlags(attack);

    // In the opening turn the start data may shift the damage and keep it within limits; where the
    // two limits conflict the upper one wins. A set override replaces all the defender's effects.
    if (_gcsd != nullptr) {
        long long damage = (long long)attack->defenderDamage + _gcsd->damageBonus;
        damage = damage < _gcsd->minDamage ? _gcsd->minDamage : damage;
        damage = damage > _gcsd->maxDamage ? _gcsd->maxDamage : damage;
        attack->defenderDamage = (int)damage;
        if (_gcsd->overrideAttackResults != 0) {
            attack->defenderFlags = _gcsd->targetResults;
        }
    }

    // Aiming raises the cost, and a named location shows that it was aimed. For the player with an
    // uncalled location the bar's own setting decides.
    bool aiming = location != 3 && location != 8;
    if (!aiming && attacker == gDude) {
        int currentHitMode;
        if (interfaceGetCurrentHitMode(&currentHitMode, &aiming) == -1) {
            aiming = false;
        }
    }
    int cost = weaponGetActionPointCost(attacker, hitMode, aiming);

    debugPrint("sequencing attack...\n");
    if (_action_attack(attack) == -1) {
        return -1;
    }

    // Taken only after the action was accepted, and never below 0.
    attacker->data.critter.ap =
        attacker->data.critter.ap > cost ? attacker->data.critter.ap - cost : 0;
    if (attacker == gDude) {
        interfaceRenderActionPoints(gDude->data.critter.ap, _combat_free_move);
        _critter_set_who_hit_me(gDude, attack->defender);
    }

    // Special explosion settings hold for a single attack.
    explosionSettingsReset();
    // From now on _combat_anim_finished will print and apply this attack when the last sequence
    // ends.
    _combat_call_display = true;
    _combat_cleanup_enabled = true;

    // An attack that a critical failure turned on the attacker himself is not remembered as his
    // last target.
    if ((gCombatState & 0x01) != 0 && attacker->cid != -1 && attack->defender != attacker) {
        aiInfoSetLastTarget(attacker, attack->defender);
    }
    debugPrint("running attack...\n");
    return 0;
}

// Combat.msg texts are data: they are used as formats only through the checked formatter.
static const char *combatMessageText(int number)
{
    MessageListItem item;
    item.number = number;
    return messageListGetItem(&gCombatMessageList, &item) ? item.text : nullptr;
}

// buffer must be COMBAT_MESSAGE_SIZE long and already hold a string. What does not fit is cut off,
// and a null text adds nothing.
static void combatAppend(char *buffer, const char *text)
{
    if (text == nullptr) {
        return;
    }
    size_t used = strlen(buffer);
    if (used < COMBAT_MESSAGE_SIZE - 1) {
        snprintf(buffer + used, COMBAT_MESSAGE_SIZE - used, "%s", text);
    }
}

// Empties the buffer first, so a missing message leaves an empty string and not the sentence from
// before.
template <typename... Args> static void combatFormat(char *buffer, int number, const Args &...args)
{
    buffer[0] = '\0';
    const char *text = combatMessageText(number);
    if (text != nullptr) {
        messageFormat(buffer, COMBAT_MESSAGE_SIZE, text, args...);
    }
}

static void combatShow(char *buffer)
{
    combatAppend(buffer, ".");
    displayMonitorAddMessage(buffer);
}

static bool combatIsFemale(Object *critter)
{
    return critterGetStat(critter, STAT_GENDER) == 1;
}

// The sentence base of a subject and its name.
static int combatSubjectBase(Object *critter, const char **namePtr)
{
    // Sentences come in four sets, by sex and by whether the player is meant: 500 and 550 for him,
    // 600 and 700 for others. The player's name in a sentence is itself a message, the base plus
    // 6.
    if (critter == gDude) {
        int base = combatIsFemale(critter) ? 550 : 500;
        const char *name = combatMessageText(base + 6);
        *namePtr = name != nullptr ? name : "";
        return base;
    }
    *namePtr = objectGetName(critter);
    return combatIsFemale(critter) ? 700 : 600;
}

// The wording depends on the amount: base + 27 for none, + 23 for one and + 13 for more.
void combatCopyDamageAmountDescription(char *buffer, Object *critter, int damage)
{
    const char *name;
    int base = combatSubjectBase(critter, &name);
    if (damage == 0) {
        combatFormat(buffer, base + 27, name);
    } else if (damage == 1) {
        combatFormat(buffer, base + 23, name);
    } else if (damage < 0) {
        combatFormat(buffer, base + 13, name);
    } else {
        combatFormat(buffer, base + 13, name, damage);
    }
}

void combatAddDamageFlagsDescription(char *buffer, int flags, Object *critter)
{
    if (flags == 0) {
        return;
    }
    // The effect texts have bases of their own, apart from the sentences of combatSubjectBase; the
    // number of the flag's bit is added to them.
    int base;
    if (critter == gDude) {
        base = combatIsFemale(critter) ? 250 : 200;
    } else {
        base = combatIsFemale(critter) ? 400 : 300;
    }

    // Death says it all, so the other effects are not listed.
    if ((flags & 0x80) != 0) {
        combatAppend(buffer, " ");
        combatAppend(buffer, combatMessageText(108));
        combatAppend(buffer, " ");
        combatAppend(buffer, combatMessageText(base + 7));
        return;
    }

    int bits[32];
    int count = 0;
    for (int bit = 0; bit < 32; bit++) {
        // Bits 8 and 9 record the hit and the critical; they are not effects on the critter.
        if (bit != 8 && bit != 9 && (flags & (1 << bit)) != 0) {
            bits[count++] = bit;
        }
    }
    for (int index = 0; index < count; index++) {
        // The last entry is joined by the word of message 108, the others by commas. Flags 0x06
        // give a comma and text base + 1, then the word and text base + 2.
        if (index == count - 1) {
            combatAppend(buffer, " ");
            combatAppend(buffer, combatMessageText(108));
            combatAppend(buffer, " ");
        } else {
            combatAppend(buffer, ", ");
        }
        combatAppend(buffer, combatMessageText(base + bits[index]));
    }
}

// Called location names depend on the body art.
static const char *combatLocationName(Object *critter, int location)
{
    // Ten numbers for each body: alias 4 with location 6 is message 1046. _draw_loc_ uses the same
    // numbering.
    return combatMessageText(1000 + 10 * _art_alias_num(critter->fid & 0xFFF) + location);
}

static void combatDisplayDefender(Attack *attack, Object *defender, const char *name, int base)
{
    char text[COMBAT_MESSAGE_SIZE];
    text[0] = '\0';
    int damage = attack->defenderDamage;
    bool critical = (attack->attackerFlags & 0x200) != 0;
    // Picks the column in the small tables below: several points, one point, none.
    int offset = damage > 1 ? 0 : (damage == 1 ? 1 : 2);
    int location = attack->defenderHitLocation;
    // Location 3 goes without a name in the sentence.
    if (location == 3) {
        if (critical) {
            static const int kTorso[3] = { 20, 24, 28 };
            if (offset == 0) {
                combatFormat(text, base + kTorso[offset], name, damage);
            } else {
                combatFormat(text, base + kTorso[offset], name);
            }
        } else {
            combatCopyDamageAmountDescription(text, defender, damage);
        }
    } else {
        static const int kCritical[3] = { 11, 21, 25 };
        static const int kPlain[3] = { 12, 22, 26 };
        const char *locationName = combatLocationName(defender, location);
        int number = base + (critical ? kCritical[offset] : kPlain[offset]);
        // With the name or the sentence missing the line is left empty rather than half filled.
        if (locationName != nullptr && combatMessageText(number) != nullptr) {
            if (offset == 0) {
                combatFormat(text, number, name, locationName, damage);
            } else {
                combatFormat(text, number, name, locationName);
            }
        }
    }

    if (settings.preferences.combat_messages && critical && attack->criticalMessageId != -1) {
        combatAppend(text, combatMessageText(attack->criticalMessageId));
        // The critical text can be long, so the death gets a line of its own.
        if ((attack->defenderFlags & 0x80) != 0) {
            combatShow(text);
            int deathBase = defender == gDude ? (combatIsFemale(defender) ? 250 : 200)
                                              : (combatIsFemale(defender) ? 400 : 300);
            const char *death = combatMessageText(deathBase + 7);
            snprintf(text, sizeof(text), "%s %s", name, death != nullptr ? death : "");
        }
    } else {
        // Without a special critical text the effects are listed one after another.
        combatAddDamageFlagsDescription(text, attack->defenderFlags, defender);
    }
    combatShow(text);
}

// Tells the player what an attack did. It has to run before the damage is applied, since it leaves
// out anyone already dead.
void _combat_display(Attack *attack)
{
    char text[COMBAT_MESSAGE_SIZE];
    Object *attacker = attack->attacker;
    Object *defender = attack->defender;

    // A warning about a weapon too heavy for the player, counted as in the chance to hit, with 3
    // less for perk 106.
    if (attacker == gDude && attack->weapon != nullptr) {
        int required = weaponGetMinStrengthRequired(attack->weapon);
        if (perkGetRank(gDude, 106) != 0) {
            required -= 3;
        }
        if (required > critterGetStat(gDude, STAT_STRENGTH)) {
            combatFormat(text, 107);
            combatShow(text);
        }
    }

    bool hit = (attack->attackerFlags & 0x100) != 0;
    // A hit is told about the defender, a miss about the attacker.
    Object *subject = hit ? defender : attacker;
    const char *name = "";
    int base = 0;
    if (subject != nullptr) {
        base = combatSubjectBase(subject, &name);
    }

    if (defender != nullptr) {
        // Somebody other than the one aimed at was struck, so this is said before the damage.
        if (defender != attack->oops && hit) {
            if (attackObjectIsCritter(defender)) {
                if (attack->oops == gDude) {
                    combatFormat(text, base + 8, name);
                } else {
                    combatFormat(text, base + 9, name, objectGetName(attack->oops));
                }
            } else if (attacker != nullptr) {
                const char *attackerName;
                combatSubjectBase(attacker, &attackerName);
                int number = attacker == gDude ? (combatIsFemale(attacker) ? 565 : 515)
                                               : (combatIsFemale(attacker) ? 715 : 615);
                combatFormat(text, number, attackerName);
            }
            combatShow(text);
        }
        if (hit && attackObjectIsCritter(defender) && !critterIsDead(defender)) {
            combatDisplayDefender(attack, defender, name, base);
        }
    }

    if (attacker != nullptr && !critterIsDead(attacker)) {
        int flags = attack->attackerFlags;
        if (!hit) {
            int damage = attack->attackerDamage;
            if ((flags & 0x200) != 0) {
                if (damage <= 0) {
                    combatFormat(text, base + 14, name);
                } else if (damage == 1) {
                    combatFormat(text, base + 33, name);
                } else {
                    combatFormat(text, base + 34, name, damage);
                }
            } else {
                combatFormat(text, base + 15, name);
            }
            combatAddDamageFlagsDescription(text, flags, attacker);
            combatShow(text);
        }
        // The harm of a critical failure has been told just above and is not told twice.
        bool criticalFailure = (flags & 0x300) == 0x200;
        if (!criticalFailure && attack->attackerDamage > 0) {
            combatCopyDamageAmountDescription(text, attacker, attack->attackerDamage);
            combatAddDamageFlagsDescription(text, flags, attacker);
            combatShow(text);
        }
    }

    for (int index = 0; index < attack->extrasLength && index < 6; index++) {
        Object *extra = attack->extras[index];
        if (attackObjectIsCritter(extra) && !critterIsDead(extra)) {
            combatCopyDamageAmountDescription(text, extra, attack->extrasDamage[index]);
            combatAddDamageFlagsDescription(text, attack->extrasFlags[index], extra);
            combatShow(text);
        }
    }
}

// The one way from a critter to its record. Null outside a fight, and for a critter without a
// valid combat id.
static CombatAiInfo *aiInfoOf(Object *critter)
{
    if ((gCombatState & 0x01) == 0 || _aiInfoList == nullptr || critter == nullptr
        || critter->cid < 0 || critter->cid >= _list_total) {
        return nullptr;
    }
    return &_aiInfoList[critter->cid];
}

Object *aiInfoGetFriendlyDead(Object *critter)
{
    CombatAiInfo *info = aiInfoOf(critter);
    return info != nullptr ? info->friendlyDead : nullptr;
}

Object *aiInfoGetLastTarget(Object *critter)
{
    CombatAiInfo *info = aiInfoOf(critter);
    return info != nullptr ? info->lastTarget : nullptr;
}

Object *aiInfoGetLastItem(Object *critter)
{
    CombatAiInfo *info = aiInfoOf(critter);
    return info != nullptr ? info->lastItem : nullptr;
}

// Outside combat nothing is stored and the answer is 0.
static int aiInfoSlot(Object *critter, CombatAiInfo **infoPtr)
{
    *infoPtr = nullptr;
    // Three outcomes: 0 with a record, 0 with null outside a fight, and -1 for a critter that the
    // running fight has no record of.
    if ((gCombatState & 0x01) == 0) {
        return 0;
    }
    *infoPtr = aiInfoOf(critter);
    return *infoPtr != nullptr ? 0 : -1;
}

int aiInfoSetFriendlyDead(Object *critter, Object *dead)
{
    CombatAiInfo *info;
    if (aiInfoSlot(critter, &info) == -1 || (info != nullptr && dead == critter)) {
        return -1;
    }
    if (info != nullptr) {
        info->friendlyDead = dead;
    }
    return 0;
}

int aiInfoSetLastTarget(Object *critter, Object *target)
{
    CombatAiInfo *info;
    if (aiInfoSlot(critter, &info) == -1 || (info != nullptr && target == critter)) {
        return -1;
    }
    if (info != nullptr) {
        // A dead target is worth nothing to the AI, so null is kept instead.
        info->lastTarget = target != nullptr && critterIsDead(target) ? nullptr : target;
    }
    return 0;
}

int aiInfoSetLastItem(Object *critter, Object *item)
{
    (void)item;
    CombatAiInfo *info;
    if (aiInfoSlot(critter, &info) == -1) {
        return -1;
    }
    if (info != nullptr) {
        info->lastItem = nullptr;
    }
    return 0;
}

// Gives the place of the first critter with this id from start on, or count when there is none. A
// negative start counts as 0.
int _find_cid(int start, int cid, Object **list, int count)
{
    int index = start < 0 ? 0 : start;
    while (index < count && list[index]->cid != cid) {
        index++;
    }
    return index < count ? index : count;
}

// The removed critter takes the highest combat id with its record, so the ids of those still
// listed stay below _list_total and keep their records.
void _combat_delete_critter(Object *critter)
{
    if ((gCombatState & 0x01) == 0 || _list_total <= 0 || _combat_list == nullptr) {
        return;
    }
    int index = 0;
    while (index < _list_total && _combat_list[index] != critter) {
        index++;
    }
    if (index == _list_total) {
        return;
    }

    // Those behind move up by one, so the turn order of the others is unchanged, and the removed
    // critter goes to the last place.
    for (int place = index; place < _list_total - 1; place++) {
        _combat_list[place] = _combat_list[place + 1];
    }
    _combat_list[_list_total - 1] = critter;
    _list_total--;
    // The count of the stretch it stood in shrinks; the dead belong to neither.
    if (index < _list_com) {
        _list_com--;
    } else if (index < _list_com + _list_noncom) {
        _list_noncom--;
    }

    // With 5 critters and id 1 removed, the holder of id 4 takes id 1, the removed one takes 4,
    // and their two records change places. A critter that already had the highest id needs no
    // exchange.
    int last = _list_total;
    if (_aiInfoList != nullptr && critter->cid >= 0 && critter->cid < last) {
        for (int place = 0; place < _list_total; place++) {
            if (_combat_list[place]->cid == last) {
                CombatAiInfo info = _aiInfoList[critter->cid];
                _aiInfoList[critter->cid] = _aiInfoList[last];
                _aiInfoList[last] = info;
                _combat_list[place]->cid = critter->cid;
                critter->cid = last;
                break;
            }
        }
    }

    // The critter leaves the fight as if it had ended for it.
    critter->data.critter.ap = 0;
    objectClearOutline(critter, nullptr);
    critter->data.critter.whoHitMe = nullptr;
    _combatai_delete_critter(critter);
}

static void attackForgetObject(Attack *attack, Object *object)
{
    for (Object **field :
        { &attack->attacker, &attack->weapon, &attack->defender, &attack->oops }) {
        if (*field == object) {
            *field = nullptr;
        }
    }
    for (Object *&extra : attack->extras) {
        if (extra == object) {
            extra = nullptr;
        }
    }
}

// To be called before an object is freed. It clears each pointer to it held by the list, the AI
// records, the three attacks, the start data and the single pointers.
void combatForgetObject(Object *object)
{
    // First, because it moves the critter behind _list_total, where the loop below finds it.
    _combat_delete_critter(object);
    if (_combat_list != nullptr) {
        // The removed critter waits past the count; its slot keeps nothing freed.
        for (int index = _list_total; index < _combat_list_capacity; index++) {
            if (_combat_list[index] == object) {
                _combat_list[index] = nullptr;
            }
        }
    }
    if (_aiInfoList != nullptr) {
        // Runs over the capacity, not the present count, since records of removed critters are
        // still there.
        for (int index = 0; index < _combat_list_capacity; index++) {
            CombatAiInfo *info = &_aiInfoList[index];
            for (Object **field : { &info->friendlyDead, &info->lastTarget, &info->lastItem }) {
                if (*field == object) {
                    *field = nullptr;
                }
            }
        }
    }
    for (Attack *attack : { &_main_ctd, &_shoot_ctd, &_explosion_ctd }) {
        attackForgetObject(attack, object);
    }
    if (_gcsd != nullptr) {
        if (_gcsd->attacker == object) {
            _gcsd->attacker = nullptr;
        }
        if (_gcsd->defender == object) {
            _gcsd->defender = nullptr;
        }
    }
    for (Object **held : { &_combat_turn_obj, &_combat_ending_guy, &gCalledShotCritter }) {
        if (*held == object) {
            *held = nullptr;
        }
    }
}

static int objectIdOrNone(Object *object)
{
    return object != nullptr ? object->id : -1;
}

// Writes the state, and for a running fight seven counts, the combat ids in list order and a
// record for each critter. combatLoadRecord reads them in the same order, so both must change
// together.
int combatSave(XFile *stream)
{
    if (fileWriteInt32(stream, gCombatState) == -1) {
        return -1;
    }
    if ((gCombatState & 0x01) == 0) {
        return 0;
    }
    if (_aiInfoList == nullptr || _combat_list == nullptr) {
        return -1;
    }

    // _combat_turn_running is written to keep its place in the record; a load does not use it.
    int counts[7] = { _combat_turn_running, _combat_free_move, _combat_exps, _list_com,
        _list_noncom, _list_total, gDude->cid };
    for (int value : counts) {
        if (fileWriteInt32(stream, value) == -1) {
            return -1;
        }
    }
    // The ids in list order are what lets a load rebuild the turn order from the critters on the
    // map.
    for (int index = 0; index < _list_total; index++) {
        if (fileWriteInt32(stream, _combat_list[index]->cid) == -1) {
            return -1;
        }
    }
    // A load numbers the critters by place, so the records go in list order.
    for (int index = 0; index < _list_total; index++) {
        CombatAiInfo *info = aiInfoOf(_combat_list[index]);
        CombatAiInfo none = { nullptr, nullptr, nullptr, 0 };
        if (info == nullptr) {
            info = &none;
        }
        if (fileWriteInt32(stream, objectIdOrNone(info->friendlyDead)) == -1
            || fileWriteInt32(stream, objectIdOrNone(info->lastTarget)) == -1
            || fileWriteInt32(stream, objectIdOrNone(info->lastItem)) == -1
            || fileWriteInt32(stream, info->lastMove) == -1) {
            return -1;
        }
    }
    return 0;
}

// -1 names nothing; any other id must name a critter or an item, of the type when the save gave
// the id to more than one object.
static int combatLoadObject(XFile *stream, Object **objectPtr, int type)
{
    int id;
    if (fileReadInt32(stream, &id) == -1) {
        return -1;
    }
    *objectPtr = nullptr;
    if (id == -1) {
        return 0;
    }
    Object *object = objectFromSave(id, type, -1);
    if (object != nullptr && pidGetType(object->pid) != PROTO_TYPE_CRITTER
        && pidGetType(object->pid) != PROTO_TYPE_ITEM) {
        object = nullptr;
    }
    *objectPtr = object;
    if (*objectPtr == nullptr) {
        debugPrint("\ncombat_load: no object with id %d", id);
        return -1;
    }
    return 0;
}

static int combatLoadRecord(XFile *stream);

int combatLoad(XFile *stream)
{
    // The work is done in combatLoadRecord; this wrapper exists for its many ways to fail.
    int rc = combatLoadRecord(stream);
    if (rc == -1) {
        // Ids the refused record would have resolved must not stay bare numbers.
        objectResolveAttackerIds();
    }
    return rc;
}

static int combatLoadRecord(XFile *stream)
{
    int state;
    if (fileReadInt32(stream, &state) == -1) {
        return -1;
    }

    // No fight was running, so the state is all there is in the record.
    if ((state & 0x01) == 0) {
        gCombatState = state;
        objectResolveAttackerIds();
        return 0;
    }

    int counts[7];
    for (int &value : counts) {
        if (fileReadInt32(stream, &value) == -1) {
            return -1;
        }
    }
    int freeMove = counts[1];
    int exps = counts[2];
    int listCom = counts[3];
    int listNoncom = counts[4];
    int listTotal = counts[5];
    int dudeCid = counts[6];
    // The counts index the list, so they are checked before use. Taking listCom from the total
    // avoids adding two numbers from the file, which could overflow.
    if (listCom < 0 || listNoncom < 0 || listTotal <= 0 || listCom > listTotal
        || listNoncom > listTotal - listCom || dudeCid < 0 || dudeCid >= listTotal) {
        debugPrint("\ncombat_load: bad counts");
        return -1;
    }

    Object **list = nullptr;
    // The save holds ids, not critters. The list is made anew from the map and must have as many
    // entries as the record.
    int count = objectListCreate(-1, gElevation, OBJ_TYPE_CRITTER, &list);
    if (count != listTotal) {
        if (count > 0) {
            objectListFree(list);
        }
        debugPrint("\ncombat_load: %d critters on the map, %d in the record", count, listTotal);
        return -1;
    }
    // Given before the ids are matched, since the list is searched by them below.
    gDude->cid = dudeCid;

    for (int index = 0; index < listTotal; index++) {
        Object *critter = list[index];
        // The map loader may have turned the id into its critter already.
        Object *word = critter->data.critter.whoHitMe;
        // Before this, the field may hold a combat id in place of a pointer. Either way it is
        // taken back to an id and looked up in the new list; an id that nobody has gives null.
        int cid = objectIsLive(word) ? word->cid : objectAttackerCidFromWord(word);
        Object *whoHitMe = nullptr;
        if (cid != -1) {
            int place = _find_cid(0, cid, list, listTotal);
            whoHitMe = place < listTotal ? list[place] : nullptr;
        }
        critter->data.critter.whoHitMe = whoHitMe;
    }

    // Rebuilds the saved order. Places before index are settled, so the search starts there. With
    // ids 0, 1, 2 on the map and 2, 0, 1 in the record, the first swap gives 2, 1, 0 and the
    // second 2, 0, 1.
    for (int index = 0; index < listTotal; index++) {
        int cid;
        int place;
        if (fileReadInt32(stream, &cid) == -1
            || (place = _find_cid(index, cid, list, listTotal)) == listTotal) {
            objectListFree(list);
            return -1;
        }
        Object *swap = list[index];
        list[index] = list[place];
        list[place] = swap;
    }
    // The ids the save gave, when they number the places once each, as the fight left them; else
    // each critter's place.
    std::vector<bool> numbered(listTotal);
    bool kept = true;
    for (int index = 0; index < listTotal && kept; index++) {
        const int cid = list[index]->cid;
        // An id out of range or used twice would make two critters share a record or reach past
        // the end.
        kept = cid >= 0 && cid < listTotal && !numbered[cid];
        if (kept) {
            numbered[cid] = true;
        }
    }
    // Runs only when the check failed, and then numbers everybody by place.
    for (int index = 0; index < listTotal && !kept; index++) {
        list[index]->cid = index;
    }

    // Held apart until the last value is read, so a damaged record does not replace the list in
    // use.
    CombatAiInfo *infos = (CombatAiInfo *)calloc((size_t)listTotal, sizeof(*infos));
    if (infos == nullptr) {
        objectListFree(list);
        return -1;
    }
    for (int index = 0; index < listTotal; index++) {
        // The records come in list order but are stored under the critter's id, where aiInfoOf
        // looks.
        CombatAiInfo *info = &infos[list[index]->cid];
        if (combatLoadObject(stream, &info->friendlyDead, PROTO_TYPE_CRITTER) == -1
            || combatLoadObject(stream, &info->lastTarget, PROTO_TYPE_CRITTER) == -1
            || combatLoadObject(stream, &info->lastItem, PROTO_TYPE_ITEM) == -1
            || fileReadInt32(stream, &info->lastMove) == -1) {
            free(infos);
            objectListFree(list);
            return -1;
        }
    }

    // Everything has been read, so the old list can go and nothing below fails.
    if (_combat_list != nullptr) {
        objectListFree(_combat_list);
    }
    free(_aiInfoList);
    _combat_list = list;
    _aiInfoList = infos;
    _list_com = listCom;
    _list_noncom = listNoncom;
    _list_total = listTotal;
    _combat_list_capacity = listTotal;
    // No animation survives a load: a stored count would keep the turn waiting forever.
    _combat_turn_running = 0;
    _combat_free_move = freeMove;
    _combat_exps = exps;
    gCombatState = state;
    // Needs the new list and counts. The player is named because it is his turn that _combat takes
    // up again.
    _combat_begin_extra(gDude);
    return 0;
}

// The player's attacks, the called-shot window and the target outlines.

static constexpr int CALLED_SHOT_WIDTH = 504;
static constexpr int CALLED_SHOT_HEIGHT = 309;
static constexpr int CALLED_SHOT_ROWS = 4;
static constexpr int CALLED_SHOT_BACKGROUND = 118;
static constexpr int CALLED_SHOT_PICTURE_ANIMATION = 64;
static constexpr int CALLED_SHOT_FONT = 101;
static constexpr int CALLED_SHOT_NAME_FLAGS = 0x3000000;
static constexpr int TO_HIT_DIGITS = 82;
static constexpr int TO_HIT_DIGIT_WIDTH = 9;
static constexpr int TO_HIT_DIGIT_HEIGHT = 17;
static constexpr int TO_HIT_DASH_X = 108;
static constexpr int TO_HIT_DASH_WIDTH = 6;
static constexpr int OUTLINE_HOSTILE = 1;
static constexpr int OUTLINE_FRIENDLY = 8;
static constexpr int OUTLINE_OBSTRUCTED = 32;
static constexpr int OUTLINE_LOS_MAX_HOPS = 64;  // critters passed on one line of fire

// Location numbers by row. The right column has its own table, and a button code of 4 or more
// points into it.
static const int _hit_loc_left[CALLED_SHOT_ROWS] = { 0, 6, 2, 4 };
static const int _hit_loc_right[CALLED_SHOT_ROWS] = { 3, 7, 1, 5 };
// The row heights are kept with an offset: the code takes off 86 for text and digits and 90 for
// the buttons.
static const int _call_ty[CALLED_SHOT_ROWS] = { 122, 188, 251, 316 };

static void combatShowFormatted(int number, int value)
{
    MessageListItem item;
    item.number = number;
    if (!messageListGetItem(&gCombatMessageList, &item)) {
        return;
    }
    char text[80];
    messageFormat(text, sizeof(text), item.text, value);
    displayMonitorAddMessage(text);
}

// The checks of a player's attack in their order; true when it may go ahead.
static bool combatPlayerMayAttack(Object *target, int hitMode, bool aiming)
{
    // Code 0 passes. Each of the others shows its own message, and an empty weapon also makes its
    // sound.
    switch (_combat_check_bad_shot(gDude, target, hitMode, aiming)) {
        case 0:
            return true;
        case 1: {
            combatShowMessage(101);
            Object *weapon = critterGetWeaponForHitMode(gDude, hitMode);
            soundPlayFile(sfxBuildWeaponName(2, weapon, hitMode, nullptr));
            return false;
        }
        case 2:
            combatShowMessage(102);
            return false;
        case 3:
            combatShowFormatted(100, weaponGetActionPointCost(gDude, hitMode, aiming));
            return false;
        case 5:
            combatShowMessage(104);
            return false;
        case 6:
            combatShowMessage(106);
            return false;
        case 7:
            combatShowMessage(105);
            return false;
        default:
            return false;  // a dead target: nothing to say
    }
}

// Draws an art frame into the window buffer at x, y, cut to width x height. False when the art
// cannot be locked.
static bool calledShotBlitArt(int fid, unsigned char *buffer, int x, int y, int width, int height)
{
    CacheEntry *handle;
    int artWidth;
    int artHeight;
    unsigned char *data = artLockFrameDataReturningSize(fid, &handle, &artWidth, &artHeight);
    if (data == nullptr) {
        return false;
    }
    // Cut to the smaller of the art and the room for it, so large art cannot run over the window's
    // edge.
    blitBufferToBuffer(data, std::min(artWidth, width), std::min(artHeight, height), artWidth,
        buffer + y * CALLED_SHOT_WIDTH + x, CALLED_SHOT_WIDTH);
    artUnlock(handle);
    return true;
}

// buffer points at the spot inside the called-shot window, whose width is the step from one line
// to the next. A negative chance shows two dashes, others two digits, so 7 appears as 07.
void _print_tohit(unsigned char *buffer, int value)
{
    CacheEntry *handle;
    int stripWidth;
    int stripHeight;
    int fid = buildFid(OBJ_TYPE_INTERFACE, TO_HIT_DIGITS, 0, 0, 0);
    unsigned char *strip = artLockFrameDataReturningSize(fid, &handle, &stripWidth, &stripHeight);
    if (strip == nullptr) {
        return;
    }
    // A strip too small for the glyphs is bad data: nothing is drawn from it.
    if (stripWidth >= 10 * TO_HIT_DIGIT_WIDTH && stripWidth >= TO_HIT_DASH_X + TO_HIT_DASH_WIDTH
        && stripHeight >= TO_HIT_DIGIT_HEIGHT) {
        if (value < 0) {
            for (int place = 0; place < 2; place++) {
                blitBufferToBuffer(strip + TO_HIT_DASH_X, TO_HIT_DASH_WIDTH, TO_HIT_DIGIT_HEIGHT,
                    stripWidth, buffer + place * TO_HIT_DIGIT_WIDTH, CALLED_SHOT_WIDTH);
            }
        } else {
            int digits[2] = { value / 10 % 10, value % 10 };
            for (int place = 0; place < 2; place++) {
                blitBufferToBuffer(strip + digits[place] * TO_HIT_DIGIT_WIDTH, TO_HIT_DIGIT_WIDTH,
                    TO_HIT_DIGIT_HEIGHT, stripWidth, buffer + place * TO_HIT_DIGIT_WIDTH,
                    CALLED_SHOT_WIDTH);
            }
        }
    }
    artUnlock(handle);
}

// index: a row button's code, 0..3 the left column and 4..7 the right one.
void _draw_loc_(int index, int color)
{
    // Mouse callbacks may come with the window already closed or with a code that is no row.
    if (gCalledShotWindow == -1 || gCalledShotCritter == nullptr || index < 0
        || index >= 2 * CALLED_SHOT_ROWS) {
        return;
    }
    int row = index % CALLED_SHOT_ROWS;
    bool left = index < CALLED_SHOT_ROWS;
    int location = left ? _hit_loc_left[row] : _hit_loc_right[row];
    MessageListItem item;
    item.number = 1000 + 10 * _art_alias_num(gCalledShotCritter->fid & 0xFFF) + location;
    if (!messageListGetItem(&gCombatMessageList, &item)) {
        return;
    }
    // The left names start at 74; the right ones end at 431, so their start depends on the width
    // of the text.
    int x = left ? 74 : 431 - fontGetStringWidth(item.text);
    windowDrawText(
        gCalledShotWindow, item.text, 0, x, _call_ty[row] - 86, color | CALLED_SHOT_NAME_FLAGS);
}

// Draws the name under the mouse in another colour; _draw_loc_off sets it back when the mouse
// leaves.
void _draw_loc_on_(int buttonId, int code)
{
    (void)buttonId;
    _draw_loc_(code, _colorTable[0x7C00]);
    windowRefresh(gCalledShotWindow);
}

void _draw_loc_off(int buttonId, int code)
{
    (void)buttonId;
    _draw_loc_(code, _colorTable[0x3E0]);
    windowRefresh(gCalledShotWindow);
}

// The window's parts; false when the background or the cancel button's art is missing.
static bool calledShotBuild(
    Object *critter, int hitMode, CacheEntry **upHandle, CacheEntry **downHandle)
{
    unsigned char *buffer = windowGetBuffer(gCalledShotWindow);
    // The background comes first, since everything else is drawn over it.
    if (!calledShotBlitArt(buildFid(OBJ_TYPE_INTERFACE, CALLED_SHOT_BACKGROUND, 0, 0, 0), buffer, 0,
            0, CALLED_SHOT_WIDTH, CALLED_SHOT_HEIGHT)) {
        return false;
    }
    // A critter without this picture still gets its window, so the result is not looked at.
    calledShotBlitArt(
        buildFid(OBJ_TYPE_CRITTER, critter->fid & 0xFFF, CALLED_SHOT_PICTURE_ANIMATION, 0, 0),
        buffer, 168, 31, 170, 225);

    // The handles go back to the caller even when one of the two is missing, because it is the
    // caller who unlocks them.
    unsigned char *up = artLockFrameData(buildFid(OBJ_TYPE_INTERFACE, 8, 0, 0, 0), 0, 0, upHandle);
    unsigned char *down =
        artLockFrameData(buildFid(OBJ_TYPE_INTERFACE, 9, 0, 0, 0), 0, 0, downHandle);
    if (up == nullptr || down == nullptr) {
        return false;
    }
    int cancel = buttonCreate(
        gCalledShotWindow, 210, 268, 15, 16, -1, -1, -1, KEY_ESCAPE, up, down, nullptr, 0);
    if (cancel != -1) {
        buttonSetCallbacks(cancel, _gsound_red_butt_press, _gsound_red_butt_release);
    }

    // The text width used by _draw_loc_ depends on this font. The caller puts the old one back.
    fontSetCurrent(CALLED_SHOT_FONT);
    for (int row = 0; row < CALLED_SHOT_ROWS; row++) {
        const int *columns[2] = { _hit_loc_left, _hit_loc_right };
        const int xs[2] = { 33, 453 };
        const int buttonXs[2] = { 33, 341 };
        for (int column = 0; column < 2; column++) {
            // The chance shown is worked out as in a real attack with this location, critters in
            // the line included.
            int toHit = attackDetermineToHit(
                gDude, gDude->tile, critter, columns[column][row], hitMode, true);
            _print_tohit(buffer + (_call_ty[row] - 86) * CALLED_SHOT_WIDTH + xs[column], toHit);
            // 0 to 3 for the left column and 4 to 7 for the right: row 2 on the right is 6, which
            // stands for location _hit_loc_right[2], or 1.
            int code = row + column * CALLED_SHOT_ROWS;
            int button = buttonCreate(gCalledShotWindow, buttonXs[column], _call_ty[row] - 90, 128,
                20, code, code, -1, code, nullptr, nullptr, nullptr, 0);
            if (button != -1) {
                buttonSetMouseCallbacks(button, _draw_loc_on_, _draw_loc_off, nullptr, nullptr);
            }
            _draw_loc_(code, _colorTable[0x3E0]);
        }
    }
    return true;
}

// Opens the window and waits for a choice. 0 with the location filled in, or -1 when it was
// cancelled or could not be built, and then the location is untouched.
int calledShotSelectHitLocation(Object *critter, int *hitLocationPtr, int hitMode)
{
    if (critter == nullptr || hitLocationPtr == nullptr) {
        return -1;
    }
    int x = (screenGetWidth() - CALLED_SHOT_WIDTH) / 2;
    int y = screenGetHeight() == 480 ? 20 : (screenGetHeight() - 410) / 2;
    gCalledShotWindow =
        windowCreate(x, y, CALLED_SHOT_WIDTH, CALLED_SHOT_HEIGHT, _colorTable[0], WINDOW_MODAL);
    if (gCalledShotWindow == -1) {
        return -1;
    }
    // Needed before the window is built, as the names are drawn through _draw_loc_.
    gCalledShotCritter = critter;
    int oldFont = fontGetCurrent();
    CacheEntry *upHandle = nullptr;
    CacheEntry *downHandle = nullptr;
    bool built = calledShotBuild(critter, hitMode, &upHandle, &downHandle);

    int code = -1;
    if (built) {
        windowRefresh(gCalledShotWindow);
        // The window needs working controls. If they were blocked before, they are blocked again
        // afterwards.
        bool uiWasDisabled = gameUiIsDisabled();
        if (uiWasDisabled) {
            gameUiEnable();
        }
        _gmouse_disable(0);
        gameMouseSetCursor(GAME_MOUSE_CURSOR_ARROW);
        for (;;) {
            sharedFpsLimiter.mark();
            int key = inputGetInput();
            if (key >= 0 && key < 2 * CALLED_SHOT_ROWS) {
                code = key;
                soundPlayFile("icsxxxx1");
                break;
            }
            // A wish to quit closes the window too, or the game could not be left from here.
            if (key == KEY_ESCAPE || _game_user_wants_to_quit != 0) {
                break;
            }
            renderPresent();
            sharedFpsLimiter.throttle();
        }
        _gmouse_enable();
        if (uiWasDisabled) {
            gameUiDisable(0);
        }
    }

    if (oldFont != -1) {
        fontSetCurrent(oldFont);
    }
    // The window goes before the art is unlocked, because its cancel button still uses those
    // pictures.
    windowDestroy(gCalledShotWindow);
    if (upHandle != nullptr) {
        artUnlock(upHandle);
    }
    if (downHandle != nullptr) {
        artUnlock(downHandle);
    }
    gCalledShotWindow = -1;
    gCalledShotCritter = nullptr;
    if (code == -1) {
        return -1;
    }
    *hitLocationPtr =
        code < CALLED_SHOT_ROWS ? _hit_loc_left[code] : _hit_loc_right[code - CALLED_SHOT_ROWS];
    return 0;
}

// The player's click on a target. Outside a fight it starts one, inside a fight it attacks, and it
// returns 0 whatever happens.
int _combat_attack_this(Object *target)
{
    if (target == nullptr || (gCombatState & COMBAT_STATE_PLAYER_TURN) == 0) {
        return 0;
    }
    int hitMode;
    bool aiming;
    if (interfaceGetCurrentHitMode(&hitMode, &aiming) == -1) {
        return 0;
    }
    if (combatFidType(target->fid) == OBJ_TYPE_CRITTER && critterIsDead(target)) {
        return 0;
    }
    if (!combatPlayerMayAttack(target, hitMode, aiming)) {
        return 0;
    }

    // No attack is made here. _combat comes back to this function in the opening turn, with the
    // running bit set, and then the attack follows.
    if ((gCombatState & COMBAT_STATE_RUNNING) == 0) {
        // All bonuses are zero and the upper limit is as high as it goes, so the player gains
        // nothing by striking first. The data lives on this stack frame, which outlasts the fight.
        CombatStartData data {};
        data.attacker = gDude;
        data.defender = target;
        data.maxDamage = INT_MAX;
        _combat(&data);
        return 0;
    }

    int location = HIT_LOCATION_UNCALLED;
    // Only critters have locations to choose. Closing the window calls off the attack at no cost.
    if (aiming && combatFidType(target->fid) == OBJ_TYPE_CRITTER
        && calledShotSelectHitLocation(target, &location, hitMode) == -1) {
        return 0;
    }
    _combat_attack(gDude, target, hitMode, location);
    return 0;
}

// The player's line of fire to the critter, passing the critters on it: true when something
// else stops it.
static bool combatLineOfFireBlocked(Object *critter)
{
    int from = gDude->tile;
    Object *passed = nullptr;
    // The limit ends the walk when critters keep turning up, and the line then counts as open.
    for (int hop = 0; hop < OUTLINE_LOS_MAX_HOPS; hop++) {
        Object *blocker = passed;
        _make_straight_path_func(
            gDude, from, critter->tile, nullptr, &blocker, 32, _obj_shoot_blocking_at);
        if (blocker == nullptr || blocker == critter) {
            return false;
        }
        if (combatFidType(blocker->fid) != OBJ_TYPE_CRITTER) {
            return true;
        }
        from = blocker->tile;
        // A large critter would be met again at its own edge, so the next stretch starts one hex
        // nearer the target.
        if ((blocker->flags & OBJECT_MULTI_HEX) != 0) {
            from = tileGetTileInDirection(from, tileGetRotationTo(from, critter->tile), 1);
        }
        passed = blocker;
    }
    return false;
}

static void combatRebuildOutline(Object *critter, int kind)
{
    objectClearOutline(critter, nullptr);
    objectSetOutline(critter, kind, nullptr);
}

// Picks one of three outlines: hostile or friendly with a clear line, obstructed when blocked but
// near enough to notice, none when blocked and far. Callers pass show to have it visible at once.
void _combat_update_critter_outline_for_los(Object *critter, bool show)
{
    if (critter == nullptr || critter == gDude || combatFidType(critter->fid) != OBJ_TYPE_CRITTER
        || critterIsDead(critter)) {
        return;
    }
    int kind = (int)(critter->outline & OUTLINE_TYPE_MASK);
    if (!combatLineOfFireBlocked(critter)) {
        // A critter with one of the two open-line outlines keeps it; a new one is made only when
        // the kind has to change.
        if (kind != OUTLINE_HOSTILE && kind != OUTLINE_FRIENDLY) {
            combatRebuildOutline(critter,
                critter->data.critter.team == gDude->data.critter.team ? OUTLINE_FRIENDLY
                                                                       : OUTLINE_HOSTILE);
        }
    } else {
        // Five hexes for each point of the player's Perception, half of that for a critter like
        // glass: Perception 6 notices at 30 hexes, or at 15.
        int reach = 5 * critterGetStat(gDude, STAT_PERCEPTION);
        if ((critter->flags & OBJECT_TRANS_GLASS) != 0) {
            reach /= 2;
        }
        if (objectGetDistanceBetween(gDude, critter) <= reach) {
            if (kind != OUTLINE_OBSTRUCTED) {
                combatRebuildOutline(critter, OUTLINE_OBSTRUCTED);
            }
        } else if (kind != OUTLINE_OBSTRUCTED) {
            objectClearOutline(critter, nullptr);
            return;
        }
    }
    if (show) {
        objectEnableOutline(critter, nullptr);
    } else {
        // The outline stays chosen but hidden, ready to be switched on.
        objectDisableOutline(critter, nullptr);
    }
}

// The critters of the running fight, or of the elevation; count -1 when they cannot be listed.
static int combatOutlineCritters(Object ***listPtr, bool *ownedPtr)
{
    // The fight's own list is lent and must not be freed, while the other is made for the call and
    // belongs to the caller. ownedPtr tells which it is.
    if ((gCombatState & COMBAT_STATE_RUNNING) != 0) {
        *listPtr = _combat_list;
        *ownedPtr = false;
        return _list_total;
    }
    *listPtr = nullptr;
    *ownedPtr = true;
    return objectListCreate(-1, gElevation, OBJ_TYPE_CRITTER, listPtr);
}

// Does nothing unless highlighting is wanted and the crosshair is up, so callers need not check
// both.
void _combat_outline_on()
{
    if (settings.preferences.target_highlight == 0
        || gameMouseGetMode() != GAME_MOUSE_MODE_CROSSHAIR) {
        return;
    }
    Object **list;
    bool owned;
    int count = combatOutlineCritters(&list, &owned);
    for (int index = 0; index < count; index++) {
        _combat_update_critter_outline_for_los(list[index], true);
    }
    // Only a list that was really made is given back; a count of 0 or -1 brought none.
    if (owned && count > 0) {
        objectListFree(list);
    }
    tileWindowRefresh();
}

void _combat_outline_off()
{
    Object **list;
    bool owned;
    int count = combatOutlineCritters(&list, &owned);
    for (int index = 0; index < count; index++) {
        objectDisableOutline(list[index], nullptr);
        // Outside a fight the outlines are removed altogether. Inside one they are only hidden, so
        // their kind is still known when they come back.
        if (owned) {
            objectClearOutline(list[index], nullptr);
        }
    }
    if (owned && count > 0) {
        objectListFree(list);
    }
    tileWindowRefresh();
}

// Called after the preference may have changed. During a fight the outlines follow at once; in
// peace only the new value is noted.
void _combat_highlight_change()
{
    int preference = settings.preferences.target_highlight;
    if (preference != _combat_highlight && (gCombatState & COMBAT_STATE_RUNNING) != 0) {
        if (preference == 0) {
            _combat_outline_off();
        } else if (_combat_highlight == 0 && gameMouseGetMode() == GAME_MOUSE_MODE_CROSSHAIR) {
            _combat_outline_on();
        }
    }
    _combat_highlight = preference;
}
