// The wrist computer and the automap screen over the generated content's world and interface
// art, on a 640 x 480 test screen without a display, on a clock the test moves. The fonts are
// block fonts that also record what was drawn where, so that texts can be read back.
#include "tabrix.h"

#include <algorithm>
#include <functional>
#include <limits.h>
#include <map>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "art.h"
#include "automap.h"
#include "cache.h"
#include "color.h"
#include "compat.h"
#include "content_writer.h"
#include "critter.h"
#include "cycle.h"
#include "debug_capture.h"
#include "font_manager.h"
#include "game.h"
#include "game_movie.h"
#include "harness.h"
#include "input.h"
#include "item.h"
#include "keyboard.h"
#include "loadsave.h"
#include "lzss.h"
#include "map.h"
#include "memory.h"
#include "message_writer.h"
#include "modal_state.h"
#include "mouse.h"
#include "object.h"
#include "pro_writer.h"
#include "proto.h"
#include "queue.h"
#include "scripts.h"
#include "settings.h"
#include "stat.h"
#include "temp_dir.h"
#include "window_manager.h"
#include "window_manager_fixture.h"
#include "worldmap.h"
#include "xfile.h"

namespace {

constexpr int kCharWidth = 6;
constexpr int kLineHeight = 10;
constexpr int kLastLine = 410 / kLineHeight - 1;  // 40

// Palette indices the test gives the screens' colours.
constexpr unsigned char kGreen = 150;      // 0x03E0, also the automap's walls
constexpr unsigned char kHighlight = 151;  // 0x7FEB
constexpr unsigned char kDimGreen = 152;   // 0x2264
constexpr unsigned char kOrange = 153;     // 0x7E48, also the marked scenery
constexpr unsigned char kScenery = 154;    // (0, 15, 0)
constexpr unsigned char kRed = 155;        // (31, 0, 0)
constexpr unsigned char kBlack = 156;      // _colorTable[0]

constexpr int kPidMotionSensor = 59;

// One call of the recording font's draw function. The position is the text's top left corner,
// worked back from the buffer pointer, since the font is not told any coordinates.
struct Drawn {
    std::string text;
    int x;  // in the wrist computer's window; -1 elsewhere
    int y;
    int color;  // with the font flags
};

// Texts in drawing order, from all windows. It grows until a test clears it, so a test that wants
// the texts of one step clears it just before that step.
std::vector<Drawn> gDrawn;

// Paints a single row of the colour, as long as the text but no longer than the width it was
// given, and records the call. The row lets tests find a text by its pixels, and a width that is
// too large shows up as paint beyond the row's end.
void recordingDraw(unsigned char *buffer, const char *string, int width, int, int color)
{
    int length = std::min((int)strlen(string) * kCharWidth, width);
    if (length > 0) {
        memset(buffer, color & 0xFF, (size_t)length);
    }
    Drawn drawn = { string, -1, -1, color };
    int window = tabrixGetWindow();
    unsigned char *base = window != -1 ? windowGetBuffer(window) : nullptr;
    // A pointer inside the 640 x 480 window buffer splits into column and row: offset 29702 is 46
    // * 640 + 262, so x is 262 and y is 46. Text drawn into a message box has another buffer and
    // keeps -1.
    if (base != nullptr && buffer >= base && buffer < base + 640 * 480) {
        drawn.x = (int)((buffer - base) % 640);
        drawn.y = (int)((buffer - base) / 640);
    }
    gDrawn.push_back(drawn);
}

void noFont(int) { }

int lineHeight()
{
    return kLineHeight;
}

int stringWidth(const char *string)
{
    return (int)strlen(string) * kCharWidth;
}

int charWidth(int)
{
    return kCharWidth;
}

int zero()
{
    return 0;
}

int zeroFor(const char *)
{
    return 0;
}

int monoWidth()
{
    return kCharWidth;
}

// Called by the ticker on each input read with the number of reads so far. gFrame moves only while
// a callback is set, so code that merely counts reads must still set an empty one.
std::function<void(int frame)> gOnFrame;
int gFrame;
uint32_t gClockMs;

void frameTicker()
{
    if (gOnFrame) {
        gOnFrame(gFrame++);
    }
}

// Stands still until a test changes gClockMs, so idle times and pauses depend on what the test
// does and not on the speed of the machine.
uint32_t testClock()
{
    return gClockMs;
}

std::string messageText(const std::map<int, std::string> &entries)
{
    // The map is walked in ascending order, so the records come out sorted by number whatever
    // order the caller wrote them in.
    std::vector<MessageFixtureRecord> records;
    for (const auto &[number, text] : entries) {
        records.push_back({ std::to_string(number), "", text });
    }
    return messageFixtureText(records);
}

std::vector<unsigned char> bytesOf(const std::string &text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

const ContentSet &generated()
{
    return harnessContentSet();
}

// The content set with the misc texts the screens show and a motion sensor prototype.
const ContentSet &content()
{
    static const ContentSet built = [] {
        // A copy, so the files replaced below leave the shared generated set as it was. The static
        // builds it once for the whole run.
        ContentSet set = generated();
        set.files["text/english/game/misc.msg"] = bytesOf(messageText({ { 0, "Quit now?" },
            { 17, "You have no motion sensor." }, { 18, "Your motion sensor has no charge." },
            { 7000, "The wrist computer is not ready yet." } }));
        // Map names of the automaps page's maps 3 to 5 and two area names whose byte order
        // differs from their alphabetical one.
        std::map<int, std::string> maps = { { 200, "Haven, ground" }, { 201, "Haven, cellar" },
            { 209, "Gate" }, { 210, "Cellar" }, { 212, "Market" }, { 215, "Farm" },
            { 1500, "Haven" } };
        // Area names sit at 1500 + area. The level names above sit at 200 + 3 * map + elevation:
        // map 3 has 209 and 210 for its first two levels, map 4 starts at 212 and map 5 at 215.
        for (int area = 1; area < CONTENT_AREA_COUNT; area++) {
            maps[1500 + area] = "Wilds " + std::to_string(area);
        }
        // Capital letters come before small ones in byte order, so "Zebra" sorts ahead of "apple".
        // A sort that ignores case would give the opposite, which is how the automaps test tells
        // the two apart.
        maps[1502] = "apple";
        maps[1503] = "Zebra";
        set.files["text/english/game/map.msg"] = bytesOf(messageText(maps));
        ProFixture sensor;
        sensor.pid = kPidMotionSensor;
        sensor.messageId = 100;
        sensor.fid = buildFid(OBJ_TYPE_ITEM, 0, 0, 0, 0);
        sensor.subtype = ITEM_TYPE_MISC;
        sensor.size = 1;
        sensor.weight = 1;
        sensor.inventoryFid = buildFid(OBJ_TYPE_INVENTORY, 0, 0, 0, 0);
        sensor.dataWords = { 0, 0, 5 };
        set.files["proto/items/00000059.pro"] = proFixtureBytes(sensor);
        std::vector<std::string> names = { "00000001.pro", "00000002.pro", "00000003.pro",
            "00000004.pro", "00000005.pro" };
        while (names.size() < 59) {
            names.push_back("00000059.pro");
        }
        set.files["proto/items/items.lst"] = bytesOf(proFixtureList(names));
        return set;
    }();
    return built;
}

Window *topWindow()
{
    return windowGetByZOrder(windowGetCount() - 1);
}

// Starts a small game world on content written to a temp folder, opens a 640 x 480 test screen
// with the recording font, and puts the changed globals back afterwards. Tests write tables and
// messages with writeData() or writeTabrixMessages() first, then run the screen through open() or
// play(). Both of these block until the screen closes, so a test looks at the screen and sends
// keys from callbacks, and checks what they collected afterwards.
class TabrixTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, so files opened by relative path from here on land in the temp folder and
        // go away with it.
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        mColors.assign(_colorTable, _colorTable + COLOR_TABLE_SIZE);
        mSavedScreen = _scr_size;
        mSavedBlit = _scr_blit;
        mSavedMouseBlit = _mouse_blit;
        mSavedMouseBlitTrans = _mouse_blit_trans;
        mRoot = mDir.file("content");
        ASSERT_TRUE(contentWriteFolder(*mContent, mRoot));
        gClockMs = 1000;
        compatSetTimeProc(testClock);
        mView.assign((size_t)640 * 380, 0);
        // Set before the start, not after, so that TearDown also stops a world whose start failed
        // half way. mWindows works the other way and is set once the window manager is up.
        mStarted = true;
        ASSERT_EQ(contentWorldStart(mRoot.c_str(), mView.data(), 640, 380), 0);
        ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);

        mScreenWidth = gTestScreenWidth;
        mScreenHeight = gTestScreenHeight;
        gTestScreenWidth = 640;
        gTestScreenHeight = 480;
        ASSERT_EQ(windowManagerInit(testVideoInit, testVideoExit, 0), 0);
        mWindows = true;
        fontManagerReset();
        FontManager font = { 100, 104, noFont, recordingDraw, lineHeight, stringWidth, charWidth,
            stringWidth, zero, zeroFor, monoWidth };
        ASSERT_EQ(fontManagerAdd(&font), 0);
        fontSetCurrent(101);

        // The table is indexed by 15-bit colour, five bits a channel: 0x7C00 is red 31 and 0x01E0
        // is green 15. Giving each colour a palette index of its own lets a single pixel tell
        // which colour was used.
        _colorTable[0x03E0] = kGreen;
        _colorTable[0x7FEB] = kHighlight;
        _colorTable[0x2264] = kDimGreen;
        _colorTable[0x7E48] = kOrange;
        _colorTable[0x01E0] = kScenery;
        _colorTable[0x7C00] = kRed;
        _colorTable[0] = kBlack;

