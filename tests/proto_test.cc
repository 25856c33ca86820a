/*
 * Checks the store of prototypes and the object data built from them, from files in a scratch
 * folder through to the records in memory and back. A test fills a ProFixture, addProto writes it
 * and hands out its pid, and writeList then writes the list through which that pid finds its file;
 * addProtoAndList does both. Lookups go through protoGetProto, which answers from a cache or loads
 * the file, so several tests delete the file to tell the two apart. Later tests cover the data of
 * single objects, init, exit and reset, and the player, whose prototype is the global gDudeProto.
 */
#include "proto.h"

#include <filesystem>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "byte_writer.h"
#include "db.h"
#include "debug_capture.h"
#include "proto_fixture.h"
#include "stat.h"

namespace {

// Adds a way to pass an object's data through a real file. Both helpers use the same data.bin, so
// each call replaces what the last one left there.
class ProtoTest : public ProtoFixture {
protected:
    std::vector<unsigned char> objectDataBytes(Object *object)
    {
        XFile *stream = fileOpen("data.bin", "wb");
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so only
        // compile in functions that return void.
        EXPECT_NE(stream, nullptr);
        EXPECT_EQ(objectDataWrite(object, stream), 0);
        // Closed before the file is read back, so that the bytes still held in the stream's buffer
        // are in the file.
        fileClose(stream);
        return readFileBytes(mDir.file("data.bin"));
    }

    // Hands back the result of objectDataRead instead of checking it, so that tests can also feed
    // it short or broken records and expect -1.
    int objectDataReadBytes(Object *object, const std::vector<unsigned char> &bytes)
    {
        mDir.write("data.bin", bytes);
        XFile *stream = fileOpen("data.bin", "rb");
        EXPECT_NE(stream, nullptr);
        int rc = objectDataRead(object, stream);
        fileClose(stream);
        return rc;
    }

