// The generated content set as the game shell reads it: the lint over the set (and over damaged
// copies, which it must refuse by name), the same bytes on every build, the interface art the
// shell copies at its sizes, texts that are words and not file names and numbers, and the
// program's folder layout, plain and packed.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "combat.h"
#include "combat_ai.h"
#include "content_lint.h"
#include "content_writer.h"
#include "critter.h"
#include "display_monitor.h"
#include "game.h"
#include "harness.h"
#include "item.h"
#include "object.h"
#include "perk.h"
#include "proto.h"
#include "settings.h"
#include "stat.h"
#include "temp_dir.h"

namespace {

// Each line gets its own line end, so an empty list gives an empty string. The tests use the
// result both as the failure text and as the text to search for a file's name.
std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
    }
    return text;
}

// Each test gets its own scratch folder as the working folder and its own copy of the set, which
// it may change. SetUp and TearDown also bracket the global system settings, so what one test does
// to them does not reach the next.
class ContentSetTest : public testing::Test {
protected:
    // The world writes into the patches folder of the working folder: the scratch folder.
    void SetUp() override
    {
        // The guard is made here and not in the member's declaration, because it needs the path of
        // a folder that must exist first. A unique_ptr lets TearDown end it early.
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        mSystem = settings.system;
        mContent = harnessContentSet();
    }

    void TearDown() override
    {
        // The settings are a global that outlives the fixture, so they go back by hand. The folder
        // guard is dropped here too, while the scratch folder it refers to still exists.
        settings.system = mSystem;
        mChdir.reset();
    }

    // The set's game files (the program's "data" folder) written under the scratch folder.
    std::string writeRoot(const ContentSet &content, const std::string &name = "root")
    {
        // The path is returned even if writing failed. The check is an EXPECT because gtest's
        // ASSERT macros return without a value, which a function giving back a string cannot do. A
        // test that writes several copies must give each its own name, or they would share a
        // folder.
        std::string root = mDir.file(name);
        EXPECT_TRUE(contentWriteFolder(content, root));
        return root;
    }

    // Declared before the folder guard on purpose: members are destroyed in reverse order, so the
    // folder outlives the guard even if TearDown did not drop it.
    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    ContentSet mContent;
    SystemSettings mSystem;
};

