// The generated art against the engine's drawing and animation rules: every figure stands on the
// hex it holds, as the maps place it, after walks, armed or not, and through a save and load, and
// no roof hides it; the walls and roofs in front of the player fade round him, only those and
// only where they cover him; every walk frame keeps to its direction; a map's painted way out
// lies on the hexes that lead out, every wall on the hex it blocks and every thing on the ground
// on its own; the conversation's light leaves the map it shows as it is.
#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <set>
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation.h"
#include "art.h"
#include "automap.h"
#include "color.h"
#include "compat.h"
#include "content_writer.h"
#include "critter.h"
#include "debug_capture.h"
#include "game_dialog.h"
#include "harness.h"
#include "interface.h"
#include "interface_test_bar.h"
#include "inventory.h"
#include "item.h"
#include "loadsave.h"
#include "map.h"
#include "object.h"
#include "preferences.h"
#include "proto.h"
#include "save_compare.h"
#include "settings.h"
#include "temp_dir.h"
#include "tile.h"

namespace {

uint32_t gFigureClockMs = 0;

uint32_t figureClock()
{
    return gFigureClockMs;
}

// The world over the generated set, on a clock the test steps.
class ContentFiguresTest : public testing::Test {
protected:
    void SetUp() override
    {
        mChdir = std::make_unique<ScopedChdir>(mDir.path());
        mSystem = settings.system;
        mPreferences = settings.preferences;
        std::string path = mDir.file("content");
        ASSERT_TRUE(contentWriteFolder(harnessContentSet(), path));
        gFigureClockMs = 1000;
        compatSetTimeProc(figureClock);
        mStarted = true;
        ASSERT_EQ(contentWorldStart(path.c_str(), mView.data(), 640, 480), 0);
    }

    void TearDown() override
    {
        if (mStarted) {
            contentWorldStop();
        }
        compatSetTimeProc(nullptr);
        settings.system = mSystem;
        settings.preferences = mPreferences;
        mChdir.reset();
    }

    // The animations' frames until the object stands still; false when it never does.
    static bool settle(Object *object)
    {
        for (int frame = 0; frame < 400; frame++) {
            if (animationIsBusy(object) == 0) {
                return true;
            }
            gFigureClockMs += 100;
            _object_animate();
        }
        return false;
    }

    // The critters of the current map, the player among them.
    static std::vector<Object *> critters()
    {
        std::vector<Object *> found;
        Object **list = nullptr;
        int count = objectListCreate(-1, gElevation, OBJ_TYPE_CRITTER, &list);
        for (int index = 0; index < count; index++) {
            found.push_back(list[index]);
        }
        if (list != nullptr) {
            objectListFree(list);
        }
        return found;
    }

    // A map's own file read again takes new ids, so the figures are found by their kind.
    static Object *firstOfKind(int pid)
    {
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            if (object->pid == pid) {
                return object;
            }
        }
        return nullptr;
    }

    static std::string nameOf(Object *object)
    {
        if (object == gDude) {
            return "the player";
        }
        char *name = objectGetName(object);
        return std::string(name != nullptr ? name : "?") + " " + std::to_string(object->id);
    }

