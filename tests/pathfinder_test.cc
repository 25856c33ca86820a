/*
 * Tests the hex pathfinder and the straight-line tracer. Two tests build tables of blocked hexes
 * and let pathfinderFindPath and a plain model of the same search loose on them; the two step
 * strings must match digit for digit. Both searches read the same table, which the blocker
 * callback reaches through a global pointer set in SetUp. The small hand-built maps put real
 * objects in the world instead and compare _make_path with fixed strings of direction digits. The
 * straight-path tests check node positions, the node limit and which object stops a line.
 */
#include <algorithm>
#include <functional>
#include <random>
#include <stdlib.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "action_world_fixture.h"
#include "animation.h"
#include "combat.h"
#include "object.h"
#include "tile.h"

namespace {

// The search exactly as the scan order states it: linear scans for the best and for the first
// empty open entry, the closed list searched from its start. Blocked hexes and hazard costs come
// from tables.
struct ReferenceSearch {
    std::vector<bool> blocked = std::vector<bool>(HEX_GRID_SIZE, false);
    // Extra cost of entering a hex, added on top of the step price. The start hex is never
    // charged, because nothing enters it.
    std::vector<int> hazard = std::vector<int>(HEX_GRID_SIZE, 0);
    bool combat = false;
    // The limits are part of the compared behaviour: a search that runs into one gives an empty
    // path, so a different number here would make the model disagree on large maps.
    static constexpr int openLimit = 2000;
    static constexpr int closedLimit = 2000;
    bool hitClosed = false;  // ended by the closed limit

    // An entry of either list. In the open list a tile of -1 marks a free slot; a from of -1 marks
    // the start and ends the walk back along the path.
    struct Node {
        int tile;
        int from;
        int rotation;
        int estimate;
        int cost;
    };

    // Pixel distance that counts the shorter axis at half: offsets of 96 and 24 give 96 + 24 - 12
    // = 108. Changing the formula changes which entry is taken next, and so which of several
    // possible paths comes out.
    static int estimate(int tile, int to)
    {
        int x1;
        int y1;
        int x2;
        int y2;
        tileToScreenXY(tile, &x1, &y1, 0);
        tileToScreenXY(to, &x2, &y2, 0);
        int dx = abs(x1 - x2);
        int dy = abs(y1 - y2);
        return dx + dy - std::min(dx, dy) / 2;
    }

