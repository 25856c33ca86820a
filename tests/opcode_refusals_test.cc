// Hostile arguments to the game and korva opcodes: a value an opcode refuses or clamps leaves a
// line of its own in the log, and the call's result stays what it was.
#include <algorithm>
#include <limits.h>
#include <regex>
#include <set>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "db.h"
#include "debug_capture.h"
#include "frm_writer.h"
#include "interpreter_extra.h"
#include "korva_arrays.h"
#include "korva_global_vars.h"
#include "korva_object_lists.h"
#include "korva_opcodes.h"
#include "object.h"
#include "opcodes_fixture.h"
#include "party_member.h"

using namespace opcodes_fixture;

namespace {

enum Hostile {
    LOW,   // -1 for a number, an object destroyed before the call, a name of 400 characters
    HIGH,  // INT_MAX for a number (3e38 for a float)
};

// Which hostile values of a row leave a line of their own.
enum Logs {
    BOTH,
    LOW_ONLY,
    HIGH_ONLY,
    NONE,
};

// One argument of one opcode: the results at the low and the high value as text ("" for none,
// a number, "null" or "object", a quoted string; "*" for any), and which of them are logged.
// Rows that log nothing say why the value is taken as it is.
struct Row {
    uint16_t opcode;
    int position;
    const char *low;
    const char *high;  // null for an object or a string
    Logs logs;
    const char *taken = nullptr;
};

// Why values are taken as they are.
constexpr const char *ANY_VALUE = "any value is the script's own (a variable, an amount, a time)";
constexpr const char *UNUSED = "the argument is unused";
constexpr const char *BITS = "a set of flag bits, or a switch: every value means something";
constexpr const char *SEARCH = "a pid or key looked for: none found is an answer";
constexpr const char *BY_CODE = "its meaning depends on the code: each code checks its own";
constexpr const char *TEXT = "any text";
constexpr const char *ARITHMETIC = "arithmetic on any value";
constexpr const char *LATER = "stored as given and checked where it is used";
constexpr const char *ALIKE = "the call logs alike for every value (not built, or no dialogue)";

constexpr const char *THE_LONG_NAME = "the long name";  // the hostile name itself, quoted

const Row kRows[] = {
    { 0x80A1, 0, "", "", LOW_ONLY, "experience up to INT_MAX is held whole" },  // opGiveExpPoints
    { 0x80A2, 0, "", "", NONE, ANY_VALUE },                                     // opScrReturn
    { 0x80A3, 0, "", nullptr, BOTH },                                           // opPlaySfx
    { 0x80A4, 0, "\"Guard\"", nullptr, BOTH },                                  // opGetObjectName
    { 0x80A5, 0, "\"\"", nullptr, BOTH },                        // opSfxBuildOpenName
    { 0x80A5, 1, "\"\"", "\"\"", BOTH },                         // opSfxBuildOpenName
    { 0x80A6, 0, "0", "0", BOTH },                               // opGetPcStat
    { 0x80A7, 0, "null", "null", BOTH },                         // opTileGetObjectWithPid
    { 0x80A7, 1, "null", "null", BOTH },                         // opTileGetObjectWithPid
    { 0x80A7, 2, "null", "null", NONE, SEARCH },                 // opTileGetObjectWithPid
    { 0x80A8, 0, "", "", BOTH },                                 // opSetMapStart
    { 0x80A8, 1, "", "", BOTH },                                 // opSetMapStart
    { 0x80A8, 2, "", "", BOTH },                                 // opSetMapStart
    { 0x80A8, 3, "", "", BOTH },                                 // opSetMapStart
    { 0x80A9, 0, "", "", BOTH },                                 // opOverrideMapStart
    { 0x80A9, 1, "", "", BOTH },                                 // opOverrideMapStart
    { 0x80A9, 2, "", "", BOTH },                                 // opOverrideMapStart
    { 0x80A9, 3, "", "", BOTH },                                 // opOverrideMapStart
    { 0x80AA, 0, "0", nullptr, BOTH },                           // opHasSkill
    { 0x80AA, 1, "-5", "-5", BOTH },                             // opHasSkill
    { 0x80AB, 0, "0", nullptr, BOTH },                           // opUsingSkill
    { 0x80AB, 1, "0", "0", BOTH },                               // opUsingSkill
    { 0x80AC, 0, "0", nullptr, BOTH },                           // opRollVsSkill
    { 0x80AC, 1, "1", "1", BOTH },                               // opRollVsSkill
    { 0x80AC, 2, "*", "*", NONE, ANY_VALUE },                    // opRollVsSkill
    { 0x80AD, 0, "0", "0", NONE, ALIKE },                        // opSkillContest
    { 0x80AD, 1, "0", "0", NONE, ALIKE },                        // opSkillContest
    { 0x80AD, 2, "0", "0", NONE, ALIKE },                        // opSkillContest
    { 0x80AE, 0, "0", nullptr, BOTH },                           // opDoCheck
    { 0x80AE, 1, "0", "0", BOTH },                               // opDoCheck
    { 0x80AE, 2, "*", "2", HIGH_ONLY, ANY_VALUE },               // opDoCheck
    { 0x80AF, 0, "-1", "-1", BOTH },                             // opSuccess
    { 0x80B0, 0, "-1", "-1", BOTH },                             // opCritical
    { 0x80B1, 0, "0", "0", NONE, UNUSED },                       // opHowMuch
    { 0x80B2, 0, "", "", BOTH },                                 // opMarkAreaKnown
    { 0x80B2, 1, "", "", BOTH },                                 // opMarkAreaKnown
    { 0x80B2, 2, "", "", BOTH },                                 // opMarkAreaKnown
    { 0x80B3, 0, "0", "0", NONE, UNUSED },                       // opReactionInfluence
    { 0x80B3, 1, "0", "0", NONE, UNUSED },                       // opReactionInfluence
    { 0x80B3, 2, "0", "0", NONE, UNUSED },                       // opReactionInfluence
    { 0x80B4, 0, "*", "*", HIGH_ONLY, "a bound of the range" },  // opRandom
    { 0x80B4, 1, "*", "*", LOW_ONLY, "a bound of the range" },   // opRandom
    { 0x80B5, 0, "0", "0", NONE, ALIKE },                        // opRollDice
    { 0x80B5, 1, "0", "0", NONE, ALIKE },                        // opRollDice
    { 0x80B6, 0, "-1", nullptr, BOTH },                          // opMoveTo
    { 0x80B6, 1, "-1", "-1", BOTH },                             // opMoveTo
    { 0x80B6, 2, "-1", "-1", BOTH },                             // opMoveTo
    { 0x80B7, 0, "null", "null", BOTH },                         // opCreateObject
    { 0x80B7, 1, "object", "null", HIGH_ONLY, "-1 places the object on no hex" },  // opCreateObject
    { 0x80B7, 2, "null", "null", BOTH },                                           // opCreateObject
    { 0x80B7, 3, "object", "object", HIGH_ONLY, "-1 attaches no script" },         // opCreateObject
    { 0x80B8, 0, "", nullptr, NONE, TEXT },                                        // opDisplayMsg
    { 0x80BA, 0, "0", nullptr, BOTH },               // opObjectIsCarryingObjectWithPid
    { 0x80BA, 1, "0", "0", NONE, SEARCH },           // opObjectIsCarryingObjectWithPid
    { 0x80BB, 0, "0", "0", BOTH },                   // opTileContainsObjectWithPid
    { 0x80BB, 1, "0", "0", BOTH },                   // opTileContainsObjectWithPid
    { 0x80BB, 2, "0", "0", NONE, SEARCH },           // opTileContainsObjectWithPid
    { 0x80C1, 0, "-1", "-1", BOTH },                 // opGetLocalVar
    { 0x80C2, 0, "", "", BOTH },                     // opSetLocalVar
    { 0x80C2, 1, "", "", NONE, ANY_VALUE },          // opSetLocalVar
    { 0x80C3, 0, "-1", "-1", BOTH },                 // opGetMapVar
    { 0x80C4, 0, "", "", BOTH },                     // opSetMapVar
    { 0x80C4, 1, "", "", NONE, ANY_VALUE },          // opSetMapVar
    { 0x80C5, 0, "0", "0", BOTH },                   // opGetGlobalVar
    { 0x80C6, 0, "", "", BOTH },                     // opSetGlobalVar
    { 0x80C6, 1, "", "", NONE, ANY_VALUE },          // opSetGlobalVar
    { 0x80C8, 0, "-1", nullptr, BOTH },              // opGetObjectType
    { 0x80C9, 0, "-1", nullptr, BOTH },              // opGetItemType
    { 0x80CA, 0, "-1", nullptr, BOTH },              // opGetCritterStat
    { 0x80CA, 1, "0", "0", BOTH },                   // opGetCritterStat
    { 0x80CB, 0, "-1", nullptr, BOTH },              // opSetCritterStat
    { 0x80CB, 1, "-1", "-1", BOTH },                 // opSetCritterStat
    { 0x80CB, 2, "0", "-1", HIGH_ONLY, ANY_VALUE },  // opSetCritterStat
    { 0x80CC, 0, "", nullptr, BOTH },                // opAnimateStand
    { 0x80CD, 0, "", nullptr, BOTH },                // opAnimateStandReverse
    { 0x80CE, 0, "", nullptr, BOTH },                // opAnimateMoveObjectToTile
    { 0x80CE, 1, "", "", BOTH },                     // opAnimateMoveObjectToTile
    { 0x80CE, 2, "", "", NONE, BITS },               // opAnimateMoveObjectToTile
    { 0x80CF, 0, "0", "0", BOTH },                   // opTileInTileRect
    { 0x80CF, 1, "1", "1", NONE, UNUSED },           // opTileInTileRect
    { 0x80CF, 2, "1", "1", NONE, UNUSED },           // opTileInTileRect
    { 0x80CF, 3, "1", "0", BOTH },                   // opTileInTileRect
    { 0x80CF, 4, "0", "0", BOTH },                   // opTileInTileRect
    { 0x80D0, 0, "", nullptr, BOTH },                // opAttackComplex
    { 0x80D0, 1, "", "", NONE, UNUSED },             // opAttackComplex
    { 0x80D0, 2, "", "", NONE, UNUSED },             // opAttackComplex
    { 0x80D0, 3, "", "", NONE, "passed to the attack as given" },  // opAttackComplex
    { 0x80D0, 4, "", "", NONE, "passed to the attack as given" },  // opAttackComplex
    { 0x80D0, 5, "", "", NONE, "passed to the attack as given" },  // opAttackComplex
    { 0x80D0, 6, "", "", NONE, "passed to the attack as given" },  // opAttackComplex
    { 0x80D0, 7, "", "", NONE, "passed to the attack as given" },  // opAttackComplex
    { 0x80D2, 0, "9999", "9999", BOTH },                           // opTileDistanceBetween
    { 0x80D2, 1, "9999", "9999", BOTH },                           // opTileDistanceBetween
    { 0x80D3, 0, "9999", nullptr, BOTH },                          // opTileDistanceBetweenObjects
    { 0x80D3, 1, "9999", nullptr, BOTH },                          // opTileDistanceBetweenObjects
    { 0x80D4, 0, "-1", nullptr, BOTH },                            // opGetObjectTile
    { 0x80D5, 0, "-1", "-1", BOTH },                               // opGetTileInDirection
    { 0x80D5, 1, "-1", "-1", BOTH },                               // opGetTileInDirection
    { 0x80D5, 2, "0", "0", LOW_ONLY,
        "the walk stops at the edge of the grid" },                // opGetTileInDirection
    { 0x80D6, 0, "", nullptr, BOTH },                              // opPickup
    { 0x80D7, 0, "", nullptr, BOTH },                              // opDrop
    { 0x80D8, 0, "", nullptr, BOTH },                              // opAddObjectToInventory
    { 0x80D8, 1, "", nullptr, BOTH },                              // opAddObjectToInventory
    { 0x80D9, 0, "", nullptr, BOTH },                              // opRemoveObjectFromInventory
    { 0x80D9, 1, "", nullptr, BOTH },                              // opRemoveObjectFromInventory
    { 0x80DA, 0, "", nullptr, BOTH },                              // opWieldItem
    { 0x80DA, 1, "", nullptr, BOTH },                              // opWieldItem
    { 0x80DB, 0, "", nullptr, BOTH },                              // opUseObject
    { 0x80DC, 0, "0", nullptr, BOTH },                             // opObjectCanSeeObject
    { 0x80DC, 1, "0", nullptr, BOTH },                             // opObjectCanSeeObject
    { 0x80DD, 0, "", nullptr, BOTH },                              // opAttackComplex
    { 0x80DD, 1, "", "", NONE, UNUSED },                           // opAttackComplex
    { 0x80DD, 2, "", "", NONE, UNUSED },                           // opAttackComplex
    { 0x80DD, 3, "", "", NONE, "passed to the attack as given" },  // opAttackComplex
    { 0x80DD, 4, "", "", NONE, "passed to the attack as given" },  // opAttackComplex
    { 0x80DD, 5, "", "", NONE, "passed to the attack as given" },  // opAttackComplex
    { 0x80DD, 6, "", "", NONE, "passed to the attack as given" },  // opAttackComplex
    { 0x80DD, 7, "", "", NONE, "passed to the attack as given" },  // opAttackComplex
    { 0x80DE, 0, "", "", NONE, UNUSED },                           // opStartGameDialog
    { 0x80DE, 1, "", nullptr, BOTH },                              // opStartGameDialog
    { 0x80DE, 2, "", "", NONE, LATER },                            // opStartGameDialog
    { 0x80DE, 3, "", "", NONE, LATER },                            // opStartGameDialog
    { 0x80DE, 4, "", "", NONE, LATER },                            // opStartGameDialog
    { 0x80E0, 0, "", "", BOTH },                                   // opGameDialogReaction
    { 0x80E1, 0, "0", "0", BOTH },                                 // opMetarule3
    { 0x80E1, 1, "*", "*", NONE, BY_CODE },                        // opMetarule3
    { 0x80E1, 2, "*", "*", NONE, BY_CODE },                        // opMetarule3
    { 0x80E1, 3, "*", "*", NONE, BY_CODE },                        // opMetarule3
    { 0x80E2, 0, "", "", BOTH },                                   // opSetMapMusic
    { 0x80E2, 1, "", nullptr, BOTH },                              // opSetMapMusic
    { 0x80E3, 0, "", nullptr, BOTH },                              // opSetObjectVisibility
    { 0x80E3, 1, "", "", NONE, BITS },                             // opSetObjectVisibility
    { 0x80E4, 0, "", "", BOTH },                                   // opLoadMap
    { 0x80E4, 1, "", "", NONE, LATER },                            // opLoadMap
    { 0x80E5, 0, "", "", BOTH },                                   // opWorldmapCitySetPos
    { 0x80E5, 1, "", "", NONE, LATER },                            // opWorldmapCitySetPos
    { 0x80E5, 2, "", "", NONE, LATER },                            // opWorldmapCitySetPos
    { 0x80E6, 0, "", "", BOTH },                                   // opSetExitGrids
    { 0x80E6, 1, "", "", NONE, LATER },                            // opSetExitGrids
    { 0x80E6, 2, "", "", NONE, LATER },                            // opSetExitGrids
    { 0x80E6, 3, "", "", NONE, LATER },                            // opSetExitGrids
    { 0x80E6, 4, "", "", NONE, UNUSED },                           // opSetExitGrids
    { 0x80E7, 0, "0", nullptr, BOTH },                             // opAnimBusy
    { 0x80E8, 0, "-1", nullptr, BOTH },                            // opCritterHeal
    { 0x80E8, 1, "0", "0", NONE, "healing stops at the maximum by rule" },  // opCritterHeal
    { 0x80E9, 0, "", "", BOTH },                                            // opSetLightLevel
    { 0x80EC, 0, "0", nullptr, BOTH },                                      // opGetObjectElevation
    { 0x80ED, 0, "", nullptr, BOTH },                                       // opKillCritter
    { 0x80ED, 1, "", "", BOTH },                                            // opKillCritter
    { 0x80EE, 0, "", "", NONE, SEARCH },                                    // opKillCritterType
    { 0x80EE, 1, "", "", BOTH },                                            // opKillCritterType
    { 0x80EF, 0, "", nullptr, BOTH },                                       // opCritterDamage
    { 0x80EF, 1, "", "", NONE, ANY_VALUE },                                 // opCritterDamage
    { 0x80EF, 2, "", "", BOTH },                                            // opCritterDamage
    { 0x80F0, 0, "", nullptr, BOTH },                                       // opAddTimerEvent
    { 0x80F0, 1, "", "", NONE, ANY_VALUE },                                 // opAddTimerEvent
    { 0x80F0, 2, "", "", NONE, ANY_VALUE },                                 // opAddTimerEvent
    { 0x80F1, 0, "", nullptr, BOTH },                                       // opRemoveTimerEvent
    { 0x80F2, 0, "0", "-10", BOTH },                                        // opGameTicks
    { 0x80F3, 0, "0", "0", BOTH },                                          // opHasTrait
    { 0x80F3, 1, "0", nullptr, BOTH },                                      // opHasTrait
    { 0x80F3, 2, "0", "0", BOTH },                                          // opHasTrait
    { 0x80F4, 0, "", nullptr, BOTH },                                       // opDestroyObject
    { 0x80F5, 0, "0", nullptr, BOTH },                                      // opObjectCanHearObject
    { 0x80F5, 1, "0", nullptr, BOTH },                                      // opObjectCanHearObject
    { 0x80F8, 0, "0", "0", BOTH },                                          // opTileIsVisible
    { 0x80FB, 0, "1", nullptr, BOTH },                                      // opGetCritterState
    { 0x80FC, 0, "", "", LOW_ONLY, ANY_VALUE },                             // opGameTimeAdvance
    { 0x80FD, 0, "", nullptr, BOTH },                                       // opRadiationIncrease
    { 0x80FD, 1, "", "", NONE, ANY_VALUE },                                 // opRadiationIncrease
    { 0x80FE, 0, "", nullptr, BOTH },                                       // opRadiationDecrease
    { 0x80FE, 1, "", "", NONE, ANY_VALUE },                                 // opRadiationDecrease
    { 0x80FF, 0, "-1", nullptr, BOTH },               // opCritterAttemptPlacement
    { 0x80FF, 1, "-1", "-1", BOTH },                  // opCritterAttemptPlacement
    { 0x80FF, 2, "-1", "-1", BOTH },                  // opCritterAttemptPlacement
    { 0x8100, 0, "-1", nullptr, BOTH },               // opGetObjectPid
    { 0x8102, 0, "-1", nullptr, BOTH },               // opCritterAddTrait
    { 0x8102, 1, "-1", "-1", BOTH },                  // opCritterAddTrait
    { 0x8102, 2, "-1", "-1", BOTH },                  // opCritterAddTrait
    { 0x8102, 3, "-1", "-1", HIGH_ONLY, ANY_VALUE },  // opCritterAddTrait
    { 0x8103, 0, "-1", nullptr, BOTH },               // opCritterRemoveTrait
    { 0x8103, 1, "-1", "-1", BOTH },                  // opCritterRemoveTrait
    { 0x8103, 2, "-1", "-1", BOTH },                  // opCritterRemoveTrait
    { 0x8103, 3, "-1", "-1", NONE, UNUSED },          // opCritterRemoveTrait
    { 0x8104, 0, "0", "0", BOTH },                    // opGetProtoData
    { 0x8104, 1, "0", "0", BOTH },                    // opGetProtoData
    { 0x8105, 0, "\"Error\"", "\"Error\"", BOTH },    // opGetMessageString
    { 0x8105, 1, "\"Error\"", "\"Error\"", BOTH },    // opGetMessageString
    { 0x8106, 0, "0", nullptr, BOTH },                // opCritterGetInventoryObject
    { 0x8106, 1, "0", "0", BOTH },                    // opCritterGetInventoryObject
    { 0x8107, 0, "", nullptr, BOTH },                 // opSetObjectLightLevel
    { 0x8107, 1, "", "", BOTH },                      // opSetObjectLightLevel
    { 0x8107, 2, "", "", BOTH },                      // opSetObjectLightLevel
    { 0x8109, 0, "null", nullptr, BOTH },             // _op_inven_cmds
    { 0x8109, 1, "null", "null", BOTH },              // _op_inven_cmds
    { 0x8109, 2, "null", "null", BOTH },              // _op_inven_cmds
    { 0x810A, 0, "", nullptr, BOTH },                 // opFloatMessage
    { 0x810A, 1, "", "", NONE, "a number takes the floating texts away" },  // opFloatMessage
    { 0x810A, 2, "", "", HIGH_ONLY, "-1 takes the next colour" },           // opFloatMessage
    { 0x810B, 0, "0", "0", BOTH },                                          // opMetarule
    { 0x810B, 1, "1", "1", NONE, BY_CODE },                                 // opMetarule
    { 0x810C, 0, "", nullptr, BOTH },                                       // opAnim
    { 0x810C, 1, "", "", BOTH },                                            // opAnim
    { 0x810C, 2, "", "", NONE, BITS },                                      // opAnim
    { 0x810D, 0, "null", nullptr, BOTH },         // opObjectCarryingObjectByPid
    { 0x810D, 1, "null", "null", NONE, SEARCH },  // opObjectCarryingObjectByPid
    { 0x810E, 0, "", "", BOTH },                  // opRegAnimFunc
    { 0x810E, 1, "", "", NONE, BY_CODE },         // opRegAnimFunc
    { 0x810F, 0, "", nullptr, BOTH },             // opRegAnimAnimate
    { 0x810F, 1, "", "", BOTH },                  // opRegAnimAnimate
    { 0x810F, 2, "", "", NONE, ANY_VALUE },       // opRegAnimAnimate
    { 0x8110, 0, "", nullptr, BOTH },             // opRegAnimAnimateReverse
    { 0x8110, 1, "", "", BOTH },                  // opRegAnimAnimateReverse
    { 0x8110, 2, "", "", NONE, ANY_VALUE },       // opRegAnimAnimateReverse
    { 0x8111, 0, "", nullptr, BOTH },             // opRegAnimObjectMoveToObject
    { 0x8111, 1, "", nullptr, BOTH },             // opRegAnimObjectMoveToObject
    { 0x8111, 2, "", "", NONE, ANY_VALUE },       // opRegAnimObjectMoveToObject
    { 0x8112, 0, "", nullptr, BOTH },             // opRegAnimObjectRunToObject
    { 0x8112, 1, "", nullptr, BOTH },             // opRegAnimObjectRunToObject
    { 0x8112, 2, "", "", NONE, ANY_VALUE },       // opRegAnimObjectRunToObject
    { 0x8113, 0, "", nullptr, BOTH },             // opRegAnimObjectMoveToTile
    { 0x8113, 1, "", "", BOTH },                  // opRegAnimObjectMoveToTile
    { 0x8113, 2, "", "", NONE, ANY_VALUE },       // opRegAnimObjectMoveToTile
    { 0x8114, 0, "", nullptr, BOTH },             // opRegAnimObjectRunToTile
    { 0x8114, 1, "", "", BOTH },                  // opRegAnimObjectRunToTile
    { 0x8114, 2, "", "", NONE, ANY_VALUE },       // opRegAnimObjectRunToTile
    { 0x8115, 0, "", "", BOTH },                  // opPlayGameMovie
    { 0x8116, 0, "", nullptr, BOTH },             // opAddMultipleObjectsToInventory
    { 0x8116, 1, "", nullptr, BOTH },             // opAddMultipleObjectsToInventory
    { 0x8116, 2, "", "", BOTH },                  // opAddMultipleObjectsToInventory
    { 0x8117, 0, "0", nullptr, BOTH },            // opRemoveMultipleObjectsFromInventory
    { 0x8117, 1, "0", nullptr, BOTH },            // opRemoveMultipleObjectsFromInventory
    { 0x8117, 2, "0", "3", BOTH },                // opRemoveMultipleObjectsFromInventory
    { 0x811A, 0, "", "", BOTH },                  // opExplosion
    { 0x811A, 1, "", "", BOTH },                  // opExplosion
    { 0x811A, 2, "", "", NONE, ANY_VALUE },       // opExplosion
    { 0x811E, 0, "", "", NONE, "read when the dialogue shows it" },  // _op_gsay_reply
    { 0x811E, 1, "", "", NONE, "read when the dialogue shows it" },  // _op_gsay_reply
    { 0x811F, 0, "", "", NONE, "read when the dialogue shows it" },  // _op_gsay_option
    { 0x811F, 1, "", "", NONE, "read when the dialogue shows it" },  // _op_gsay_option
    { 0x811F, 2, "", "", NONE, "read when the dialogue shows it" },  // _op_gsay_option
    { 0x811F, 3, "", "", NONE, "read when the dialogue shows it" },  // _op_gsay_option
    { 0x8120, 0, "", "", NONE, "read when the dialogue shows it" },  // _op_gsay_message
    { 0x8120, 1, "", "", NONE, "read when the dialogue shows it" },  // _op_gsay_message
    { 0x8120, 2, "", "", NONE, "read when the dialogue shows it" },  // _op_gsay_message
    { 0x8121, 0, "", "", NONE, "read when the dialogue shows it" },  // _op_giq_option
    { 0x8121, 1, "", "", NONE, "read when the dialogue shows it" },  // _op_giq_option
    { 0x8121, 2, "", "", NONE, "read when the dialogue shows it" },  // _op_giq_option
    { 0x8121, 3, "", "", NONE, "read when the dialogue shows it" },  // _op_giq_option
    { 0x8121, 4, "", "", NONE, "read when the dialogue shows it" },  // _op_giq_option
    { 0x8122, 0, "", nullptr, BOTH },                                // opPoison
    { 0x8122, 1, "", "", NONE, ANY_VALUE },                          // opPoison
    { 0x8123, 0, "0", nullptr, BOTH },                               // opGetPoison
    { 0x8124, 0, "", nullptr, BOTH },                                // opPartyAdd
    { 0x8125, 0, "", nullptr, BOTH },                                // opPartyRemove
    { 0x8126, 0, "", nullptr, BOTH },                                // opRegAnimAnimateForever
    { 0x8126, 1, "", "", BOTH },                                     // opRegAnimAnimateForever
    { 0x8127, 0, "", nullptr, BOTH },                                // opCritterInjure
    { 0x8127, 1, "", "", NONE, BITS },                               // opCritterInjure
    { 0x8129, 0, "", "", NONE, ALIKE },                              // _op_gdialog_barter
    { 0x812D, 0, "0", nullptr, BOTH },                               // opObjectIsLocked
    { 0x812E, 0, "", nullptr, BOTH },                                // opObjectLock
    { 0x812F, 0, "", nullptr, BOTH },                                // opObjectUnlock
    { 0x8130, 0, "0", nullptr, BOTH },                               // opObjectIsOpen
    { 0x8131, 0, "", nullptr, BOTH },                                // opObjectOpen
    { 0x8132, 0, "", nullptr, BOTH },                                // opObjectClose
    { 0x8136, 0, "", "", NONE, "any time but 0" },                   // opGameFadeOut
    { 0x8137, 0, "", "", NONE, "any time but 0" },                   // opGameFadeIn
    { 0x8138, 0, "0", nullptr, BOTH },                               // opItemCapsTotal
    { 0x8139, 0, "-1", nullptr, BOTH },                              // opItemCapsAdjust
    { 0x8139, 1, "-1", "-1", BOTH },                                 // opItemCapsAdjust
    { 0x813A, 0, "0", nullptr, BOTH },                               // _op_anim_action_frame
    { 0x813A, 1, "0", "0", BOTH },                                   // _op_anim_action_frame
    { 0x813B, 0, "", nullptr, BOTH },                                // opRegAnimPlaySfx
    { 0x813B, 1, "", nullptr, BOTH },                                // opRegAnimPlaySfx
    { 0x813B, 2, "", "", NONE, ANY_VALUE },                          // opRegAnimPlaySfx
    { 0x813C, 0, "0", nullptr, BOTH },                               // opCritterModifySkill
    { 0x813C, 1, "0", "0", BOTH },                                   // opCritterModifySkill
    { 0x813C, 2, "0", "0", NONE,
        "the steps stop at the skill's bound by rule" },        // opCritterModifySkill
    { 0x813D, 0, "\"\"", nullptr, BOTH },                       // opSfxBuildCharName
    { 0x813D, 1, "\"\"", "\"\"", BOTH },                        // opSfxBuildCharName
    { 0x813D, 2, "\"\"", "\"\"", NONE, BITS },                  // opSfxBuildCharName
    { 0x813E, 0, "\"ANNNNNNNNNNN\"", nullptr, BOTH },           // opSfxBuildAmbientName
    { 0x813F, 0, "\"NNNNNNNNNNNN\"", nullptr, BOTH },           // opSfxBuildInterfaceName
    { 0x8140, 0, "\"NNNNNNNNNNNN\"", nullptr, BOTH },           // opSfxBuildItemName
    { 0x8141, 0, "\"\"", "\"\"", BOTH },                        // opSfxBuildWeaponName
    { 0x8141, 1, "\"WR\"", nullptr, BOTH },                     // opSfxBuildWeaponName
    { 0x8141, 2, "\"WR\"", "\"WR\"", NONE, BITS },              // opSfxBuildWeaponName
    { 0x8141, 3, "\"WR\"", nullptr, BOTH },                     // opSfxBuildWeaponName
    { 0x8142, 0, "\"SAONNNNNNNNN\"", nullptr, BOTH },           // opSfxBuildSceneryName
    { 0x8142, 1, "\"\"", "\"\"", BOTH },                        // opSfxBuildSceneryName
    { 0x8142, 2, "\"SAONAME1\"", "\"SAONAME1\"", NONE, BITS },  // opSfxBuildSceneryName
    { 0x8143, 0, "", nullptr, BOTH },                           // opAttackSetup
    { 0x8143, 1, "", nullptr, BOTH },                           // opAttackSetup
    { 0x8144, 0, "0", nullptr, BOTH },                          // opDestroyMultipleObjects
    { 0x8144, 1, "0", "3", BOTH },                              // opDestroyMultipleObjects
    { 0x8145, 0, "", nullptr, BOTH },                           // opUseObjectOnObject
    { 0x8145, 1, "", nullptr, BOTH },                           // opUseObjectOnObject
    { 0x8147, 0, "", nullptr, BOTH },                           // opMoveObjectInventoryToObject
    { 0x8147, 1, "", nullptr, BOTH },                           // opMoveObjectInventoryToObject
    { 0x8149, 0, "0", nullptr, BOTH },                          // opGetObjectFid
    { 0x814A, 0, "255", "255", NONE, BITS },                    // opGetFidAnim
    { 0x814B, 0, "null", "null", NONE, SEARCH },                // opGetPartyMember
    { 0x814C, 0, "0", "0", BOTH },                              // opGetRotationToTile
    { 0x814C, 1, "0", "0", BOTH },                              // opGetRotationToTile
    { 0x814D, 0, "", nullptr, BOTH },                           // opJamLock
    { 0x814E, 0, "", "", NONE, ANY_VALUE },                     // opGameDialogSetBarterMod
    { 0x8150, 0, "0", nullptr, BOTH },                          // opObjectOnScreen
    { 0x8151, 0, "0", nullptr, BOTH },                          // opCritterIsFleeing
    { 0x8152, 0, "", nullptr, BOTH },                           // opCritterSetFleeState
    { 0x8152, 1, "", "", NONE, BITS },                          // opCritterSetFleeState
    { 0x8154, 0, "", nullptr, NONE, TEXT },                     // opDebugMessage
    { 0x8155, 0, "", nullptr, BOTH },                           // opCritterStopAttacking
    { 0x8156, 0, "0", "0", BOTH },                              // opReadByte
    { 0x815A, 0, "", "", BOTH },                                // op_set_pc_base_stat
    { 0x815A, 1, "", "", NONE, ANY_VALUE },                     // op_set_pc_base_stat
    { 0x815B, 0, "", "", BOTH },                                // opSetPcBonusStat
    { 0x815B, 1, "", "", NONE, ANY_VALUE },                     // opSetPcBonusStat
    { 0x815C, 0, "0", "0", BOTH },                              // op_get_pc_base_stat
    { 0x815D, 0, "0", "0", BOTH },                              // opGetPcBonusStat
    { 0x8162, 0, "", "", BOTH },                                // op_tap_key
    { 0x816A, 0, "", "", NONE, ANY_VALUE },                     // op_set_global_script_repeat
    { 0x816C, 0, "0", "0", BOTH },                              // op_key_pressed
    { 0x8172, 0, "", "", NONE, LATER },                         // op_set_world_map_pos
    { 0x8172, 1, "", "", NONE, LATER },                         // op_set_world_map_pos
    { 0x819B, 0, "", "", BOTH },                                // op_set_global_script_type
    { 0x819D, 0, "", "", NONE, SEARCH },                        // opSetGlobalVar
    { 0x819D, 1, "", "", NONE, ANY_VALUE },                     // opSetGlobalVar
    { 0x819E, 0, "0", "0", NONE, SEARCH },                      // opGetGlobalInt
    { 0x81AC, 0, "-1", nullptr, BOTH },                         // op_get_ini_setting
    { 0x81B6, 0, "", "", HIGH_ONLY, "-1: no area" },            // op_set_car_current_town
    { 0x81DF, 0, "0", "0", BOTH },                              // op_get_bodypart_hit_modifier
    { 0x81E0, 0, "", "", BOTH },                                // op_set_bodypart_hit_modifier
    { 0x81E0, 1, "", "", NONE, ANY_VALUE },                     // op_set_bodypart_hit_modifier
    { 0x81EB, 0, "-1", nullptr, BOTH },                         // op_get_ini_string
    { 0x81EC, 0, "-nan", "46340.9", NONE, ARITHMETIC },         // op_sqrt
    { 0x81ED, 0, "1", "2147483647", NONE, ARITHMETIC },         // op_abs
    { 0x8204, 0, "-1", "-1", BOTH },                            // op_get_proto_data
    { 0x8204, 1, "-1", "-1", BOTH },                            // op_get_proto_data
    { 0x8205, 0, "", "", BOTH },                                // op_set_proto_data
    { 0x8205, 1, "", "", BOTH },                                // op_set_proto_data
    { 0x8205, 2, "", "", BOTH },                                // op_set_proto_data
    { 0x820D, 0, "13421773", "13421774", BOTH },                // opListBegin
    { 0x820E, 0, "null", "null", LOW_ONLY,
        "an id above the first may name a list already ended: the lists keep no record" },  // opListNext
    { 0x820F, 0, "", "", LOW_ONLY,
        "an id above the first may name a list already ended: the lists keep no record" },  // opListEnd
    { 0x8217, 0, "-1", nullptr, BOTH },  // opGetWeaponAmmoPid
    { 0x8218, 0, "", nullptr, BOTH },    // opSetWeaponAmmoPid
    { 0x8218, 1, "", "", NONE, LATER },  // opSetWeaponAmmoPid
    { 0x8219, 0, "0", nullptr, BOTH },   // opGetWeaponAmmoCount
    { 0x821A, 0, "", nullptr, BOTH },    // opSetWeaponAmmoCount
    { 0x821A, 1, "", "", BOTH },         // opSetWeaponAmmoCount
    { 0x8224, 0, "", nullptr, BOTH },    // op_create_message_window
    { 0x822D, 0, "2", "3", HIGH_ONLY, "-1 makes an associative array" },  // opCreateArray
    { 0x822D, 1, "4", "5", NONE, BITS },                                  // opCreateArray
    { 0x822E, 0, "", "", BOTH },                                          // opSetArray
    { 0x822E, 1, "", "", BOTH },                                          // opSetArray
    { 0x822E, 2, "", "", NONE, ANY_VALUE },                               // opSetArray
    { 0x822F, 0, "0", "0", BOTH },                                        // opGetArray
    { 0x822F, 1, "0", "0", BOTH },                                        // opGetArray
    { 0x8230, 0, "", "", BOTH },                                          // opFreeArray
    { 0x8231, 0, "-1", "-1", BOTH },                                      // opLenArray
    { 0x8232, 0, "", "", BOTH },                                          // opResizeArray
    { 0x8232, 1, "", "", HIGH_ONLY, "a negative size sorts the array" },  // opResizeArray
    { 0x8233, 0, "2", "3", HIGH_ONLY, "-1 makes an associative array" },  // opTempArray
    { 0x8233, 1, "4", "5", NONE, BITS },                                  // opTempArray
    { 0x8234, 0, "", "", BOTH },                                          // opFixArray
    { 0x8235, 0, "2", nullptr, NONE, TEXT },                              // opStringSplit
    { 0x8235, 1, "3", nullptr, NONE, TEXT },                              // opStringSplit
    { 0x8237, 0, "0", nullptr, NONE, TEXT },                              // opParseInt
    { 0x8238, 0, "0", nullptr, NONE, TEXT },                              // op_atof
    { 0x8239, 0, "-1", "-1", BOTH },                                      // opScanArray
    { 0x8239, 1, "-1", "-1", NONE, SEARCH },                              // opScanArray
    { 0x824E, 0, THE_LONG_NAME, nullptr, NONE, TEXT },                    // opSubstr
    { 0x824E, 1, "\"e\"", "\"\"", NONE,
        "a negative start counts from the end; past the end is the empty string" },  // opSubstr
    { 0x824E, 2, "\"nam\"", "\"name\"", NONE,
        "a negative count counts from the end; past the end takes the rest" },  // opSubstr
    { 0x824F, 0, "400", nullptr, NONE, TEXT },                                  // opGetStringLength
    { 0x8253, 0, "1", "1", NONE, ARITHMETIC },                                  // opTypeOf
    { 0x8256, 0, "0", "0", BOTH },                                              // opGetArrayKey
    { 0x8256, 1, "0", "0", BOTH },                                              // opGetArrayKey
    { 0x8257, 0, "0", "0", NONE, ANY_VALUE },                                   // opStackArray
    { 0x8257, 1, "0", "0", NONE, ANY_VALUE },                                   // opStackArray
    { 0x8263, 0, "1", "1", NONE, ARITHMETIC },                                  // op_power
    { 0x8263, 1, "2147483647", "0", NONE, ARITHMETIC },                         // op_power
    { 0x8267, 0, "-1", "2147483647", NONE, ARITHMETIC },                        // opRound
    { 0x826B, 0, "\"Error\"", "\"Error\"", NONE,
        "the message store logs every miss alike" },  // opGetMessage
    { 0x826B, 1, "\"Error\"", "\"Error\"", NONE,
        "the message store logs every miss alike" },  // opGetMessage
    { 0x826E, 0, "null", nullptr, BOTH },             // op_make_straight_path
    { 0x826E, 1, "null", "null", BOTH },              // op_make_straight_path
    { 0x826E, 2, "object", "object", NONE,
        "any other kind is the plain blocking test" },  // op_make_straight_path
    { 0x826F, 0, "null", "null", BOTH },                // op_obj_blocking_at
    { 0x826F, 1, "null", "null", BOTH },                // op_obj_blocking_at
    { 0x826F, 2, "null", "null", NONE,
        "any other kind is the plain blocking test" },  // op_obj_blocking_at
    { 0x8271, 0, "2", "3", NONE, BITS },                // opPartyMemberList
    { 0x8274, 0, "0", "0", NONE, SEARCH },              // opArtExists
    { 0x827F, 0, "0", "0", NONE, ARITHMETIC },          // op_div
    { 0x827F, 1, "0", "0", NONE, ARITHMETIC },          // op_div
};

// A harmless argument other than the plain one (0, a new critter, an item on the map, "name"),
// where the plain one would itself be refused and hide the hostile one.
enum HarmlessKind {
    HARMLESS_INT,
    HARMLESS_TEXT,
    HARMLESS_CARRIER,    // a critter that carries the held item
    HARMLESS_HELD_ITEM,  // a stack of three that the carrier holds
    HARMLESS_DUDE,
    HARMLESS_WEAPON,
    HARMLESS_ARRAY,  // a new array of four
    HARMLESS_LIST,   // a new list of the critters
    HARMLESS_ITEM_PID,
};

struct Harmless {
    uint16_t opcode;
    int position;
    HarmlessKind kind;
    int value = 0;
    const char *text = nullptr;
};

const Harmless kHarmless[] = {
    { 0x80B7, 0, HARMLESS_ITEM_PID },
    { 0x80B7, 3, HARMLESS_INT, -1 },   // create_object: no script
    { 0x80CB, 0, HARMLESS_DUDE },      // set_critter_stat: the player's only
    { 0x80E1, 0, HARMLESS_INT, 110 },  // metarule3: a code that reads no argument (the car)
    { 0x8104, 0, HARMLESS_ITEM_PID },
    { 0x8109, 0, HARMLESS_CARRIER },
    { 0x8109, 1, HARMLESS_INT, 13 },           // inven_cmds: the one command there is
    { 0x810A, 1, HARMLESS_TEXT, 0, "hello" },  // float_msg: a text, so that the colour is used
    { 0x810B, 0, HARMLESS_INT, 14 },           // metarule: a code that reads no argument
    { 0x810E, 0, HARMLESS_INT, 3 },            // reg_anim_func: the end of an empty sequence
    { 0x8117, 0, HARMLESS_CARRIER },
    { 0x8117, 1, HARMLESS_HELD_ITEM },
    { 0x8117, 2, HARMLESS_INT, 1 },
    { 0x813C, 0, HARMLESS_DUDE },  // critter_mod_skill: the player's only
    { 0x813C, 2, HARMLESS_INT, 1 },
    { 0x8144, 0, HARMLESS_HELD_ITEM },
    { 0x8144, 1, HARMLESS_INT, 1 },
    { 0x81AC, 0, HARMLESS_TEXT, 0, "a.ini|s|k" },
    { 0x81EB, 0, HARMLESS_TEXT, 0, "a.ini|s|k" },
    { 0x8204, 0, HARMLESS_ITEM_PID },
    { 0x8205, 0, HARMLESS_ITEM_PID },
    { 0x8205, 1, HARMLESS_INT, 32 },  // set_proto_data: the item type, which no change may take
    { 0x8205, 2, HARMLESS_INT, ITEM_TYPE_MISC },
    { 0x820E, 0, HARMLESS_LIST },
    { 0x820F, 0, HARMLESS_LIST },
    { 0x8218, 0, HARMLESS_WEAPON },
    { 0x821A, 0, HARMLESS_WEAPON },
    { 0x822E, 0, HARMLESS_ARRAY },
    { 0x822F, 0, HARMLESS_ARRAY },
    { 0x8230, 0, HARMLESS_ARRAY },
    { 0x8231, 0, HARMLESS_ARRAY },
    { 0x8232, 0, HARMLESS_ARRAY },
    { 0x8234, 0, HARMLESS_ARRAY },
    { 0x8239, 0, HARMLESS_ARRAY },
    { 0x8256, 0, HARMLESS_ARRAY },
};

const Harmless *findHarmless(int opcode, int position)
{
    for (const Harmless &harmless : kHarmless) {
        if (harmless.opcode == opcode && harmless.position == position) {
            return &harmless;
        }
    }
    return nullptr;
}

const Row *findRow(int opcode, int position)
{
    for (const Row &row : kRows) {
        if (row.opcode == opcode && row.position == position) {
            return &row;
        }
    }
    return nullptr;
}

// Every handler of both tables that takes arguments.
std::vector<const GameOpcode *> opcodesWithArguments()
{
    std::vector<const GameOpcode *> result;
    auto add = [&result](const GameOpcode *table, int count) {
        for (int index = 0; index < count; index++) {
            if (table[index].handler != nullptr && table[index].arguments[0] != '\0') {
                result.push_back(&table[index]);
            }
        }
    };
    add(intExtraGetOpcodes(), GAME_OPCODE_COUNT);
    add(korvaOpcodesGetTable(), KORVA_OPCODE_COUNT);
    return result;
}

// The log's lines, with the program names taken out so that two calls compare.
std::set<std::string> logLines(const std::string &text)
{
    static const std::regex kProgram("t[0-9]+\\.int");
    std::set<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string line = std::regex_replace(text.substr(start, end - start), kProgram, "t.int");
        if (!line.empty()) {
            lines.insert(line);
        }
        start = end + 1;
    }
    return lines;
}

