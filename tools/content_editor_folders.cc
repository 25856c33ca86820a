// The character editor's folders and perk dialog: "data\karmavar.txt" and "data\genrep.txt",
// the folders' and the dialog's texts added to "editor.msg", the perk dialog's background
// (interface art 86), and card pictures for the town and addiction lines.
#include <map>
#include <string.h>
#include <string>

#include "content_writer.h"
#include "draw_kit.h"
#include "frm_writer.h"
#include "message_writer.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Picture numbers below this have a card: the town words, addictions and perks use up to 173.
constexpr int kCardPictures = 180;

// Each record joins a global variable to a card picture and two messages. folderMessages()
// supplies those messages, names as 3000 to 3003 and descriptions as 3100 to 3103, so a new record
// also needs its two texts there and a picture number below kCardPictures. The second record has
// tabs between its fields and the others have commas, so a reader of this text has to take both.
const char *const kKarmaVars = "# Karma and the deeds the karma folder lists.\n"
                               "# global variable, card picture, name message, description\n"
                               "0, 47, 3000, 3100\n"
                               "150\t54\t3001\t3101\n"
                               "151, 71, 3002, 3102\n"
                               "152, 46, 3003, 3103\n";

// The thresholds run from high to low, and the last is the lowest 32-bit integer, so no karma
// value is left without a title. By the rule in the header, karma 300 misses 1000 but reaches 250
// and earns message 3201, "Guardian"; karma 0 reaches only -249 and earns 3202, "Wanderer". The
// titles 3200 to 3204 are in folderMessages().
const char *const kGenericReputation = "# Karma titles: the lowest karma that earns each.\n"
                                       "1000, 3200\n"
                                       "250, 3201\n"
                                       "-249, 3202\n"
                                       "-999, 3203\n"
                                       "-2147483648, 3204\n";

// Perk names in perk order; perk.msg holds them from 101, their descriptions from 1101.
const char *const kPerkNames[] = { "Observant", "Swift Fists", "Heavy Hand", "Light Step",
    "Deadeye", "Fast Shot", "Quick Reflexes", "Quick Healer", "Vital Spots", "Night Eyes",
    "Keen Eye", "Rad Ward", "Thick Hide", "Strong Back", "Long Sight", "Quiet Run", "Woodsman",
    "Haggler", "Quick Study", "Healing Hands", "Fortune Finder", "Savage Blows", "Empath",
    "Deadly Blows", "Lucky Shot", "Backstab", "Quick Pace", "Pack Mule", "Hardy", "Dodger",
    "Venom Ward", "Craftsman", "Medic", "Deft Hands", "Smooth Talker", "Strong Arm", "Card Sharp",
    "Sly Thief", "Ghost", "Brawler", "Knife Expert", "Fair Winds", "Sober Head", "Fast Traveler",
    "Quick Draw", "Scout", "Hard Kick", "Ranger", "Quick Pockets", "Sharp Wits", "Swift Learner",
    "Extra Tag", "Second Nature", "Lockbreaker", "Withered", "Dazed", "Foggy Head", "Ash Sickness",
    "Road Hardened", "Iron Will", "Stone Fists", "Marksman", "Ash Blood", "Ash Skin", "Mender",
    "Hard Bargain", "Loud Voice", "Trailblazer", "Ashen Might", "Ashen Giant", "Weary", "Addled",
    "Winning Smile", "Fire Ward", "Hard Skin", "Scaly Skin", "Heat Ward", "Burnt Skin",
    "Iron Lungs", "Last Stand", "Lucky Charm", "Bookworm", "Demolition Expert", "Gambler",
    "Ox Strength", "Keen Senses", "Stamina", "Presence", "Bright Mind", "Agile", "Lucky Star",
    "Pickpocket", "Leap Ahead", "Open Guard", "Spare Magazine", "Old Soldier", "Tracker",
    "Anatomist", "Sprinter", "Fair Dealer", "Load Bearer", "Firebrand", "Quick Rise", "Merchant",
    "Firm Footing", "Desert Rat", "Firm Grip", "Herb Lore", "Hale", "Robust", "Frail", "Sickly",
    "Sturdy", "Vigorous", "Gaunt", "Feeble", "Glib", "Lookout", "Jinxed" };

