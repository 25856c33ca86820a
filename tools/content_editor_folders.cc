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

const char *const kKarmaVars = "# Karma and the deeds the karma folder lists.\n"
                               "# global variable, card picture, name message, description\n"
                               "0, 47, 3000, 3100\n"
                               "150\t54\t3001\t3101\n"
                               "151, 71, 3002, 3102\n"
                               "152, 46, 3003, 3103\n";

const char *const kGenericReputation = "# Karma titles: the lowest karma that earns each.\n"
                                       "1000, 3200\n"
                                       "250, 3201\n"
                                       "-249, 3202\n"
                                       "-999, 3203\n"
                                       "-2147483648, 3204\n";

// Perk names in perk order; perk.msg holds them from 101, their descriptions from 1101.
const char *const kPerkNames[] = { "Observant", "Swift Fists", "Swift Blades", "Hard Hitter",
    "Iron Belly", "Forceful Blows", "Quick Reflexes", "Soft Tread", "Sure Shot", "Steady Aim",
    "Keen Eye", "Hunter's Sense", "Second Wind", "Strong Gut", "Rad Skin", "Poison Ward",
    "Cat's Eyes", "Sharp Ears", "Quick Study", "Silver Tongue", "Fast Healer", "Lucky Break",
    "Silent Feet", "Nimble Fingers", "Trap Sense", "Field Medic", "Camp Cook", "Pack Mule",
    "Tough Hide", "Thick Skull", "Early Riser", "Night Owl", "Scavenger", "Tinkerer", "Trail Guide",
    "Good Trader", "Card Sharp", "Coin Finder", "Quick Gun", "Brawler", "Knife Expert",
    "Heavy Lifter", "Long Reach", "Far Sight", "Quick Draw", "Deep Pockets", "Hard Kick",
    "Cool Head", "Cold Blood", "Born Leader", "Way Finder", "Extra Tag", "Second Nature",
    "Lockbreaker", "Shadow Walker", "Bone Setter", "Herbalist", "Scrap Collector", "Road Hardened",
    "Iron Will", "Stone Fists", "Marksman", "Bullet Saver", "Ambusher", "Mender", "Hard Bargain",
    "Loud Voice", "Trailblazer", "Ration Keeper", "Wolf Friend", "Storm Runner", "Deadeye",
    "Salvager", "Fire Ward", "Sure Footed", "Watchful", "Stout Heart", "Ironclad", "Rad Eater",
    "Dark Sight", "Lucky Charm", "Bookworm", "Demolition Expert", "Quick Hands", "Sturdy Back",
    "Careful Hands", "Sneak Attack", "Shield Bearer", "Eagle Eye", "Bandage Roll",
    "Broad Shoulders", "Mind Reader", "Loner", "Team Player", "Spare Magazine", "Old Soldier",
    "Tracker", "Runner", "Sprinter", "Climber", "Swimmer", "Good Sleeper", "Hardened", "Bloodhound",
    "Light Sleeper", "Desert Rat", "Fixer", "Bargain Hunter", "Crack Shot", "Long Gunner",
    "Veteran", "Survivor", "Drifter", "Mechanic", "Scholar", "Wanderer", "Dice Roller", "Lookout",
    "Nomad" };

// Kill kinds 0 to 18; some in lower case, as the game's list has them.
const char *const kKillNames[] = { "Men", "Rats", "Women", "Children", "walkers", "Cattle",
    "Scorpions", "Lizards", "Dogs", "Robots", "Hornets", "bats", "Crawlers", "Thornweeds", "Wolves",
    "Ants", "Bears", "Snakes", "Raiders" };