        // The screen refuses to open until movie 3 has been seen. The test of that refusal clears
        // the flag again.
        gGameMoviesSeen[3] = 1;
        _game_user_wants_to_quit = 0;
        gDrawn.clear();
        gOnFrame = nullptr;
        // Tickers run when input is read, so from here the callback gets a turn in each of the
        // screen's loops, including those of message boxes and rests.
        tickersAdd(frameTicker);
        inputEventQueueReset();
        mDebug = settings.debug;
        // Lets the map update lines reach the debug log, where the quit test counts them and the
        // refusal test looks for their absence.
        settings.debug.show_script_messages = true;
    }

    void TearDown() override
    {
        settings.debug = mDebug;
        tabrixSetMoviePlayProc(nullptr);
        tabrixSetScreensaverAllocProc(nullptr);
        tickersRemove(frameTicker);
        gOnFrame = nullptr;
        inputEventQueueReset();
        _game_user_wants_to_quit = 0;
        memset(gGameMoviesSeen, 0, sizeof(gGameMoviesSeen));
        // TearDown runs even when an assertion stopped SetUp early, so the windows and the world
        // are taken down only if they were brought up, windows first.
        if (mWindows) {
            windowManagerExit();
        }
        fontManagerReset();
        if (mStarted) {
            contentWorldStop();
        }
        compatSetTimeProc(nullptr);
        std::copy(mColors.begin(), mColors.end(), _colorTable);
        gTestScreenWidth = mScreenWidth;
        gTestScreenHeight = mScreenHeight;
        _scr_size = mSavedScreen;
        _scr_blit = mSavedBlit;
        _mouse_blit = mSavedMouseBlit;
        _mouse_blit_trans = mSavedMouseBlitTrans;
        // Leaves the temp folder while it still exists. mDir deletes it later, when the fixture
        // itself is destroyed.
        mChdir.reset();
    }

    // Runs the wrist computer; onFrame sees every input read (its loop's frames, message boxes,
    // rest steps). A screen still open after many reads is closed.
    int open(int intent, std::function<void(int frame)> onFrame)
    {
        gFrame = 0;
        // The lambda refers to this call's arguments, so it must not outlive the call; gOnFrame is
        // cleared as soon as the screen returns.
        gOnFrame = [&](int frame) {
            onFrame(frame);
            if (frame > 3000) {
                enqueueInputEvent(KEY_ESCAPE);
            }
        };
        int rc = tabrixOpen(intent);
        gOnFrame = nullptr;
        return rc;
    }

    // Plays a script of steps, one per frame of the screen's own loop (not in its pauses, rests
    // or boxes); each may look at the screen and give a key. Message boxes are answered with
    // Enter; after the last step Escape closes the screen.
    int play(int intent, std::vector<std::function<void()>> steps)
    {
        size_t next = 0;
        // Starts at a value no loop frame has, so the first frame already runs a step.
        int lastFrame = -1;
        return open(intent, [&](int) {
            // Answered before the steps are looked at, so a box does not use up a step and the
            // script continues where it was once the box is gone.
            if (boxShowing()) {
                enqueueInputEvent(KEY_RETURN);
                return;
            }
            // Reads made inside a pause or a rest leave the loop counter unchanged. Skipping them
            // keeps a step from running before the key given by the step before it has been
            // handled.
            if (tabrixGetWindow() == -1 || tabrixGetLoopFrames() == lastFrame) {
                return;
            }
            lastFrame = tabrixGetLoopFrames();
            if (next < steps.size()) {
                steps[next++]();
            } else {
                enqueueInputEvent(KEY_ESCAPE);
            }
        });
    }

    static bool boxShowing()
    {
        // Counts any window above the wrist computer's as a box. With no wrist computer open the
        // answer is false, so play() does not answer a box that appears in place of the screen.
        Window *top = topWindow();
        int window = tabrixGetWindow();
        return window != -1 && top != nullptr && top->id != window;
    }

    static unsigned char *screen()
    {
        return windowGetBuffer(tabrixGetWindow());
    }

    // Changes this test's own copy of the content. The screen reads its tables and messages while
    // it opens, so the file must be written before open() or play().
    void writeData(const std::string &path, const std::string &text)
    {
        mDir.write("content/" + path, text);
    }

    // Replaces the whole message file with a standard set, in which the given entries are added or
    // override a number. Texts of the generated file that are in neither are gone afterwards.
    void writeTabrixMessages(const std::map<int, std::string> &entries)
    {
        std::map<int, std::string> all = { { 200, "MORE" }, { 201, "BACK" }, { 202, "QUESTS" },
            { 203, "Nothing to do" }, { 205, "AUTOMAPS" }, { 206, "ARCHIVE" }, { 210, "Tasks" },
            { 211, "DISKS" }, { 212, "of" }, { 214, "DONE" }, { 215, "Enemies are near" },
            { 300, "ALARM" }, { 301, "HP" } };
        for (const auto &[number, text] : entries) {
            all[number] = text;
        }
        writeData("text/english/game/tabrix.msg", messageText(all));
    }

    // Texts drawn into the wrist computer, in order.
    static std::vector<Drawn> drawnOnScreen()
    {
        std::vector<Drawn> result;
        for (const Drawn &drawn : gDrawn) {
            if (drawn.x != -1) {
                result.push_back(drawn);
            }
        }
        return result;
    }

    // The list lines drawn since the last call, as "text@line".
    static std::vector<std::string> listed()
    {
        std::vector<std::string> lines;
        for (const Drawn &drawn : drawnOnScreen()) {
            if (drawn.x == 262) {
                lines.push_back(drawn.text + "@" + std::to_string((drawn.y - 46) / kLineHeight));
            }
        }
        gDrawn.clear();
        return lines;
    }

    // Searches from the newest text back, so a text drawn on several pages gives its latest
    // position and colour. The pointer leads into gDrawn and ends with the next text drawn or the
    // next clear; null means the text was not drawn.
    static const Drawn *lastDrawn(const std::string &text)
    {
        for (auto it = gDrawn.rbegin(); it != gDrawn.rend(); ++it) {
            if (it->text == text) {
                return &*it;
            }
        }
        return nullptr;
    }

    static int lineY(int line)
    {
        return 46 + line * kLineHeight;
    }

    // Adds up the locks held on cached art. An equal sum before and after shows that a failed
    // opening gave back the pictures it had locked.
    static int lockedArt()
    {
        int count = 0;
        for (int index = 0; index < gArtCache.entryCount; index++) {
            count += gArtCache.entries[index]->referenceCount;
        }
        return count;
    }

    // The first guard on the ground level, or null. Tests point its whoHitMe at the player to make
    // resting refused and must set it back to null.
    static Object *guard()
    {
        for (Object *object = objectFindFirstAtElevation(0); object != nullptr;
             object = objectFindNextAtElevation()) {
            if (object->pid == CONTENT_PID_GUARD) {
                return object;
            }
        }
        return nullptr;
    }

    // Day d of the game at hour:minute.
    static void setTime(int day, int hour, int minute)
    {
        // The game clock has ten ticks a second, so 600 a minute, 36000 an hour and 864000 a day.
        // Day 3 at 10:00 is 2592000 + 360000 = 2952000.
        gameTimeSetTime((unsigned int)(day * 864000 + hour * 36000 + minute * 600));
    }

    // Finds the day by trying them in turn at noon and asking the game for the date, so the test
    // need not know on which date day 0 falls. It moves the game clock as it goes, so callers set
    // the time they want afterwards.
    static int dayOf(int month, int day)
    {
        for (int candidate = 0; candidate < 400; candidate++) {
            setTime(candidate, 12, 0);
            int m;
            int d;
            gameTimeGetDate(&m, &d, nullptr);
            if (m == month && d == day) {
                return candidate;
            }
        }
        return -1;
    }

    // SetUp writes this set to disk. It is a pointer so that a derived fixture can choose another
    // set in its constructor, which runs before SetUp.
    const ContentSet *mContent = &content();
    TempDir mDir;
    // Declared after mDir, so it is destroyed first and the working folder is left before it is
    // deleted, even if TearDown did not get that far.
    std::unique_ptr<ScopedChdir> mChdir;
    std::string mRoot;
    std::vector<unsigned char> mView;
    std::vector<unsigned char> mColors;
    Rect mSavedScreen {};
    ScreenBlitFunc *mSavedBlit = nullptr;
    ScreenBlitFunc *mSavedMouseBlit = nullptr;
    ScreenTransBlitFunc *mSavedMouseBlitTrans = nullptr;
    DebugSettings mDebug;
    int mScreenWidth = 0;
    int mScreenHeight = 0;
    bool mStarted = false;
    bool mWindows = false;
};

// ---- The two tables ----

struct TableCase {
    const char *name;
    const char *text;
    std::vector<std::vector<int>> quests;  // as read, in order
};

TEST_F(TabrixTest, TheQuestTableReadsItsLinesInOrder)
{
    // In the fifth case "1x" keeps its leading 1, "abc" has no digits and gives 0, and 99999999999
    // is held at the largest int. In the last case the lines are sorted by location, 400 before
    // 500, and a sort that is not stable could swap 2 and 4 or 1 and 3.
    const TableCase cases[] = {
        { "comments and blank lines", "# a comment\n   # indented\n\n1,2,3,4,5\n",
            { { 1, 2, 3, 4, 5 } } },
        { "runs of separators", "7 ,\t, 8\t9 ,10,,,11\r\n", { { 7, 8, 9, 10, 11 } } },
        { "short lines skipped", "1,2,3,4\n5,6,7,8,9\n", { { 5, 6, 7, 8, 9 } } },
        { "extra fields ignored", "1,2,3,4,5,6,7\n", { { 1, 2, 3, 4, 5 } } },
        { "leading digits, else 0", "1x,abc,3,4,99999999999\n", { { 1, 0, 3, 4, 2147483647 } } },
        { "equal locations keep file order", "500,1,0,0,0\n400,2,0,0,0\n500,3,0,0,0\n400,4,0,0,0\n",
            { { 400, 2, 0, 0, 0 }, { 400, 4, 0, 0, 0 }, { 500, 1, 0, 0, 0 },
                { 500, 3, 0, 0, 0 } } },
    };
    for (const TableCase &c : cases) {
        writeData("data/q.txt", c.text);
        std::vector<QuestDescription> quests;
        ASSERT_EQ(questsRead("data\\q.txt", quests), 0) << c.name;
        std::vector<std::vector<int>> read;
        for (const QuestDescription &quest : quests) {
            read.push_back({ quest.location, quest.description, quest.gvar, quest.displayThreshold,
                quest.completedThreshold });
        }
        EXPECT_EQ(read, c.quests) << c.name;
    }

    // The second line has two fields instead of three and is dropped, so disks[1] is the line with
    // the tabs. Its fourth field, 99, is ignored.
    writeData("data/h.txt", "# disks\n3, 10 ,20\n4,11\n5\t12\t21\t99\n");
    std::vector<HolodiskDescription> disks;
    ASSERT_EQ(holodisksRead("data\\h.txt", disks), 0);
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[1].gvar, 5);
    EXPECT_EQ(disks[1].description, 21);

    std::vector<QuestDescription> quests;
    EXPECT_EQ(questsRead("data\\missing.txt", quests), -1);
    EXPECT_EQ(holodisksRead("data\\missing.txt", disks), -1);
    // The vector held two disks from the read before, so a failed read also empties what it was
    // given.
    EXPECT_TRUE(disks.empty());
}

// ---- Opening and closing ----

TEST_F(TabrixTest, BeforeTheMovieTheScreenRefusesAndChangesNothing)
{
    gGameMoviesSeen[3] = 0;
    int windows = windowGetCount();
    int mode = GameMode::currentGameMode;
    DebugCapture log;
    // Uses open() and answers each read with Enter, because the refusal box appears without the
    // wrist computer's window and play() would not see it as a box.
    int rc = open(0, [&](int) { enqueueInputEvent(KEY_RETURN); });
    EXPECT_EQ(rc, 0);
    const Drawn *box = lastDrawn("The wrist computer is not ready yet.");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->color & 0xFF, kOrange);
    EXPECT_EQ(windowGetCount(), windows);
    EXPECT_EQ(GameMode::currentGameMode, mode);
    EXPECT_TRUE(drawnOnScreen().empty());
    // A refused opening must not run the map's update scripts, which an opening that succeeds does
    // once.
    EXPECT_FALSE(log.contains("Script <Map Update>"));
}