    // Best-first search that returns one digit per step, the direction taken. The empty string
    // stands for three outcomes: no route, a limit reached, or start and goal being the same hex.
    std::string find(int from, int to)
    {
        // Entries keep their slot until taken and freed slots are refilled from the front. The
        // slot number therefore matters, since it decides ties below.
        std::vector<Node> open(openLimit, Node { -1, 0, 0, 0, 0 });
        std::vector<Node> closed;
        std::vector<bool> processed(HEX_GRID_SIZE, false);
        open[0] = { from, -1, 0, estimate(from, to), 0 };
        processed[from] = true;
        int openLength = 1;
        while (openLength > 0) {
            int best = -1;
            for (int index = 0; index < openLimit; index++) {
                // The strict comparison leaves a tie with the lowest slot: if slots 0 and 3 both
                // total 210, slot 0 is taken. Using <= would pick the last one and change the
                // paths.
                if (open[index].tile != -1
                    && (best == -1
                        || open[index].cost + open[index].estimate
                            < open[best].cost + open[best].estimate)) {
                    best = index;
                }
            }
            Node current = open[best];
            open[best].tile = -1;
            openLength--;
            // The goal is recognised when it is taken from the open list, not when it is first
            // seen, and before the closed limit is checked. A goal taken with 1999 hexes closed is
            // still found.
            if (current.tile == to) {
                std::string path;
                Node node = current;
                while (node.from != -1) {
                    path.insert(path.begin(), (char)('0' + node.rotation));
                    // The parent is sure to be here, as a hex is closed before its neighbours are
                    // opened, and it appears once, because processed lets a hex into the open list
                    // a single time.
                    for (const Node &entry : closed) {
                        if (entry.tile == node.from) {
                            node = entry;
                            break;
                        }
                    }
                }
                return path;
            }
            closed.push_back(current);
            if ((int)closed.size() == closedLimit) {
                // Tells this empty result from the other ones. No search resets it, so a test that
                // reads it after several searches learns only that one of them hit the limit.
                hitClosed = true;
                return "";
            }
            for (int rotation = 0; rotation < 6; rotation++) {
                int tile = tileGetTileInDirection(current.tile, rotation, 1);
                // A blocked goal can still be entered, which matches a goal test of 0 in the real
                // call. Hexes already seen are skipped even if this route to them is cheaper, so
                // the path found is not always the cheapest.
                if (processed[tile] || (tile != to && blocked[tile])) {
                    continue;
                }
                int slot = 0;
                // The scan needs no bound: the check below ends the search when the count reaches
                // openLimit, so fewer slots than that are in use here.
                while (open[slot].tile != -1) {
                    slot++;
                }
                openLength++;
                if (openLength == openLimit) {
                    return "";
                }
                processed[tile] = true;
                int cost = current.cost + 50;
                // The start has rotation 0, so a first step in direction 0 is no turn. Four steps
                // in direction 1 cost 60 + 50 + 50 + 50 = 210 outside combat and 200 in it.
                if (!combat && rotation != current.rotation) {
                    cost += 10;
                }
                cost += hazard[tile];
                open[slot] = { tile, current.tile, rotation, estimate(tile, to), cost };
            }
        }
        return "";
    }
};

// Blocked hexes for the blocker test of a search; the answer is a wall object.
std::vector<bool> *gBlocked;
// One object answers for all blocked hexes. The callback only has to return something that is not
// null; where the object really stands plays no part.
Object *gBlockingObject;

Object *tableBlocker(Object *mover, int tile, int elevation)
{
    (void)mover;
    (void)elevation;
    // The range check comes first, so a hex off the grid gives null instead of an index outside
    // the table.
    return tile >= 0 && tile < HEX_GRID_SIZE && (*gBlocked)[tile] ? gBlockingObject : nullptr;
}

// Base for the table-driven tests. The table belongs to the fixture's own mReference, so whatever
// a test writes there is seen by the model and by tableBlocker alike.
class PathfinderTest : public ActionWorldFixture {
protected:
    void SetUp() override
    {
        ActionWorldFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function. Without this check
        // the lines below would go on to place objects in a world that was not set up.
        if (HasFatalFailure()) {
            return;
        }
        gBlockingObject = wallAt(0);
        gBlocked = &mReference.blocked;
        // A bare object that is not a critter: no hazards, no doors.
        mMover = objectAt(kMiddle, OBJ_TYPE_MISC, OBJECT_NO_BLOCK);
    }

    void TearDown() override
    {
        // Cleared before the base teardown, so the globals do not keep pointing at this test's
        // wall and table.
        gBlocked = nullptr;
        gBlockingObject = nullptr;
        ActionWorldFixture::TearDown();
    }

    // Runs the real search against the blocked table with a goal test of 0. The length is handed
    // out separately for tests that check it as a number, as the one for long paths does.
    std::string findWithTable(Object *mover, int from, int to, int *result = nullptr)
    {
        unsigned char path[PATHFINDER_MAX_STEPS];
        int length = pathfinderFindPath(mover, from, to, path, 0, tableBlocker);
        if (result != nullptr) {
            *result = length;
        }
        return directions(path, length);
    }

    std::string makePath(Object *mover, int from, int to, int goalTest = 0)
    {
        unsigned char path[PATHFINDER_MAX_STEPS];
        int length = _make_path(mover, from, to, path, goalTest);
        // A null buffer asks for the length alone. Searching again that way checks, for each map,
        // that storing the steps does not change the result.
        EXPECT_EQ(_make_path(mover, from, to, nullptr, goalTest), length) << "count only";
        return directions(path, length);
    }

    // Row and column to a hex.
    static int hex(int row, int column)
    {
        return row * HEX_GRID_WIDTH + column;
    }

    ReferenceSearch mReference;
    Object *mMover = nullptr;
};

}  // namespace

// The lambdas that build maps reach the fixture through a pointer to this class. Protected members
// cannot be called that way from a derived test, so the helpers they need are made public here.
class PathfinderWorldTest : public PathfinderTest {
public:
    Object *critter(int tile, int killType = 0, int bodyType = 0)
    {
        return critterAt(tile, kRunnerArt, killType, bodyType);
    }