    // Empty when the object's drawn feet (the bottom row of its drawn rectangle) lie on the hex
    // it holds, as the mouse picks hexes, and the rectangle's middle is the hex's; else where
    // they are.
    static std::string offItsHex(Object *object)
    {
        Rect drawn;
        objectGetRect(object, &drawn);
        int hexX;
        int hexY;
        if (tileToScreenXY(object->tile, &hexX, &hexY, object->elevation) != 0) {
            return "no hex on the view";
        }
        int left = INT_MAX;
        int right = INT_MIN;
        for (int y = hexY - 16; y < hexY + 32; y++) {
            for (int x = hexX - 16; x < hexX + 48; x++) {
                if (tileFromScreenXY(x, y, object->elevation, true) == object->tile) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        std::string report;
        for (int x = drawn.left; x <= drawn.right; x++) {
            int picked = tileFromScreenXY(x, drawn.bottom, object->elevation, true);
            if (picked != object->tile) {
                report = "feet at " + std::to_string(x) + "," + std::to_string(drawn.bottom)
                    + " are on hex " + std::to_string(picked) + ", not "
                    + std::to_string(object->tile) + ";";
                break;
            }
        }
        if (drawn.left + drawn.right != left + right) {
            report += " middle at " + std::to_string(drawn.left + drawn.right) + "/2, the hex's at "
                + std::to_string(left + right) + "/2";
        }
        return report;
    }

    // The screen points of the object's opaque pixels, as it is drawn now.
    static std::vector<std::pair<int, int>> paintedPixels(Object *object)
    {
        std::vector<std::pair<int, int>> painted;
        Rect drawn;
        objectGetRect(object, &drawn);
        CacheEntry *handle = nullptr;
        Art *art = artLock(object->fid, &handle);
        if (art == nullptr) {
            return painted;
        }
        ArtFrame *frame = artGetFrame(art, object->frame, object->rotation);
        unsigned char *pixels = artGetFrameData(art, object->frame, object->rotation);
        for (int y = 0; frame != nullptr && y < frame->height; y++) {
            for (int x = 0; x < frame->width; x++) {
                if (pixels[y * frame->width + x] != 0) {
                    painted.emplace_back(drawn.left + x, drawn.top + y);
                }
            }
        }
        artUnlock(handle);
        return painted;
    }

    // How many of the points the mouse would pick as another hex than the object's.
    static int offTheHex(Object *object, const std::vector<std::pair<int, int>> &points)
    {
        return (int)std::count_if(points.begin(), points.end(), [&](const std::pair<int, int> &at) {
            return tileFromScreenXY(at.first, at.second, object->elevation, true) != object->tile;
        });
    }

    static void expectEveryFigureOnItsHex(const std::string &when)
    {
        for (Object *critter : critters()) {
            EXPECT_EQ(offItsHex(critter), "") << nameOf(critter) << " " << when;
        }
    }

    // The hex nearest the object from which its walks round a hexagon of side 2 meet nothing:
    // every hex within 4 of it free.
    static int openGround(Object *object)
    {
        auto around = [](int tile, int reach, const std::function<bool(int)> &visit) {
            for (int row = -reach; row <= reach; row++) {
                for (int column = -reach; column <= reach; column++) {
                    int other = tile + row * HEX_GRID_WIDTH + column;
                    if (other >= 0 && other < HEX_GRID_SIZE
                        && tileDistanceBetween(tile, other) <= reach && !visit(other)) {
                        return false;
                    }
                }
            }
            return true;
        };
        int best = -1;
        int bestDistance = INT_MAX;
        around(object->tile, 12, [&](int tile) {
            int distance = tileDistanceBetween(object->tile, tile);
            if (distance < bestDistance && around(tile, 4, [&](int near) {
                    return _obj_blocking_at(object, near, object->elevation) == nullptr;
                })) {
                best = tile;
                bestDistance = distance;
            }
            return true;
        });
        return best;
    }

    // Hex rows and columns within which a 63-pixel wall, or a roof drawn 96 pixels up, can
    // cover a figure.
    static constexpr int kCoverReach = 10;

    // The roof art of the square a hex lies on, as the player's roof is found.
    static int squareRoofOf(int tile)
    {
        int square = tile / HEX_GRID_WIDTH / 2 * 100 + tile % HEX_GRID_WIDTH / 2;
        return (_square[gDude->elevation]->squares[square] >> 16) & 0xFFF;
    }

    // The hexes the player can walk to from where he stands, exit grids left out: on those he
    // leaves the map.
    static std::vector<int> reachable()
    {
        std::vector<int> found = { gDude->tile };
        std::set<int> seen = { gDude->tile };
        for (size_t next = 0; next < found.size(); next++) {
            for (int direction = 0; direction < ROTATION_COUNT; direction++) {
                int tile = tileGetTileInDirection(found[next], direction, 1);
                if (seen.insert(tile).second && !isExitGridAt(tile, gDude->elevation)
                    && _obj_blocking_at(gDude, tile, gDude->elevation) == nullptr) {
                    found.push_back(tile);
                }
            }
        }
        return found;
    }

    // The hexes the player can reach within reach rows and columns of one of the tiles.
    static std::vector<int> reachableNear(const std::set<int> &tiles, int reach)
    {
        std::vector<int> near;
        for (int tile : reachable()) {
            int row = tile / HEX_GRID_WIDTH;
            int column = tile % HEX_GRID_WIDTH;
            auto first = tiles.lower_bound((row - reach) * HEX_GRID_WIDTH);
            auto last = tiles.upper_bound((row + reach + 1) * HEX_GRID_WIDTH);
            if (std::any_of(first, last, [&](int other) {
                    return std::abs(other % HEX_GRID_WIDTH - column) <= reach;
                })) {
                near.push_back(tile);
            }
        }
        return near;
    }

    static std::set<int> roofedTiles()
    {
        std::set<int> roofed;
        for (int tile = 0; tile < HEX_GRID_SIZE; tile++) {
            if (squareRoofOf(tile) != SQUARE_EMPTY_TILE) {
                roofed.insert(tile);
            }
        }
        return roofed;
    }

    static Rect inTheView(Rect area)
    {
        return { std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, 639),
            std::min(area.bottom, 479) };
    }

    // The view's pixels in the area, which lies in the view, drawn as the engine draws it now.
    std::vector<unsigned char> drawArea(Rect area)
    {
        tileWindowRefreshRect(&area, gDude->elevation);
        std::vector<unsigned char> seen;
        for (int y = area.top; y <= area.bottom; y++) {
            seen.insert(seen.end(), mView.begin() + y * 640 + area.left,
                mView.begin() + y * 640 + area.right + 1);
        }
        return seen;
    }

    std::vector<unsigned char> drawWithoutThePlayer(const Rect &area)
    {
        gDude->flags |= OBJECT_HIDDEN;
        std::vector<unsigned char> seen = drawArea(area);
        gDude->flags &= ~OBJECT_HIDDEN;
        return seen;
    }

    // The area with every other object and every roof of the map left out: the player in his own
    // colours.
    std::vector<unsigned char> drawThePlayerAlone(const Rect &area)
    {
        std::vector<Object *> hidden;
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            if (object != gDude && (object->flags & OBJECT_HIDDEN) == 0) {
                object->flags |= OBJECT_HIDDEN;
                hidden.push_back(object);
            }
        }
        int *squares = _square[gDude->elevation]->squares;
        std::vector<int> roofs(squares, squares + SQUARE_GRID_SIZE);
        for (int square = 0; square < SQUARE_GRID_SIZE; square++) {
            squares[square] |= SQUARE_ROOF_HIDDEN;
        }
        std::vector<unsigned char> seen = drawArea(area);
        std::copy(roofs.begin(), roofs.end(), squares);
        for (Object *object : hidden) {
            object->flags &= ~OBJECT_HIDDEN;
        }
        return seen;
    }