TEST_F(TabrixTest, RestingWhereItIsRefusedShowsTheGreetingThenTheRefusal)
{
    writeTabrixMessages({});
    ASSERT_NE(guard(), nullptr);
    // The guard now counts the player as the one who hit it, which is enough for the game to
    // refuse a rest here.
    guard()->data.critter.whoHitMe = gDude;
    FrmImage greeting;
    ASSERT_TRUE(greeting.lock(buildFid(OBJ_TYPE_INTERFACE, 133, 0, 0, 0)));
    bool greetingAtBox = false;
    bool openAfter = false;
    bool boxSeen = false;
    int rc = open(1, [&](int) {
        if (boxShowing()) {
            boxSeen = true;
            // The greeting is drawn before the box.
            const unsigned char *picture = greeting.getData();
            int matching = 0;
            int opaque = 0;
            for (int y = 0; y < greeting.getHeight(); y++) {
                for (int x = 0; x < greeting.getWidth(); x++) {
                    unsigned char pixel = picture[y * greeting.getWidth() + x];
                    // Index 0 is transparent in the picture, so only the other pixels are compared
                    // with the screen, where the greeting's corner is at (323, 156).
                    if (pixel != 0) {
                        opaque++;
                        matching += screen()[(156 + y) * 640 + 323 + x] == pixel ? 1 : 0;
                    }
                }
            }
            // Requires at least one opaque pixel; a picture that is transparent throughout would
            // otherwise match without being drawn.
            greetingAtBox = opaque > 0 && matching == opaque;
            enqueueInputEvent(KEY_RETURN);
        } else if (boxSeen) {
            openAfter = tabrixGetWindow() != -1 && lastDrawn("ALARM") == nullptr;
            enqueueInputEvent(KEY_ESCAPE);
        }
    });
    guard()->data.critter.whoHitMe = nullptr;
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(greetingAtBox);
    const Drawn *refusal = lastDrawn("Enemies are near");
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->x, -1) << "in the box";
    EXPECT_TRUE(openAfter) << "the screen stays open on the greeting";
}

TEST_F(TabrixTest, RestingWhereItIsAllowedGoesStraightToTheAlarmClock)
{
    writeTabrixMessages({});
    unsigned char greetingCentre = 0;
    unsigned char background = 0;
    FrmImage frame;
    ASSERT_TRUE(frame.lock(buildFid(OBJ_TYPE_INTERFACE, 127, 0, 0, 0)));
    int rc = play(1,
        { [&] {
             // The first read of the loop, before the page is drawn.
             greetingCentre = screen()[218 * 640 + 423];
             // The point (423, 218) lies 100 right of and 62 below the greeting's corner at (323,
             // 156). If it still shows the background picture's pixel, the greeting was not drawn
             // on the way to the alarm clock.
             background = frame.getData()[218 * frame.getWidth() + 423];
         },
            [] {} });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(greetingCentre, background) << "no greeting";
    const Drawn *title = lastDrawn("ALARM");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->y, lineY(0));
    // The page number can still be read after the screen has closed; 4 is the alarm clock.
    EXPECT_EQ(tabrixGetPage(), 4);
}

TEST_F(TabrixTest, TheGreetingCarriesTheHolidayOfTheDay)
{
    writeTabrixMessages({ { 101, "Be my valentine" } });
    int day = dayOf(2, 14);
    ASSERT_NE(day, -1);
    setTime(day, 10, 0);
    ASSERT_EQ(play(0, {}), 0);
    const Drawn *holiday = lastDrawn("Be my valentine");
    ASSERT_NE(holiday, nullptr);
    EXPECT_EQ(holiday->color, kGreen);
    EXPECT_EQ(holiday->y, 174 + 150);
    // The text is centred on x 429. Its 15 characters are 90 pixels wide, so it starts 45 to the
    // left, at 384.
    EXPECT_EQ(holiday->x, 329 + 100 - 15 * kCharWidth / 2);

    gDrawn.clear();
    // One day later the same message file is in place, so what takes the greeting away is the date
    // and not a missing text.
    setTime(day + 1, 10, 0);
    ASSERT_EQ(play(0, {}), 0);
    EXPECT_EQ(lastDrawn("Be my valentine"), nullptr);
}

TEST_F(TabrixTest, AMissingTableOrMessageFileUndoesTheBuild)
{
    const char *files[] = { "data/quests.txt", "data/holodisk.txt", "text/english/game/quests.msg",
        "text/english/game/tabrix.msg" };
    for (const char *file : files) {
        std::string path = mDir.file(std::string("content/") + file);
        // Kept so the file can be written back at the end of the round. Each round then has
        // exactly one file missing, and a failure points at that file.
        std::vector<unsigned char> bytes = readFileBytes(path);
        ASSERT_EQ(remove(path.c_str()), 0) << file;
        // Makes sure the map view is running before the opening, so the check below shows that a
        // failed opening did not leave it stopped.
        isoEnable();
        int windows = windowGetCount();
        int font = fontGetCurrent();
        int art = lockedArt();
        bool cycling = colorCycleEnabled();
        int mode = GameMode::currentGameMode;
        EXPECT_EQ(open(0, [](int) { enqueueInputEvent(KEY_ESCAPE); }), -1) << file;
        EXPECT_EQ(windowGetCount(), windows) << file;
        EXPECT_EQ(tabrixGetWindow(), -1) << file;
        EXPECT_EQ(fontGetCurrent(), font) << file;
        EXPECT_EQ(lockedArt(), art) << file;
        EXPECT_EQ(colorCycleEnabled(), cycling) << file;
        EXPECT_FALSE(isoIsDisabled()) << file;
        EXPECT_EQ(GameMode::currentGameMode, mode) << file;
        mDir.write(std::string("content/") + file, bytes);
    }
}

TEST_F(TabrixTest, QuitKeysCloseAfterTheBoxWhateverTheAnswer)
{
    for (int key : { 17, 24, (int)KEY_F10 }) {
        for (int answer : { (int)'y', (int)'n' }) {
            DebugCapture log;
            bool asked = false;
            int rc = open(0, [&](int frame) {
                if (boxShowing()) {
                    asked = true;
                    enqueueInputEvent(answer);
                } else if (frame == 1) {
                    // Sent once, on the second read. The read before it has gone through the
                    // screen's own loop, so the key meets a screen that is already open.
                    enqueueInputEvent(key);
                }
            });
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(asked) << key;
            EXPECT_EQ(tabrixGetWindow(), -1);
            // Either answer closes the screen, but only yes leaves the quit request, 2, for the
            // rest of the game.
            EXPECT_EQ(_game_user_wants_to_quit, answer == 'y' ? 2 : 0) << key;
            size_t first = log.text().find("Script <Map Update>");
            ASSERT_NE(first, std::string::npos) << key;
            EXPECT_EQ(log.text().find("Script <Map Update>", first + 1), std::string::npos)
                << "the map updates ran once";
            // A request left over from the yes round would still be set in the next opening and
            // spoil its result.
            _game_user_wants_to_quit = 0;
        }
    }
}

// Closed, left by Escape or after a quit request, the screen leaves the game mode, the interface
// lock, the cursors and colour cycling as it found them; while open it pauses cycling and stops
// the map view.
TEST_F(TabrixTest, EachWayOutPutsTheGameBack)
{
    modalStateCheckWaysOut({ { "done", TABRIX_CLOSE_CODE, 0 }, { "escape", KEY_ESCAPE, 0 },
                               { "quit", MODAL_WAY_QUIT_REQUEST, 0 } },
        [this](const ModalWayOut &way) {
            return open(0, [&way](int frame) {
                modalStateLook();
                // The state is looked at on each read, but the way out is taken once, on the
                // second, so the first look sees the screen open and untouched.
                if (frame != 1) {
                    return;
                }
                // This way out is not a key. The request is set from outside while the screen
                // waits, as if something else had asked the game to quit.
                if (way.code == MODAL_WAY_QUIT_REQUEST) {
                    _game_user_wants_to_quit = 2;
                } else {
                    enqueueInputEvent(way.code);
                }
            });
        },
        { 0, 0, -1, -1 });
}

// ---- Drawing text ----

TEST_F(TabrixTest, TextIsPlacedByItsFlags)
{
    // Text without the no-indent flag starts 7 pixels further right, at 262 instead of 255 and at
    // 437 instead of 430, and the same 7 pixels shift a right-aligned end from 515 to 522. A
    // centred text of 60 pixels starts at 254 + 145 = 399. When both right-aligned flags are set,
    // the left column's wins.
    struct Case {
        int flags;
        int x;
    };

    // "ABCDEFGHIJ" is 60 pixels wide.
    const Case cases[] = { { 0, 262 }, { TABRIX_TEXT_NO_INDENT, 255 },
        { TABRIX_TEXT_CENTERED, 254 + (350 - 60) / 2 },
        { TABRIX_TEXT_CENTERED | TABRIX_TEXT_RIGHT_COLUMN, 254 + 145 },
        { TABRIX_TEXT_RIGHT_COLUMN, 437 },
        { TABRIX_TEXT_RIGHT_COLUMN | TABRIX_TEXT_NO_INDENT, 430 },
        { TABRIX_TEXT_RIGHT_OF_LEFT, 364 - 60 }, { TABRIX_TEXT_RIGHT_OF_RIGHT, 522 - 60 },
        { TABRIX_TEXT_RIGHT_OF_LEFT | TABRIX_TEXT_RIGHT_OF_RIGHT, 364 - 60 },
        { TABRIX_TEXT_RIGHT_OF_RIGHT | TABRIX_TEXT_NO_INDENT, 515 - 60 } };
    std::vector<Drawn> seen;
    play(0, { [&] {
        for (const Case &c : cases) {
            // Cleared before each draw, so entry 0 is the text just drawn and not one from the
            // greeting or an earlier case.
            gDrawn.clear();
            tabrixDrawText("ABCDEFGHIJ", c.flags, kGreen);
            seen.push_back(gDrawn.at(0));
        }
        gDrawn.clear();
        tabrixDrawText("ABCDEFGHIJ", TABRIX_TEXT_UNDERLINED | TABRIX_TEXT_STRUCK, kDimGreen);
        seen.push_back(gDrawn.at(0));
    } });
    // Checked first because the draws happen in a callback. If the step did not run, the
    // comparisons below would read past the end of the list.
    ASSERT_EQ(seen.size(), std::size(cases) + 1);
    for (size_t index = 0; index < std::size(cases); index++) {
        EXPECT_EQ(seen[index].x, cases[index].x) << "flags " << cases[index].flags;
        EXPECT_EQ(seen[index].y, lineY((int)index)) << "each line advances";
    }
    // The underline is handed to the font as a flag in the colour. The strike leaves nothing
    // there, so the flag must not be expected in the recorded value.
    EXPECT_EQ(seen.back().color, kDimGreen | FONT_UNDERLINE);
}