    // The player is the single global object, so it is moved to the hex rather than created. The
    // art is set first, giving it the same figure as the other critters.
    Object *dudeAt(int tile)
    {
        gDude->fid = critterFid(kRunnerArt);
        EXPECT_EQ(objectSetLocation(gDude, tile, 0, nullptr), 0);
        return gDude;
    }

    // Walls on the six hexes around a hex but the one in direction gap, which is returned.
    int ring(int center, int gap)
    {
        // The centre can then be entered only through the gap. In the door maps the gap is
        // direction 4, the side facing a mover that comes from the west.
        for (int rotation = 0; rotation < 6; rotation++) {
            if (rotation != gap) {
                wallAt(step(center, rotation));
            }
        }
        return step(center, gap);
    }

    // Seven hexes across an eastward route: the hex and three either side of it.
    static std::vector<int> band(int center)
    {
        std::vector<int> tiles = { center };
        int up = center;
        int down = center;
        for (int index = 0; index < 3; index++) {
            // Alternating directions 0 and 5 upwards, and 2 and 3 downwards, cancels the sideways
            // drift, so the band stays upright across the route instead of slanting away.
            up = step(up, index % 2 == 0 ? 0 : 5);
            down = step(down, index % 2 == 0 ? 2 : 3);
            tiles.push_back(up);
            tiles.push_back(down);
        }
        return tiles;
    }

    using ActionWorldFixture::doorAt;
    using ActionWorldFixture::hazardAt;
    using ActionWorldFixture::objectAt;
    using ActionWorldFixture::wallAt;
};

// One small map with the path it must give. build places the objects, writes the goal through its
// pointer and returns the mover, which may be a critter, the player or a plain object.
struct MapCase {
    const char *name;
    // Builds the map around the start; the mover and the goal.
    std::function<Object *(PathfinderWorldTest *, int start, int *goal)> build;
    // With 1 an occupied goal gives no path; with 0 the path leads onto it all the same.
    int goalTest;
    bool combat;
    // One direction digit per step, empty for no path. Where several routes cost the same, the
    // string also fixes the order in which the search tries them.
    const char *expected;
};