    // The index of a point of the area in its pixels.
    static size_t indexIn(const Rect &area, const std::pair<int, int> &at)
    {
        return (size_t)(at.second - area.top) * (area.right - area.left + 1)
            + (at.first - area.left);
    }

    static bool inside(const Rect &area, const std::pair<int, int> &at)
    {
        return at.first >= area.left && at.first <= area.right && at.second >= area.top
            && at.second <= area.bottom;
    }

    // The points of the area, clipped to the view, that the view draws otherwise once the player
    // is left out: his own pixels where they show, and where walls or roofs fade round him.
    std::set<std::pair<int, int>> changedWithoutThePlayer(Rect area)
    {
        area = inTheView(area);
        std::vector<unsigned char> with = drawArea(area);
        std::vector<unsigned char> without = drawWithoutThePlayer(area);
        std::set<std::pair<int, int>> changed;
        int width = area.right - area.left + 1;
        for (size_t index = 0; index < with.size(); index++) {
            if (with[index] != without[index]) {
                changed.emplace(area.left + (int)index % width, area.top + (int)index / width);
            }
        }
        return changed;
    }

    static int colorDistance(int a, int b)
    {
        int sum = 0;
        for (int channel = 0; channel < 3; channel++) {
            int difference = _cmap[a * 3 + channel] - _cmap[b * 3 + channel];
            sum += difference * difference;
        }
        return sum;
    }

    // How many of the player's painted pixels the view shows, drawn as the engine draws it: a
    // pixel counts when it is at least half his, nearer his own colour than what is drawn there
    // without him. Only his own rectangle is drawn.
    int playerShown()
    {
        Rect area;
        objectGetRect(gDude, &area);
        area = inTheView(area);
        std::vector<unsigned char> with = drawArea(area);
        std::vector<unsigned char> without = drawWithoutThePlayer(area);
        std::vector<unsigned char> alone = drawThePlayerAlone(area);
        std::vector<std::pair<int, int>> painted = paintedPixels(gDude);
        return (int)std::count_if(
            painted.begin(), painted.end(), [&](const std::pair<int, int> &at) {
                if (!inside(area, at)) {
                    return false;
                }
                size_t index = indexIn(area, at);
                return with[index] != without[index]
                    && colorDistance(with[index], alone[index])
                    <= colorDistance(with[index], without[index]);
            });
    }

    // The hexes of the map's objects that stand, and of its roofs: what can cover the player.
    static std::set<int> coveringTiles()
    {
        std::set<int> covering = roofedTiles();
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            if (object != gDude && object->tile != -1
                && (object->flags & (OBJECT_FLAT | OBJECT_HIDDEN)) == 0) {
                covering.insert(object->tile);
            }
        }
        return covering;
    }

    static int activeHand(Object *figure)
    {
        return figure == gDude ? interfaceGetCurrentHand() : HAND_RIGHT;
    }

    // A new pistol in the figure's active hand, drawn as the inventory draws it.
    static void drawPistol(Object *figure)
    {
        Object *pistol = nullptr;
        ASSERT_EQ(objectCreateWithPid(&pistol, CONTENT_PID_PISTOL), 0);
        ASSERT_EQ(_obj_disconnect(pistol, nullptr), 0);
        ASSERT_EQ(itemAdd(figure, pistol, 1), 0);
        ASSERT_EQ(_inven_wield(figure, pistol, activeHand(figure)), 0);
        ASSERT_TRUE(settle(figure));
        ASSERT_NE(figure->fid & 0xF000, 0) << "the pistol is drawn";
    }

    // A walk of the object to the hex, played to its end.
    static void walk(Object *object, int tile)
    {
        ASSERT_EQ(reg_anim_begin(ANIMATION_REQUEST_RESERVED), 0);
        ASSERT_EQ(animationRegisterMoveToTile(object, tile, object->elevation, -1, 0), 0);
        ASSERT_EQ(reg_anim_end(), 0);
        ASSERT_TRUE(settle(object));
    }

    TempDir mDir;
    std::unique_ptr<ScopedChdir> mChdir;
    SystemSettings mSystem;
    PreferencesSettings mPreferences;
    std::vector<unsigned char> mView = std::vector<unsigned char>(640 * 480);
    bool mStarted = false;
};