    // Words that count up tell by their value where they came from: countedWords(16, 7) gives 7 to
    // 22, so word 15 is 22. With a first of 0, each word equals its own index.
    static std::vector<int> countedWords(int count, int first)
    {
        std::vector<int> words;
        for (int index = 0; index < count; index++) {
            words.push_back(first + index);
        }
        return words;
    }
};

// One layout of the file. The size follows from the words: an item has 57 bytes before them, so
// armor with 18 words takes 57 + 72 = 129, and a weapon takes 57 + 64 plus one sound byte = 122.
// Scenery starts from 41 bytes and a critter from 44, so 93 words give 44 + 372 = 416.
struct RoundTripCase {
    const char *name;
    int type;
    int subtype;
    int words;    // subtype words the layout holds
    size_t size;  // bytes of the file
};

class ProtoRoundTripTest : public ProtoTest, public testing::WithParamInterface<RoundTripCase> { };

// Every field distinct, so a field read into the wrong place shows.
static ProFixture roundTripFixture(const RoundTripCase &c)
{
    ProFixture fixture;
    fixture.messageId = 100;
    fixture.fid = 0x0500007;
    fixture.lightDistance = 3;
    fixture.lightIntensity = 0x8000;
    fixture.flags = 0x20000008;
    fixture.extendedFlags = 0x1800;
    fixture.sid = 0x3000011;
    fixture.subtype = c.subtype;
    fixture.material = 4;
    fixture.size = 5;
    fixture.weight = 6;
    fixture.cost = 70;
    fixture.inventoryFid = 0x7000009;
    fixture.soundId = 0x41;
    fixture.weaponSoundCode = 0x52;
    fixture.headFid = 0x8000002;
    fixture.aiPacket = 12;
    fixture.team = 13;
    // Word n holds 1000 + n, which is how the checks below tie a named field to its place:
    // minDamage is 1001, so it is word 1.
    for (int index = 0; index < c.words; index++) {
        fixture.dataWords.push_back(1000 + index);
    }
    return fixture;
}

TEST_P(ProtoRoundTripTest, ReadsEveryFieldAndSavesTheSameBytes)
{
    const RoundTripCase &c = GetParam();
    ProFixture fixture = roundTripFixture(c);
    int pid = addProtoAndList(c.type, fixture);
    // The pid is part of the record but is known only once the file has been added, so the
    // expected bytes can't be built earlier.
    fixture.pid = pid;
    std::vector<unsigned char> bytes = proFixtureBytes(fixture);
    ASSERT_EQ(bytes.size(), c.size);

    Proto *proto;
    ASSERT_EQ(_proto_load_pid(pid, &proto), 0);
    EXPECT_EQ(proto->pid, pid);
    EXPECT_EQ(proto->messageId, 100);
    EXPECT_EQ(proto->fid, 0x0500007);
    EXPECT_EQ(proto->lightDistance, 3);
    EXPECT_EQ(proto->lightIntensity, 0x8000);
    EXPECT_EQ(proto->flags, 0x20000008);
    EXPECT_EQ(proto->extendedFlags, 0x1800);

    // Tiles and misc have no case here: they are checked by the shared fields above and by the
    // byte comparison at the end.
    switch (c.type) {
        case PROTO_TYPE_ITEM: {
            ItemProto &item = proto->item;
            EXPECT_EQ(item.sid, 0x3000011);
            EXPECT_EQ(item.type, c.subtype);
            EXPECT_EQ(item.material, 4);
            EXPECT_EQ(item.size, 5);
            EXPECT_EQ(item.weight, 6);
            EXPECT_EQ(item.cost, 70);
            EXPECT_EQ(item.inventoryFid, 0x7000009);
            EXPECT_EQ(item.soundId, 0x41);
            // A weapon's sound byte follows its 16 words.
            int words = c.subtype == ITEM_TYPE_WEAPON ? c.words + 1 : c.words;
            // The words are 18 long for items of any subtype, and those the file does not hold
            // must read as zero. For a key with one word that is 1 to 17; for a weapon the check
            // starts at 17, since word 16 takes in the sound byte.
            for (int index = words; index < 18; index++) {
                EXPECT_EQ(item.data.words[index], 0) << index;
            }
            for (int index = 0; index < c.words; index++) {
                EXPECT_EQ(item.data.words[index], 1000 + index) << index;
            }
            if (c.subtype == ITEM_TYPE_WEAPON) {
                // The same words seen through the weapon's named fields: word 1, word 2 and word
                // 15, the last one before the sound byte.
                EXPECT_EQ(item.data.weapon.minDamage, 1001);
                EXPECT_EQ(item.data.weapon.maxDamage, 1002);
                EXPECT_EQ(item.data.weapon.ammoCapacity, 1015);
                EXPECT_EQ(item.data.weapon.soundCode, 0x52);
            }
            break;
        }
        case PROTO_TYPE_CRITTER: {
            CritterProto &critter = proto->critter;
            EXPECT_EQ(critter.sid, 0x3000011);
            EXPECT_EQ(critter.headFid, 0x8000002);
            EXPECT_EQ(critter.aiPacket, 12);
            EXPECT_EQ(critter.team, 13);
            // The critter words in order: flags at 0, base stats from 1, bonus stats from 36,
            // skills from 71. So skills[17] is word 71 + 17 = 88 and reads 1088, with the body
            // type right after it.
            EXPECT_EQ(critter.data.flags, 1000);
            EXPECT_EQ(critter.data.baseStats[0], 1001);
            EXPECT_EQ(critter.data.bonusStats[0], 1036);
            EXPECT_EQ(critter.data.skills[17], 1088);
            EXPECT_EQ(critter.data.bodyType, 1089);
            EXPECT_EQ(critter.data.damageType, 1092);
            break;
        }
        case PROTO_TYPE_SCENERY: {
            SceneryProto &scenery = proto->scenery;
            EXPECT_EQ(scenery.sid, 0x3000011);
            EXPECT_EQ(scenery.type, c.subtype);
            EXPECT_EQ(scenery.material, 4);
            EXPECT_EQ(scenery.soundId, 0x41);
            // The stairs fields serve as a view of the first two words for every subtype. A
            // ladder's file holds one word, so the second must come out as 0, not as leftover
            // memory.
            EXPECT_EQ(scenery.data.stairs.destination, c.words > 0 ? 1000 : 0);
            EXPECT_EQ(scenery.data.stairs.destinationMap, c.words > 1 ? 1001 : 0);
            break;
        }
        case PROTO_TYPE_WALL:
            EXPECT_EQ(proto->wall.sid, 0x3000011);
            EXPECT_EQ(proto->wall.material, 4);
            break;
    }

    // The file is removed first, so the bytes read back below can only come from the save.
    std::filesystem::remove(mDir.file(protoPath(pid)));
    ASSERT_EQ(_proto_save_pid(pid), 0);
    EXPECT_EQ(readFileBytes(mDir.file(protoPath(pid))), bytes);
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// hold only letters, digits and underscores. ItemType7 and SceneryType6 are subtypes without
// words, whose files end after the common fields.
INSTANTIATE_TEST_SUITE_P(EveryTypeAndSubtype, ProtoRoundTripTest,
    testing::Values(RoundTripCase { "Armor", PROTO_TYPE_ITEM, 0, 18, 129 },
        RoundTripCase { "Container", PROTO_TYPE_ITEM, 1, 2, 65 },
        RoundTripCase { "Drug", PROTO_TYPE_ITEM, 2, 17, 125 },
        RoundTripCase { "Weapon", PROTO_TYPE_ITEM, 3, 16, 122 },
        RoundTripCase { "Ammo", PROTO_TYPE_ITEM, 4, 6, 81 },
        RoundTripCase { "MiscItem", PROTO_TYPE_ITEM, 5, 3, 69 },
        RoundTripCase { "Key", PROTO_TYPE_ITEM, 6, 1, 61 },
        RoundTripCase { "ItemType7", PROTO_TYPE_ITEM, 7, 0, 57 },
        RoundTripCase { "Critter", PROTO_TYPE_CRITTER, 0, 93, 416 },
        RoundTripCase { "Door", PROTO_TYPE_SCENERY, 0, 2, 49 },
        RoundTripCase { "Stairs", PROTO_TYPE_SCENERY, 1, 2, 49 },
        RoundTripCase { "Elevator", PROTO_TYPE_SCENERY, 2, 2, 49 },
        RoundTripCase { "LadderUp", PROTO_TYPE_SCENERY, 3, 1, 45 },
        RoundTripCase { "LadderDown", PROTO_TYPE_SCENERY, 4, 1, 45 },
        RoundTripCase { "Generic", PROTO_TYPE_SCENERY, 5, 1, 45 },
        RoundTripCase { "SceneryType6", PROTO_TYPE_SCENERY, 6, 0, 41 },
        RoundTripCase { "Wall", PROTO_TYPE_WALL, 0, 0, 36 },
        RoundTripCase { "Tile", PROTO_TYPE_TILE, 0, 0, 28 },
        RoundTripCase { "Misc", PROTO_TYPE_MISC, 0, 0, 28 }),
    [](const testing::TestParamInfo<RoundTripCase> &info) { return info.param.name; });

TEST_F(ProtoTest, SizesByType)
{
    // Sizes of the records, not of the files: an item gets 132 bytes where its longest file above
    // has 129, and scenery 56 against 49. Types from 6 up have no record and give 0, as does a
    // negative type.
    const size_t expected[] = { 132, 416, 56, 36, 28, 28, 0, 0, 0, 0, 0, 0 };
    for (int type = 0; type < 12; type++) {
        SCOPED_TRACE(type);
        EXPECT_EQ(proto_size(type), expected[type]);
    }
    EXPECT_EQ(proto_size(-1), 0u);
}

TEST_F(ProtoTest, SaveRefusesTheMissing)
{
    EXPECT_EQ(_proto_save_pid(-1), -1);
    EXPECT_EQ(_proto_save_pid(PROTO_DUDE_PID), -1);  // no list line
    EXPECT_EQ(_proto_save_pid(0x00000009), -1);      // no such line
}

TEST_F(ProtoTest, CacheFreesTheOldestBlockOnlyAboveTheCap)
{
    // Two more than the cap: one to stand at cap + 1 with nothing freed, and one more whose load
    // sets off the freeing.
    for (int index = 0; index < PROTO_CACHE_MAX + 2; index++) {
        addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_MISC));
    }
    writeList(PROTO_TYPE_ITEM);

    Proto *proto;
    for (int index = 1; index <= PROTO_CACHE_MAX + 1; index++) {
        ASSERT_EQ(protoGetProto(index, &proto), 0) << index;
    }
    // Only the cache can answer from now on, but for the last PID.
    for (int index = 1; index <= PROTO_CACHE_MAX + 1; index++) {
        std::filesystem::remove(mDir.file(protoPath(index)));
    }
    // With the files gone, a proto freed during the first pass would fail here. The pass also
    // keeps the order of the first one, so the block loaded first is also the one used longest
    // ago, and the test does not depend on which of the two counts as oldest.
    for (int index = 1; index <= PROTO_CACHE_MAX + 1; index++) {
        ASSERT_EQ(protoGetProto(index, &proto), 0) << "513 cached, nothing freed: " << index;
    }