// What each perk's card says, in perk order.
const char *const kPerkDescriptions[] = {
    "A look at anyone tells you their exact hit points, and the weapon they hold with the rounds "
    "in it.",
    "Your punches come faster: unarmed blows cost less time.",
    "Your blades move faster: hand-weapon strikes cost less time.",
    "Your blows land harder: more damage with every hit in the hand.",
    "Spoiled food and foul water bother you little.",
    "Your hits knock foes back and off their feet.",
    "You move first when a fight breaks out.",
    "You walk quietly, and fewer ears catch your step.",
    "Your shots find their mark more often.",
    "Your aim holds steady when you take your time.",
    "You spot what is hidden: traps, doors and small things in the dust.",
    "You sense danger on the road before it finds you.",
    "You get back on your feet quicker after a blow.",
    "Your stomach keeps down what others cannot.",
    "Radiation sickens you less.",
    "Poison works more slowly on you.",
    "You see better in the dark: night costs your aim less.",
    "You hear a critter move before you see it.",
    "You learn faster: more experience from everything you do.",
    "Your words carry weight: people listen when you speak.",
    "Your wounds close faster when you rest.",
    "Luck is on your side: more of your hits turn critical.",
    "You move without a sound, even on gravel.",
    "Your fingers are quick with locks and pockets.",
    "You feel a tripwire before your foot finds it.",
    "Your bandages do more: first aid heals more.",
    "You make a meal of what others throw away; resting heals more.",
    "You carry more than most without slowing down.",
    "Your skin turns blades and bullets a little: more armour.",
    "Blows to the head leave you standing.",
    "You are up at dawn: the first hours of the day are yours.",
    "You work best at night, when others sleep.",
    "You find more useful things among the junk.",
    "You mend what you find: repair comes easier.",
    "You find the shorter way on the world map.",
    "You buy for less and sell for more.",
    "You know when the dice are loaded, and how to load them.",
    "You find a few extra coins where others find none.",
    "Your first shot comes a little faster.",
    "You fight well with bare hands and whatever is near.",
    "With a knife you strike where it hurts most.",
    "You lift and carry heavy things with ease.",
    "Your hand weapons reach a hex further.",
    "You see further: your shots lose less at long range.",
    "You draw and fire in one motion.",
    "Your pockets hold more than they should.",
    "Your kicks do more damage.",
    "Panic does not reach you: your aim holds when hurt.",
    "You feel nothing when you pull the trigger: more critical hits.",
    "Each rank counts as a point of Intelligence where a conversation weighs your wits; no one "
    "in these parts does.",
    "You never lose your way, day or night.",
    "You choose one more skill to tag: it grows twice as fast.",
    "A skill you use every day comes as easily as breathing.",
    "Locks give way under your hands.",
    "You slip from shadow to shadow unseen.",
    "You set broken limbs right: doctor heals more.",
    "You know the plants that heal and those that kill.",
    "You find parts and scrap where others see rubbish.",
    "Long roads have hardened you: travel tires you less.",
    "Your will does not break: fear and pain hold you back less.",
    "Your fists hit like stones.",
    "Your aimed shots hit more often.",
    "You waste no bullets: more shots from every box.",
    "You strike first from hiding: more damage to a foe unaware.",
    "You mend your armour and gear as you go.",
    "Traders find you hard to fool.",
    "Your shout makes foes hesitate.",
    "You cut new paths: travel on the world map is faster.",
    "You make your food last longer on the road.",
    "Wild dogs and wolves leave you alone.",
    "Storms and heat slow you less on the road.",
    "Your shots find the eye, the head, the heart.",
    "You take more useful things from the fallen.",
    "Fire and heat hurt you less.",
    "You keep your footing where others slip and fall.",
    "You see more of what moves around you.",
    "Your heart holds: more hit points.",
    "Your armour stops more of every blow.",
    "Radiation passes through you with little harm.",
    "Your eyes find their way in the dark.",
    "A charm on a string: luck turns your way a little more often.",
    "You learn more from books: each one you read teaches you half as much again.",
    "Explosives you arm never go off early, and their blasts do 10 more damage.",
    "Reloading and switching weapons takes you less time.",
    "You spend less strength on heavy loads: you carry more.",
    "You work with care: fewer critical failures.",
    "A blow from behind does more damage.",
    "You block blows with your arm and shield.",
    "You see far across the map and spot more in the distance.",
    "You always have a bandage at hand: first aid works more often.",
    "Broad shoulders: you carry more.",
    "You read faces: you know what people mean, not just what they say.",
    "Alone you fight better than in company.",
    "You fight better beside companions.",
    "You always have a spare magazine: reloading costs less.",
    "An old soldier's tricks: more armour and more hit points.",
    "You follow tracks that others do not see.",
    "You run further without tiring.",
    "You are fast over a short way: more hexes a turn.",
    "You climb where others need a rope.",
    "You swim where others drown.",
    "You rest better: sleep heals more.",
    "Hard years have made you tough: more resistance to damage.",
    "You smell danger and blood from afar.",
    "You wake at the smallest sound: rest is never a trap.",
    "Years of getting by on little: +10 to Sneak, Lockpick, Steal and Traps.",
    "You fix what others throw away.",
    "You know a bargain when you see one.",
    "Your shots hit harder and more cleanly.",
    "Your long guns reach further.",
    "You have seen it all before: more experience from fights.",
    "You survive what would kill others: more resistance to poison.",
    "You move from place to place and pick up a little of everything.",
    "You understand machines: repair works better.",
    "You have read the old books: science comes easier.",
    "You wander far and find new places.",
    "You roll the dice well: wagering pays.",
    "You keep watch: nothing takes you by surprise.",
    "You live on the move: no place holds you, and the road is home.",
};