std::string renderResult(const std::vector<Recorded> &recorded)
{
    if (recorded.empty()) {
        return "";
    }
    const ProgramValue &value = recorded.back().value;
    if (value.isPointer()) {
        return value.pointerValue == nullptr ? "null" : "object";
    }
    if (value.isString()) {
        return "\"" + recorded.back().text + "\"";
    }
    if (value.isFloat()) {
        char buffer[32];
        snprintf(buffer, sizeof(buffer), "%g", value.floatValue);
        return buffer;
    }
    return std::to_string(value.integerValue);
}

}  // namespace

// A scripting world with the korva stores, global variables, a critter and item prototypes, and
// art for the items' looks with a line of the list whose file is missing (the critters' too where
// mCritterArt is set before SetUp).
class OpcodeWorldTest : public OpcodesFixture {
protected:
    static constexpr int kCritterArtGone = 0;
    static constexpr int kGuardArt = 1;  // the critter prototype's
    static constexpr int kThingArt = 0;  // the item prototypes'
    static constexpr int kItemArtGone = 1;
    static constexpr int kOtherThingArt = 2;

    void SetUp() override
    {
        OpcodesFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        mSystem = settings.system;
        settings.system.art_cache_size = 8;
        writeArt();
        ASSERT_EQ(artInit(), 0);
        mArtStarted = true;
        korvaOpcodesInit();
        ASSERT_TRUE(korvaArraysInit());
        ASSERT_TRUE(korva_gl_vars_init());
        ASSERT_TRUE(korvaListsInit());
        loadGlobalVars(4);
        mCritterPid = addCritterProto();
        mItemPid = addItemProto(ITEM_TYPE_MISC, 3);
        mWeaponPid = addItemProto(ITEM_TYPE_WEAPON, 5);
        mSelf = placeCritter(mCritterPid, 20100);
    }