    // This pid's file is still there, because the loop that removes files stops one short of it.
    // Its load frees pids 1 to PROTO_CACHE_BLOCK_SIZE.
    ASSERT_EQ(protoGetProto(PROTO_CACHE_MAX + 2, &proto), 0);
    for (int index = 1; index <= PROTO_CACHE_BLOCK_SIZE; index++) {
        EXPECT_EQ(protoGetProto(index, &proto), -1) << "freed: " << index;
        // A failed lookup also clears the caller's pointer, which still held the proto from the
        // lookup before.
        EXPECT_EQ(proto, nullptr);
    }
    // Runs after the failed lookups on purpose: they must not push anything more out of the cache.
    for (int index = PROTO_CACHE_BLOCK_SIZE + 1; index <= PROTO_CACHE_MAX + 2; index++) {
        EXPECT_EQ(protoGetProto(index, &proto), 0) << "kept: " << index;
    }
}

// Scripts write a cached proto's pid by offset: lookups go by the pid the proto has now.
TEST_F(ProtoTest, CacheAnswersByThePidAProtoHasNow)
{
    int first = addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_MISC));
    int second = addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_MISC));
    writeList(PROTO_TYPE_ITEM);

    Proto *rewritten;
    ASSERT_EQ(protoGetProto(first, &rewritten), 0);
    Proto *proto;
    ASSERT_EQ(protoGetProto(first, &proto), 0);  // from the cache now
    ASSERT_EQ(proto, rewritten);
    // Changes the record inside the cache, since the lookup gave out a pointer to it and not to a
    // copy.
    rewritten->pid = 0x00000777;

    EXPECT_EQ(protoGetProto(0x00000777, &proto), 0);
    EXPECT_EQ(proto, rewritten);

    Proto *reloaded;
    // No cached proto carries this pid any more, so it is read from its file again into a record
    // of its own. The rewritten one stays cached under its new pid.
    ASSERT_EQ(protoGetProto(first, &reloaded), 0);
    EXPECT_NE(reloaded, rewritten);
    EXPECT_EQ(reloaded->pid, first);
    // Given the pid back, the first proto no longer answers for it: the reloaded one does.
    rewritten->pid = first;
    EXPECT_EQ(protoGetProto(first, &proto), 0);
    EXPECT_EQ(proto, reloaded);
    rewritten->pid = 0x00000777;
    // With the file gone, only the cache can give this answer, so the reloaded record must have
    // stayed there through the changes of pid.
    std::filesystem::remove(mDir.file(protoPath(first)));
    EXPECT_EQ(protoGetProto(first, &proto), 0);
    EXPECT_EQ(proto, reloaded);

    // Taking the pid of another cached proto: a proto with that pid answers.
    Proto *other;
    ASSERT_EQ(protoGetProto(second, &other), 0);
    // Two cached protos now carry the same pid. Which of them answers is left open: the check
    // below asks only that its pid matches.
    rewritten->pid = second;
    EXPECT_EQ(protoGetProto(second, &proto), 0);
    EXPECT_EQ(proto->pid, second);
}

TEST_F(ProtoTest, RemoveAllEmptiesTheCache)
{
    int pid = addProtoAndList(PROTO_TYPE_WALL, ProFixture());
    Proto *proto;
    ASSERT_EQ(protoGetProto(pid, &proto), 0);
    // Deleted before the cache is emptied, so that the failure below shows the cached proto is
    // gone: a file still in place would simply be loaded again.
    std::filesystem::remove(mDir.file(protoPath(pid)));
    _proto_remove_all();
    EXPECT_EQ(protoGetProto(pid, &proto), -1);
}