// Each critter as its map places it, and turned to each direction where it stands.
TEST_F(ContentFiguresTest, FiguresStandOnTheirHexesAsTheMapsPlaceThem)
{
    for (const char *map :
        { CONTENT_HAVEN_FILE, CONTENT_CELLAR_FILE, CONTENT_GREYWELL_FILE, CONTENT_ROAD_FILE }) {
        SCOPED_TRACE(map);
        ASSERT_EQ(mapLoadByName(map), 0);
        objectShow(gDude, nullptr);
        ASSERT_EQ(tileSetCenter(gDude->tile, TILE_SET_CENTER_REFRESH_WINDOW), 0);
        expectEveryFigureOnItsHex("as placed");
        for (Object *critter : critters()) {
            for (int rotation = 0; rotation < ROTATION_COUNT; rotation++) {
                _dude_stand(critter, rotation, -1);
                EXPECT_EQ(offItsHex(critter), "") << nameOf(critter) << " turned to " << rotation;
            }
        }
    }
}

// Every figure the content draws walks two hexes in each direction in turn, unarmed and, where
// it has the art, with the pistol drawn; the pistol is drawn and put away where it stands.
TEST_F(ContentFiguresTest, FiguresStandOnTheirHexesAfterWalksArmedOrNot)
{
    struct Walker {
        const char *map;
        int pid;  // -1: the player
        bool armed;
    };

    const Walker walkers[] = {
        { CONTENT_HAVEN_FILE, -1, false },
        { CONTENT_HAVEN_FILE, -1, true },
        { CONTENT_HAVEN_FILE, CONTENT_PID_GUARD, true },
        { CONTENT_HAVEN_FILE, CONTENT_PID_RAIDER, true },
        { CONTENT_HAVEN_FILE, CONTENT_PID_TRADER, true },
        { CONTENT_HAVEN_FILE, CONTENT_PID_DOCTOR, true },
        { CONTENT_CELLAR_FILE, CONTENT_PID_RAT, false },
    };
    for (const Walker &walker : walkers) {
        ASSERT_EQ(mapLoadByName(walker.map), 0);
        objectShow(gDude, nullptr);
        Object *figure = walker.pid == -1 ? gDude : firstOfKind(walker.pid);
        ASSERT_NE(figure, nullptr);
        SCOPED_TRACE(nameOf(figure) + (walker.armed ? " armed" : ""));
        int start = openGround(figure);
        ASSERT_NE(start, -1);
        ASSERT_EQ(objectSetLocation(figure, start, figure->elevation, nullptr), 0);
        if (walker.armed) {
            ASSERT_NO_FATAL_FAILURE(drawPistol(figure));
            EXPECT_EQ(offItsHex(figure), "") << "with the pistol drawn";
        }
        for (int direction = 0; direction < ROTATION_COUNT; direction++) {
            int goal = tileGetTileInDirection(figure->tile, direction, 2);
            walk(figure, goal);
            ASSERT_EQ(figure->tile, goal) << "walking to " << direction;
            ASSERT_EQ(figure->rotation, direction);
            ASSERT_EQ(tileSetCenter(figure->tile, TILE_SET_CENTER_REFRESH_WINDOW), 0);
            EXPECT_EQ(offItsHex(figure), "") << "after a walk to " << direction;
        }
        if (walker.armed) {
            ASSERT_EQ(_inven_unwield(figure, activeHand(figure)), 0);
            ASSERT_TRUE(settle(figure));
            ASSERT_EQ(figure->fid & 0xF000, 0) << "the pistol is put away";
            EXPECT_EQ(offItsHex(figure), "") << "with the pistol put away";
        }
    }
}

// A walk with the pistol drawn, a save, its load and a save right after: the figures stand where
// they stood, and the second save is the first byte for byte.
TEST_F(ContentFiguresTest, ASaveAndItsLoadKeepTheFiguresOnTheirHexes)
{
    // What a save writes: the preferences, the bar and the automap.
    ASSERT_EQ(preferencesInit(), 0);
    ASSERT_EQ(automapReset(), 0);
    InterfaceTestBar bar;
    ASSERT_EQ(bar.start(), 0);
    auto saveBytes = [](int slot) {
        char path[COMPAT_MAX_PATH];
        EXPECT_EQ(lsgBuildSlotPath(path, sizeof(path), slot, LSG_FOLDER_SLOT, "SAVE.DAT"), 0);
        compat_windows_path_to_native(path);
        return readFileBytes(path);
    };
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    objectShow(gDude, nullptr);
    ASSERT_NO_FATAL_FAILURE(drawPistol(gDude));
    walk(gDude, tileGetTileInDirection(gDude->tile, 5, 2));
    ASSERT_EQ(tileSetCenter(gDude->tile, TILE_SET_CENTER_REFRESH_WINDOW), 0);
    expectEveryFigureOnItsHex("before the save");

    _slot_cursor = 0;
    DebugCapture saveLog;
    ASSERT_EQ(lsgPerformSaveGame(), 0) << saveLog.text();
    std::vector<int> written = saveHandlerSizes(saveLog.text(), "written");
    ASSERT_EQ(written.size(), (size_t)LSG_HANDLER_COUNT);
    DebugCapture loadLog;
    ASSERT_EQ(lsgLoadGameInSlot(0), 0) << loadLog.text();
    tileWindowRefresh();
    expectEveryFigureOnItsHex("after the load");

    _slot_cursor = 1;
    _LSData[1] = _LSData[0];
    ASSERT_EQ(lsgPerformSaveGame(), 0);
    EXPECT_EQ(saveDifferences(saveBytes(0), saveBytes(1), written), std::vector<std::string> {});
}