TEST_F(PathfinderWorldTest, SmallMaps)
{
    using T = PathfinderWorldTest;
    // The goal lies four hexes in direction 1, so an undisturbed route reads 1111.
    auto line = [](int start, int *goal) { *goal = step(start, 1, 4); };
    // Walls all round the goal four hexes east but for the hex before it, which holds a door.
    auto doorway = [line](T *t, int start, int *goal, bool walkThrough, bool locked) {
        line(start, goal);
        // ring puts up the five walls and returns the hex left open, which then gets the door. Any
        // route to the goal has to pass it, so a door that bars the mover means an empty path.
        t->doorAt(t->ring(*goal, 4), walkThrough, locked);
    };
    const std::vector<MapCase> cases = {
        { "open field",
            [line](T *t, int start, int *goal) {
                line(start, goal);
                return t->critter(start);
            },
            0, false, "1111" },
        { "occupied goal",
            [line](T *t, int start, int *goal) {
                line(start, goal);
                t->critter(*goal);
                return t->critter(start);
            },
            0, false, "1111" },
        { "occupied goal with the goal test",
            [line](T *t, int start, int *goal) {
                line(start, goal);
                t->critter(*goal);
                return t->critter(start);
            },
            1, false, "" },
        { "fewer turns outside combat",
            [](T *t, int start, int *goal) {
                *goal = step(step(start, 0, 1), 5, 4);
                return t->critter(start);
            },
            0, false, "55550" },
        { "turns cost nothing in combat",
            [](T *t, int start, int *goal) {
                *goal = step(step(start, 0, 1), 5, 4);
                // All five-step routes cost 250 when turns are free. The answer differs from the
                // case above only through the order in which ties are settled.
                return t->critter(start);
            },
            0, true, "55505" },
        { "wall in the way",
            [line](T *t, int start, int *goal) {
                line(start, goal);
                t->wallAt(step(start, 1, 2));
                return t->critter(start);
            },
            0, false, "12110" },
        { "hazard avoided",
            [line](T *t, int start, int *goal) {
                line(start, goal);
                // By the model's costs the straight route is 210 + 400 for the hazard = 610, while
                // 12110 has five steps and four turns, 290. The route is the same as around a
                // wall.
                t->hazardAt(step(start, 1, 2), 3);
                return t->critter(start);
            },
            0, false, "12110" },
        { "hazard ignored by a mover that is no critter",
            [line](T *t, int start, int *goal) {
                line(start, goal);
                t->hazardAt(step(start, 1, 2));
                return t->objectAt(start, OBJ_TYPE_MISC, OBJECT_NO_BLOCK);
            },
            0, false, "1111" },
        { "hazard band detoured",
            [line](T *t, int start, int *goal) {
                line(start, goal);
                // Seven hexes across the way make the detour nine steps with three turns, 480,
                // still below the 610 for crossing one hazard.
                for (int tile : t->band(step(start, 1, 2))) {
                    t->hazardAt(tile);
                }
                return t->critter(start);
            },
            0, false, "000012223" },
        { "hazard band crossed by kill type 15",
            [line](T *t, int start, int *goal) {
                line(start, goal);
                for (int tile : t->band(step(start, 1, 2))) {
                    t->hazardAt(tile);
                }
                // Same band as above, but this kill type pays nothing for hazards and goes
                // straight through.
                return t->critter(start, 15);
            },
            0, false, "1111" },
        { "door opened",
            [doorway](T *t, int start, int *goal) {
                doorway(t, start, goal, false, false);
                return t->critter(start);
            },
            0, false, "1111" },
        { "door opened by body type 2",
            [doorway](T *t, int start, int *goal) {
                doorway(t, start, goal, false, false);
                return t->critter(start, 0, 2);
            },
            0, false, "1111" },
        { "locked door",
            [doorway](T *t, int start, int *goal) {
                // The lock decides here: the door is a walk-through one, yet the critter gets no
                // path.
                doorway(t, start, goal, true, true);
                return t->critter(start);
            },
            0, false, "" },
        { "door and kill type 15",
            [doorway](T *t, int start, int *goal) {
                doorway(t, start, goal, true, false);
                return t->critter(start, 15);
            },
            0, false, "" },
        { "door and body type 1",
            [doorway](T *t, int start, int *goal) {
                doorway(t, start, goal, true, false);
                return t->critter(start, 0, 1);
            },
            0, false, "" },
        { "door and a mover that is no critter",
            [doorway](T *t, int start, int *goal) {
                doorway(t, start, goal, true, false);
                return t->objectAt(start, OBJ_TYPE_MISC, OBJECT_NO_BLOCK);
            },
            0, false, "" },
        { "walk-through door and the player",
            [doorway](T *t, int start, int *goal) {
                // Together with the next case this shows that the player's rule differs from that
                // of other critters. The player passes only the walk-through door, while an
                // ordinary critter also gets through the other kind if it is unlocked.
                doorway(t, start, goal, true, false);
                return t->dudeAt(start);
            },
            0, false, "1111" },
        { "door and the player",
            [doorway](T *t, int start, int *goal) {
                doorway(t, start, goal, false, false);
                return t->dudeAt(start);
            },
            0, false, "" },
    };
    // Objects of earlier cases stay in the world, so the starts are spread over a grid with five
    // cases to a row. Case 7 starts at row 25 + 30 = 55 and column 25 + 70 = 95. A new map must
    // stay small enough not to reach its neighbours.
    for (size_t index = 0; index < cases.size(); index++) {
        const MapCase &entry = cases[index];
        SCOPED_TRACE(entry.name);
        // Each map far from the others.
        int start = hex(25 + 30 * (int)(index / 5), 25 + 35 * (int)(index % 5));
        int goal = -1;
        Object *mover = entry.build(this, start, &goal);
        // Combat is a global state and is put back after the search, so that it does not leak into
        // the next case.
        gCombatState = entry.combat ? 0x03 : 0x02;
        EXPECT_EQ(makePath(mover, start, goal, entry.goalTest), entry.expected);
        gCombatState = 0x02;
    }
}