TEST_F(TabrixTest, ALongNameInTheRightColumnStopsAtTheRowsEnd)
{
    std::string name(60, 'W');  // 360 pixels from x 437
    int spill = -1;
    play(0, { [&] {
        int y = lineY(2);
        // A marker in column 0 of the row below the one the font paints its first line on would be
        // hit by paint that runs on. From x 437 there are 203 pixels to the row's end while the
        // name wants 360, so the marker survives only if the width passed to the font is cut.
        screen()[(y + 1) * 640] = 7;
        tabrixDrawText("", 0, kGreen);
        tabrixDrawText("", 0, kGreen);
        tabrixDrawText(name.c_str(), TABRIX_TEXT_RIGHT_COLUMN, kGreen);
        spill = screen()[(y + 1) * 640];
    } });
    EXPECT_EQ(spill, 7) << "the next row's first pixel is left alone";
    EXPECT_EQ(gDrawn.back().text, name);
}

// ---- Status page ----

class TabrixStatusTest : public TabrixTest {
protected:
    void SetUp() override
    {
        TabrixTest::SetUp();
        // An assertion that fails in the base SetUp returns from that function alone, so the
        // derived one has to check before it builds on a world that may not be there.
        if (HasFatalFailure()) {
            return;
        }
        writeTabrixMessages({ { 1000, "Diary" }, { 1010, "Notes" } });
        writeData("text/english/game/quests.msg",
            messageText({ { 100, "Find the well" }, { 101, "Hidden" }, { 102, "Fix the pump" },
                { 103, "Meet the mayor" } }));
        // Sets the variables used by the test tables to 0, below the thresholds, so that a quest
        // or disk shows only where a test raises its variable.
        for (int gvar = 10; gvar < 20; gvar++) {
            gameSetGlobalVar(gvar, 0);
        }
    }

    // Opens the status page, then runs the steps.
    int status(std::vector<std::function<void()>> steps)
    {
        // Opening the status page takes a step of its own, so the caller's first step already sees
        // the page drawn.
        steps.insert(steps.begin(), [] { enqueueInputEvent(TABRIX_STATUS_CODE); });
        return play(0, steps);
    }

    static std::function<void()> click(int line, int x)
    {
        return [line, x] {
            _mouse_set_position(x, 100);
            enqueueInputEvent(TABRIX_FIRST_LINE_CODE + 1 + line);
        };
    }

    // The back line has one code for its whole width; where the mouse stands along x decides what
    // the click does.
    static std::function<void()> back(int x)
    {
        return [x] {
            _mouse_set_position(x, 440);
            enqueueInputEvent(TABRIX_BACK_CODE);
        };
    }
};

TEST_F(TabrixStatusTest, ThresholdsShowAndStrikeQuests)
{
    // Haven (1500) has two quests, one location line; Wilds 1 (1501) one more.
    writeData("data/quests.txt",
        "1500, 100, 10, 2, 5\n1500, 101, 11, 1, 9\n1501, 103, 12, 1, 9\n1500, 102, 10, 1, 3\n");
    writeData("data/holodisk.txt", "");
    // Variable 10 is 3, so quest 100 (shown from 2, done at 5) is open and quest 102 (shown from
    // 1, done at 3) is finished. Variable 11 stays 0 and hides quest 101. Variable 12 is 1, just
    // enough for Wilds 1.
    gameSetGlobalVar(10, 3);
    gameSetGlobalVar(12, 1);
    std::vector<Drawn> list;
    std::vector<Drawn> quests;
    status({ [&] {
                list = drawnOnScreen();
                gDrawn.clear();
            },
        click(1, 300), [&] { quests = drawnOnScreen(); } });

    const Drawn *title = nullptr;
    std::vector<std::string> locations;
    for (const Drawn &drawn : list) {
        if (drawn.text == "QUESTS") {
            title = &drawn;
        }
        if (drawn.x == 262 && drawn.y >= lineY(2)) {
            locations.push_back(drawn.text + "@" + std::to_string((drawn.y - 46) / kLineHeight));
        }
    }
    ASSERT_NE(title, nullptr);
    // Six characters are 36 pixels, so the centred title starts at 254 + 157 = 411. With disks in
    // the right column it moves to 328 instead, as a later test checks.
    EXPECT_EQ(title->x, 254 + (350 - 6 * kCharWidth) / 2) << "centred without disks";
    EXPECT_EQ(title->color, kGreen | FONT_UNDERLINE);
    EXPECT_EQ(locations, (std::vector<std::string> { "Haven@2", "Wilds 1@4" }));

    // The view: numbered 1 and 2 with the hidden quest between taking no number; 3 reaches the
    // completion threshold of "Fix the pump" and stays below that of "Find the well".
    std::vector<std::string> lines;
    // The click first redraws parts of the old page, so the quests are taken from the heading on
    // and the back line is left out below.
    auto heading = std::find_if(
        quests.begin(), quests.end(), [](const Drawn &d) { return d.text == "Haven Tasks"; });
    ASSERT_NE(heading, quests.end());
    EXPECT_EQ(heading->y, lineY(1));
    for (const Drawn &drawn : std::vector<Drawn>(heading + 1, quests.end())) {
        if (drawn.y < lineY(kLastLine)) {
            lines.push_back(drawn.text + "@" + std::to_string((drawn.y - 46) / kLineHeight));
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string> { "1. Find the well@3", "2. Fix the pump@5" }));
    EXPECT_EQ(lastDrawn("1. Find the well")->color, kGreen);
    EXPECT_EQ(lastDrawn("2. Fix the pump")->color, kDimGreen);
}

TEST_F(TabrixStatusTest, AQuestExactlyAtItsDisplayThresholdIsListed)
{
    writeData("data/quests.txt", "1500, 100, 10, 4, 6\n1501, 102, 11, 5, 6\n");
    writeData("data/holodisk.txt", "");
    // Both variables are 4. The first quest is shown from 4 and must appear; the second is shown
    // from 5 and must not.
    gameSetGlobalVar(10, 4);
    gameSetGlobalVar(11, 4);
    std::vector<Drawn> list;
    status({ [&] { list = drawnOnScreen(); } });
    int listed = 0;
    for (const Drawn &drawn : list) {
        listed += drawn.text == "Haven" ? 1 : 0;
        EXPECT_NE(drawn.text, "Wilds 1");
    }
    EXPECT_EQ(listed, 1);
}

TEST_F(TabrixStatusTest, NoQuestsAndNoDisksSayNothingToDo)
{
    // Variable 10 is still 0 from SetUp, so neither the quest nor the disk is due, though both
    // tables have a line. The clicks on both columns then have no entry to open.
    writeData("data/quests.txt", "1500, 100, 10, 1, 2\n");
    writeData("data/holodisk.txt", "10, 1000, 1001\n");
    std::vector<Drawn> list;
    status({ [&] { list = drawnOnScreen(); }, click(1, 300), click(1, 500) });
    const Drawn *none = lastDrawn("Nothing to do");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->y, lineY(2));
    EXPECT_EQ(lastDrawn("DISKS"), nullptr);
    EXPECT_EQ(lastDrawn("BACK"), nullptr) << "clicks do nothing";
}

TEST_F(TabrixStatusTest, TheMouseColumnChoosesLocationOrDisk)
{
    writeData("data/quests.txt", "1500, 100, 10, 1, 9\n1501, 103, 10, 1, 9\n");
    writeData("data/holodisk.txt", "10, 1000, 1001\n11, 1010, 1011\n");
    writeTabrixMessages({ { 1000, "Diary" }, { 1001, "First words" }, { 1002, "**END-DISK**" },
        { 1010, "Notes" }, { 1011, "Other words" }, { 1012, "**END-DISK**" } });
    // Raising both variables lists two locations and two disks, so entry 2 exists in both columns
    // and the mouse's x alone tells the clicks apart.
    gameSetGlobalVar(10, 1);
    gameSetGlobalVar(11, 1);
    std::vector<Drawn> list;
    status({ [&] { list = drawnOnScreen(); }, click(2, 300) });
    ASSERT_NE(lastDrawn("QUESTS"), nullptr);
    EXPECT_EQ(lastDrawn("QUESTS")->x, 364 - 6 * kCharWidth) << "beside the disks";
    EXPECT_EQ(lastDrawn("DISKS")->x, 522 - 5 * kCharWidth);
    EXPECT_EQ(lastDrawn("Notes")->x, 437);
    ASSERT_NE(lastDrawn("Wilds 1 Tasks"), nullptr);

    gDrawn.clear();
    status({ click(2, 500) });
    EXPECT_NE(lastDrawn("Other words"), nullptr);
    EXPECT_EQ(lastDrawn("Wilds 1 Tasks"), nullptr);

    gDrawn.clear();
    // x 429 belongs to neither column, so the click opens nothing and the lists stay.
    status({ click(2, 429) });
    EXPECT_EQ(lastDrawn("Other words"), nullptr);
    EXPECT_EQ(lastDrawn("Wilds 1 Tasks"), nullptr);
    EXPECT_EQ(lastDrawn("BACK"), nullptr);
}

class TabrixHolodiskTest : public TabrixStatusTest {
protected:
    // A disk of lines text lines (the third an empty paragraph line), ended unless told not to.
    void writeDisk(int lines, bool ended)
    {
        std::map<int, std::string> messages = { { 1000, "Diary" } };
        // Text line n goes to message 1000 + n, so the paragraph mark is message 1003. The end
        // mark takes the number after the last line: with 36 lines it is 1037.
        for (int line = 0; line < lines; line++) {
            messages[1001 + line] = line == 2 ? "**END-PAR**" : "Line " + std::to_string(line + 1);
        }
        if (ended) {
            messages[1001 + lines] = "**END-DISK**";
        }
        writeTabrixMessages(messages);
        writeData("data/quests.txt", "");
        writeData("data/holodisk.txt", "10, 1000, 1001\n");
        gameSetGlobalVar(10, 1);
    }

    static std::vector<std::string> bodyLines()
    {
        std::vector<std::string> lines;
        for (const Drawn &drawn : drawnOnScreen()) {
            if (drawn.y >= lineY(3) && drawn.y < lineY(kLastLine)) {
                lines.push_back(drawn.text);
            }
        }
        return lines;
    }
};