TEST_F(ProtoTest, PlayerPidOpensNoFile)
{
    int pid = addProtoAndList(PROTO_TYPE_CRITTER, ProFixture());
    // Non-blocking, so that read returns -1 once no event is waiting. A blocking read would hang
    // the test in the case it wants to see, when no file was opened.
    int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // Set up after the critter's files are written, so the fixture's own opens are not counted. A
    // watch on the folder also reports opens of the files in it.
    ASSERT_GE(inotify_add_watch(watch, mDir.file("proto/critters").c_str(), IN_OPEN), 0);
    // Reads the queue until it is empty, so each call counts the opens since the call before.
    auto opens = [watch]() {
        // The buffer is read as inotify_event records, so it needs their alignment, which a plain
        // char array does not promise.
        alignas(inotify_event) char buffer[4096];
        int count = 0;
        ssize_t length;
        while ((length = read(watch, buffer, sizeof(buffer))) > 0) {
            for (char *at = buffer; at < buffer + length;) {
                inotify_event *event = (inotify_event *)at;
                count++;
                // Records differ in length: the file name follows the fixed part and takes len
                // bytes, padding included.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    };

    Proto *proto;
    ASSERT_EQ(protoGetProto(PROTO_DUDE_PID, &proto), 0);
    // The player's pid gives the global record itself, so a change to gDudeProto is seen at the
    // next lookup without a reload.
    EXPECT_EQ(proto, (Proto *)&gDudeProto);
    EXPECT_EQ(opens(), 0);

    // The watch does see a critter that loads.
    ASSERT_EQ(protoGetProto(pid, &proto), 0);
    EXPECT_GT(opens(), 0);
    close(watch);
}

TEST_F(ProtoTest, HalfReadFileIsNotCached)
{
    ProFixture fixture = itemFixture(ITEM_TYPE_WEAPON, countedWords(16, 7));
    int pid = addProtoAndList(PROTO_TYPE_ITEM, fixture);
    fixture.pid = pid;
    std::vector<unsigned char> bytes = proFixtureBytes(fixture);

    // Cuts into a weapon's 122 bytes: nothing at all, inside the first word, after 7 words, one
    // byte short of the 57 common bytes, right after them, inside the weapon's words, and with
    // only the last byte missing.
    for (size_t cut : { 0, 3, 28, 56, 57, 100, 121 }) {
        SCOPED_TRACE(cut);
        mDir.write(protoPath(pid), std::vector<unsigned char>(bytes.begin(), bytes.begin() + cut));
        DebugCapture capture;
        // Starts as a valid pointer, so that the null below must have been set by the failed call.
        Proto *proto = (Proto *)&gDudeProto;
        // Each round also tests the one before it: had a half-read record stayed in the cache,
        // this lookup would return 0.
        EXPECT_EQ(protoGetProto(pid, &proto), -1);
        EXPECT_EQ(proto, nullptr);
        EXPECT_TRUE(capture.contains("Can't read proto"));
    }

    mDir.write(protoPath(pid), bytes);
    Proto *proto;
    ASSERT_EQ(protoGetProto(pid, &proto), 0);
    // Word 15 of words that count up from 7: 7 + 15 = 22.
    EXPECT_EQ(proto->item.data.weapon.ammoCapacity, 22);
}

TEST_F(ProtoTest, CritterWithoutDamageTypeReadsItAsZero)
{
    ProFixture fixture;
    fixture.dataWords = countedWords(93, 1);
    int pid = addProtoAndList(PROTO_TYPE_CRITTER, fixture);
    fixture.pid = pid;
    std::vector<unsigned char> bytes = proFixtureBytes(fixture);
    // Leaves off the last word, so the file has 412 bytes instead of 416. The loader takes this
    // shorter form and fills in damageType as 0.
    mDir.write(protoPath(pid), std::vector<unsigned char>(bytes.begin(), bytes.end() - 4));

    Proto *proto;
    ASSERT_EQ(protoGetProto(pid, &proto), 0);
    // Word 91 of words that count up from 1, now the last one in the file. It shows that
    // everything before the missing word was still read.
    EXPECT_EQ(proto->critter.data.killType, 92);
    EXPECT_EQ(proto->critter.data.damageType, 0);

    // One word shorter is a broken record.
    _proto_remove_all();
    // 408 bytes. The cache had to be emptied first, or the proto loaded above would answer and the
    // file would not be read.
    mDir.write(protoPath(pid), std::vector<unsigned char>(bytes.begin(), bytes.end() - 8));
    EXPECT_EQ(protoGetProto(pid, &proto), -1);
}

TEST_F(ProtoTest, MissingFileIsLogged)
{
    int pid = addProtoAndList(PROTO_TYPE_SCENERY, sceneryFixture(SCENERY_TYPE_DOOR));
    // The list still names the file, so the lookup gets as far as opening it, and the failure
    // comes from there.
    std::filesystem::remove(mDir.file(protoPath(pid)));
    DebugCapture capture;
    Proto *proto;
    EXPECT_EQ(protoGetProto(pid, &proto), -1);
    EXPECT_TRUE(capture.contains("\nError: Can't fopen proto!\n"));
}

TEST_F(ProtoTest, ListEntryWouldLeaveItsFolder)
{
    mDir.write("proto/walls/walls.lst", "../../secret.pro\n");
    // The file is really there, and the listed path leads to it from proto/walls, so the lookup
    // does not fail for lack of a file.
    mDir.write("secret.pro", proFixtureBytes(ProFixture()));
    DebugCapture capture;
    Proto *proto;
    EXPECT_EQ(protoGetProto(0x3000001, &proto), -1);
    EXPECT_TRUE(capture.contains("leaves its folder"));
}

TEST_F(ProtoTest, ListLines)
{
    // A name ends at the first space, so the rest of the line is free for a comment, and lines may
    // end in CR LF or in LF alone.
    mDir.write("proto/scenery/scenery.lst", "door.pro a comment\r\nstairs.pro\nlast.pro\n");

    struct Case {
        int pid;
        bool nullBuffer;
        int rc;
        const char *name;
    };

    const Case cases[] = {
        { 0x2000001, false, 0, "door.pro" }, { 0x2000002, false, 0, "stairs.pro" },
        { 0x2000003, false, 0, "last.pro" },
        { 0x2000004, false, -1, "" },  // line N of a list of N - 1 lines
        { 0x2000000, false, -1, "" }, { -1, false, -1, "" }, { 0x2000001, true, -1, "" },
        { 0x6000001, false, -1, "" },  // no list for the type
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pid);
        char name[256] = "";
        EXPECT_EQ(_proto_list_str(c.pid, c.nullBuffer ? nullptr : name), c.rc);
        EXPECT_STREQ(name, c.name);
    }

    // Without the list file the lookup fails in the same way as for a line that is not there.
    std::filesystem::remove(mDir.file("proto/misc/misc.lst"));
    char name[256];
    EXPECT_EQ(_proto_list_str(0x5000001, name), -1);
}

TEST_F(ProtoTest, NamesAndDescriptions)
{
    ProFixture named = itemFixture(ITEM_TYPE_ARMOR);
    named.messageId = 100;
    int knife = addProto(PROTO_TYPE_ITEM, named);
    ProFixture silent = itemFixture(ITEM_TYPE_ARMOR);
    silent.messageId = -1;
    int silentPid = addProto(PROTO_TYPE_ITEM, silent);
    ProFixture unknown = itemFixture(ITEM_TYPE_ARMOR);
    unknown.messageId = 500;
    int unknownPid = addProto(PROTO_TYPE_ITEM, unknown);
    writeList(PROTO_TYPE_ITEM);

    EXPECT_STREQ(protoGetName(knife), "Knife");
    EXPECT_STREQ(protoGetDescription(knife), "A sharp knife.");
    // Gives another text than the name, though the knife's messageId is also 100: the second
    // argument is not a message number by itself.
    EXPECT_STREQ(protoGetMessage(knife, 100), "Crate");
    // Four ways to have no text, all with the same result: a messageId of -1, a messageId without
    // a message, a pid of -1, and a pid past the end of the list.
    for (int pid : { silentPid, unknownPid, -1, 0x0000009 }) {
        SCOPED_TRACE(pid);
        EXPECT_STREQ(protoGetName(pid), "nothing special");
        EXPECT_STREQ(protoGetDescription(pid), "nothing special");
    }

    // The player's name does not come from the fallback used above, but the description does.
    EXPECT_STREQ(protoGetName(PROTO_DUDE_PID), "None");
    EXPECT_STREQ(protoGetDescription(PROTO_DUDE_PID), "nothing special");
    gDudeProto.messageId = 0;
    EXPECT_STREQ(protoGetMessage(PROTO_DUDE_PID, 0), "Player text");
}

TEST_F(ProtoTest, DataMembers)
{
    ProFixture armor = itemFixture(ITEM_TYPE_ARMOR);
    armor.messageId = 100;
    armor.fid = 77;
    armor.cost = 250;
    armor.inventoryFid = 78;
    int armorPid = addProto(PROTO_TYPE_ITEM, armor);
    int weaponPid = addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_WEAPON, countedWords(16, 0)));
    writeList(PROTO_TYPE_ITEM);
    ProFixture guard;
    guard.headFid = 0x8000005;
    guard.dataWords = countedWords(93, 0);
    int guardPid = addProtoAndList(PROTO_TYPE_CRITTER, guard);
    ProFixture door = sceneryFixture(SCENERY_TYPE_DOOR);
    door.material = 3;
    int doorPid = addProtoAndList(PROTO_TYPE_SCENERY, door);
    ProFixture wall;
    wall.material = 9;
    int wallPid = addProtoAndList(PROTO_TYPE_WALL, wall);
    ProFixture exitGrid;
    exitGrid.messageId = 300;
    exitGrid.extendedFlags = 0x4000;
    int miscPid = addProtoAndList(PROTO_TYPE_MISC, exitGrid);
    int tilePid = addProtoAndList(PROTO_TYPE_TILE, ProFixture());

    struct Case {
        int pid;
        int member;
        // What the call returns: 1 for an integer, 2 for a text, -1 when there is no proto. A
        // member that the type does not handle still returns 1, so the untouched value is the only
        // sign of it for the caller.
        int kind;
        int value;  // integers; 1234 means left untouched
        const char *text;
        bool logged;
    };

    // Member numbers mean different things by type. Member 9 is the subtype for items and scenery
    // but the material for a wall; member 11 is the material for scenery but the body type for a
    // critter. Member 555 is read from weapons; for armor it leaves the value alone without a log
    // line, while for a critter it logs one.
    const Case cases[] = {
        { armorPid, 0, 1, armorPid, nullptr, false },
        { armorPid, 1, 2, 0, "Knife", false },
        { armorPid, 3, 1, 77, nullptr, false },
        { armorPid, 9, 1, ITEM_TYPE_ARMOR, nullptr, false },
        { armorPid, 14, 1, 250, nullptr, false },
        { armorPid, 15, 1, 78, nullptr, false },
        { armorPid, 10, 1, 1234, nullptr, true },
        { armorPid, 555, 1, 1234, nullptr, false },
        { weaponPid, 555, 1, 4, nullptr, false },  // primary range
        { guardPid, 10, 1, 0x8000005, nullptr, false },
        { guardPid, 11, 1, 89, nullptr, false },  // body type
        { guardPid, 9, 1, 1234, nullptr, true },
        { guardPid, 555, 1, 1234, nullptr, true },
        { PROTO_DUDE_PID, 0, 1, PROTO_DUDE_PID, nullptr, false },
        { PROTO_DUDE_PID, 1, 2, 0, "None", false },
        { doorPid, 9, 1, SCENERY_TYPE_DOOR, nullptr, false },
        { doorPid, 11, 1, 3, nullptr, false },
        { wallPid, 9, 1, 9, nullptr, false },
        { wallPid, 11, 1, 1234, nullptr, true },
        { miscPid, 2, 2, 0, "An exit grid.", false },
        { miscPid, 7, 1, 0x4000, nullptr, false },
        { miscPid, 8, 1, 1234, nullptr, true },
        { tilePid, 0, 1, 1234, nullptr, true },
        { -1, 0, -1, 1234, nullptr, false },
        { 0x0000009, 0, -1, 1234, nullptr, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pid << " member " << c.member);
        // A new capture for each case, so that a line logged by an earlier one can't count for
        // this one.
        DebugCapture capture;
        ProtoDataMemberValue value;
        value.integerValue = 1234;
        EXPECT_EQ(protoGetDataMember(c.pid, c.member, &value), c.kind);
        if (c.text != nullptr) {
            EXPECT_STREQ(value.stringValue, c.text);
        } else {
            EXPECT_EQ(value.integerValue, c.value);
        }
        EXPECT_EQ(capture.contains("Unimp'd data member"), c.logged);
    }
}