// Kill kinds 0 to 18; some in lower case, as the game's list has them.
const char *const kKillNames[] = { "Men", "Rats", "Women", "Children", "walkers", "Cattle",
    "Scorpions", "Lizards", "Dogs", "Robots", "Hornets", "bats", "Crawlers", "Thornweeds", "Wolves",
    "Ants", "Bears", "Snakes", "Raiders" };

// What each perk's card says, in perk order.
const char *const kPerkDescriptions[] = {
    "A look at anyone tells you their exact hit points, and the weapon they hold with the rounds "
    "in it.",
    "Unarmed and melee attacks cost you 1 action point less.",
    "Your close blows hit harder: +2 to Melee Damage for each rank.",
    "Each combat turn starts with 2 hexes of free movement for each rank.",
    "Your shots hit harder: +2 damage for each rank with every ranged attack.",
    "Ranged attacks cost you 1 action point less.",
    "You move first when a fight breaks out: +2 to Sequence for each rank.",
    "Your wounds close faster: +2 to Healing Rate for each rank.",
    "More of your hits turn critical: +5% Critical Chance for each rank.",
    "Your eyes gather the little light there is: each rank brightens the dark around you.",
    "It gives nothing in this game.",
    "Radiation harms you less: +15% Radiation Resistance for each rank.",
    "Blows and bullets hurt you less: +10% Damage Resistance for each rank.",
    "You carry more: +50 to Carry Weight for each rank.",
    "Your shots lose less at long range: they count your Perception as 2 higher.",
    "You can run while sneaking.",
    "Years in the wild: +25 to Survival.",
    "Traders sell to you for 25% less.",
    "You learn faster: 2 more skill points each level for each rank.",
    "Your care heals more: First Aid and Doctor heal 4 to 10 more hit points for each rank.",
    "You find twice the money in the encounters of the world map.",
    "Your critical hits do worse harm: +20 on the roll of each critical's effect.",
    "In a conversation the answers show their mood: blue pleases, red angers.",
    "Every unarmed or melee blow of yours that hits is a critical hit.",
    "A shot that hits turns critical if a roll of 1 to 10 is at most your Luck.",
    "Sneaking, a close blow from behind on a foe who has not hit you does double damage.",
    "You have more time each turn: +1 action point for each rank.",
    "It gives nothing in this game.",
    "You grow tougher with every level: 4 more hit points each level for each rank.",
    "Harder to hit: +5 to Armor Class.",
    "Poison harms you less: +25% Poison Resistance for each rank.",
    "You know your tools and sums: +10 to Science and Repair.",
    "You know wounds: +10 to First Aid and Doctor.",
    "Quick, light hands: +15 to Lockpick and Steal.",
    "Your words carry weight: +20 to Speech.",
    "Each rank lets you throw as if 2 points stronger, so further.",
    "It gives nothing in this game.",
    "Stealing, the size of the thing and a face turned your way no longer count against you.",
    "+20 to Sneak while you stand in bright light.",
    "It gives nothing in this game.",
    "It gives nothing in this game.",
    "Encounters on the world map are picked as if your Luck were 2 higher.",
    "Drugs hook you half as often.",
    "World map travel is 25% faster for each rank.",
    "It gives nothing in this game.",
    "The world map uncovers twice as far around you, and picks encounters as if your Luck were 1 "
    "higher.",
    "It gives nothing in this game.",
    "+15 to Survival; the world map picks encounters as if your Luck were 1 higher.",
    "Opening your inventory in combat costs 2 action points, not 4.",
    "Each rank counts as a point of Intelligence where a conversation weighs your wits; no one in "
    "these parts does.",
    "You learn from everything: 5% more experience for each rank.",
    "You choose one more skill to tag: it grows twice as fast.",
    "It gives nothing in this game.",
    "It gives nothing in this game.",
    "-2 to Strength and Endurance, -3 to Agility.",
    "-3 to Intelligence, -2 to Agility.",
    "-2 to Intelligence.",
    "-20% Radiation Resistance.",
    "It gives nothing in this game.",
    "It gives nothing in this game.",
    "It gives nothing in this game.",
    "It gives nothing in this game.",
    "+3 to Strength, +30% Radiation Resistance.",
    "+20% Radiation Resistance.",
    "It gives nothing in this game.",
    "It gives nothing in this game.",
    "It gives nothing in this game.",
    "It gives nothing in this game.",
    "+4 to Strength, +60% Radiation Resistance.",
    "+4 to Strength, +75% Radiation Resistance.",
    "-1 to Strength and Perception, -1 action point.",
    "-2 to Perception, -1 to Intelligence and Luck.",
    "+2 to Charisma.",
    "It gives nothing in this game.",
    "+5% Damage Resistance to normal blows and explosions.",
    "-1 to Charisma, +10% Damage Resistance to normal blows and explosions.",
    "+5% Damage Resistance to laser, fire and plasma.",
    "-1 to Charisma, +10% Damage Resistance to laser, fire and plasma.",
    "+10% Radiation and Poison Resistance.",
    "+1 to Strength while you have less than half your hit points.",
    "It gives nothing in this game.",
    "You learn more from books: each one you read teaches you half as much again.",
    "Explosives you arm never go off early, and their blasts do 10 more damage.",
    "Luck at the table: +20 to Wagering.",
    "+1 to Strength.",
    "+1 to Perception.",
    "+1 to Endurance.",
    "+1 to Charisma.",
    "+1 to Intelligence.",
    "+1 to Agility.",
    "+1 to Luck.",
    "Light fingers: +20 to Steal.",
    "You go up a level at once.",
    "Without a weapon in hand, unspent action points guard you twice, plus a twelfth of your "
    "Unarmed.",
    "It gives nothing in this game.",
    "It gives nothing in this game.",
    "It gives nothing in this game.",
    "+10 to Doctor, and your attacks do 5 more damage to most foes.",
    "It gives nothing in this game.",
    "A good word and a good price: +10 to Speech and Barter.",
    "You carry more: +50 to Carry Weight.",
    "Your fire attacks do 5 more damage.",
    "Getting up in combat costs you 1 action point, not 3.",
    "You know what things are worth: +20 to Barter.",
    "Blows knock you back less: half the time not at all, else half as far.",
    "Years of getting by on little: +10 to Sneak, Lockpick, Steal and Traps.",
    "You handle a weapon that needs 3 more Strength than you have.",
    "+5 to First Aid and Doctor.",
    "+2 to your maximum hit points.",
    "+4 to your maximum hit points.",
    "-2 to your maximum hit points.",
    "-4 to your maximum hit points.",
    "+2 to your maximum hit points.",
    "+4 to your maximum hit points.",
    "-2 to your maximum hit points.",
    "-4 to your maximum hit points.",
    "+5 to Speech.",
    "It gives nothing in this game.",
    "Your failures turn into critical failures half the time.",
};