static_assert(sizeof(kPerkDescriptions) == sizeof(kPerkNames));

std::map<int, std::string> folderMessages()
{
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
    KitImage image = kitImage(573, 230);
    kitTexture(image, 0, 0, 573, 230, KIT_METAL, 31);
    kitPanel(image, 0, 0, 573, 230, KIT_METAL, false, 3);
    kitPanel(image, 8, 8, 264, 214, KIT_STONE, false, 2);
    kitFill(image, 47, 13, 210, 22, kitColor(KIT_STONE, 1));
    kitPanel(image, 40, 38, 202, 139, KIT_STONE, true, 2);
    kitFill(image, 42, 40, 198, 135, kitColor(KIT_STONE, 0));
    kitPanel(image, 20, 40, 24, 60, KIT_WOOD, false, 1);
    kitPanel(image, 40, 181, 202, 30, KIT_WOOD, false, 1);
    kitPanel(image, 276, 4, 293, 222, KIT_SAND, true, 2);
    kitFill(image, 279, 7, 287, 216, kitColor(KIT_SAND, 4));
    return image;
}

// Later records of a number replace earlier ones.
void appendMessages(
    ContentSet &content, const std::string &path, const std::map<int, std::string> &texts)
{
    std::vector<MessageFixtureRecord> records;
    for (const auto &[number, text] : texts) {
        records.push_back({ std::to_string(number), "", text });
    }
    std::string text = messageFixtureText(records);
    Bytes &file = content.files[path];
    file.insert(file.end(), text.begin(), text.end());
}

// The card list as the editor's art left it, lengthened by repeating its pictures.
void lengthenCardList(ContentSet &content)
{
    auto found = content.files.find("art/mervane/mervane.lst");
    if (found == content.files.end()) {
        return;
    }
    std::vector<std::string> lines;
    std::string line;
    for (unsigned char ch : found->second) {
        if (ch == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (ch != '\r') {
            line += (char)ch;
        }
    }
    if (lines.empty()) {
        return;
    }
    for (size_t number = lines.size(); number < kCardPictures; number++) {
        lines.push_back(lines[number % 46]);
    }
    found->second = artListBuild(lines);
}

}  // namespace

void contentAddEditorFolders(ContentSet &content, ContentInterfaceArtMap &art)
{
    content.files["data/karmavar.txt"] = Bytes(kKarmaVars, kKarmaVars + strlen(kKarmaVars));
    content.files["data/genrep.txt"] =
        Bytes(kGenericReputation, kGenericReputation + strlen(kGenericReputation));
    appendMessages(content, "text/english/game/editor.msg", folderMessages());
    lengthenCardList(content);
    if (art.count(86) == 0) {
        art[86] = { "perkwin.frm", frame(perkDialogBackground()) };
    }
}

void contentAddEditorFoldersTexts(ContentSet &content)
{
    std::map<int, std::string> perks;
    for (int perk = 0; perk < (int)(sizeof(kPerkNames) / sizeof(*kPerkNames)); perk++) {
        perks[101 + perk] = kPerkNames[perk];
        perks[1101 + perk] = kPerkDescriptions[perk];
    }
    appendMessages(content, "text/english/game/perk.msg", perks);
    // The kinds of critter the kills folder counts, from 1450; descriptions from 1469.
    std::map<int, std::string> kills;
    for (int kind = 0; kind < (int)(sizeof(kKillNames) / sizeof(*kKillNames)); kind++) {
        kills[1450 + kind] = kKillNames[kind];
        kills[1469 + kind] = std::string("Every one of them you met and did not walk away from.");
    }
    appendMessages(content, "text/english/game/proto.msg", kills);
}