    void TearDown() override
    {
        _partyMemberClear();  // party_add's critters
        korvaListsExit();
        korva_gl_vars_exit();
        korvaArraysExit();
        gameFreeGlobalVars();
        if (mArtStarted) {
            artExit();
        }
        settings.system = mSystem;
        OpcodesFixture::TearDown();
    }

    void writeArt()
    {
        static const char *kFolders[OBJ_TYPE_COUNT] = { "items", "critters", "scenery", "walls",
            "tiles", "misc", "intrface", "inven", "heads", "backgrnd", "mervane" };
        std::vector<std::string> lists[OBJ_TYPE_COUNT];
        if (mCritterArt) {
            lists[OBJ_TYPE_CRITTER] = { "gone", "guard" };
        }
        lists[OBJ_TYPE_ITEM] = { "thing.frm", "gone.frm", "other.frm" };
        for (int type = 0; type < OBJ_TYPE_COUNT; type++) {
            mDir.write(std::string("art/") + kFolders[type] + "/" + kFolders[type] + ".lst",
                artListBuild(lists[type]));
        }
        std::vector<unsigned char> frames =
            frmBuild(frmSingleDirection({ frmPatternFrame(8, 8) })).bytes;
        mDir.write("art/items/thing.frm", frames);
        mDir.write("art/items/other.frm", frames);
        // Every animation, so that no call's verdict hangs on a missing file logged only once.
        for (int animation = 0; animation <= 66; animation++) {
            char first;
            char second;
            if (_art_get_code(animation, 0, &first, &second) == 0) {
                mDir.write(std::string("art/critters/guard") + first + second + ".frm", frames);
            }
        }
    }