// Both arrays hold pointers of one type and take their length from their initialisers, so equal
// sizes mean equal counts. contentAddEditorFoldersTexts() counts the names and uses the same index
// for the descriptions, so a shorter description list would be read past its end. A lost comma
// between two descriptions joins them into one string, and the count that drops by one stops the
// build here. The order of the entries is not checked: a swapped pair still compiles.
static_assert(sizeof(kPerkDescriptions) == sizeof(kPerkNames));

// Texts for appendMessages() to add to the editor's messages, keyed by message number. The map
// sorts them, so their order here is free, but a number listed twice keeps only one of its texts
// without any warning. Numbers 3000 to 3204 are named by kKarmaVars and kGenericReputation and
// have to change together with them.
std::map<int, std::string> folderMessages()
{
    // From 1004 up, a title and its description lie 100 apart: 1009 "Alcoholic" goes with 1109,
    // 2003 "Neutral" with 2103, 4001 "ADDICTIONS" with 4101. The karma titles from 3200 are the
    // exception and have no description. The three folder names at 124 to 126 are followed by
    // their descriptions at 127 to 129, 3 apart.
    return {
        { 124, "Perks" },
        { 125, "Karma" },
        { 126, "Kills" },
        { 127, "Perks are gifts of experience: one is chosen every few levels." },
        { 128, "What people think of you, and the deeds that follow you." },
        { 129, "The creatures you have killed, by kind." },
        { 152, "SELECT A PERK" },
        { 153, "SELECT A TRAIT" },
        { 154, "TRAIT TO LOSE" },
        { 155, "TAG A SKILL" },
        { 156, "TRAITS" },
        { 1004, "Hooked on Redcap" },
        { 1005, "Hooked on Ironleaf" },
        { 1006, "Hooked on Clearhead" },
        { 1007, "Hooked on Wildfire" },
        { 1008, "Hooked on Purge" },
        { 1009, "Alcoholic" },
        { 1010, "Hooked on Fizz" },
        { 1011, "Hooked on Dreamdust" },
        { 1104, "The body craves the next dose; without it you are slower." },
        { 1105, "Without the pills your strength drains away." },
        { 1106, "Your thoughts blur when the effect wears off." },
        { 1107, "Rage without the drug turns to weakness." },
        { 1108, "Your body has grown used to the cleansing." },
        { 1109, "A drink steadies the hand; none leaves it shaking." },
        { 1110, "Sweet and sticky, and hard to give up." },
        { 1111, "A habit picked up in the wastes." },
        { 2000, "Revered" },
        { 2001, "Trusted" },
        { 2002, "Welcome" },
        { 2003, "Neutral" },
        { 2004, "Distrusted" },
        { 2005, "Hated" },
        { 2006, "Despised" },
        { 2100, "The town sings your praise." },
        { 2101, "Most of the town thinks well of you." },
        { 2102, "People here nod as you pass." },
        { 2103, "The town does not know what to make of you." },
        { 2104, "Doors close quietly as you walk by." },
        { 2105, "People here would rather see you gone." },
        { 2106, "Guards reach for their weapons when you come near." },
        { 3000, "Karma" },
        { 3001, "Champion of Haven" },
        { 3002, "Grave Keeper" },
        { 3003, "Caravan Breaker" },
        { 3100, "Good and evil acts follow you; this is their sum." },
        { 3101, "You drove the raiders out of Haven." },
        { 3102, "You dig graves for those you leave behind." },
        { 3103, "You robbed a caravan on the open road." },
        { 3200, "Saviour of the Wastes" },
        { 3201, "Guardian" },
        { 3202, "Wanderer" },
        { 3203, "Thug" },
        { 3204, "Scourge" },
        { 4000, "REPUTATION" },
        { 4001, "ADDICTIONS" },
        { 4100, "How each town you know sees you." },
        { 4101, "The drugs and drinks your body has come to need." },
    };
}