TEST_F(ProtoTest, ActionPredicates)
{
    ProFixture bag = itemFixture(ITEM_TYPE_CONTAINER);
    int bagPid = addProto(PROTO_TYPE_ITEM, bag);
    // The fixture is used again, so the second bag differs from the first in this flag alone.
    bag.extendedFlags = PROTO_EXT_CAN_PICKUP;
    int pickableBagPid = addProto(PROTO_TYPE_ITEM, bag);
    int drugPid = addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_DRUG));
    ProFixture flagged = itemFixture(ITEM_TYPE_MISC);
    flagged.extendedFlags = PROTO_EXT_CAN_USE | PROTO_EXT_CAN_USE_ON | PROTO_EXT_CAN_TALK_TO;
    int flaggedPid = addProto(PROTO_TYPE_ITEM, flagged);
    writeList(PROTO_TYPE_ITEM);
    int critterPid = addProtoAndList(PROTO_TYPE_CRITTER, ProFixture());
    ProFixture talkingDoor = sceneryFixture(SCENERY_TYPE_DOOR);
    talkingDoor.extendedFlags = PROTO_EXT_CAN_TALK_TO | PROTO_EXT_CAN_PICKUP;
    int doorPid = addProtoAndList(PROTO_TYPE_SCENERY, talkingDoor);
    int wallPid = addProtoAndList(PROTO_TYPE_WALL, ProFixture());

    struct Case {
        int pid;
        int use, useOn, talkTo, pickup;
    };

    // Some answers need no flag: a container can be used, a drug can be used on something, a
    // critter can be talked to, and items other than containers can be picked up. A container
    // needs the pickup flag for that. The door has the pickup flag too and still gives 0, though
    // its talk flag counts.
    const Case cases[] = {
        { bagPid, 1, 0, 0, 0 },
        { pickableBagPid, 1, 0, 0, 1 },
        { drugPid, 0, 1, 0, 1 },
        { flaggedPid, 1, 1, 1, 1 },
        { critterPid, 0, 0, 1, 0 },
        { PROTO_DUDE_PID, 0, 0, 1, 0 },
        { doorPid, 0, 0, 1, 0 },
        { wallPid, 0, 0, 0, 0 },
        { -1, 0, 0, 0, 0 },
        { 0x0000009, 0, 0, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pid);
        EXPECT_EQ(_proto_action_can_use(c.pid), c.use);
        EXPECT_EQ(_proto_action_can_use_on(c.pid), c.useOn);
        EXPECT_EQ(_proto_action_can_talk_to(c.pid), c.talkTo);
        EXPECT_EQ(_proto_action_can_pickup(c.pid), c.pickup);
    }

    // The flags are read from gDudeProto at each call, so the two answers for the player turn from
    // 0 to 1 at once.
    gDudeProto.extendedFlags = PROTO_EXT_CAN_USE | PROTO_EXT_CAN_USE_ON;
    EXPECT_EQ(_proto_action_can_use(PROTO_DUDE_PID), 1);
    EXPECT_EQ(_proto_action_can_use_on(PROTO_DUDE_PID), 1);
}