TEST_F(PathfinderWorldTest, ScanOrderOnRandomMaps)
{
    // The fixed seed repeats the same sequence on each run, so a map number shown in a failure can
    // be run again.
    std::mt19937 random(37);
    Object *mover = critter(hex(100, 100));
    std::vector<Object *> hazards;
    for (int map = 0; map < 24; map++) {
        SCOPED_TRACE(map);
        std::fill(mReference.blocked.begin(), mReference.blocked.end(), false);
        std::fill(mReference.hazard.begin(), mReference.hazard.end(), 0);
        // Hazards are real objects, unlike the blocked hexes. Those of the previous map have to
        // go, or the search would pay for hexes that the model's table no longer lists.
        for (Object *object : hazards) {
            objectDestroy(object, nullptr);
        }
        hazards.clear();
        // Densities run through 10, 20, 30 and 40 percent. Combat alternates with the map number,
        // so 20 and 40 are searched in combat, 10 and 30 outside it.
        int density = 10 + map % 4 * 10;
        for (int row = 70; row < 130; row++) {
            for (int column = 70; column < 130; column++) {
                int tile = hex(row, column);
                int roll = (int)(random() % 100);
                // At density 10, rolls 0 to 9 block the hex, 10 to 14 put a hazard on it and the
                // rest leave it free.
                if (roll < density) {
                    mReference.blocked[tile] = true;
                } else if (roll < density + 5) {
                    // The variant runs from 0 to 3, while the model charges 400 for any of them.
                    // The paths agree only if the search treats the variants alike.
                    hazards.push_back(hazardAt(tile, roll % 4));
                    mReference.hazard[tile] = 400;
                }
            }
        }
        int from = hex(80 + (int)(random() % 40), 80 + (int)(random() % 40));
        int to = hex(80 + (int)(random() % 40), 80 + (int)(random() % 40));
        // Only the start is cleared. The goal may stay blocked, since both searches let the last
        // step enter it.
        mReference.blocked[from] = false;
        mReference.combat = map % 2 == 1;
        gCombatState = mReference.combat ? 0x03 : 0x02;
        EXPECT_EQ(findWithTable(mover, from, to), mReference.find(from, to));
    }
    gCombatState = 0x02;
}

TEST_F(PathfinderTest, OffGridHexesHaveNoPath)
{
    unsigned char path[PATHFINDER_MAX_STEPS];
    // The values just below and just above the grid, and one far beyond it. Each is tried as start
    // and as goal, the goal both with and without the goal test.
    for (int outside : { -1, HEX_GRID_SIZE, 1 << 30 }) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(pathfinderFindPath(mMover, outside, kMiddle, path, 0, tableBlocker), 0);
        EXPECT_EQ(pathfinderFindPath(mMover, kMiddle, outside, path, 1, tableBlocker), 0);
        EXPECT_EQ(_make_path(mMover, kMiddle, outside, nullptr, 0), 0);
    }
    EXPECT_EQ(_make_path(mMover, kMiddle, kMiddle, path, 0), 0) << "already there";
}

TEST_F(PathfinderTest, ClosedListLimit)
{
    // An enclosed goal: the search gives up after 2000 closed hexes.
    int goal = hex(100, 60);
    for (int rotation = 0; rotation < 6; rotation++) {
        mReference.blocked[step(goal, rotation)] = true;
    }
    EXPECT_EQ(findWithTable(mMover, kMiddle, goal), "");
    EXPECT_EQ(mReference.find(kMiddle, goal), "");
    // An empty path alone could also mean that the open list ran dry. The flag proves that the
    // closed limit ended the search.
    EXPECT_TRUE(mReference.hitClosed);
}