Bytes frame(const KitImage &image)
{
    return kitFrmBytes(image);
}

// 573 x 230: the list screen and its arrows on the left, the card paper on the right.
KitImage perkDialogBackground()
{
    // The parts are painted from back to front, each over what is already there, so the order of
    // the calls is part of the layout. No words are drawn into the picture.
    KitImage image = kitImage(573, 230);
    kitTexture(image, 0, 0, 573, 230, KIT_METAL, 31);
    kitPanel(image, 0, 0, 573, 230, KIT_METAL, false, 3);
    kitPanel(image, 8, 8, 264, 214, KIT_STONE, false, 2);
    kitFill(image, 47, 13, 210, 22, kitColor(KIT_STONE, 1));
    kitPanel(image, 40, 38, 202, 139, KIT_STONE, true, 2);
    // The dark screen lies 2 pixels inside the panel just drawn, on all four sides, which leaves
    // its 2-pixel bevel showing: 40 + 2 = 42 across, 38 + 2 = 40 down, 202 - 4 = 198 wide and 139
    // - 4 = 135 high. Move or resize the two together.
    kitFill(image, 42, 40, 198, 135, kitColor(KIT_STONE, 0));
    // The arrows' panel covers columns 20 to 43, and the list's panel begins at column 40, so the
    // two overlap by 4 columns. It has to come after the list screen, or the screen would cover
    // its right edge.
    kitPanel(image, 20, 40, 24, 60, KIT_WOOD, false, 1);
    // This strip shares the left edge and width of the list's panel, which ends at row 177, and
    // starts 4 pixels below it.
    kitPanel(image, 40, 181, 202, 30, KIT_WOOD, false, 1);
    kitPanel(image, 276, 4, 293, 222, KIT_SAND, true, 2);
    // The paper is inset by 3 pixels in a panel with a bevel of 2, so a 1-pixel line of the
    // panel's own surface stays visible around it: 276 + 3 = 279 and 293 - 6 = 287.
    kitFill(image, 279, 7, 287, 216, kitColor(KIT_SAND, 4));
    return image;
}

// Later records of a number replace earlier ones.
void appendMessages(
    ContentSet &content, const std::string &path, const std::map<int, std::string> &texts)
{
    // Builds one record for each text, in rising number order because the map is sorted, turns
    // them into message text and adds that to the end of the file. Since a later record wins, this
    // has to run after the file's base text is in place; a later assignment to the same path would
    // drop everything added here.
    std::vector<MessageFixtureRecord> records;
    for (const auto &[number, text] : texts) {
        records.push_back({ std::to_string(number), "", text });
    }
    std::string text = messageFixtureText(records);
    // Indexing creates an empty file when the path is not there yet, so the texts are written
    // whether or not a base file exists.
    Bytes &file = content.files[path];
    // The new text goes directly behind the old, with no separator added, and the existing records
    // stay in the file. A second call with the same texts would add them a second time.
    file.insert(file.end(), text.begin(), text.end());
}