TEST_F(ProtoTest, InstanceDefaults)
{
    ProFixture weapon = itemFixture(ITEM_TYPE_WEAPON, countedWords(16, 0));
    int weaponPid = addProto(PROTO_TYPE_ITEM, weapon);  // capacity 15, ammo pid 14
    int ammoPid = addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_AMMO, { 5, 20 }));
    int miscPid = addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_MISC, { 1, 2, 50 }));
    int keyPid = addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_KEY, { 77 }));
    int bagPid = addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_CONTAINER, { 9, 9 }));
    writeList(PROTO_TYPE_ITEM);
    int doorPid = addProto(PROTO_TYPE_SCENERY, sceneryFixture(SCENERY_TYPE_DOOR, { 0x04, 8 }));
    int stairsPid = addProto(PROTO_TYPE_SCENERY, sceneryFixture(SCENERY_TYPE_STAIRS, { 33, 6 }));
    int elevatorPid = addProto(PROTO_TYPE_SCENERY, sceneryFixture(SCENERY_TYPE_ELEVATOR, { 2, 1 }));
    int ladderPid = addProto(PROTO_TYPE_SCENERY, sceneryFixture(SCENERY_TYPE_LADDER_UP, { 44 }));
    int genericPid = addProto(PROTO_TYPE_SCENERY, sceneryFixture(SCENERY_TYPE_GENERIC, { 55 }));
    writeList(PROTO_TYPE_SCENERY);
    ProFixture guard;
    guard.aiPacket = 31;
    guard.team = 4;
    guard.dataWords = std::vector<int>(93, 0);
    // Base stats start at word 1 and bonus stats at word 36, so the same stat is set once in each:
    // 30 and 5.
    guard.dataWords[1 + STAT_MAXIMUM_HIT_POINTS] = 30;
    guard.dataWords[36 + STAT_MAXIMUM_HIT_POINTS] = 5;
    guard.dataWords[1 + STAT_MAXIMUM_ACTION_POINTS] = 8;
    int guardPid = addProtoAndList(PROTO_TYPE_CRITTER, guard);
    for (int index = 0; index < 16; index++) {
        addProto(PROTO_TYPE_MISC, ProFixture());
    }
    writeList(PROTO_TYPE_MISC);

    struct Case {
        int pid;
        std::vector<int> words;  // the words after the inventory: flags and four more
    };

    // After flags of 0 come values from the proto. A weapon starts loaded, with its capacity of 15
    // and ammo pid 14; ammo takes its second word and a misc item its third. Stairs swap their two
    // words, so { 33, 6 } becomes 6, 33, while an elevator keeps the order. A container's and a
    // generic's words are not taken over.
    const Case cases[] = {
        { weaponPid, { 0, 15, 14 } },
        { ammoPid, { 0, 20 } },
        { miscPid, { 0, 50 } },
        { keyPid, { 0, 77 } },
        { bagPid, {} },
        { doorPid, { 0, 0x04 } },
        { stairsPid, { 0, 6, 33 } },
        { elevatorPid, { 0, 2, 1 } },
        { ladderPid, { 0, 44 } },
        { genericPid, {} },
        { 0x5000010, { 0, -1, -1, 0, 0 } },
        { 0x5000009, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pid);
        Object *object = makeObject(c.pid);
        // Fills the data with a pattern, so that a field the init leaves out shows up instead of
        // passing as zero.
        memset(&(object->data), 0x5A, sizeof(object->data));
        EXPECT_EQ(_proto_update_init(object), 0);
        // A case lists only its leading words. The rest are expected to be 0, which also means
        // that the init must have cleared them.
        std::vector<int> words(5, 0);
        std::copy(c.words.begin(), c.words.end(), words.begin());
        int *actual = (int *)&(object->data.misc);
        EXPECT_EQ(std::vector<int>(actual, actual + 5), words);
        EXPECT_EQ(object->data.inventory.length, 0);
        EXPECT_EQ(object->data.inventory.items, nullptr);
        internal_free(object);
    }

    Object *guardObject = makeObject(guardPid);
    memset(&(guardObject->data), 0x5A, sizeof(guardObject->data));
    EXPECT_EQ(_proto_update_init(guardObject), 0);
    CritterObjectData &critter = guardObject->data.critter;
    EXPECT_EQ(critter.critterWord0, 0);
    EXPECT_EQ(critter.maneuver, 0);
    EXPECT_EQ(critter.ap, 8);
    EXPECT_EQ(critter.results, 0);
    EXPECT_EQ(critter.damageLastTurn, 0);
    EXPECT_EQ(critter.aiPacket, 31);
    EXPECT_EQ(critter.team, 4);
    EXPECT_EQ(critter.whoHitMe, nullptr);
    // The maximum from base and bonus together: 30 + 5.
    EXPECT_EQ(critter.hitPoints, 35);
    EXPECT_EQ(critter.radiation, 0);
    EXPECT_EQ(critter.poison, 0);
    internal_free(guardObject);

    // Three objects that can't be set up: a pid of -1, a pid past the end of its list, and no
    // object at all.
    Object *object = makeObject(-1);
    EXPECT_EQ(_proto_update_init(object), -1);
    object->pid = 0x0000099;
    EXPECT_EQ(_proto_update_init(object), -1);
    internal_free(object);
    EXPECT_EQ(_proto_update_init(nullptr), -1);
}

TEST_F(ProtoTest, InstanceRecordsByType)
{
    int weaponPid = addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_WEAPON));
    int armorPid = addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_ARMOR));
    int ammoPid = addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_AMMO));
    writeList(PROTO_TYPE_ITEM);
    int doorPid = addProto(PROTO_TYPE_SCENERY, sceneryFixture(SCENERY_TYPE_DOOR));
    int stairsPid = addProto(PROTO_TYPE_SCENERY, sceneryFixture(SCENERY_TYPE_STAIRS));
    int ladderPid = addProto(PROTO_TYPE_SCENERY, sceneryFixture(SCENERY_TYPE_LADDER_DOWN));
    int genericPid = addProto(PROTO_TYPE_SCENERY, sceneryFixture(SCENERY_TYPE_GENERIC));
    writeList(PROTO_TYPE_SCENERY);
    int critterPid = addProtoAndList(PROTO_TYPE_CRITTER, ProFixture());
    int wallPid = addProtoAndList(PROTO_TYPE_WALL, ProFixture());

    struct Case {
        int pid;
        size_t words;
    };

    // Lengths in 4-byte words. Three words for the inventory and one for the flags make the
    // shortest record, 4. An exit grid adds four more for 8, and 0x5000017 is the last pid that
    // gets them here. A critter has 11 words of its own after the inventory, which makes 14.
    const Case cases[] = {
        { critterPid, 14 },
        { 0x5000017, 8 },
        { 0x5000018, 4 },
        { wallPid, 4 },
        { 0x4000001, 4 },  // tiles need no proto
        { weaponPid, 6 },
        { armorPid, 4 },
        { ammoPid, 5 },
        { doorPid, 5 },
        { stairsPid, 6 },
        { ladderPid, 6 },
        { genericPid, 4 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pid);
        Object *object = makeObject(c.pid);
        CritterObjectData &critter = object->data.critter;
        // A different number in every word, so that a swapped pair shows. The pointer in the
        // middle holds the plain number 107 and not the address of an object.
        critter = { 100, 101, 102, 103, 104, 105, 106, (Object *)(intptr_t)107, 108, 109, 110 };
        if (pidGetType(c.pid) != PROTO_TYPE_CRITTER) {
            object->data.misc = { 100, 101, 102, 103, 104 };
        }
        object->data.inventory.length = 3;
        object->data.inventory.capacity = 10;
        std::vector<unsigned char> bytes = objectDataBytes(object);
        EXPECT_EQ(bytes.size(), c.words * 4);

        Object *copy = makeObject(c.pid);
        EXPECT_EQ(objectDataReadBytes(copy, bytes), 0);
        EXPECT_EQ(copy->data.inventory.length, 3);
        EXPECT_EQ(copy->data.inventory.capacity, 10);
        // The record carries the length and capacity but not the entries, so an object just read
        // has a length of 3 and no item array.
        EXPECT_EQ(copy->data.inventory.items, nullptr);
        // Writing the copy again compares all the words of the record, also those not checked by
        // name here.
        EXPECT_EQ(objectDataBytes(copy), bytes);
        internal_free(copy);
        internal_free(object);
    }
}