    Object *itemAt(int pid, int tile)
    {
        Object *item = nullptr;
        EXPECT_EQ(objectCreateWithPid(&item, pid), 0);
        EXPECT_EQ(objectSetLocation(item, tile, 0, nullptr), 0);
        return item;
    }

    Object *carrier()
    {
        if (mCarrier == nullptr) {
            mCarrier = placeCritter(mCritterPid, 20900);
        }
        return mCarrier;
    }

    // The first object argument is a critter, the others an item on the map.
    void pushObjectArgument(IntAssembler &a, int position, bool gone, const Harmless *harmless)
    {
        HarmlessKind kind = harmless != nullptr ? harmless->kind : HARMLESS_INT;
        Object *object;
        if (kind == HARMLESS_CARRIER) {
            object = carrier();
        } else if (kind == HARMLESS_HELD_ITEM) {
            object = give(carrier(), mItemPid, 3);
        } else if (kind == HARMLESS_DUDE) {
            object = gDude;
        } else if (kind == HARMLESS_WEAPON) {
            object = itemAt(mWeaponPid, 20304);
        } else if (position == 0) {
            object = placeCritter(mCritterPid, gone ? 20500 : 20300);
        } else {
            object = itemAt(mItemPid, gone ? 20700 : 20302);
        }
        // Taken while the object lives, as a script keeps a reference it was given.
        pushObject(a, object);
        if (gone) {
            objectDestroy(object, nullptr);
        }
    }