TEST_F(TabrixHolodiskTest, ThirtySixLinesMakeTwoPages)
{
    // A page takes 35 messages, so one line is left for the second page.
    writeDisk(36, true);
    std::vector<std::string> first;
    const Drawn *pages = nullptr;
    std::string firstRight;
    std::vector<std::string> second;
    std::string secondRight;
    status({ click(1, 500),
        [&] {
            first = bodyLines();
            pages = lastDrawn("1 of 2");
            firstRight = lastDrawn("MORE") != nullptr ? "MORE" : "";
            gDrawn.clear();
            enqueueInputEvent(KEY_PAGE_DOWN);
        },
        [&] {
            second = bodyLines();
            secondRight = lastDrawn("DONE") != nullptr ? "DONE" : "";
        } });
    ASSERT_EQ(first.size(), 34u) << "35 messages, one of them an empty line";
    EXPECT_EQ(first.front(), "Line 1");
    EXPECT_EQ(first[2], "Line 4") << "END-PAR leaves a line";
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->y, 48);
    EXPECT_EQ(pages->x, 580 - 2 * kCharWidth);
    EXPECT_EQ(firstRight, "MORE");
    EXPECT_EQ(second, (std::vector<std::string> { "Line 36" }));
    EXPECT_EQ(secondRight, "DONE");
}

TEST_F(TabrixHolodiskTest, ExactlyThirtyFiveLinesLeaveAnEmptySecondPage)
{
    // The text fills the first page exactly, so the end mark falls on a second one. The page
    // counts in these tests fit lines / 35 + 1 in whole numbers: 35 and 36 lines give 2, 80 give 3
    // and 500 give 15.
    writeDisk(35, true);
    std::vector<std::string> second;
    status({ click(1, 500),
        [] {
            gDrawn.clear();
            enqueueInputEvent(KEY_PAGE_DOWN);
        },
        [&] {
            second = bodyLines();
            EXPECT_NE(lastDrawn("2 of 2"), nullptr);
        } });
    EXPECT_TRUE(second.empty());
}

TEST_F(TabrixHolodiskTest, AMissingEndMarkerIsCutAtFiveHundredMessages)
{
    // Without the end mark the reader runs past the third line into numbers that have no text, so
    // the limit on messages is what stops it.
    writeDisk(3, false);
    DebugCapture log;
    status({ click(1, 500) });
    EXPECT_TRUE(log.contains("TABRIX: #1 Holodisk text end not found!"));
    // 500 messages, most of them the list's error text, make 15 pages.
    EXPECT_NE(lastDrawn("1 of 15"), nullptr);
}

TEST_F(TabrixHolodiskTest, TheBackLineHasThreeZones)
{
    writeDisk(80, true);  // pages 1 to 3
    std::vector<std::string> shown;
    // Notes which page number was drawn since the last call and clears the list. A click that
    // draws nothing therefore adds nothing, which is why the clicks at 396 and 459 leave no entry
    // in shown.
    auto page = [&] {
        for (int number = 1; number <= 3; number++) {
            if (lastDrawn(std::to_string(number) + " of 3") != nullptr) {
                shown.push_back(std::to_string(number));
            }
        }
        gDrawn.clear();
    };
    // -1 cannot be a count of texts, so the check for 0 also fails if the step did not run.
    int drawnInTheGap = -1;
    bool lists = false;
    // From 460 on a click goes to the next page, from 396 to 459 it does nothing, and up to 395 it
    // goes back. The clicks sit on both sides of the two borders, and the pages go 1, 2, 3, then
    // 2, 1 and out to the lists.
    status({ click(1, 500), page, back(460), page, back(460), page, back(396),
        [&] {
            // 396 to 459: nothing is drawn at all.
            drawnInTheGap = (int)drawnOnScreen().size();
            page();
        },
        back(459), page, back(395), page, back(0), page, back(0),
        [&] { lists = lastDrawn("QUESTS") != nullptr; } });
    EXPECT_EQ(drawnInTheGap, 0);
    EXPECT_EQ(shown, (std::vector<std::string> { "1", "2", "3", "2", "1" }));
    EXPECT_TRUE(lists) << "back from the first page reaches the lists";
}

TEST_F(TabrixHolodiskTest, PagingKeysWaitForAPageAfterAnOpening)
{
    writeDisk(80, true);
    // Closed while showing a disk; the next opening shows the greeting.
    status({ click(1, 500) });
    // The first opening ended on a disk's page. Paging in the second one must not reach that page,
    // so from here on no text at all may be drawn.
    gDrawn.clear();
    play(0,
        { [] { enqueueInputEvent(KEY_PAGE_DOWN); }, [] { enqueueInputEvent(KEY_PAGE_UP); },
            [] {
                _mouse_set_position(500, 440);
                enqueueInputEvent(TABRIX_BACK_CODE);
            },
            [] {} });
    EXPECT_TRUE(drawnOnScreen().empty());
}

// ---- Screensaver ----

TEST_F(TabrixTest, TheScreensaverStartsWhenIdleAndRestoresThePage)
{
    writeTabrixMessages({});
    std::vector<unsigned char> before;
    std::vector<unsigned char> after;
    bool cleared = false;
    int phase = 0;
    int mouseX = 0;
    int mouseY = 0;
    // Works with open() and its own phases because play() skips reads that do not come from the
    // screen's main loop, and the screensaver reads input in a loop of its own.
    open(0, [&](int) {
        unsigned char *buffer = screen();
        if (phase == 0) {
            enqueueInputEvent(TABRIX_STATUS_CODE);
            phase = 1;
        } else if (phase == 1) {
            before.assign(buffer, buffer + 640 * 480);
            mouseGetPosition(&mouseX, &mouseY);
            // One millisecond over two minutes without input, enough to start the screensaver.
            gClockMs += 120001;
            phase = 2;
        } else if (phase == 2) {
            // Inside the screensaver: the page is gone.
            cleared = memcmp(buffer + lineY(0) * 640, before.data() + lineY(0) * 640, 640) != 0;
            // The saver waits on the same clock, so it must be moved on each read for the saver to
            // make progress and clear the page.
            gClockMs += 60;
            if (cleared) {
                // A move by a single pixel is input enough to end the saver. The next read then
                // comes from the screen again and can take the second picture.
                _mouse_set_position(mouseX + 1, mouseY);
                phase = 3;
            }
        } else if (phase == 3) {
            after.assign(buffer, buffer + 640 * 480);
            enqueueInputEvent(KEY_ESCAPE);
            phase = 4;
        }
    });
    EXPECT_TRUE(cleared);
    // If the saver did not end, after is empty and the test stops here instead of comparing blocks
    // of different length.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before) << "the content block comes back byte for byte";
}

TEST_F(TabrixTest, AScreensaverWithoutMemoryLeavesTheLoopRunning)
{
    // Static because the allocator is handed over as a plain function, and a lambda that captures
    // a local can't be one. It is set to 0 separately so that a repeated run starts afresh.
    static int asked;
    asked = 0;
    tabrixSetScreensaverAllocProc([](size_t) -> void * {
        asked++;
        return nullptr;
    });
    int idleFrames = 0;
    int rc = open(0, [&](int frame) {
        if (frame == 0) {
            gClockMs += 120001;
        } else if (frame < 5) {
            idleFrames++;
        } else {
            enqueueInputEvent(KEY_ESCAPE);
        }
    });
    EXPECT_EQ(rc, 0);
    // The clock stays past the idle limit for the frames that follow, yet memory is asked for
    // once, so a failed start must also begin the idle time anew.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(idleFrames, 4) << "the loop went on reading input";
}

// ---- Rest ----

class TabrixRestTest : public TabrixTest {
protected:
    // Rests outside the screen, counting the steps (one input read each).
    bool rest(int hours, int minutes, int kind, int *steps)
    {
        gFrame = 0;
        // Does nothing, but has to be set: the ticker counts reads only while there is a callback.
        gOnFrame = [](int) {};
        bool cut = tabrixRest(hours, minutes, kind);
        *steps = gFrame;
        gOnFrame = nullptr;
        return cut;
    }

    // A flare destroyed by its own event, which asks the screen to close.
    Object *queueFlare(int delay)
    {
        Object *flare = nullptr;
        EXPECT_EQ(objectCreateWithPid(&flare, CONTENT_PID_AMMO), 0);
        EXPECT_EQ(queueAddEvent(delay, flare, nullptr, EVENT_TYPE_FLARE), 0);
        return flare;
    }
};

TEST_F(TabrixRestTest, RestsTakeTheirStepsAndMoveTheClockExactly)
{
    struct Case {
        int hours;
        int minutes;
        int steps;
        unsigned int ticks;
    };

    const Case cases[] = { { 0, 10, 5, 6000 }, { 1, 0, 7, 36000 }, { 0, 30, 6, 18000 },
        { 2, 15, 1 + 10, 2 * 36000 + 15 * 600 } };
    // With the queue empty no event can cut a rest short, so the steps and ticks depend on the
    // length of the rest alone.
    queueClear();
    for (const Case &c : cases) {
        setTime(3, 10, 0);
        unsigned int start = gameTimeGetTime();
        int steps = 0;
        EXPECT_FALSE(rest(c.hours, c.minutes, 0, &steps));
        // The clock must move by the full length however the rest is split into steps: 2:15 is
        // 72000 + 9000 = 81000 ticks.
        EXPECT_EQ(gameTimeGetTime() - start, c.ticks) << c.hours << ":" << c.minutes;
        EXPECT_EQ(steps, c.steps) << c.hours << ":" << c.minutes;
    }
}

TEST_F(TabrixRestTest, SixHoursHealOnceAtTheTwelfthStep)
{
    // An opening sets the counter to 0.
    play(0, {});
    ASSERT_EQ(tabrixGetRestTime(), 0);
    queueClear();
    int maximum = critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS);
    int rate = critterGetStat(gDude, STAT_HEALING_RATE);
    ASSERT_GT(rate, 0);
    // Puts the player exactly three healing rates below the maximum, so one healing of a full rate
    // fits and a second would show in the hit points too.
    critterAdjustHitPoints(gDude, -(critterGetHitPoints(gDude) - (maximum - 3 * rate)));
    int hitPoints = critterGetHitPoints(gDude);
    std::vector<int> counted;
    gFrame = 0;
    // Runs before the step's own work, so entry n is the counter as the first n steps left it.
    gOnFrame = [&](int) { counted.push_back(tabrixGetRestTime()); };
    DebugCapture log;
    setTime(3, 10, 0);
    unsigned int start = gameTimeGetTime();
    EXPECT_FALSE(tabrixRest(6, 0, 0));
    gOnFrame = nullptr;
    // Six hours in 22 steps count 16 whole minutes a step. Eleven steps make 176, the twelfth
    // would make 192 and heals instead, starting again from 0, and the ten steps left bring the
    // counter to 160.
    ASSERT_EQ(counted.size(), 22u);
    EXPECT_EQ(counted[11], 176) << "before the twelfth step";
    EXPECT_EQ(counted[12], 0) << "healed by it";
    EXPECT_EQ(tabrixGetRestTime(), 160);
    size_t first = log.text().find("health added!");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.text().find("health added!", first + 1), std::string::npos);
    EXPECT_EQ(critterGetHitPoints(gDude), hitPoints + rate);
    EXPECT_EQ(gameTimeGetTime() - start, 6u * 36000);
}