TEST_F(PathfinderTest, LongPathCutAt800)
{
    // A winding corridor a hex wide: rows 10, 12, ... from column 5 to 194, joined at
    // alternate ends through the odd row between.
    std::fill(mReference.blocked.begin(), mReference.blocked.end(), true);
    // Six legs of 190 hexes and six joining hexes make 1146 free hexes. That is below both limits
    // of 2000, so only the cut at 800 steps can shorten a path here.
    std::vector<int> corridor;
    for (int leg = 0; leg < 6; leg++) {
        int row = 10 + 2 * leg;
        for (int index = 0; index < 190; index++) {
            corridor.push_back(hex(row, leg % 2 == 0 ? 5 + index : 194 - index));
        }
        corridor.push_back(hex(row + 1, leg % 2 == 0 ? 194 : 5));
    }
    for (int tile : corridor) {
        mReference.blocked[tile] = false;
    }
    // Corners may be cut, so the lengths come from a walk of the corridor, breadth first.
    std::vector<int> distance(HEX_GRID_SIZE, -1);
    // The vector serves as the queue: head moves on while hexes are appended. A distance of -1
    // also means not yet visited, so a hex is queued once.
    std::vector<int> queue = { corridor[0] };
    distance[corridor[0]] = 0;
    for (size_t head = 0; head < queue.size(); head++) {
        for (int rotation = 0; rotation < 6; rotation++) {
            int next = step(queue[head], rotation);
            if (!mReference.blocked[next] && distance[next] == -1) {
                distance[next] = distance[queue[head]] + 1;
                queue.push_back(next);
            }
        }
    }

    // Lengths just below, at and just above the cut, and one well past it.
    for (int steps : { 799, 800, 801, 1000 }) {
        SCOPED_TRACE(steps);
        auto goal = std::find_if(
            corridor.begin(), corridor.end(), [&](int tile) { return distance[tile] == steps; });
        ASSERT_NE(goal, corridor.end());
        std::string expected = mReference.find(corridor[0], *goal);
        // Checks the model before using it: its path must have the length found by the walk, or
        // the comparison below would prove nothing.
        ASSERT_EQ((int)expected.size(), steps);
        int length = 0;
        std::string path = findWithTable(mMover, corridor[0], *goal, &length);
        EXPECT_EQ(length, std::min(steps, 800));
        // The cut keeps the first 800 steps from the start, so a mover is led part of the way
        // rather than given no path.
        EXPECT_EQ(path, expected.substr(0, 800));
    }
}

// Straight paths.

class StraightPathTest : public PathfinderTest {
protected:
    struct Line {
        int count;
        std::vector<StraightPathNode> nodes;
        Object *blocker;
    };

    // Traces a line twice, with a node buffer and without, and expects the same count. The blocker
    // pointer works both ways: it names an object to pass on entry and holds the object that was
    // hit on return. The second call therefore needs a fresh copy of ignored.
    Line line(int from, int to, int pixelStep, bool withBlocker, Object *ignored = nullptr)
    {
        Line result;
        // The buffer gets its full size first because the tracer writes through a raw pointer;
        // afterwards it is trimmed to the nodes in use.
        result.nodes.resize(STRAIGHT_PATH_MAX_NODES);
        result.blocker = ignored;
        result.count = _make_straight_path(mMover, from, to, result.nodes.data(),
            withBlocker ? &result.blocker : nullptr, pixelStep);
        result.nodes.resize(result.count);
        Object *again = ignored;
        EXPECT_EQ(_make_straight_path(
                      mMover, from, to, nullptr, withBlocker ? &again : nullptr, pixelStep),
            result.count)
            << "count only";
        return result;
    }

    static void expectNodes(const Line &line, const std::vector<StraightPathNode> &expected)
    {
        // A fatal check, so that a wrong count returns here and the loop does not index past the
        // shorter list.
        ASSERT_EQ(line.count, (int)expected.size());
        for (size_t index = 0; index < expected.size(); index++) {
            SCOPED_TRACE(index);
            EXPECT_EQ(line.nodes[index].tile, expected[index].tile);
            EXPECT_EQ(line.nodes[index].elevation, expected[index].elevation);
            EXPECT_EQ(line.nodes[index].x, expected[index].x);
            EXPECT_EQ(line.nodes[index].y, expected[index].y);
        }
    }
};

TEST_F(StraightPathTest, HexToItself)
{
    for (int pixelStep : { 4, 16, 32 }) {
        SCOPED_TRACE(pixelStep);
        // The player is passed in as the object to ignore so that the blocker starts out non-null.
        // Finding null afterwards shows that the tracer clears it when nothing is hit.
        Line result = line(kMiddle, kMiddle, pixelStep, true, gDude);
        expectNodes(result, { { kMiddle, 0, 0, 0 } });
        EXPECT_EQ(result.blocker, nullptr);
    }
}