TEST_F(ProtoTest, InstanceRecordOrderAndUnsetFlags)
{
    int ladderPid = addProtoAndList(
        PROTO_TYPE_SCENERY, sceneryFixture(SCENERY_TYPE_LADDER_UP, std::vector<int> { 1 }));
    Object *ladder = makeObject(ladderPid);
    ladder->data.scenery.destinationMap = 7;
    ladder->data.scenery.destinationBuiltTile = 0x20001234;
    // Three inventory words, the flags, then the map before the tile.
    std::vector<unsigned char> expected =
        ByteWriter().u32be(0).u32be(0).u32be(0).u32be(0).u32be(7).u32be(0x20001234).data();
    EXPECT_EQ(objectDataBytes(ladder), expected);

    Object *wall = makeObject(0x3000005);
    DebugCapture capture;
    // Flags with this value count as never set: they are read as 0, with a note in the log.
    ASSERT_EQ(objectDataReadBytes(wall, ByteWriter().zeros(12).u32be(0xCCCCCCCC).data()), 0);
    EXPECT_EQ(wall->data.item.updated_flags, 0);
    EXPECT_TRUE(capture.contains("\nNote: Reading pud: updated_flags was un-Set!"));

    // The scenery words depend on a proto that is not there.
    Object *lost = makeObject(0x2000077);
    // 24 bytes would do for the longest scenery record, so the failure comes from the missing
    // proto and not from the length.
    EXPECT_EQ(objectDataReadBytes(lost, ByteWriter().zeros(24).data()), -1);
    // A ladder needs 24 bytes; 18 end in the middle of the fifth word.
    EXPECT_EQ(objectDataReadBytes(ladder, ByteWriter().zeros(18).data()), -1);
    internal_free(lost);
    internal_free(wall);
    internal_free(ladder);
}

TEST_F(ProtoTest, InitCreatesThePatchFolders)
{
    // The test itself calls nothing, so the folders must already be there from the fixture's
    // setup.
    EXPECT_TRUE(std::filesystem::is_directory(mDir.file("data/proto/critters")));
    EXPECT_TRUE(std::filesystem::is_directory(mDir.file("data/proto/items")));
}

TEST_F(ProtoTest, InitFailsOnMissingMessageFiles)
{
    struct Case {
        const char *file;
        const char *message;
    };

    const Case cases[] = {
        { "text/english/game/pro_wall.msg", "\nError: Loading proto message files!" },
        { "text/english/game/proto.msg", "\nError: Loading main proto message file!" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        protoExit();
        // Writes the message files again, so that in each round only the one removed below is
        // missing. Without it the second round would still lack the wall messages and fail with
        // the first error.
        writeMessages();
        std::filesystem::remove(mDir.file(c.file));
        DebugCapture capture;
        EXPECT_EQ(protoInit(), -1);
        EXPECT_TRUE(capture.contains(c.message));
    }
    // Exit must cope with an init that failed, and with a second call right after the first.
    protoExit();
    protoExit();
    EXPECT_STREQ(_proto_none_str, "");
}

TEST_F(ProtoTest, ResetEmptiesTheCacheAndResetsThePlayer)
{
    int pid = addProtoAndList(PROTO_TYPE_WALL, ProFixture());
    Proto *proto;
    ASSERT_EQ(protoGetProto(pid, &proto), 0);
    // Leaves the cache as the only place that could still answer, so the -1 after the reset shows
    // that it was emptied.
    std::filesystem::remove(mDir.file(protoPath(pid)));
    gDude->flags |= OBJECT_TRANS_GLASS | OBJECT_TRANS_RED;
    gDude->sid = 5;
    gDude->pid = 0x1000002;
    gDudeProto.team = 6;
    gDudeProto.headFid = 12;
    gDudeProto.data.skills[3] = 40;

    protoReset();
    EXPECT_EQ(protoGetProto(pid, &proto), -1);
    EXPECT_EQ(gDude->flags, OBJECT_FLAGS_DUDE_AND_EGG);
    EXPECT_EQ(gDude->sid, -1);
    EXPECT_EQ(gDude->pid, PROTO_DUDE_PID);
    EXPECT_EQ(gDudeProto.pid, PROTO_DUDE_PID);
    EXPECT_EQ(gDudeProto.messageId, 0);
    EXPECT_EQ(gDudeProto.fid, 0x1000000 | 21);  // the base art chosen by the player init
    EXPECT_EQ(gDudeProto.flags, 0x20000000);
    EXPECT_EQ(gDudeProto.extendedFlags, 0x6000);
    EXPECT_EQ(gDudeProto.headFid, -1);
    EXPECT_EQ(gDudeProto.aiPacket, 1);
    EXPECT_EQ(gDudeProto.team, 6);  // the reset leaves it
    EXPECT_EQ(gDudeProto.data.skills[3], 0);
    EXPECT_EQ(gDudeProto.data.baseStats[0], 5);
    // The object has an aiPacket of its own, which the reset leaves at 0 while the one in the
    // proto is 1.
    EXPECT_EQ(gDude->data.critter.aiPacket, 0);
}

TEST_F(ProtoTest, PlayerInitFixesResistanceAndExperience)
{
    gDudeProto.data.baseStats[STAT_DAMAGE_RESISTANCE + 5] = 3;
    gDudeProto.data.experience = 500;
    gDudeProto.data.killType = 4;
    gDudeProto.data.bodyType = 2;
    gDude->flags |= OBJECT_NO_BLOCK;
    DebugCapture capture;
    // Returns 0 even though the character file fails to load; the log is where that failure shows.
    EXPECT_EQ(_proto_dude_init("premade\\player.gcd"), 0);
    // Set to 100 whatever it was before, here 3.
    EXPECT_EQ(gDudeProto.data.baseStats[STAT_DAMAGE_RESISTANCE + 5], 100);
    EXPECT_EQ(gDudeProto.data.experience, 0);
    EXPECT_EQ(gDudeProto.data.killType, 0);
    EXPECT_EQ(gDudeProto.data.bodyType, 0);
    EXPECT_EQ(gDude->flags & OBJECT_NO_BLOCK, 0u);
    // Character files do not load yet: the failure is logged once, and the player is usable.
    EXPECT_TRUE(capture.contains("\n ** Error in proto_dude_init()! **\n"));
    EXPECT_EQ(gDude->data.critter.hitPoints, critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS));
}