    void pushHarmlessNumber(IntAssembler &a, const Harmless *harmless)
    {
        HarmlessKind kind = harmless != nullptr ? harmless->kind : HARMLESS_INT;
        if (kind == HARMLESS_TEXT) {
            a.push(harmless->text);
        } else if (kind == HARMLESS_ARRAY) {
            a.push((int)CreateArray(4, 0));
        } else if (kind == HARMLESS_LIST) {
            a.push(korvaListsCreate(KORVA_LIST_CRITTERS));
        } else if (kind == HARMLESS_ITEM_PID) {
            a.push(mItemPid);
        } else {
            a.push(harmless != nullptr ? harmless->value : 0);
        }
    }

    // One argument of the entry's kind: the hostile value, or a harmless one.
    void pushArgument(
        IntAssembler &a, const GameOpcode &entry, int position, const Hostile *hostile)
    {
        char kind = entry.arguments[position];
        const Harmless *harmless =
            hostile == nullptr ? findHarmless(entry.opcode, position) : nullptr;
        if (kind == 'o') {
            pushObjectArgument(a, position, hostile != nullptr, harmless);
        } else if (kind == 's') {
            a.push(hostile != nullptr ? std::string(400, 'n') : std::string("name"));
        } else if (kind == 'f') {
            a.push(hostile == nullptr ? 0.0f : *hostile == LOW ? -1.0f : 3e38f);
        } else if (hostile != nullptr) {
            a.push(*hostile == LOW ? -1 : INT_MAX);
        } else {
            pushHarmlessNumber(a, harmless);
        }
    }