TEST_F(TabrixRestTest, EscapeInTheMinutesSkipsTheHours)
{
    queueClear();
    setTime(3, 10, 0);
    unsigned int start = gameTimeGetTime();
    gFrame = 0;
    gOnFrame = [](int frame) {
        if (frame == 0) {
            enqueueInputEvent(KEY_ESCAPE);
        }
    };
    // The minutes are rested before the hours. Escape at the first read ends the whole rest, so
    // less than the half hour may have passed.
    bool cut = tabrixRest(2, 30, 0);
    gOnFrame = nullptr;
    EXPECT_TRUE(cut);
    EXPECT_LT(gameTimeGetTime() - start, 30u * 600) << "no hours";
}

TEST_F(TabrixRestTest, AnEventThatAsksToLeaveStopsTheRestAndClosesTheScreen)
{
    queueClear();
    setTime(3, 10, 0);
    unsigned int start = gameTimeGetTime();
    // 5000 ticks are a little over eight minutes, well inside the three hours chosen below.
    queueFlare(5000);
    DebugCapture log;
    // The alarm clock, then three hours of rest (option 5).
    int frames = 0;
    int rc = play(0,
        { [] { enqueueInputEvent(TABRIX_CLOCK_CODE); },
            [] { enqueueInputEvent(TABRIX_FIRST_LINE_CODE + 1 + 5 + 3); }, [&] { frames++; } });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(gameTimeGetTime(), start + 5000 + 1) << "just after the event";
    EXPECT_TRUE(log.contains("TABRIX: Returning from Queue trigger..."));
    EXPECT_EQ(frames, 0) << "closed right after the rest";
    EXPECT_TRUE(queueIsEmpty());
}

TEST_F(TabrixRestTest, EventsOnTheWayRunAndTheRestGoesOn)
{
    queueClear();
    setTime(3, 10, 0);
    unsigned int start = gameTimeGetTime();
    // Sneaking's event runs the roll and returns 0.
    ASSERT_EQ(queueAddEvent(9000, gDude, nullptr, EVENT_TYPE_SNEAK), 0);
    // The event is due 15 minutes into the hour. It must neither end the rest nor add to it, so
    // the clock still moves by exactly 36000.
    int steps = 0;
    EXPECT_FALSE(rest(1, 0, 0, &steps));
    EXPECT_EQ(gameTimeGetTime() - start, 36000u);
    EXPECT_GT(queueGetNextEventTime(), start + 9000) << "the event ran and queued the next roll";
}

// A rest goes on past the game's end as the ticker's steps do, leaving a game the save takes;
// at the clock's last tick it stops instead of wrapping round to the start of the game.
TEST_F(TabrixRestTest, ARestThroughTheEndGoesOnUpToTheClocksLastTick)
{
    struct Case {
        unsigned int start;
        unsigned int end;
    };

    const Case cases[] = { { GAME_TIME_END - 600, GAME_TIME_END - 600 + 2 * 36000 },
        { UINT_MAX - 600, UINT_MAX } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        queueClear();
        // The first case starts a minute before the game's end and rests on past it. The second
        // starts 600 ticks before the largest clock value, where adding 72000 would wrap round to
        // 71399.
        gameTimeSetTime(c.start);
        if (c.end == UINT_MAX) {
            // The next midnight, past the clock's range: it never falls due.
            ASSERT_EQ(gameTimeScheduleUpdateEvent(), 0);
        }
        int steps = 0;
        EXPECT_FALSE(rest(2, 0, 0, &steps));
        EXPECT_EQ(gameTimeGetTime(), c.end);
        EXPECT_EQ(_game_user_wants_to_quit, 0);
    }
    queueClear();
}

TEST_F(TabrixRestTest, RestingUntilHealed)
{
    // An opening sets the healing counter to 0, so no part of an earlier rest shortens the time
    // measured here.
    play(0, {});
    queueClear();
    setTime(3, 10, 0);
    unsigned int start = gameTimeGetTime();
    int steps = 0;
    EXPECT_FALSE(rest(0, 0, TABRIX_REST_UNTIL_PLAYER_HEALED, &steps));
    EXPECT_EQ(gameTimeGetTime(), start) << "full hit points: nothing";
    EXPECT_EQ(steps, 0);

    int maximum = critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS);
    int rate = critterGetStat(gDude, STAT_HEALING_RATE);
    // Two healing rates below the maximum: two healings by the rate are just enough to fill the
    // player up.
    critterAdjustHitPoints(gDude, -(critterGetHitPoints(gDude) - (maximum - 2 * rate)));
    EXPECT_FALSE(rest(0, 0, TABRIX_REST_UNTIL_PLAYER_HEALED, &steps));
    EXPECT_EQ(critterGetHitPoints(gDude), maximum);
    // Six hours by the rate, then the top-up: the step that healed the last point, one more.
    EXPECT_EQ(gameTimeGetTime() - start, 12u * 36000);
}

TEST_F(TabrixRestTest, UntilTheHourRestsToTheNextOne)
{
    struct Case {
        int hour;
        int minute;
        int option;
        unsigned int ticks;
    };

    // Options 9 to 12 rest until 8:00, 12:00, 18:00 and midnight. At exactly 8:00 the next 8:00 is
    // a full day away, a minute later it is 23:59, and from 23:59 to 18:00 it is 18:01.
    const Case cases[] = { { 8, 0, 9, 24u * 36000 }, { 8, 1, 9, 23u * 36000 + 59 * 600 },
        { 7, 30, 10, 4u * 36000 + 30 * 600 }, { 19, 0, 12, 5u * 36000 },
        { 23, 59, 11, 18u * 36000 + 1 * 600 } };
    for (const Case &c : cases) {
        queueClear();
        setTime(5, c.hour, c.minute);
        unsigned int start = gameTimeGetTime();
        play(0,
            { [] { enqueueInputEvent(TABRIX_CLOCK_CODE); },
                [&] { enqueueInputEvent(TABRIX_FIRST_LINE_CODE + 1 + c.option + 3); } });
        EXPECT_EQ(gameTimeGetTime() - start, c.ticks) << c.hour << ":" << c.minute;
    }
}

TEST_F(TabrixRestTest, TheOptionsPageListsItsOptionsOnly)
{
    writeTabrixMessages({ { 314, "Until healed" }, { 315, "Until all healed" } });
    queueClear();
    setTime(3, 10, 0);
    unsigned int start = gameTimeGetTime();
    std::vector<Drawn> page;
    play(0,
        { [] { enqueueInputEvent(TABRIX_CLOCK_CODE); }, [&] { page = drawnOnScreen(); },
            // A 14th option's line with 13 options.
            [] { enqueueInputEvent(TABRIX_FIRST_LINE_CODE + 1 + 14 + 3); } });
    EXPECT_EQ(gameTimeGetTime(), start);
    const Drawn *last = lastDrawn("Until healed");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->y, lineY(2 * 13 + 3));
    EXPECT_EQ(last->x, 262);
    EXPECT_EQ(lastDrawn("Until all healed"), nullptr);
    EXPECT_NE(lastDrawn("HP " + std::to_string(critterGetHitPoints(gDude)) + "/"
                  + std::to_string(critterGetStat(gDude, STAT_MAXIMUM_HIT_POINTS))),
        nullptr);
}

TEST_F(TabrixRestTest, TheClockButtonWhereRestIsRefusedKeepsThePage)
{
    writeTabrixMessages({});
    writeData("data/quests.txt", "");
    writeData("data/holodisk.txt", "");
    // Resting is refused while the guard is after the player. play() answers the box that says so,
    // and the page must still be the status page, 0.
    guard()->data.critter.whoHitMe = gDude;
    int page = -1;
    play(0,
        { [] { enqueueInputEvent(TABRIX_STATUS_CODE); },
            [] { enqueueInputEvent(TABRIX_CLOCK_CODE); }, [&] { page = tabrixGetPage(); } });
    guard()->data.critter.whoHitMe = nullptr;
    EXPECT_EQ(page, 0);
    EXPECT_NE(lastDrawn("Enemies are near"), nullptr);
    EXPECT_EQ(lastDrawn("ALARM"), nullptr);
}

// ---- Video archive ----

std::vector<int> gPlayed;

// Takes the place of the movie player: notes the number and moves the clock on by 100 seconds, so
// a replay costs time without showing anything.
int recordMovie(int movie, int)
{
    gPlayed.push_back(movie);
    gClockMs += 100000;  // the movie takes its time
    return 0;
}

TEST_F(TabrixTest, TheVideoArchiveReplaysSeenMovies)
{
    // The title of movie n is message 500 + n.
    writeTabrixMessages({ { 503, "Third" }, { 507, "Seventh" } });
    tabrixSetMoviePlayProc(recordMovie);
    gPlayed.clear();
    std::vector<Drawn> empty;
    play(0,
        { [] {
             // Cleared from inside the screen because it would not open without movie 3. The flag
             // is set again below for the second opening.
             gGameMoviesSeen[3] = 0;
             gDrawn.clear();
             enqueueInputEvent(TABRIX_ARCHIVE_CODE);
         },
            [&] { empty = drawnOnScreen(); } });
    gGameMoviesSeen[3] = 1;
    ASSERT_EQ(empty.size(), 1u) << "nothing seen: the title alone";
    EXPECT_EQ(empty[0].text, "ARCHIVE");

    gGameMoviesSeen[7] = 1;
    gDrawn.clear();
    bool saverAfterMovie = false;
    unsigned char titleRow = 0;
    play(0,
        { [] { enqueueInputEvent(TABRIX_ARCHIVE_CODE); },
            [] { enqueueInputEvent(TABRIX_FIRST_LINE_CODE + 1 + 2); },
            [&] {
                // 130 s since the last key, 30 s since the movie: no screensaver yet.
                titleRow = screen()[lineY(0) * 640 + 254 + (350 - 42) / 2];
                // Brings the time since the last key to 130 seconds, over the idle limit, while
                // only 30 have passed since the movie ended. The page must still be there, so a
                // movie starts the idle time anew.
                gClockMs += 30000;
            },
            [&] { saverAfterMovie = screen()[lineY(0) * 640 + 254 + (350 - 42) / 2] != titleRow; },
            [] { enqueueInputEvent(TABRIX_FIRST_LINE_CODE + 1 + 1); } });
    // The click codes count the listed movies and not the movie numbers: entry 2 is movie 7 and
    // entry 1 is movie 3.
    EXPECT_EQ(gPlayed, (std::vector<int> { 7, 3 }));
    EXPECT_FALSE(saverAfterMovie);
    EXPECT_EQ(lastDrawn("Third")->y, lineY(2));
    EXPECT_EQ(lastDrawn("Seventh")->y, lineY(4));
}