// Each map's painted way out: a click on the middle of a grid's marker picks a hex of the way
// out, every pixel the marker paints lies on its own grid's hex, and nothing standing near the
// grid (the fence's stone in front) hides any of them.
TEST_F(ContentFiguresTest, ExitMarkersLieOnTheirGrids)
{
    for (const char *map :
        { CONTENT_HAVEN_FILE, CONTENT_CELLAR_FILE, CONTENT_GREYWELL_FILE, CONTENT_ROAD_FILE }) {
        SCOPED_TRACE(map);
        ASSERT_EQ(mapLoadByName(map), 0);
        std::vector<Object *> grids;
        std::vector<Object *> standing;
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            if (object->pid >= OBJECT_PID_EXIT_GRID_FIRST
                && object->pid <= OBJECT_PID_EXIT_GRID_LAST) {
                grids.push_back(object);
            } else if ((object->flags & OBJECT_FLAT) == 0 && object->tile != -1) {
                standing.push_back(object);
            }
        }
        ASSERT_FALSE(grids.empty());
        for (Object *grid : grids) {
            ASSERT_EQ(tileSetCenter(grid->tile, TILE_SET_CENTER_REFRESH_WINDOW), 0);
            Rect drawn;
            objectGetRect(grid, &drawn);
            int middle = tileFromScreenXY(
                (drawn.left + drawn.right) / 2, (drawn.top + drawn.bottom) / 2, 0, true);
            EXPECT_TRUE(isExitGridAt(middle, 0))
                << "the middle of the marker on " << grid->tile << " picks " << middle;

            std::vector<std::pair<int, int>> painted = paintedPixels(grid);
            ASSERT_FALSE(painted.empty());
            int outside = offTheHex(grid, painted);
            int hidden = 0;
            for (auto [x, y] : painted) {
                hidden += std::any_of(standing.begin(), standing.end(), [&](Object *object) {
                    return tileDistanceBetween(object->tile, grid->tile) <= 2
                        && _obj_intersects_with(object, x, y) != OBJECT_HIT_NONE;
                });
            }
            EXPECT_EQ(outside, 0) << "pixels of the marker on " << grid->tile << " off its hex";
            EXPECT_EQ(hidden, 0) << "pixels of the marker on " << grid->tile << " hidden";
        }
    }
}

// Every wall stands on the hex it blocks: its base on that hex's rows, and the hex's middle,
// where a click on it would land, shows it. Items on the ground, and a body's pool of blood in
// each of its frames, lie on their hexes.
TEST_F(ContentFiguresTest, WallsShowOnTheHexesTheyBlock)
{
    for (const char *map :
        { CONTENT_HAVEN_FILE, CONTENT_CELLAR_FILE, CONTENT_GREYWELL_FILE, CONTENT_ROAD_FILE }) {
        SCOPED_TRACE(map);
        ASSERT_EQ(mapLoadByName(map), 0);
        int walls = 0;
        std::vector<std::string> bare;
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            if (pidGetType(object->pid) != OBJ_TYPE_WALL || object->tile == -1) {
                continue;
            }
            walls++;
            int hexX;
            int hexY;
            ASSERT_EQ(tileToScreenXY(object->tile, &hexX, &hexY, object->elevation), 0);
            std::string off = offItsHex(object);
            if (_obj_intersects_with(object, hexX + 16, hexY + 8) == OBJECT_HIT_NONE) {
                off += " its hex's middle shows none of it";
            }
            if (!off.empty()) {
                bare.push_back(std::to_string(object->tile) + ": " + off);
            }
        }
        EXPECT_GT(walls, 0);
        EXPECT_EQ(bare, std::vector<std::string> {}) << bare.size() << " of " << walls;
    }
}