    // Runs the opcode once as the start of a script with four local variables, acting for a
    // critter, the argument at position made hostile (-1: none); its result as text, and the
    // lines it left in the log.
    std::string call(
        const GameOpcode &entry, int position, Hostile hostile, std::set<std::string> *lines)
    {
        gRecorded.clear();
        mCarrier = nullptr;
        DebugCapture log;
        Body body = [&](IntAssembler &a) {
            for (int index = 0; entry.arguments[index] != '\0'; index++) {
                pushArgument(a, entry, index, index == position ? &hostile : nullptr);
            }
            a.op((uint16_t)entry.opcode);
            if (entry.result != 0) {
                a.op(OP_RECORD);
            }
        };
        int sid = addProgramScript(mSelf, { { "start", body } }, SCRIPT_TYPE_CRITTER, 4);
        scriptExecProc(sid, SCRIPT_PROC_START);
        *lines = logLines(log.text());
        return renderResult(gRecorded);
    }

    int mCritterPid = 0;
    int mItemPid = 0;
    int mWeaponPid = 0;
    Object *mSelf = nullptr;
    Object *mCarrier = nullptr;
    SystemSettings mSystem;
    bool mArtStarted = false;
    bool mCritterArt = false;
};

class OpcodeArtWorldTest : public OpcodeWorldTest {
protected:
    OpcodeArtWorldTest()
    {
        mCritterArt = true;
    }
};