// The generated archive names the movies a player has seen by what they show.
TEST_F(TabrixTest, TheArchiveNamesTheGamesOwnMovies)
{
    gGameMoviesSeen[2] = 1;
    gGameMoviesSeen[CONTENT_ARRIVAL_MOVIE] = 1;
    std::vector<std::string> titles;
    play(0,
        { [] {
             // Drops what the greeting drew, so the list holds the archive's lines alone.
             gDrawn.clear();
             enqueueInputEvent(TABRIX_ARCHIVE_CODE);
         },
            [&] { titles = listed(); } });
    EXPECT_EQ(titles,
        (std::vector<std::string> { "The Council of Haven@2", "Arrival at Haven's Gate@4" }));
}

// ---- Automap screen and stored automaps ----

class AutomapScreenTest : public TabrixTest {
protected:
    void TearDown() override
    {
        // The placed objects belong to the world, so they are destroyed before the base class
        // stops it.
        for (Object *object : mPlaced) {
            objectDestroy(object, nullptr);
        }
        // The flags outlive the automap screen, and a detail or scanner setting left here would
        // change what the next test sees.
        gAutomapFlags = 0;
        TabrixTest::TearDown();
    }

    Object *placeAt(int pid, int tile, bool seen)
    {
        Object *object = nullptr;
        EXPECT_EQ(objectCreateWithPid(&object, pid), 0);
        if (object == nullptr) {
            return nullptr;
        }
        EXPECT_EQ(objectSetLocation(object, tile, 0, nullptr), 0);
        // The automap leaves out walls and scenery the player has not seen, so the caller says
        // whether this one has been.
        if (seen) {
            object->flags |= OBJECT_SEEN;
        }
        mPlaced.push_back(object);
        return object;
    }

    // The live view in a window of the screen's size; its pixels.
    std::vector<unsigned char> live(int flags)
    {
        int window = windowCreate(0, 0, 519, 480, 0, 0);
        EXPECT_NE(window, -1);
        automapRenderInMapWindow(window, 0, nullptr, flags);
        unsigned char *buffer = windowGetBuffer(window);
        // Copied out before the window is destroyed, since its buffer goes with it.
        std::vector<unsigned char> pixels(buffer, buffer + 519 * 480);
        windowDestroy(window);
        return pixels;
    }

    static unsigned char at(const std::vector<unsigned char> &pixels, int x, int y)
    {
        return pixels[(size_t)y * 519 + x];
    }

    // Runs the screen: boxes are answered with Enter, each step runs on one of its frames.
    void show(bool scanner, std::vector<std::function<void(Window *)>> steps)
    {
        size_t next = 0;
        gFrame = 0;
        gOnFrame = [&](int frame) {
            Window *top = topWindow();
            // The automap window is 519 pixels wide, so another window on top is taken for a
            // message box and answered with Enter.
            if (top == nullptr || top->width != 519) {
                enqueueInputEvent(KEY_RETURN);
            } else if (next < steps.size()) {
                steps[next++](top);
            } else if (next == steps.size() || frame > 1000) {
                enqueueInputEvent(KEY_ESCAPE);
            }
        };
        automapShow(true, scanner);
        gOnFrame = nullptr;
    }

    // The sensor alone in the player's hands: the start kit's pistol is emptied out first.
    Object *sensor(int charges)
    {
        // Goes from the end to the front because removing an entry moves the ones behind it. The
        // item is destroyed only if it really left the inventory.
        for (int index = gDude->data.inventory.length - 1; index >= 0; index--) {
            InventoryEntry &entry = gDude->data.inventory.items[index];
            Object *held = entry.item;
            if (itemRemove(gDude, held, entry.quantity) == 0) {
                objectDestroy(held, nullptr);
            }
        }
        Object *item = nullptr;
        EXPECT_EQ(objectCreateWithPid(&item, kPidMotionSensor), 0);
        // A new object has to be taken out of the world's object lists before the inventory can
        // hold it.
        EXPECT_EQ(_obj_disconnect(item, nullptr), 0);
        EXPECT_EQ(itemAdd(gDude, item, 1), 0);
        miscItemSetCharges(item, charges);
        item->flags |= OBJECT_IN_LEFT_HAND;
        return item;
    }

    std::vector<Object *> mPlaced;
};

TEST_F(AutomapScreenTest, HexesLandMirroredAndScenerySpeaksOnlyInHighDetail)
{
    // Tile row * 200 + column lands at (449 - 2 * column, 8 + 2 * row) and is two pixels wide.
    // Tile 0 is at the top right, (449, 8), and the last tile at the bottom left, (51, 406); the
    // rock in row 100, column 50 is at (349, 208).
    placeAt(CONTENT_PID_WALL, 0, true);
    placeAt(CONTENT_PID_WALL, 199 * 200 + 199, true);
    placeAt(CONTENT_PID_WALL, 50 * 200 + 50, false);
    placeAt(CONTENT_PID_ROCK, 100 * 200 + 50, true);
    std::vector<unsigned char> low = live(AUTOMAP_IN_GAME);
    EXPECT_EQ(at(low, 449, 8), kGreen);
    EXPECT_EQ(at(low, 450, 8), kGreen);
    EXPECT_EQ(at(low, 51, 406), kGreen);
    EXPECT_EQ(at(low, 52, 406), kGreen);
    EXPECT_NE(at(low, 349, 108), kGreen) << "an unseen wall stays off";
    EXPECT_NE(at(low, 349, 208), kScenery);
    std::vector<unsigned char> high = live(AUTOMAP_IN_GAME | AUTOMAP_WITH_HIGH_DETAILS);
    EXPECT_EQ(at(high, 349, 208), kScenery);
    EXPECT_EQ(at(high, 350, 208), kScenery);
    // Scenery does not cover a wall's pixel.
    placeAt(CONTENT_PID_ROCK, 0, true);
    high = live(AUTOMAP_IN_GAME | AUTOMAP_WITH_HIGH_DETAILS);
    EXPECT_EQ(at(high, 449, 8), kGreen);
}

TEST_F(AutomapScreenTest, TheScannerShowsLiveCrittersAndThePlayerAlwaysShows)
{
    Object *critter = guard();
    ASSERT_NE(critter, nullptr);
    int x = 449 - 2 * (critter->tile % 200);
    int y = 8 + 2 * (critter->tile / 200);
    // Marked as unseen, so the scanner is the only thing that can put the guard on the map.
    critter->flags &= ~OBJECT_SEEN;
    EXPECT_NE(at(live(AUTOMAP_IN_GAME), x, y), kRed);
    EXPECT_EQ(at(live(AUTOMAP_IN_GAME | AUTOMAP_WITH_SCANNER), x, y), kRed);
    critter->flags |= OBJECT_HIDDEN;
    EXPECT_NE(at(live(AUTOMAP_IN_GAME | AUTOMAP_WITH_SCANNER), x, y), kRed) << "hidden";
    critter->flags &= ~OBJECT_HIDDEN;
    critter->data.critter.results |= 0x80;
    EXPECT_NE(at(live(AUTOMAP_IN_GAME | AUTOMAP_WITH_SCANNER), x, y), kRed) << "dead";
    // Brings the guard back to life for the rest of the test.
    critter->data.critter.results &= ~0x80;

    gDude->flags |= OBJECT_SEEN;
    std::vector<unsigned char> view = live(AUTOMAP_IN_GAME);
    int px = 449 - 2 * (gDude->tile % 200);
    int py = 8 + 2 * (gDude->tile / 200);
    // The player is a cross of five red pixels around the tile's own point and shows without the
    // scanner.
    for (auto [dx, dy] : { std::pair { 0, 0 }, { 1, 0 }, { -1, 0 }, { 0, -1 }, { 0, 1 } }) {
        EXPECT_EQ(at(view, px + dx, py + dy), kRed) << dx << "," << dy;
    }
}

TEST_F(AutomapScreenTest, TheDetailSwitchStartsPressedInLowDetail)
{
    placeAt(CONTENT_PID_ROCK, 100 * 200 + 50, true);
    FrmImage pressed;
    ASSERT_TRUE(pressed.lock(buildFid(OBJ_TYPE_INTERFACE, 173, 0, 0, 0)));
    gAutomapFlags = 0;
    int windows = windowGetCount();
    bool pressedShown = false;
    unsigned char before = 0;
    unsigned char after = 0;
    show(false,
        { [&](Window *window) {
             // Starts true inside the step and turns false at the first pixel that differs, so it
             // also stays false if the step is not reached. The switch is 42 x 74 pixels with its
             // corner at (457, 340).
             pressedShown = true;
             for (int y = 0; y < 74; y++) {
                 for (int x = 0; x < 42; x++) {
                     pressedShown = pressedShown
                         && window->buffer[(340 + y) * 519 + 457 + x]
                             == pressed.getData()[y * 42 + x];
                 }
             }
             // The point where the rock lands. It is read before and after the key, so the same
             // pixel shows low detail and then high detail.
             before = window->buffer[208 * 519 + 349];
             enqueueInputEvent('h');
         },
            [&](Window *window) { after = window->buffer[208 * 519 + 349]; } });
    EXPECT_TRUE(pressedShown);
    EXPECT_NE(before, kScenery);
    EXPECT_EQ(after, kScenery);
    // The setting is kept in the global after the window has closed.
    EXPECT_EQ(gAutomapFlags, AUTOMAP_IN_GAME | AUTOMAP_WITH_HIGH_DETAILS);
    EXPECT_EQ(windowGetCount(), windows);
}

TEST_F(AutomapScreenTest, TheScannerKeyWantsAChargedSensor)
{
    auto scan = [](Window *) { enqueueInputEvent('s'); };
    gDrawn.clear();
    show(false, { scan });
    EXPECT_NE(lastDrawn("You have no motion sensor."), nullptr);
    EXPECT_EQ(gAutomapFlags & AUTOMAP_WITH_SCANNER, 0);

    Object *item = sensor(2);
    // Two presses in one opening: the first turns the scanner on and uses a charge, the second
    // must neither use another nor turn it off.
    show(false, { scan, scan });
    EXPECT_EQ(miscItemGetCharges(item), 1) << "one charge an opening";
    EXPECT_NE(gAutomapFlags & AUTOMAP_WITH_SCANNER, 0);

    miscItemSetCharges(item, 0);
    gDrawn.clear();
    show(false, { scan });
    EXPECT_NE(lastDrawn("Your motion sensor has no charge."), nullptr);
    EXPECT_EQ(gAutomapFlags & AUTOMAP_WITH_SCANNER, 0);
    EXPECT_EQ(lastDrawn("Your motion sensor has no charge.")->color & 0xFF, kOrange);
}