TEST_F(ContentFiguresTest, ItemsAndBloodLieOnTheirHexes)
{
    // A thing no taller than a hex lies wholly on it; a taller one (the chest) stands on it.
    auto offItsGround = [](Object *object) {
        std::string off = offItsHex(object);
        Rect drawn;
        objectGetRect(object, &drawn);
        int outside = offTheHex(object, paintedPixels(object));
        if (drawn.bottom - drawn.top < 16 && outside != 0) {
            off += " " + std::to_string(outside) + " pixels on other hexes";
        }
        return off;
    };
    for (const char *map :
        { CONTENT_HAVEN_FILE, CONTENT_CELLAR_FILE, CONTENT_GREYWELL_FILE, CONTENT_ROAD_FILE }) {
        SCOPED_TRACE(map);
        ASSERT_EQ(mapLoadByName(map), 0);
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            if (pidGetType(object->pid) == OBJ_TYPE_ITEM && object->tile != -1) {
                EXPECT_EQ(offItsGround(object), "") << nameOf(object) << " on " << object->tile;
            }
        }
    }

    // Whatever the player drops; and each pool the aging of a map leaves where a body lay.
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    for (int pid : { CONTENT_PID_PISTOL, CONTENT_PID_AMMO, CONTENT_PID_ARMOR, CONTENT_PID_DRUG,
             CONTENT_PID_KNIFE, CONTENT_PID_MONEY }) {
        Object *item = nullptr;
        ASSERT_EQ(objectCreateWithPid(&item, pid), 0);
        ASSERT_EQ(objectSetLocation(item, CONTENT_START_TILE + 2, 0, nullptr), 0);
        EXPECT_EQ(offItsGround(item), "") << nameOf(item) << " dropped";
    }
    constexpr int kBloodPid = 0x5000004;  // what the aging leaves: ten frames to pick from
    Object *blood = nullptr;
    ASSERT_EQ(objectCreateWithPid(&blood, kBloodPid), 0);
    ASSERT_EQ(objectSetLocation(blood, CONTENT_START_TILE + 2, 0, nullptr), 0);
    for (int frame = 0; frame <= 9; frame++) {
        ASSERT_EQ(objectSetFrame(blood, frame, nullptr), 0) << "the pool has no frame " << frame;
        EXPECT_EQ(offItsGround(blood), "") << "the pool's frame " << frame;
    }
}

// No figure and no thing on the ground outside lies where a roof is drawn over it: a roof hides
// only when the player is under it, and it hangs over no hex he can reach without being under it.
TEST_F(ContentFiguresTest, NoFigureStandsUnderARoof)
{
    auto underTheRoof = [](Object *object) {
        std::vector<std::pair<int, int>> painted = paintedPixels(object);
        EXPECT_FALSE(painted.empty());
        return (int)std::count_if(painted.begin(), painted.end(), [&](auto at) {
            return _square_roof_intersect(at.first, at.second, object->elevation);
        });
    };
    int tried = 0;
    for (const char *map :
        { CONTENT_HAVEN_FILE, CONTENT_CELLAR_FILE, CONTENT_GREYWELL_FILE, CONTENT_ROAD_FILE }) {
        SCOPED_TRACE(map);
        ASSERT_EQ(mapLoadByName(map), 0);
        objectShow(gDude, nullptr);
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            int type = pidGetType(object->pid);
            if ((type == OBJ_TYPE_CRITTER || type == OBJ_TYPE_ITEM) && object->tile != -1
                && squareRoofOf(object->tile) == SQUARE_EMPTY_TILE) {
                EXPECT_EQ(underTheRoof(object), 0) << nameOf(object) << " on " << object->tile;
            }
        }
        std::vector<std::string> under;
        for (int tile : reachableNear(roofedTiles(), kCoverReach)) {
            ASSERT_EQ(objectSetLocation(gDude, tile, gDude->elevation, nullptr), 0);
            if (underTheRoof(gDude) != 0) {
                under.push_back(std::to_string(tile));
            }
            tried++;
        }
        EXPECT_EQ(under, std::vector<std::string> {}) << "the player under a roof";
    }
    EXPECT_GT(tried, 0);
}

// The walls and the roof fade around the player: on every hex he can reach, most of him shows.
// Only hexes near something that stands, or near a roof, are drawn: nothing else can cover him.
TEST_F(ContentFiguresTest, ThePlayerShowsThroughWallsAndRoofs)
{
    for (const char *map :
        { CONTENT_HAVEN_FILE, CONTENT_CELLAR_FILE, CONTENT_GREYWELL_FILE, CONTENT_ROAD_FILE }) {
        SCOPED_TRACE(map);
        ASSERT_EQ(mapLoadByName(map), 0);
        objectShow(gDude, nullptr);
        int painted = (int)paintedPixels(gDude).size();
        ASSERT_GT(painted, 0);

        std::vector<int> near = reachableNear(coveringTiles(), kCoverReach);
        ASSERT_FALSE(near.empty());

        std::vector<std::string> hidden;
        for (int tile : near) {
            ASSERT_EQ(objectSetLocation(gDude, tile, gDude->elevation, nullptr), 0);
            // By the map's edge the view stops short of centring on him; he is still in it.
            tileSetCenter(tile, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS);
            Rect drawn;
            objectGetRect(gDude, &drawn);
            ASSERT_TRUE(
                drawn.left >= 0 && drawn.top >= 0 && drawn.right < 640 && drawn.bottom < 480)
                << "the player on " << tile << " is off the view";
            int shown = playerShown();
            if (shown * 4 < painted * 3) {
                hidden.push_back(std::to_string(tile) + ": " + std::to_string(shown));
            }
        }
        EXPECT_EQ(hidden, std::vector<std::string> {})
            << hidden.size() << " of " << near.size() << " hexes; he paints " << painted;
    }
}