// One opcode per test, each in a new world: results that depend on what ran before (ids, the
// last name asked for) stay the same however the table grows.
class OpcodeRefusalsTest : public OpcodeWorldTest,
                           public testing::WithParamInterface<const GameOpcode *> { };

TEST_P(OpcodeRefusalsTest, HostileArgumentsAreLoggedAndAnsweredAsBefore)
{
    const GameOpcode &entry = *GetParam();
    // What the harmless call logs is no trace of a hostile value. Dropping an item from the
    // script's own start runs that script again: the nesting limit must end it.
    std::set<std::string> harmlessLines;
    call(entry, -1, LOW, &harmlessLines);
    if (entry.opcode == 0x80D7) {
        EXPECT_TRUE(std::any_of(harmlessLines.begin(), harmlessLines.end(),
            [](const std::string &line) { return line.find("nested") != std::string::npos; }));
    }
    for (int position = 0; entry.arguments[position] != '\0'; position++) {
        const Row *row = findRow(entry.opcode, position);
        ASSERT_NE(row, nullptr) << "no row for argument " << position;
        bool number = entry.arguments[position] != 'o' && entry.arguments[position] != 's';
        for (Hostile hostile : { LOW, HIGH }) {
            if (hostile == HIGH && !number) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "argument " << position << " at "
                                            << (hostile == LOW ? "the low value" : "INT_MAX"));
            std::set<std::string> lines;
            std::string result = call(entry, position, hostile, &lines);
            bool traced = false;
            for (const std::string &line : lines) {
                traced = traced || harmlessLines.count(line) == 0;
            }
            std::string expected = hostile == LOW ? row->low : row->high;
            if (expected == THE_LONG_NAME) {
                expected = "\"" + std::string(400, 'n') + "\"";
            }
            if (expected != "*") {
                EXPECT_EQ(result, expected);
            }
            bool logs = row->logs == BOTH || (hostile == LOW && row->logs == LOW_ONLY)
                || (hostile == HIGH && row->logs == HIGH_ONLY);
            EXPECT_EQ(traced, logs) << (row->taken != nullptr ? row->taken : "a refused value");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOpcode, OpcodeRefusalsTest, testing::ValuesIn(opcodesWithArguments()),
    [](const testing::TestParamInfo<const GameOpcode *> &info) {
        char name[16];
        snprintf(name, sizeof(name), "x%04X", info.param->opcode);
        return std::string(name) + "_" + info.param->name;
    });

// However a script keeps a reference (on its stack, in a global variable, in an array), the
// object it named stays refused once destroyed, even when a new object takes its address.
TEST_F(OpcodeWorldTest, AReferenceToADestroyedObjectIsRefusedWhenANewObjectTakesItsAddress)
{
    constexpr uint16_t OP_GET_GLOBAL_VAR = 0x80C5;
    constexpr uint16_t OP_SET_GLOBAL_VAR = 0x80C6;
    constexpr uint16_t OP_OBJ_PID = 0x8100;
    constexpr uint16_t OP_SET_ARRAY = 0x822E;
    constexpr uint16_t OP_GET_ARRAY = 0x822F;
    Object *doomed = itemAt(mItemPid, 20302);
    int array = (int)CreateArray(2, 0);
    auto kept = [&](IntAssembler &a) { pushObject(a, doomed); };  // taken while it lives
    Body keep = [&](IntAssembler &a) {
        a.push(0);
        kept(a);
        a.op(OP_SET_GLOBAL_VAR);
        a.push(array).push(0);
        kept(a);
        a.op(OP_SET_ARRAY);
    };
    Body use = [&](IntAssembler &a) {
        kept(a);
        a.op(OP_OBJ_PID).op(OP_RECORD);
        a.op(OP_GET_GLOBAL_VAR, { 0 }).op(OP_OBJ_PID).op(OP_RECORD);
        a.op(OP_GET_ARRAY, { array, 0 }).op(OP_OBJ_PID).op(OP_RECORD);
    };
    int sid = addProgramScript(mSelf, { { "start", keep }, { "talk_p_proc", use } });
    ASSERT_EQ(scriptExecProc(sid, SCRIPT_PROC_START), 0);

    ASSERT_EQ(objectDestroy(doomed, nullptr), 0);
    Object *taker = nullptr;
    for (int attempt = 0; attempt < 100000 && taker != doomed; attempt++) {
        taker = itemAt(mItemPid, 20304);
    }
    ASSERT_EQ(taker, doomed) << "no new object took the freed address";

    DebugCapture log;
    ASSERT_EQ(scriptExecProc(sid, SCRIPT_PROC_TALK), 0);
    EXPECT_EQ(recordedInts(), std::vector<int>({ -1, -1, -1 })) << "a stale reference was taken";
    EXPECT_TRUE(log.contains("an object that is gone")) << log.text();

    // The new object itself, named by a value taken now, is answered.
    gRecorded.clear();
    run(mSelf, [&](IntAssembler &a) { pushObject(a, taker).op(OP_OBJ_PID).op(OP_RECORD); });
    EXPECT_EQ(recordedInts(), std::vector<int>({ mItemPid }));
}

// An item that destroyed itself while held lives on, hidden and marked not saved, under its
// script: another script that kept a reference cannot hand it back to an inventory, where every
// later save would refuse it.
TEST_F(OpcodeWorldTest, AnItemThatDestroyedItselfWhileHeldCannotBeHandedBack)
{
    constexpr uint16_t OP_DESTROY_OBJECT = 0x80F4;

    const struct {
        const char *name;
        uint16_t opcode;
        int count;  // -1: no count argument
    } rows[] = {
        { "add_obj_to_inven", 0x80D8, -1 },
        { "add_mult_objs_to_inven", 0x8116, 3 },
    };

    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Object *first = placeCritter(mCritterPid, 20900);
        Object *item = give(first, mItemPid, 1);
        run(item, [&](IntAssembler &a) { pushObject(a, item).op(OP_DESTROY_OBJECT); });
        ASSERT_TRUE(objectIsLive(item));
        ASSERT_NE(item->flags & OBJECT_NOT_SAVED, 0u);

        Object *second = placeCritter(mCritterPid, 20904);
        DebugCapture log;
        run(mSelf, [&](IntAssembler &a) {
            pushObject(a, second);
            pushObject(a, item);
            if (row.count != -1) {
                a.push(row.count);
            }
            a.op(row.opcode);
        });
        EXPECT_TRUE(log.contains("an inventory entry marked not saved")) << log.text();
        EXPECT_EQ(second->data.inventory.length, 0);
        EXPECT_EQ(item->owner, nullptr);
    }
}