TEST_F(StraightPathTest, NodesEveryStep)
{
    // Three hexes east, 96 pixels: a node at points 32, 64 and 96 (one pixel short of each
    // centre), and the last point's.
    int east[4] = { kMiddle, step(kMiddle, 1), step(kMiddle, 1, 2), step(kMiddle, 1, 3) };
    expectNodes(line(east[0], east[3], 32, false),
        { { east[1], 0, -1, 0 }, { east[2], 0, -1, 0 }, { east[3], 0, -1, 0 },
            { east[3], 0, 0, 0 } });
    // y leads: two rows down, 24 pixels, six points per node, the 25th point left over.
    int south = step(step(kMiddle, 2), 3);
    Line down = line(kMiddle, south, 6, false);
    ASSERT_EQ(down.count, 5);
    EXPECT_EQ(down.nodes[4].tile, south);
    EXPECT_EQ(down.nodes[4].y, 0);
    EXPECT_EQ(down.nodes[3].y, -1);
}

TEST_F(StraightPathTest, NodeLimit)
{
    // 25 hexes east: 801 points, 200 nodes and a last one.
    EXPECT_EQ(line(kMiddle, step(kMiddle, 1, 25), 4, false).count, 0);
    // 24 hexes are 768 pixels or 769 points: 192 nodes at every fourth point and the last one make
    // 193. One hex more would need 201, and the whole line is refused rather than shortened.
    EXPECT_EQ(line(kMiddle, step(kMiddle, 1, 24), 4, false).count, 193);
    int south = kMiddle;
    for (int pair = 0; pair < 33; pair++) {
        south = step(step(south, 2), 3);
    }
    // 33 pairs of rows are 792 pixels or 793 points, giving 198 nodes and the last one, just
    // inside the limit along y.
    EXPECT_EQ(line(kMiddle, south, 4, false).count, 199);
}

TEST_F(StraightPathTest, Blockers)
{
    int east[6];
    for (int index = 0; index < 6; index++) {
        east[index] = step(kMiddle, 1, index);
    }
    Object *glass = objectAt(east[2], OBJ_TYPE_SCENERY, OBJECT_SHOOT_THROUGH);
    Object *wall = wallAt(east[4]);

    // The same route is traced with steps of 32 and of 16. The step is more than a spacing: with
    // 32 the line passes the shoot-through object, with 16 it stops there. The last node lies on
    // the blocker's own hex.
    Line shot = line(east[0], east[5], 32, true);
    EXPECT_EQ(shot.blocker, wall) << "a line of fire passes shoot-through objects";
    EXPECT_EQ(shot.nodes.back().tile, east[4]);

    Line walk = line(east[0], east[5], 16, true);
    EXPECT_EQ(walk.blocker, glass);
    EXPECT_EQ(walk.nodes.back().tile, east[2]);

    EXPECT_EQ(line(east[0], east[5], 16, true, glass).blocker, wall) << "the named one passes";
    EXPECT_EQ(line(east[0], east[5], 16, false).nodes.back().tile, east[5])
        << "nothing stops a line without blocker";

    // A blocker on the start hex: no path, and it is named.
    Line start = line(east[4], east[0], 16, true);
    EXPECT_EQ(start.count, 0);
    EXPECT_EQ(start.blocker, wall);
    // Two hexes are 65 points, so nodes at 32 and 64 and the last one.
    EXPECT_EQ(line(east[2], east[0], 32, true).count, 3) << "shoot-through on the start";
    // Naming the wall lets the line leave its hex, and the step of 32 passes the glass on the way.
    // The 129 points give four nodes and the last one, and the blocker is cleared.
    Line past = line(east[4], east[0], 32, true, wall);
    EXPECT_EQ(past.count, 5);
    EXPECT_EQ(past.blocker, nullptr);
}

TEST_F(StraightPathTest, OffGridHexes)
{
    Object *blocker = nullptr;
    StraightPathNode nodes[STRAIGHT_PATH_MAX_NODES];
    // Both ends are tried off the grid. The count is 0 and no blocker is named, so a caller cannot
    // take this for a line stopped by an object.
    for (int outside : { -1, HEX_GRID_SIZE }) {
        EXPECT_EQ(_make_straight_path(mMover, outside, kMiddle, nodes, &blocker, 4), 0);
        EXPECT_EQ(_make_straight_path(mMover, kMiddle, outside, nodes, &blocker, 4), 0);
        EXPECT_EQ(blocker, nullptr);
    }
}