// The marker fades only what covers the player: wherever nothing does (he shows whole with the
// marker moved off him), the pixels it changes besides his own are few on every hex and in all.
TEST_F(ContentFiguresTest, TheMarkerFadesNothingRoundAPlayerInTheOpen)
{
    constexpr int kMostOnAHex = 300;
    constexpr int kMostInAll = 10000;
    int total = 0;
    int worst = 0;
    std::string worstAt;
    int open = 0;
    int faded = 0;
    for (const char *map :
        { CONTENT_HAVEN_FILE, CONTENT_CELLAR_FILE, CONTENT_GREYWELL_FILE, CONTENT_ROAD_FILE }) {
        SCOPED_TRACE(map);
        ASSERT_EQ(mapLoadByName(map), 0);
        objectShow(gDude, nullptr);
        for (int tile : reachableNear(coveringTiles(), kCoverReach)) {
            ASSERT_EQ(objectSetLocation(gDude, tile, gDude->elevation, nullptr), 0);
            tileSetCenter(tile, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS);
            Rect area;
            Rect egg;
            objectGetRect(gDude, &area);
            objectGetRect(gEgg, &egg);
            rectUnion(&area, &egg, &area);
            area = inTheView(area);
            std::vector<unsigned char> marked = drawArea(area);
            // Sixty rows away, far off the view.
            int away =
                tile < HEX_GRID_SIZE / 2 ? tile + 60 * HEX_GRID_WIDTH : tile - 60 * HEX_GRID_WIDTH;
            ASSERT_EQ(objectSetLocation(gEgg, away, gDude->elevation, nullptr), 0);
            std::vector<unsigned char> bare = drawArea(area);
            std::vector<unsigned char> without = drawWithoutThePlayer(area);
            ASSERT_EQ(objectSetLocation(gEgg, tile, gDude->elevation, nullptr), 0);

            std::vector<std::pair<int, int>> painted = paintedPixels(gDude);
            std::set<size_t> his;
            for (const std::pair<int, int> &at : painted) {
                if (inside(area, at)) {
                    his.insert(indexIn(area, at));
                }
            }
            if (his.size() != painted.size() || std::any_of(his.begin(), his.end(), [&](size_t at) {
                    return bare[at] == without[at];
                })) {
                continue;  // something covers him
            }
            open++;
            int changed = 0;
            for (size_t index = 0; index < marked.size(); index++) {
                changed += marked[index] != bare[index] && his.count(index) == 0;
            }
            total += changed;
            faded += changed != 0;
            if (changed > worst) {
                worst = changed;
                worstAt = std::string(map) + " " + std::to_string(tile);
            }
        }
    }
    EXPECT_GT(open, 0);
    EXPECT_LE(worst, kMostOnAHex) << "on " << worstAt;
    EXPECT_LE(total, kMostInAll) << "over " << faded << " of " << open << " hexes in the open";
}

// A wall fades only round a player behind it: standing in front of a wall along a row, south of
// a column's end, or beside the door, a lamp or a stone, he changes no pixel of the view but his
// own, and those all show.
TEST_F(ContentFiguresTest, AWallInFrontOfNoOneStaysWhole)
{
    const struct {
        const char *map;
        int tile;
    } cases[] = {
        { CONTENT_CELLAR_FILE, CONTENT_CELLAR_START_TILE },  // south of the cellar's wall
        { CONTENT_HAVEN_FILE, 85 * 200 + 110 },              // south of the town wall's north side
        { CONTENT_HAVEN_FILE, 100 * 200 + 83 },              // west of its east side
        { CONTENT_HAVEN_FILE, CONTENT_DOOR_TILE + 200 },     // south of the storehouse door
        { CONTENT_HAVEN_FILE, 97 * 200 + 92 },               // south of the yard fence's end
        { CONTENT_HAVEN_FILE, CONTENT_START_TILE - 205 },    // beside the street lamp
        { CONTENT_HAVEN_FILE, 111 * 200 + 99 },              // below the stone of a fence's end
        { CONTENT_ROAD_FILE, 106 * 200 + 84 },               // below the stone of a fence's end
    };

    for (const auto &[map, tile] : cases) {
        SCOPED_TRACE(std::string(map) + " " + std::to_string(tile));
        ASSERT_EQ(mapLoadByName(map), 0);
        objectShow(gDude, nullptr);
        ASSERT_EQ(objectSetLocation(gDude, tile, gDude->elevation, nullptr), 0);
        tileSetCenter(tile, TILE_SET_CENTER_IGNORE_SCROLL_RESTRICTIONS);
        Rect around;
        objectGetRect(gDude, &around);
        around =
            inTheView({ around.left - 40, around.top - 40, around.right + 40, around.bottom + 40 });
        int standing = 0;
        for (Object *object = objectFindFirst(); object != nullptr; object = objectFindNext()) {
            if (object != gDude && object->tile != -1 && (object->flags & OBJECT_FLAT) == 0) {
                std::vector<std::pair<int, int>> painted = paintedPixels(object);
                standing += (int)std::count_if(painted.begin(), painted.end(),
                    [&](const std::pair<int, int> &at) { return inside(around, at); });
            }
        }
        EXPECT_GT(standing, 0) << "nothing stands round the player";

        std::set<std::pair<int, int>> changed = changedWithoutThePlayer(around);
        int his = 0;
        for (const std::pair<int, int> &at : paintedPixels(gDude)) {
            his += (int)changed.erase(at);
        }
        EXPECT_EQ(his, (int)paintedPixels(gDude).size()) << "pixels of the player that show";
        EXPECT_EQ(changed.size(), 0u) << "pixels round the player that fade";
    }
}