// The automap database in the patches folder with raw entries: {map, elevation} -> values.
void writeDatabase(const std::map<std::pair<int, int>, std::vector<unsigned char>> &entries)
{
    std::vector<unsigned char> bytes(AUTOMAP_HEADER_SIZE, 0);
    auto put32 = [&](size_t at, int value) {
        for (int shift = 0; shift < 4; shift++) {
            // Numbers are stored with the highest byte first: 258 becomes 0, 0, 1, 2.
            bytes[at + shift] = (unsigned char)((unsigned)value >> (24 - 8 * shift));
        }
    };
    bytes[0] = 1;
    for (int map = 0; map < AUTOMAP_MAP_COUNT; map++) {
        for (int elevation = 0; elevation < 3; elevation++) {
            // Fills the table with the game's default offsets first, so levels without an entry
            // here keep their usual value. Each map has three slots: map 5, elevation 0 is slot
            // 15, at byte 65.
            put32(5 + 4 * (size_t)(map * 3 + elevation), _defam[map][elevation]);
        }
    }
    for (const auto &[level, data] : entries) {
        // The entry will be appended, so its offset is the file's present size. It has to be
        // stored before the vector grows.
        put32(5 + 4 * (size_t)(level.first * 3 + level.second), (int)bytes.size());
        size_t at = bytes.size();
        bytes.resize(at + 5);
        // An entry starts with its length in four bytes and one byte that is 0 here, for data
        // stored as it is; the values follow.
        put32(at, AUTOMAP_DATA_SIZE);
        bytes[at + 4] = 0;
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    // Written last, when all entries are in and the size is final.
    put32(1, (int)bytes.size());
    // Has the game make its database first, then the file is replaced as a whole with the bytes
    // built here.
    ASSERT_EQ(automapCreate(), 0);
    char path[COMPAT_MAX_PATH];
    ASSERT_TRUE(lsgPatchesPath(path, sizeof(path), "MAPS\\AUTOMAP.DB"));
    FILE *file = compat_fopen(path, "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

std::vector<unsigned char> rawEntry(const std::map<int, int> &values)
{
    std::vector<unsigned char> data(AUTOMAP_DATA_SIZE, 0);
    for (const auto &[index, value] : values) {
        // Four hexes share a byte, two bits apiece, the first in the highest bits. Hex 50 is in
        // byte 12 at place 2, so value 1 is shifted by 2 and sets 4. Bits are added with or, so
        // neighbours in the same byte stay.
        data[index / 4] |= (unsigned char)(value << (6 - 2 * (index % 4)));
    }
    return data;
}

TEST_F(AutomapScreenTest, AStoredEntryIsDrawnInsideTheWristComputersPage)
{
    // Row k, column j lands at (238 + 2j, 105 + 2k): a wall, scenery, the value 3, a wall left
    // of the page (column 7), and walls in rows 175 (inside) and 176 to 199 (outside).
    std::map<int, int> values = { { 50, 1 }, { 10 * 200 + 60, 2 }, { 20 * 200 + 70, 3 },
        { 30 * 200 + 7, 1 }, { 175 * 200 + 100, 1 } };
    for (int row = 176; row < 200; row++) {
        values[row * 200 + 100] = 1;
    }
    writeDatabase({ { { 5, 0 }, rawEntry(values) } });
    int window = windowCreate(0, 0, 640, 480, 0, 0);
    ASSERT_NE(window, -1);
    unsigned char *buffer = windowGetBuffer(window);
    // Fills the window with an index the automap does not use, so each pixel that differs
    // afterwards was drawn by it.
    memset(buffer, 77, 640 * 480);
    EXPECT_EQ(automapRenderInTabrixWindow(window, 5, 0), 0);
    std::map<std::pair<int, int>, int> changed;
    for (int y = 0; y < 480; y++) {
        for (int x = 0; x < 640; x++) {
            if (buffer[y * 640 + x] != 77) {
                changed[{ x, y }] = buffer[y * 640 + x];
            }
        }
    }
    // Hex 50 is row 0, column 50, so it lands at (338, 105) and takes two pixels. Column 7 would
    // land at x 252, left of the page, and is missing here, as are value 3 and the rows from 176
    // on. Comparing the whole map also catches stray pixels.
    std::map<std::pair<int, int>, int> expected = { { { 338, 105 }, kGreen },
        { { 339, 105 }, kGreen }, { { 358, 125 }, kScenery }, { { 359, 125 }, kScenery },
        { { 438, 455 }, kGreen }, { { 439, 455 }, kGreen } };
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(automapRenderInTabrixWindow(window, 6, 0), -1) << "no entry";
    windowDestroy(window);
}

class TabrixAutomapsTest : public TabrixTest {
protected:
    void SetUp() override
    {
        TabrixTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        writeTabrixMessages({});
        // Maps 3 and 4 in area 3 ("Zebra"), 5 in area 2 ("apple"), 165 alone in area 4: past
        // the database's 160 maps, it has no automap.
        mMaps = { { "NOWHERE.MAP", -1, true, true }, { "HAVEN.MAP", -1, true, true },
            { "CELLAR.MAP", -1, true, true } };
        const int areas[3] = { 3, 3, 2 };
        // Maps 0 to 2 are in the list already, so starting at 3 keeps a map's place in the vector
        // equal to its number. Maps that are not mentioned get area -1.
        for (int map = 3; map < 170; map++) {
            mMaps.push_back(
                { "X.MAP", map < 6 ? areas[map - 3] : (map == 165 ? 4 : -1), true, true });
        }
        wmSetSeamMaps(mMaps.data(), (int)mMaps.size());
        // The wall is in another column on each level, 50, 52, 54 and 56, so it lands at x 338,
        // 342, 346 or 350 and shows which entry was drawn.
        writeDatabase(
            { { { 3, 0 }, rawEntry({ { 50, 1 } }) }, { { 3, 1 }, rawEntry({ { 52, 1 } }) },
                { { 4, 0 }, rawEntry({ { 54, 1 } }) }, { { 5, 0 }, rawEntry({ { 56, 1 } }) } });
    }

    static std::function<void()> line(int line)
    {
        return [line] { enqueueInputEvent(TABRIX_FIRST_LINE_CODE + 1 + line); };
    }

    std::vector<WorldmapSeamMap> mMaps;
};

TEST_F(TabrixAutomapsTest, AreasListTheirMapsAndElevations)
{
    std::vector<std::string> areas;
    std::vector<std::string> maps;
    std::vector<std::string> again;
    std::vector<std::string> description;
    unsigned char wall = 0;
    play(0,
        { [] {
             gDrawn.clear();
             enqueueInputEvent(TABRIX_AUTOMAPS_CODE);
         },
            [&] {
                areas = listed();
                enqueueInputEvent(TABRIX_FIRST_LINE_CODE + 2);  // area 1
            },
            [&] {
                maps = listed();
                // Column 50 of row 0 is the wall of map 3, level 0, the first entry of the chosen
                // area.
                wall = screen()[105 * 640 + 338];
                enqueueInputEvent(TABRIX_FIRST_LINE_CODE + 1);  // the area's own line
            },
            [&] {
                description = listed();
                enqueueInputEvent(TABRIX_FIRST_LINE_CODE);  // the title
            },
            [&] { again = listed(); } });
    EXPECT_EQ(areas, (std::vector<std::string> { "Zebra@2", "apple@4" }))
        << "one line an area, byte-wise order, no map from 160 on";
    EXPECT_EQ(maps,
        (std::vector<std::string> { "Zebra@2", "apple@4", "Gate@4", "Cellar@6", "Market@8" }));
    EXPECT_EQ(wall, kGreen) << "the first entry's automap";
    EXPECT_TRUE(description.empty());
    EXPECT_EQ(again, (std::vector<std::string> { "Zebra@2", "apple@4" }));
    EXPECT_EQ(lastDrawn("BACK"), nullptr);
}

// The generated game's own map table, areas and map names: the maps a player walks through.
class TabrixVisitedMapsTest : public TabrixTest {
protected:
    TabrixVisitedMapsTest()
    {
        // Starts from the test's content and puts the generated map names back, because the
        // invented ones would not match the real maps loaded here.
        static const ContentSet own = [] {
            ContentSet set = content();
            const char *names = "text/english/game/map.msg";
            set.files[names] = generated().files.at(names);
            return set;
        }();
        // Done in the constructor, since SetUp writes out the set this points to.
        mContent = &own;
    }

    void SetUp() override
    {
        TabrixTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        writeTabrixMessages({});
        wmSetSeamMaps(nullptr, 0);
        // Needs the content folder and the world of the base SetUp. The flag is set once this has
        // worked, so TearDown does not close a world map that was not opened.
        ASSERT_EQ(wmWorldMap_init(), 0);
        mWorldmap = true;
        // Starts with an empty database, so the areas listed later come from the maps this test
        // leaves.
        ASSERT_EQ(automapReset(), 0);
    }

    void TearDown() override
    {
        if (mWorldmap) {
            // Closed before the base class stops the world it was opened on.
            wmWorldMap_exit();
        }
        TabrixTest::TearDown();
    }

    bool mWorldmap = false;
};

TEST_F(TabrixVisitedMapsTest, TheMapsLeftBehindAreListedByArea)
{
    for (const char *map :
        { CONTENT_CELLAR_FILE, CONTENT_HAVEN_FILE, CONTENT_GREYWELL_FILE, CONTENT_HAVEN_FILE }) {
        // SetUp already stands in Haven, so the four loads leave Haven, the cellar, Haven again
        // and Greywell. A map's automap is stored when it is left, and leaving Haven twice must
        // not list it twice.
        ASSERT_EQ(mapLoadByName(map), 0) << map;
    }
    std::vector<std::string> areas;
    std::vector<std::string> maps;
    unsigned char wall = 0;
    play(0,
        { [] {
             gDrawn.clear();
             enqueueInputEvent(TABRIX_AUTOMAPS_CODE);
         },
            [&] {
                areas = listed();
                enqueueInputEvent(TABRIX_FIRST_LINE_CODE + 1 + 2);  // Haven
            },
            [&] {
                maps = listed();
                // The storehouse's south wall west of its door, row 96 at column 103: the
                // first entry's automap.
                wall = screen()[(105 + 2 * 96) * 640 + 238 + 2 * (200 - 103)];
            } });
    // The areas are in order of name, Greywell before Haven, so Haven is entry 2, the one clicked
    // above.
    EXPECT_EQ(areas, (std::vector<std::string> { "Greywell@2", "Haven@4" }));
    EXPECT_EQ(
        maps, (std::vector<std::string> { "Greywell@2", "Haven@4", "Haven@4", "Haven, cellar@6" }));
    EXPECT_EQ(wall, kGreen);
}

}  // namespace