// metarule3 107 stores an art index only where its art exists: an object without art could be
// neither saved nor loaded. On every kind of object a script names, an index past the list, a
// line of the list whose file is missing, or none at all is refused with a line and the object
// keeps its art; an index of its kind's art is taken.
TEST_F(OpcodeArtWorldTest, ArtIndexWithoutArtIsRefused)
{
    constexpr uint16_t OP_METARULE3 = 0x80E1;
    constexpr int SET_ART_INDEX = 107;
    Object *held = give(carrier(), mItemPid, 1);
    for (Object *object : { mSelf, itemAt(mItemPid, 20302), held, gDude }) {
        bool critter = pidGetType(object->pid) == PROTO_TYPE_CRITTER;
        int withArt = critter ? kGuardArt : kOtherThingArt;
        for (int index : { 9999, -1, critter ? kCritterArtGone : kItemArtGone, INT_MAX, withArt }) {
            SCOPED_TRACE(testing::Message() << object->pid << " " << index);
            int fid = object->fid;
            gRecorded.clear();
            DebugCapture log;
            run(mSelf, [&](IntAssembler &a) {
                a.push(SET_ART_INDEX);
                pushObject(a, object).push(index).push(0).op(OP_METARULE3).op(OP_RECORD);
            });
            bool taken = index == withArt;
            EXPECT_EQ(object->fid, taken ? (fid & ~FID_INDEX_MASK) | index : fid);
            EXPECT_EQ(recordedInts(), std::vector<int> { 0 });
            EXPECT_EQ(
                log.contains("opMetarule3: refused art index " + std::to_string(index)), !taken)
                << log.text();
        }
    }
}

// A load starts the prototypes again from the files and reads each object's record by what they
// say, so set_proto_data keeps the words the records hang on: each refused value leaves a line
// naming the word, and the word keeps its value. Other values, and the same value, are stored.
TEST_F(OpcodeArtWorldTest, ProtoWordsTheObjectsRecordsHangOnKeepTheirValues)
{
    constexpr uint16_t OP_GET_PROTO_DATA = 0x8204;
    constexpr uint16_t OP_SET_PROTO_DATA = 0x8205;
    std::vector<int> armorWords(18);
    armorWords[16] = -1;  // the wearer's own art
    armorWords[17] = -1;
    int armorPid = addItemProto(ITEM_TYPE_ARMOR, 1, armorWords);
    ProFixture door;
    door.subtype = SCENERY_TYPE_DOOR;
    int doorPid = addProto(PROTO_TYPE_SCENERY, door);

    const struct {
        const char *name;
        int pid;
        int offset;
        int value;
        const char *refused;  // the word's name in the line; null: stored
    } rows[] = {
        { "an item's type", mItemPid, 32, ITEM_TYPE_CONTAINER, "item type" },
        { "a weapon's type", mWeaponPid, 32, ITEM_TYPE_MISC, "item type" },
        { "an item type past the types", mItemPid, 32, 99, "item type" },
        { "an item's own type", mItemPid, 32, ITEM_TYPE_MISC, nullptr },
        { "a scenery type", doorPid, 32, SCENERY_TYPE_GENERIC, "scenery type" },
        { "a pid", mItemPid, 0, mWeaponPid, "pid" },
        { "a critter's pid", mCritterPid, 0, -1, "pid" },
        { "art past the list", mItemPid, 8, buildFid(OBJ_TYPE_ITEM, 9999, 0, 0, 0), "art" },
        { "art whose file is missing", mItemPid, 8, buildFid(OBJ_TYPE_ITEM, kItemArtGone, 0, 0, 0),
            "art" },
        { "no art", mWeaponPid, 8, -1, "art" },
        { "a critter's art", mCritterPid, 8, buildFid(OBJ_TYPE_CRITTER, kCritterArtGone, 0, 0, 0),
            "art" },
        { "art that exists", mItemPid, 8, buildFid(OBJ_TYPE_ITEM, kOtherThingArt, 0, 0, 0),
            nullptr },
        { "an armour's art", armorPid, 100, kCritterArtGone, "armour art" },
        { "an armour's art past the list", armorPid, 104, 9999, "armour art" },
        { "an armour's art that exists", armorPid, 104, kGuardArt, nullptr },
        { "an armour's own art", armorPid, 100, -1, nullptr },
        { "the same word of a misc item", mItemPid, 100, 9999, nullptr },
        { "a weight", mWeaponPid, 116, INT_MAX, nullptr },
    };

    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Proto *proto;
        ASSERT_EQ(protoGetProto(row.pid, &proto), 0);
        int before;
        memcpy(&before, (unsigned char *)proto + row.offset, sizeof(before));
        gRecorded.clear();
        DebugCapture log;
        run(mSelf, [&](IntAssembler &a) {
            a.op(OP_SET_PROTO_DATA, { row.pid, row.offset, row.value });
            a.op(OP_GET_PROTO_DATA, { row.pid, row.offset }).op(OP_RECORD);
        });
        std::vector<int> expected = { row.refused != nullptr ? before : row.value };
        EXPECT_EQ(recordedInts(), expected);
        std::string line = "op_set_proto_data: proto " + std::to_string(row.pid) + ": refused ";
        if (row.refused != nullptr) {
            EXPECT_TRUE(log.contains(line + row.refused + " " + std::to_string(row.value)))
                << log.text();
        } else {
            EXPECT_FALSE(log.contains(line)) << log.text();
        }
    }
}

// create_object makes nothing of a prototype whose art is missing: its object could be neither
// saved nor loaded. A prototype with art still gives one.
TEST_F(OpcodeWorldTest, PrototypeWithoutArtMakesNoObject)
{
    constexpr uint16_t OP_CREATE_OBJECT = 0x80B7;
    ProFixture lost;
    lost.fid = buildFid(OBJ_TYPE_ITEM, kItemArtGone, 0, 0, 0);
    int lostPid = addProto(PROTO_TYPE_ITEM, lost);
    for (int pid : { lostPid, mItemPid }) {
        SCOPED_TRACE(pid);
        gRecorded.clear();
        DebugCapture log;
        run(mSelf, [&](IntAssembler &a) {
            a.op(OP_CREATE_OBJECT, { pid, 20500, 0, -1 }).op(OP_RECORD);
        });
        ASSERT_EQ(gRecorded.size(), 1u);
        EXPECT_EQ(gRecorded[0].value.pointerValue == nullptr, pid == lostPid);
        EXPECT_EQ(log.contains("opCreateObject: refused prototype " + std::to_string(pid)),
            pid == lostPid)
            << log.text();
    }
}

class OpcodeScriptTest : public OpcodesFixture { };  // a plain scripting world

TEST_F(OpcodeScriptTest, LocalVariablesOfAScriptWithoutAnyAreRefusedOnce)
{
    DebugCapture log;
    run(nullptr, [](IntAssembler &a) {
        a.op(0x80C2, { 0, 7 });
        a.op(0x80C1, { 0 }).op(OP_RECORD);
        a.op(0x80C1, { 1 }).op(OP_RECORD);
    });
    EXPECT_EQ(recordedInts(), std::vector<int>({ -1, -1 }));
    EXPECT_TRUE(log.contains("opSetLocalVar: refused local variable 0 (the script has none)"))
        << log.text();
    EXPECT_TRUE(log.contains("opGetLocalVar: refused local variable 0 (the script has none)"))
        << log.text();
    EXPECT_FALSE(log.contains("refused local variable 1")) << log.text();
}

// A modifier near the int range once overflowed the sum with the stat: it is clamped far past any
// stat, so that the outcome is certain and how_much stays within a million of it.
TEST_F(OpcodeScriptTest, CheckModifiersAtTheIntRangeAreCertain)
{
    Object *critter = placeCritter(addCritterProto(), 20300);
    DebugCapture log;
    run(critter, [&](IntAssembler &a) {
        for (int modifier : { INT_MAX, INT_MIN }) {
            pushObject(a, critter).push(STAT_STRENGTH).push(modifier).op(0x80AE).op(OP_RECORD);
            a.op(0x80B1, { 0 }).op(OP_RECORD);
        }
    });
    std::vector<int> values = recordedInts();
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], ROLL_SUCCESS);
    EXPECT_GT(values[1], 1000000 - 10);
    EXPECT_LE(values[1], 1000000 + 5);
    EXPECT_EQ(values[2], ROLL_FAILURE);
    EXPECT_LT(values[3], -1000000 + 5);
    EXPECT_TRUE(log.contains("opDoCheck: refused modifier 2147483647, clamped")) << log.text();
}