// A speaker without a talking head shows the map round him, under the conversation screen's two
// lights: the one from the top right leaves the map as it is (on it, it was a grey disc).
TEST_F(ContentFiguresTest, TheConversationsLightLeavesTheMapAsItIs)
{
    ASSERT_EQ(mapLoadByName(CONTENT_HAVEN_FILE), 0);
    objectShow(gDude, nullptr);
    ASSERT_EQ(tileSetCenter(gDude->tile, TILE_SET_CENTER_REFRESH_WINDOW), 0);
    std::vector<unsigned char> scene = mView;
    // Every row of the table but the first, which the engine keeps for no light, changes every
    // colour.
    std::vector<unsigned char> table(4096);
    for (size_t index = 0; index < table.size(); index++) {
        table[index] = (unsigned char)(index < 256 ? index : (index % 256) ^ 1);
    }
    CacheEntry *handle = nullptr;
    Art *light = artLock(buildFid(OBJ_TYPE_INTERFACE, 115, 0, 0, 0), &handle);
    ASSERT_NE(light, nullptr);
    int width = artGetWidth(light, 0, 0);
    int height = artGetHeight(light, 0, 0);
    // Where the light falls on the piece of the map the screen shows, 388 x 200 from its middle.
    int x = (640 - 388) / 2 + 426 - 126;
    int y = (480 - 232) / 2 + 15 - 14;
    ASSERT_TRUE(width > 0 && height > 0 && x + width <= 640 && y + height <= 480);
    gameDialogBlendHighlight(scene.data() + y * 640 + x, 640, artGetFrameData(light, 0, 0), width,
        height, width, table.data());
    artUnlock(handle);
    int changed = 0;
    for (size_t index = 0; index < scene.size(); index++) {
        changed += scene[index] != mView[index];
    }
    EXPECT_EQ(changed, 0);
}

// Each frame of every walk moves its figure the same part of the step to the next hex in the
// walk's direction, so that the figure keeps to the line between the two hexes all the way.
TEST_F(ContentFiguresTest, EveryWalkFrameStepsAlongItsDirection)
{
    constexpr int kWalk = 1;
    constexpr int kRun = 19;
    // The first frame that steps off its share of the hex's step, or empty.
    auto offTheLine = [](Art *frames) -> std::string {
        int count = artGetFrameCount(frames);
        for (int direction = 0; direction < ROTATION_COUNT; direction++) {
            int fromX;
            int fromY;
            int toX;
            int toY;
            tileToScreenXY(CONTENT_START_TILE, &fromX, &fromY, 0);
            tileToScreenXY(tileGetTileInDirection(CONTENT_START_TILE, direction, 1), &toX, &toY, 0);
            for (int frame = 0; frame < count; frame++) {
                int x = 0;
                int y = 0;
                artGetFrameOffsets(frames, frame, direction, &x, &y);
                if (x * count != toX - fromX || y * count != toY - fromY) {
                    return "direction " + std::to_string(direction) + ", frame "
                        + std::to_string(frame) + " steps " + std::to_string(x) + ","
                        + std::to_string(y) + " of " + std::to_string(toX - fromX) + ","
                        + std::to_string(toY - fromY) + " in " + std::to_string(count);
                }
            }
        }
        return "";
    };
    int walks = 0;
    for (int art = CONTENT_ART_HERO; art <= CONTENT_ART_RAT; art++) {
        for (int weaponCode = 0; weaponCode < 16; weaponCode++) {
            for (int animation : { kWalk, kRun }) {
                int fid = buildFid(OBJ_TYPE_CRITTER, art, animation, weaponCode, 0);
                if (!artExists(fid)) {
                    continue;
                }
                walks++;
                CacheEntry *handle = nullptr;
                Art *frames = artLock(fid, &handle);
                ASSERT_NE(frames, nullptr);
                EXPECT_EQ(offTheLine(frames), "")
                    << "art " << art << ", weapon " << weaponCode << ", animation " << animation;
                artUnlock(handle);
            }
        }
    }
    EXPECT_GT(walks, 0);
}

}  // namespace