// The card list as the editor's art left it, lengthened by repeating its pictures.
void lengthenCardList(ContentSet &content)
{
    // Looked up with find() because indexing would create an empty list. Without a card list there
    // is nothing to repeat, and the content stays as it is.
    auto found = content.files.find("art/mervane/mervane.lst");
    if (found == content.files.end()) {
        return;
    }
    std::vector<std::string> lines;
    std::string line;
    // Splits the list into names. A newline completes a name, so the text has to end with one for
    // its last name to count. Carriage returns are dropped, which lets both styles of line ending
    // through, and a blank line stays as an empty name so that the names after it keep their
    // numbers.
    for (unsigned char ch : found->second) {
        if (ch == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (ch != '\r') {
            line += (char)ch;
        }
    }
    // An empty list has no picture to repeat, and the loop below reads from the names already
    // present.
    if (lines.empty()) {
        return;
    }
    // A name's position in the list is its picture number, so names are only added at the end and
    // the existing numbers hold. The loop stops once numbers 0 to 179 exist; a list that is
    // already that long gains nothing.
    for (size_t number = lines.size(); number < kCardPictures; number++) {
        // The added numbers cycle through the first 46 names. Starting from a list of 46, number
        // 46 repeats picture 0, number 71 repeats 25 (71 - 46) and number 173 repeats 35 (173 -
        // 138). The four pictures in kKarmaVars, 46, 47, 54 and 71, would then all be repeats.
        lines.push_back(lines[number % 46]);
    }
    found->second = artListBuild(lines);
}

}  // namespace

// Replaces the two data files outright, but only extends the editor's messages and the card list,
// so it has to run after the steps that create those two. Run earlier, it would find no card list
// to lengthen, and its messages could be overwritten.
void contentAddEditorFolders(ContentSet &content, ContentInterfaceArtMap &art)
{
    // The range ends at strlen(), so the string's closing zero byte stays out of the file.
    content.files["data/karmavar.txt"] = Bytes(kKarmaVars, kKarmaVars + strlen(kKarmaVars));
    content.files["data/genrep.txt"] =
        Bytes(kGenericReputation, kGenericReputation + strlen(kGenericReputation));
    appendMessages(content, "text/english/game/editor.msg", folderMessages());
    lengthenCardList(content);
    // A picture already registered under 86 is kept, and the background is then not drawn at all.
    // Code that supplies its own picture has to register it before this call.
    if (art.count(86) == 0) {
        art[86] = { "perkwin.frm", frame(perkDialogBackground()) };
    }
}

// Adds the perk and kill texts to files other than the one contentAddEditorFolders() extends. As
// there, the base texts of both files have to be written first, because the records are appended
// to them.
void contentAddEditorFoldersTexts(ContentSet &content)
{
    std::map<int, std::string> perks;
    // A perk's position in the two arrays fixes both of its message numbers, 1000 apart. "Haggler"
    // is at position 17, so its name becomes 118 and its description 1118. Inserting a perk in the
    // middle shifts the numbers of all perks after it.
    for (int perk = 0; perk < (int)(sizeof(kPerkNames) / sizeof(*kPerkNames)); perk++) {
        perks[101 + perk] = kPerkNames[perk];
        perks[1101 + perk] = kPerkDescriptions[perk];
    }
    appendMessages(content, "text/english/game/perk.msg", perks);
    // The kinds of critter the kills folder counts, from 1450; descriptions from 1469.
    std::map<int, std::string> kills;
    // The 19 names fill 1450 to 1468 and the descriptions follow at once from 1469, so "walkers",
    // kind 4, gets 1454 and 1473. There is no room between the two ranges: a twentieth name would
    // land on 1469 and replace the first kind's description in the map. A longer list needs a new
    // start for the descriptions.
    for (int kind = 0; kind < (int)(sizeof(kKillNames) / sizeof(*kKillNames)); kind++) {
        kills[1450 + kind] = kKillNames[kind];
        kills[1469 + kind] = std::string("Every one of them you met and did not walk away from.");
    }
    appendMessages(content, "text/english/game/proto.msg", kills);
}