TEST_F(ProtoTest, OnlyASecondPlayerInitFreesTheInventory)
{
    // Makes the next init count as the first one again, since the fixture has already run one.
    protoExit();
    Object *item = give(gDude, 0x0000001, 2);
    // Counted after the item is given, so the block for the inventory entries is included. The
    // first init must leave this number alone and the second must lower it by one.
    int blocks = gMemoryBlocksCurrentCount;
    _proto_dude_init("premade\\player.gcd");
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocks);
    EXPECT_EQ(gDude->data.inventory.length, 1);

    _proto_dude_init("premade\\player.gcd");
    // The entries are freed; the item's record goes back to the store, which hands it out next.
    EXPECT_EQ(gMemoryBlocksCurrentCount, blocks - 1);
    EXPECT_EQ(gDude->data.inventory.length, 0);
    EXPECT_EQ(gDude->data.inventory.items, nullptr);
    EXPECT_FALSE(objectIsLive(item));
    Object *next = nullptr;
    ASSERT_EQ(objectCreateWithFidPid(&next, 0, -1), 0);
    EXPECT_EQ(next, item);
}

TEST_F(ProtoTest, ResetPlayerLeavesTheCharacterFileAlone)
{
    gDudeProto.data.skills[0] = 9;
    gDudeProto.data.bonusStats[2] = 3;
    gDudeProto.data.experience = 500;
    DebugCapture capture;
    EXPECT_EQ(_ResetPlayer(), 0);
    EXPECT_EQ(gDudeProto.data.skills[0], 0);
    EXPECT_EQ(gDudeProto.data.bonusStats[2], 0);
    EXPECT_EQ(gDudeProto.data.baseStats[STAT_DAMAGE_RESISTANCE + 5], 100);
    // Unlike _proto_dude_init, which sets the experience to 0, this keeps it. It does not try the
    // character file either, so no error is logged.
    EXPECT_EQ(gDudeProto.data.experience, 500);
    EXPECT_FALSE(capture.contains("Error"));
}

TEST_F(ProtoTest, GenderPicksTheBaseArt)
{
    int armorPid = addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_ARMOR));
    int gunPid = addProto(PROTO_TYPE_ITEM, itemFixture(ITEM_TYPE_WEAPON));
    writeList(PROTO_TYPE_ITEM);

    struct Case {
        bool movieSeen;
        int gender;
        unsigned int held;  // hand or worn flag of the one item carried; 0 none
        int artIndex;
        bool dudeFidMoves;
        int weaponCode;
    };

    // The index is 21, plus 1 for gender 1, plus 2 once the movie is seen, so both together give
    // 24. Worn armor keeps the player object's fid as it was, while the proto's fid still changes.
    // With an item in either hand the weapon code is 5, as in the old fid; without one it is 0.
    const Case cases[] = {
        { false, 0, 0, 21, true, 0 },
        { false, 1, 0, 22, true, 0 },
        { true, 0, 0, 23, true, 0 },
        { true, 1, 0, 24, true, 0 },
        { false, 1, OBJECT_WORN, 22, false, 0 },
        { false, 1, OBJECT_IN_RIGHT_HAND, 22, true, 5 },
        { true, 0, OBJECT_IN_LEFT_HAND, 23, true, 5 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.movieSeen << c.gender << c.held);
        gGameMoviesSeen[3] = c.movieSeen ? 1 : 0;
        gDudeProto.data.baseStats[STAT_GENDER] = c.gender;
        if (c.held != 0) {
            give(gDude, c.held == OBJECT_WORN ? armorPid : gunPid, 1, c.held);
        }
        // Art index 99 is not the result of any case, so a fid that moved can't be mistaken for
        // one that stayed.
        int oldFid = buildFid(OBJ_TYPE_CRITTER, 99, 0, 5, 0);
        gDude->fid = oldFid;

        EXPECT_EQ(_proto_dude_update_gender(), 0);
        EXPECT_EQ(_art_obrin_guy_num, c.artIndex);
        EXPECT_EQ(gDudeProto.fid, buildFid(OBJ_TYPE_CRITTER, c.artIndex, 0, 0, 0));
        EXPECT_EQ(gDude->fid,
            c.dudeFidMoves ? buildFid(OBJ_TYPE_CRITTER, c.artIndex, 0, c.weaponCode, 0) : oldFid);
        // Empties the inventory, so that the next case carries at most its own item.
        _obj_inven_free(&(gDude->data.inventory));
    }
}

}  // namespace

namespace {

// A prototype is written whole or not at all: a write that fails (a full disk here) leaves the
// last file as it was, and the caller hears of it.
TEST_F(ProtoTest, AFailedSaveKeepsTheLastFile)
{
    ProFixture fixture;
    fixture.messageId = 100;
    fixture.dataWords.assign(PROTO_CRITTER_DATA_WORDS, 7);
    int pid = addProtoAndList(PROTO_TYPE_CRITTER, fixture);
    std::vector<unsigned char> before = readFileBytes(mDir.file(protoPath(pid)));
    ASSERT_EQ(before.size(), 416u);

    Proto *proto;
    ASSERT_EQ(protoGetProto(pid, &proto), 0);
    proto->critter.team = 99;
    // The save writes to this name first and puts the file in place only when it is complete, so
    // the name here must match the one the save uses.
    std::string temporary = mDir.file(protoPath(pid) + ".tmp");
    // Opening /dev/full works, but every write to it fails as on a full disk. Through the link,
    // the save's own write meets that error.
    std::filesystem::create_symlink("/dev/full", temporary);
    EXPECT_EQ(_proto_save_pid(pid), -1);
    EXPECT_EQ(readFileBytes(mDir.file(protoPath(pid))), before);
    // symlink_status looks at the link itself. A plain exists would follow it to /dev/full, which
    // is always there. The failed save must have removed the link.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));

    // Written whole, the change is there.
    ASSERT_EQ(_proto_save_pid(pid), 0);
    EXPECT_EQ(readFileBytes(mDir.file(protoPath(pid))).size(), 416u);
    // The cached proto still has the team of 99 from before the failed save, so the new file
    // differs from the old one at the same size.
    EXPECT_NE(readFileBytes(mDir.file(protoPath(pid))), before);
}

}  // namespace