TEST_F(ContentSetTest, TheGeneratedSetPassesTheLint)
{
    // The lint gives one text per problem, so a pass is an empty list. On failure every problem is
    // printed, not just the first.
    std::vector<std::string> problems = contentLint(writeRoot(mContent));
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

TEST_F(ContentSetTest, TwoBuildsGiveTheSameBytes)
{
    ContentSet again = contentBuild();
    // The sizes must match first: the loop below walks only the fixture's files, so an extra file
    // in the second build would otherwise go unseen. Equal counts plus every path found means the
    // same names on both sides.
    ASSERT_EQ(again.files.size(), mContent.files.size());
    for (const auto &[path, bytes] : mContent.files) {
        ASSERT_TRUE(again.files.count(path)) << path;
        // Compared inside EXPECT_TRUE and not with EXPECT_EQ, so that a failure prints the path
        // and not the bytes of two whole files.
        EXPECT_TRUE(again.files[path] == bytes) << path << " differs between two builds";
    }
}

TEST_F(ContentSetTest, DamagedCopiesFailTheLintNamingTheFile)
{
    // A damage function is a plain pointer, which a lambda without captures converts to. It can
    // therefore touch only the set it is handed, never the fixture's own.
    struct Case {
        const char *name;
        const char *file;  // named in the problem
        void (*damage)(ContentSet &content);
    };

    // Each case spoils one file and leaves the rest alone. The name doubles as the scratch
    // folder's name, so it must be unique and hold no character that a path cannot.
    const Case cases[] = {
        { "a list line naming no file", "art/intrface/intrface.lst",
            [](ContentSet &content) {
                // The extra line goes in at the front, so it is an entry of the list like the
                // others, and every real entry moves down by one.
                std::vector<unsigned char> &list = content.at("art/intrface/intrface.lst");
                std::string extra = "nosuch.frm\r\n";
                list.insert(list.begin(), extra.begin(), extra.end());
            } },
        { "48 areas", "data/city.txt",
            [](ContentSet &content) {
                std::vector<unsigned char> &city = content.at("data/city.txt");
                std::string text(city.begin(), city.end());
                // Everything from this heading to the end of the file is dropped. Were the heading
                // not there, find would give npos, the text would stay whole, and the check for
                // problems below would fail and show it.
                text = text.substr(0, text.find("[Area 48]"));
                city.assign(text.begin(), text.end());
            } },
        { "a sub-tile key missing", "data/worldmap.txt",
            [](ContentSet &content) {
                std::vector<unsigned char> &world = content.at("data/worldmap.txt");
                std::string text(world.begin(), world.end());
                // The leading line end ties the match to the start of a line, so a key such as
                // 13_4 is not taken for 3_4. It also means that key is the position of the line
                // end before the wanted line.
                size_t key = text.find("\n3_4=");
                // Removes the line together with its own line end. With key at 10 and the next
                // line end at 20, the erase starts at 11 and takes 10 characters, 11 to 20, so no
                // blank line is left behind.
                text.erase(key + 1, text.find('\n', key + 1) - key);
                world.assign(text.begin(), text.end());
            } },
        { "an AI packet's called-shot frequency of 0", "data/ai.txt",
            [](ContentSet &content) {
                std::vector<unsigned char> &ai = content.at("data/ai.txt");
                std::string text(ai.begin(), ai.end());
                size_t key = text.find("called_freq=");
                // Only the first packet in the file is changed, and the replaced stretch stops
                // before the line end, so the keys after it stay on their own lines.
                text.replace(key, text.find('\n', key) - key, "called_freq=0");
                ai.assign(text.begin(), text.end());
            } },
        { "a message file cut short", "text/english/game/DBOX.MSG",
            [](ContentSet &content) {
                // The whole file becomes one entry whose third field never gets its closing brace.
                std::string text = "{100}{}{DONE";
                content.at("text/english/game/DBOX.MSG").assign(text.begin(), text.end());
            } },
        { "a character file cut short", "premade/stealth.gcd",
            [](ContentSet &content) { content.at("premade/stealth.gcd").resize(100); } },
        { "a splash image with a foreign magic", "art/splash/splash0.rix",
            [](ContentSet &content) { content.at("art/splash/splash0.rix")[3] = '4'; } },
        { "a font with a bad glyph", "font2.aaf",
            // The glyph's height word: taller than its cell.
            [](ContentSet &content) { content.at("font2.aaf")[12 + 8 * 'A' + 3] = 0x7F; } },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh copy for every case, so the damage does not pile up and a problem found belongs
        // to this case alone.
        ContentSet damaged = mContent;
        test.damage(damaged);
        std::vector<std::string> problems = contentLint(writeRoot(damaged, test.name));
        ASSERT_FALSE(problems.empty());
        // The file may be named in any of the problems: one damage can set off several, and their
        // order is not part of the check.
        EXPECT_NE(joined(problems).find(test.file), std::string::npos) << joined(problems);
    }
}

TEST_F(ContentSetTest, InterfaceArtHasTheSizesTheShellCopies)
{
    struct Size {
        int index;
        int width;
        int height;
    };

    // At least these sizes: the shell copies whole frames of them.
    const Size sizes[] = { { 16, 640, 99 }, { 140, 640, 480 }, { 174, 640, 480 }, { 103, 640, 480 },
        { 82, 360, 17 }, { 170, 336, 24 }, { 104, 57, 58 }, { 32, 188, 67 }, { 31, 188, 67 },
        { 73, 188, 67 }, { 48, 499, 377 }, { 113, 292, 376 }, { 114, 537, 376 }, { 305, 259, 162 },
        { 299, 26, 26 }, { 300, 26, 26 }, { 126, 130, 21 } };
    // The world is given this buffer with its width and height, so the size must agree with the
    // two numbers in the call, and the buffer must live until the world is stopped.
    std::vector<unsigned char> view(640 * 380);
    std::string root = writeRoot(mContent);
    ASSERT_EQ(contentWorldStart(root.c_str(), view.data(), 640, 380), 0);
    for (const Size &size : sizes) {
        SCOPED_TRACE(size.index);
        // Filled by artLock and needed again by artUnlock: each lock in the loop is paired with
        // one unlock, and the art is read only between the two.
        CacheEntry *handle;
        Art *art = artLock(buildFid(OBJ_TYPE_INTERFACE, size.index, 0, 0, 0), &handle);
        ASSERT_NE(art, nullptr);
        // Larger art passes. Only a frame smaller than the size in the table fails, since a copy
        // of that size would run past its pixels.
        EXPECT_GE(artGetWidth(art, 0, 0), size.width);
        EXPECT_GE(artGetHeight(art, 0, 0), size.height);
        artUnlock(handle);
    }
    // The list reaches every number the shell names.
    char name[16];
    EXPECT_EQ(artCopyFileName(OBJ_TYPE_INTERFACE, 439, name), 0);
    contentWorldStop();
}

// Who reads a cursor's hot spot from its offsets: the mouse's cursor image (the direction's
// shift), the map's cursor objects and the action frames' arrows (the shift and the frame's
// own offsets), the inventory screens (the frame's offsets alone).
enum CursorReader {
    READER_CURSOR,
    READER_OBJECT,
    READER_INVENTORY,
};

// An interface picture as the engine reads it: its pixels and where its offsets put the mouse.
struct Picture {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    // Row after row, width bytes to a row, so pixel (x, y) is at y * width + x. A value of 0
    // counts as no colour.
    std::vector<unsigned char> pixels;

    // A position outside the picture counts as uncoloured, so callers may ask for a neighbour of
    // an edge pixel without checking the bounds first.
    bool coloured(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && pixels[(size_t)y * width + x] != 0;
    }
};

// Takes the first frame of the first direction and copies what the tests need, so the Picture
// stays usable after the art is unlocked. Art that cannot be locked gives a Picture of width 0
// without pixels, which callers can tell by its width.
Picture interfacePicture(int index, CursorReader reader = READER_CURSOR)
{
    Picture picture;
    CacheEntry *handle;
    Art *art = artLock(buildFid(OBJ_TYPE_INTERFACE, index, 0, 0, 0), &handle);
    if (art == nullptr) {
        return picture;
    }
    picture.width = artGetWidth(art, 0, 0);
    picture.height = artGetHeight(art, 0, 0);
    unsigned char *data = artGetFrameData(art, 0, 0);
    // The pixels belong to the locked art, so they are copied before the unlock at the end.
    picture.pixels.assign(data, data + (size_t)picture.width * picture.height);
    int shiftX = 0;
    int shiftY = 0;
    artGetRotationOffsets(art, 0, &shiftX, &shiftY);
    int frameX = 0;
    int frameY = 0;
    artGetFrameOffsets(art, 0, 0, &frameX, &frameY);
    if (reader == READER_INVENTORY) {
        // For this reader the frame's offsets are the hot spot itself, counted from the top left
        // corner.
        picture.hotX = frameX;
        picture.hotY = frameY;
    } else {
        int offsetX = shiftX + (reader == READER_OBJECT ? frameX : 0);
        int offsetY = shiftY + (reader == READER_OBJECT ? frameY : 0);
        // The offsets are counted from the middle of the picture's bottom row. For a picture 10
        // wide and 12 high, offsets of 0 put the hot spot at (5, 11), and offsets of 5 and 11 put
        // it at the top left, (0, 0).
        picture.hotX = picture.width / 2 - offsetX;
        picture.hotY = picture.height - offsetY - 1;
    }
    artUnlock(handle);
    return picture;
}

// A player's view of a few pieces of the set, through the engine's own readers: where a click
// lands, what the action menu has room for, what the healing item does.
TEST_F(ContentSetTest, WhatThePlayerMeetsWorksAsItReads)
{
    std::vector<unsigned char> view(640 * 380);
    std::string root = writeRoot(mContent);
    ASSERT_EQ(contentWorldStart(root.c_str(), view.data(), 640, 380), 0);

    // The checks are lambdas without captures, so they reach the world through globals such as
    // gDude and through the engine's functions, not through the fixture. They share one running
    // world, so a row has to put back what later rows rely on.
    struct Row {
        const char *what;
        void (*check)();
    };

    const Row rows[] = {
        { "an arrow cursor clicks at its tip: the top left of its picture (the action menu's "
          "mirrored arrow: the top right), for every reader of its art",
            [] {
                // The reader is part of each entry because the same picture can be read in more
                // than one way: 250 and 266 are listed twice, and both readings must land on the
                // tip.
                const struct {
                    int index;
                    CursorReader reader;
                } arrows[] = { { 250, READER_OBJECT }, { 250, READER_INVENTORY },
                    { 266, READER_CURSOR }, { 266, READER_INVENTORY }, { 267, READER_CURSOR },
                    { 285, READER_OBJECT }, { 286, READER_INVENTORY } };
                for (auto [index, reader] : arrows) {
                    SCOPED_TRACE(testing::Message() << index << " read by " << reader);
                    Picture arrow = interfacePicture(index, reader);
                    // A picture that could not be loaded has width 0 and stops the row here,
                    // before the search for its tip.
                    ASSERT_GT(arrow.width, 0);
                    bool mirrored = index == 285;
                    // The tip: the first coloured pixel of the first row with colour inside the
                    // black outline, from the side the arrow points to.
                    int tipX = -1;
                    int tipY = -1;
                    // The break leaves only the inner loop. The outer one ends because tipY is no
                    // longer -1, so the topmost matching row wins.
                    for (int y = 0; y < arrow.height && tipY == -1; y++) {
                        for (int step = 0; step < arrow.width; step++) {
                            // Steps count from the side the arrow points to: for a mirrored arrow
                            // 10 wide, steps 0, 1, 2 look at columns 9, 8, 7.
                            int x = mirrored ? arrow.width - 1 - step : step;
                            // A lone coloured pixel is not enough: the one below it and the one
                            // diagonally below, towards the arrow's body, must be coloured too. In
                            // the last row both neighbours lie outside the picture, so nothing
                            // there can match.
                            if (arrow.coloured(x, y) && arrow.coloured(x, y + 1)
                                && arrow.coloured(mirrored ? x - 1 : x + 1, y + 1)) {
                                tipX = x;
                                tipY = y;
                                break;
                            }
                        }
                    }
                    EXPECT_LE(std::abs(arrow.hotX - tipX), 1) << tipX;
                    EXPECT_LE(std::abs(arrow.hotY - tipY), 1) << tipY;
                }
                // The scroll arrows, the hex outlines and the wait cursors: the middle.
                for (int index : { 249, 251, 268, 269, 270, 274, 278, 293, 295, 328, 335 }) {
                    SCOPED_TRACE(index);
                    Picture arrow = interfacePicture(index);
                    // Since the hot spot is half the width less the shift, the sideways shift may
                    // be at most 1 either way. Upwards it must be about half the height: a picture
                    // 20 high with a shift of 9 has its hot spot at row 10.
                    EXPECT_LE(std::abs(arrow.hotX - arrow.width / 2), 1);
                    EXPECT_LE(std::abs(arrow.hotY - arrow.height / 2), 1);
                }
            } },
        { "the action menu's frame holds the arrow beside the widest picture, and each command "
          "has a picture of its own",
            [] {
                // The number just below each of these is the same command's highlighted picture:
                // 252 for 253, 434 for 435.
                const int actions[] = { 253, 255, 257, 259, 261, 263, 265, 302, 304, 435 };
                Picture frame = interfacePicture(283);
                Picture arrow = interfacePicture(250);
                std::vector<Picture> pictures;
                int widest = 0;
                for (int index : actions) {
                    pictures.push_back(interfacePicture(index));
                    widest = std::max(widest, pictures.back().width);
                    Picture highlighted = interfacePicture(index - 1);
                    // Missing art fails here as well: two pictures that did not load have equal,
                    // empty pixels.
                    EXPECT_NE(highlighted.pixels, pictures.back().pixels) << index;
                }
                EXPECT_GE(frame.width, arrow.width + widest);
                // Room for nine pictures one above the other, measured by the first one's height:
                // at 40 high the frame must be at least 360 high.
                EXPECT_GE(frame.height, 9 * pictures[0].height);
                for (size_t first = 0; first < pictures.size(); first++) {
                    // Starting after first compares each pair once and no picture with itself: 45
                    // comparisons for the ten commands.
                    for (size_t second = first + 1; second < pictures.size(); second++) {
                        EXPECT_NE(pictures[first].pixels, pictures[second].pixels)
                            << actions[first] << " and " << actions[second] << " look the same";
                    }
                }
            } },
        { "the healing shot heals 8 to 15 hit points and the monitor says so",
            [] {
                Object *shot = nullptr;
                ASSERT_EQ(objectCreateWithPid(&shot, CONTENT_PID_DRUG), 0);
                int maximum = critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS);
                // The function takes a change and not a value, so the difference brings the player
                // to 10 from wherever he stands: from 30 it is -20.
                critterAdjustHitPoints(gDude, 10 - critterGetHitPoints(gDude));
                ASSERT_EQ(critterGetHitPoints(gDude), 10);
                // The largest healing ends at 10 + 15 = 25, so with a maximum of 25 or more the
                // whole amount fits and the measured gain is the true one.
                ASSERT_GE(maximum, 25);
                // Clears earlier messages, so that a line found afterwards comes from this shot.
                displayMonitorReset();
                EXPECT_EQ(_item_d_take_drug(gDude, shot), 1);
                int healed = critterGetHitPoints(gDude) - 10;
                EXPECT_GE(healed, 8);
                EXPECT_LE(healed, 15);
                // Built from the gain that was measured, so the message must agree with the hit
                // points: a rise from 10 to 22 needs "You gain 12 hit points."
                std::string line = "You gain " + std::to_string(healed) + " hit points.";
                // The monitor wraps a message over lines of its width.
                std::string shown;
                for (const auto &monitorLine : gDisplayMonitorLines) {
                    // Each line in use is followed by a space and empty ones are skipped, which
                    // puts a wrapped sentence back together as it was written.
                    shown += monitorLine[0] != '\0' ? std::string(monitorLine) + " " : "";
                }
                EXPECT_NE(shown.find(line), std::string::npos) << line << " not in\n" << shown;
                objectDestroy(shot, nullptr);
            } },
        { "a screenshot tells on the monitor whether it was taken",
            [] {
                displayMonitorReset();
                unsigned char pixels[16] = {};
                unsigned char palette[768] = {};
                EXPECT_EQ(gameTakeScreenshot(4, 4, pixels, palette), 0);
                // Without pixels the call must fail, which brings out the second message. The
                // monitor is not cleared between the two calls, so both texts are looked for in
                // the same lines.
                EXPECT_EQ(gameTakeScreenshot(4, 4, nullptr, palette), -1);
                // The monitor wraps a message over lines of its width.
                std::string shown;
                for (const auto &monitorLine : gDisplayMonitorLines) {
                    shown += monitorLine[0] != '\0' ? std::string(monitorLine) + " " : "";
                }
                // The space at the end of the searched text comes from the joining above, which
                // puts one after every line.
                EXPECT_NE(shown.find("Screenshot taken. "), std::string::npos) << shown;
                EXPECT_NE(shown.find("The screenshot could not be saved. "), std::string::npos)
                    << shown;
            } },
        { "each effect an attack has on the player or another critter, man or woman, is named "
          "after the \"and\", and the damage they took is told",
            [] {
                Object *raider = nullptr;
                ASSERT_EQ(objectCreateWithPid(&raider, CONTENT_PID_RAIDER), 0);
                for (Object *critter : { gDude, raider }) {
                    // The player outlives this row, so the gender is kept here and set back once
                    // both values have been tried.
                    int sex = critterGetBaseStat(critter, STAT_GENDER);
                    for (int gender = 0; gender < 2; gender++) {
                        ASSERT_EQ(critterSetBaseStat(critter, STAT_GENDER, gender), 0);
                        // One flag at a time, so that an effect without a name cannot hide behind
                        // another's. Bits 8 and 9 are passed over.
                        for (int bit = 0; bit < 24; bit++) {
                            if (bit == 8 || bit == 9) {
                                continue;
                            }
                            char sentence[COMBAT_MESSAGE_SIZE] = "It";
                            combatAddDamageFlagsDescription(sentence, 1 << bit, critter);
                            // The sentence starts as "It", and "It and " is 7 characters long.
                            // Only a longer result has a word after the "and"; a flag that adds
                            // nothing leaves 2.
                            EXPECT_GT(strlen(sentence), strlen("It and "))
                                << gender << ", " << bit << ": " << sentence;
                        }
                        // No damage, one point and several: the three forms the sentence can need.
                        for (int damage : { 0, 1, 5 }) {
                            char sentence[COMBAT_MESSAGE_SIZE] = "";
                            combatCopyDamageAmountDescription(sentence, critter, damage);
                            // The player is spoken to and others are spoken of, so the words
                            // looked for depend on which critter was hit.
                            EXPECT_NE(
                                strstr(sentence, critter == gDude ? "You were" : "was"), nullptr)
                                << gender << ", " << damage << ": " << sentence;
                        }
                    }
                    critterSetBaseStat(critter, STAT_GENDER, sex);
                }
                objectDestroy(raider, nullptr);
            } },
        { "the story's fighters fight to their last hit point: one who ran at it could never be "
          "caught nor agree to end the fight",
            [] {
                for (int pid : { CONTENT_PID_GUARD, CONTENT_PID_RAIDER, CONTENT_PID_TRADER,
                         CONTENT_PID_DOCTOR, CONTENT_PID_RAT }) {
                    SCOPED_TRACE(pid);
                    Object *critter = nullptr;
                    ASSERT_EQ(objectCreateWithPid(&critter, pid), 0);
                    const AiPacket *packet = aiGetPacket(critter);
                    ASSERT_NE(packet, nullptr);
                    // A living critter has at least 1 hit point, so with a limit of 0 or 1 it is
                    // never below it. The next check asks that no injury is set as a reason
                    // either.
                    EXPECT_LE(packet->min_hp, 1);
                    EXPECT_EQ(packet->hurt_too_much, 0);
                    objectDestroy(critter, nullptr);
                }
            } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A failed ASSERT inside a row returns from that row's lambda only, so the rows after it
        // still run and the world is still stopped.
        row.check();
    }
    contentWorldStop();
}

// The generator once filled the numbers a screen might ask for with "<file> <number>", and the
// date line showed "editor 506": no message of the set only names its file and a number.
TEST_F(ContentSetTest, NoMessageOnlyNamesItsFile)
{
    int files = 0;
    for (const auto &[path, bytes] : mContent.files) {
        std::string name = path;
        // Lowered on a copy, since the set also holds names in capitals such as DBOX.MSG. The path
        // itself is kept as it is for the failure text.
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        if (std::filesystem::path(name).extension() != ".msg") {
            continue;
        }
        files++;
        // Built from the file's own name: for editor.msg it matches "editor 506". Because
        // regex_match needs the whole text to fit, a longer sentence that happens to contain those
        // words passes.
        const std::regex own(
            std::filesystem::path(name).stem().string() + " [0-9]+", std::regex::icase);
        for (const auto &[number, text] : contentMessageTexts(bytes)) {
            EXPECT_FALSE(std::regex_match(text, own)) << path << " " << number << ": " << text;
        }
    }
    // Guards against an empty pass: if no message files were found, the loop would have checked
    // nothing and still succeeded.
    EXPECT_GT(files, 20);
}

// The texts tell of the cellar what the game does with it: rats hold it, and it stands open
// (its grid in Haven and the town map's entrance both lead in). A sentence may run over lines
// (the journal's do): each file's texts are read in order as one text.
TEST_F(ContentSetTest, NoTextSaysTheCellarIsShut)
{
    int told = 0;
    for (const auto &[path, bytes] : mContent.files) {
        if (std::filesystem::path(path).extension() != ".msg") {
            continue;
        }
        std::string text;
        for (const auto &[number, line] : contentMessageTexts(bytes)) {
            // The space keeps the last word of one entry apart from the first word of the next.
            text += line + " ";
        }
        std::transform(text.begin(), text.end(), text.begin(), ::tolower);
        // Takes the stretch around the word up to the nearest full stop, exclamation or question
        // mark on each side. Two mentions in one sentence therefore count once.
        static const std::regex sentence(R"([^.!?]*cellar[^.!?]*)");
        for (std::sregex_iterator at(text.begin(), text.end(), sentence), end; at != end; ++at) {
            told++;
            std::string said = at->str();
            // The word boundary stands only in front, so "locked" and "sealed" are caught while
            // "unlocked" and "block" are not.
            EXPECT_FALSE(std::regex_search(said, std::regex(R"(\b(lock|shut|seal))")))
                << path << ":" << said;
        }
    }
    // The set has to speak of the cellar in at least four sentences, or the search above would
    // prove nothing.
    EXPECT_GT(told, 3);
}

// One full stop at the end of a monitor line: the combat line ends its sentences itself (107
// among them), the texts shown as they are carry their own.
TEST_F(ContentSetTest, MonitorLinesEndInOneFullStop)
{
    struct Line {
        const char *file;
        int number;
        bool ownStop;
    };

    const Line lines[] = { { "combat.msg", 107, false }, { "combat.msg", 105, true },
        { "combat.msg", 106, true }, { "stat.msg", 600, true } };
    for (const Line &line : lines) {
        // Asking the map for a number it lacks gives an empty text, which the next check catches
        // before back() is called on it.
        std::string text = contentMessageTexts(
            mContent.files.at(std::string("text/english/game/") + line.file))[line.number];
        ASSERT_FALSE(text.empty()) << line.file << " " << line.number;
        // Tests both ways: a text shown as it is must end in a full stop, and one that the combat
        // line finishes must not, or two would be shown.
        EXPECT_EQ(text.back() == '.', line.ownStop)
            << line.file << " " << line.number << ": " << text;
    }
}

// A perk's card states what the engine gives for it (src/perk.cc's table and bonuses, and the
// code that reads the rank), and promises nothing this game lacks (no desert, thirst, food or
// companions).
TEST_F(ContentSetTest, PerkCardsStateWhatTheEngineGives)
{
    const struct {
        int perk;
        const char *fact;
    } cards[] = { { 0, "exact hit points" }, { 1, "1 action point less" },
        { 2, "+2 to Melee Damage" }, { 3, "2 hexes of free movement" }, { 4, "+2 damage" },
        { 5, "1 action point less" }, { 6, "+2 to Sequence" }, { 7, "+2 to Healing Rate" },
        { 8, "+5% Critical Chance" }, { 11, "+15% Radiation Resistance" },
        { 12, "+10% Damage Resistance" }, { 13, "+50 to Carry Weight" },
        { 15, "run while sneaking" }, { 16, "+25 to Survival" }, { 17, "25% less" },
        { 18, "2 more skill points" }, { 26, "+1 action point" }, { 28, "4 more hit points" },
        { 29, "+5 to Armor Class" }, { 30, "+25% Poison Resistance" },
        { 31, "+10 to Science and Repair" }, { 32, "+10 to First Aid and Doctor" },
        { 33, "+15 to Lockpick and Steal" }, { 34, "+20 to Speech" }, { 38, "+20 to Sneak" },
        { 43, "25% faster" }, { 47, "+15 to Survival" }, { 49, "point of Intelligence" },
        { 50, "5% more experience" }, { 83, "+20 to Wagering" }, { 84, "+1 to Strength" },
        { 85, "+1 to Perception" }, { 86, "+1 to Endurance" }, { 87, "+1 to Charisma" },
        { 88, "+1 to Intelligence" }, { 89, "+1 to Agility" }, { 90, "+1 to Luck" },
        { 91, "+20 to Steal" }, { 99, "+10 to Speech and Barter" }, { 100, "+50 to Carry Weight" },
        { 103, "+20 to Barter" }, { 105, "+10 to Sneak, Lockpick, Steal and Traps" },
        { 106, "3 more Strength" }, { 107, "+5 to First Aid and Doctor" } };

    std::map<int, std::string> texts =
        contentMessageTexts(mContent.files.at("text/english/game/perk.msg"));
    for (const auto &card : cards) {
        // Cards start at 1101 and names at 101, both in the order of the perk numbers: perk 13 has
        // its name at 114 and its card at 1114.
        const std::string &text = texts[1101 + card.perk];
        EXPECT_NE(text.find(card.fact), std::string::npos)
            << "perk " << card.perk << " " << texts[101 + card.perk] << ": " << text;
    }
    // A name reads as its card does: a shift between the two lists shows here.
    const std::pair<int, const char *> names[] = { { 3, "Light Step" }, { 4, "Deadeye" },
        { 13, "Strong Back" }, { 90, "Lucky Star" }, { 118, "Jinxed" } };
    for (const auto &[perk, name] : names) {
        EXPECT_EQ(texts[101 + perk], name) << "perk " << perk << ": " << texts[1101 + perk];
    }
    const std::regex absent(R"(\b(desert|thirst|water|food|companions?)\b)", std::regex::icase);
    // Goes over every perk number, so perks without an entry in the table of facts are held to
    // this rule too.
    for (int perk = 0; perk < PERK_COUNT; perk++) {
        EXPECT_FALSE(std::regex_search(texts[1101 + perk], absent))
            << "perk " << perk << " " << texts[101 + perk] << ": " << texts[1101 + perk];
    }
}

TEST_F(ContentSetTest, TheProgramFolderHoldsTheConfigurationBesideTheData)
{
    namespace fs = std::filesystem;
    std::string plain = mDir.file("plain");
    std::string packed = mDir.file("packed");
    ASSERT_TRUE(contentWriteGame(mContent, plain, false));
    ASSERT_TRUE(contentWriteGame(mContent, packed, true));
    for (const std::string &name : contentConfigFiles()) {
        EXPECT_TRUE(fs::exists(fs::path(plain) / name)) << name;
        EXPECT_TRUE(fs::exists(fs::path(packed) / name)) << name;
        // The configuration belongs beside the data folder, so a copy inside it is a failure as
        // well.
        EXPECT_FALSE(fs::exists(fs::path(plain) / "data" / name)) << name;
    }
    EXPECT_TRUE(fs::exists(fs::path(plain) / "data/data/obrin13.gam"));
    EXPECT_TRUE(fs::exists(fs::path(packed) / "master.dat"));
    // The packed game has a data folder too, because its files lie in the archive but data is
    // still the folder for patches.
    EXPECT_TRUE(fs::is_directory(fs::path(packed) / "data"));

    std::vector<unsigned char> plainConfig = readFileBytes(plain + "/ashvale2.cfg");
    std::vector<unsigned char> packedConfig = readFileBytes(packed + "/ashvale2.cfg");
    std::string plainText(plainConfig.begin(), plainConfig.end());
    std::string packedText(packedConfig.begin(), packedConfig.end());
    // The line ends are part of the match: the archive's setting must be empty, with the patches
    // setting on the very next line.
    EXPECT_NE(plainText.find("master_dat=\nmaster_patches=data\n"), std::string::npos);
    EXPECT_NE(plainText.find("critter_dat=\ncritter_patches=data\n"), std::string::npos);
    EXPECT_NE(packedText.find("master_dat=master.dat\n"), std::string::npos);

    // The archive holds the same game files as the folder.
    std::vector<unsigned char> view(640 * 380);
    // Started from the archive file itself and not from a folder, so the picture locked below can
    // only be found if the archive is readable.
    ASSERT_EQ(contentWorldStart((packed + "/master.dat").c_str(), view.data(), 640, 380), 0);
    CacheEntry *handle;
    Art *art = artLock(buildFid(OBJ_TYPE_INTERFACE, 140, 0, 0, 0), &handle);
    EXPECT_NE(art, nullptr);
    // An EXPECT with this test, and not an ASSERT, so that contentWorldStop is reached even when
    // the picture is missing.
    if (art != nullptr) {
        artUnlock(handle);
    }
    contentWorldStop();
}

}  // namespace
