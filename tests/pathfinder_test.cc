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
// from tables; limits can be raised to see the path a limited search gave up on.
struct ReferenceSearch {
    std::vector<bool> blocked = std::vector<bool>(HEX_GRID_SIZE, false);
    std::vector<int> hazard = std::vector<int>(HEX_GRID_SIZE, 0);
    bool combat = false;
    int openLimit = 2000;
    int closedLimit = 2000;
    int maxOpen = 0;        // the most open entries at once
    bool hitOpen = false;   // ended by the open limit
    bool hitClosed = false;

    struct Node {
        int tile;
        int from;
        int rotation;
        int estimate;
        int cost;
    };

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

    std::string find(int from, int to)
    {
        std::vector<Node> open(openLimit, Node { -1, 0, 0, 0, 0 });
        std::vector<Node> closed;
        std::vector<bool> processed(HEX_GRID_SIZE, false);
        open[0] = { from, -1, 0, estimate(from, to), 0 };
        processed[from] = true;
        int openLength = 1;
        maxOpen = 1;
        while (openLength > 0) {
            int best = -1;
            for (int index = 0; index < openLimit; index++) {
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
            if (current.tile == to) {
                std::string path;
                Node node = current;
                while (node.from != -1) {
                    path.insert(path.begin(), (char)('0' + node.rotation));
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
                hitClosed = true;
                return "";
            }
            for (int rotation = 0; rotation < 6; rotation++) {
                int tile = tileGetTileInDirection(current.tile, rotation, 1);
                if (processed[tile] || (tile != to && blocked[tile])) {
                    continue;
                }
                int slot = 0;
                while (open[slot].tile != -1) {
                    slot++;
                }
                openLength++;
                maxOpen = std::max(maxOpen, openLength);
                if (openLength == openLimit) {
                    hitOpen = true;
                    return "";
                }
                processed[tile] = true;
                int cost = current.cost + 50;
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
Object *gBlockingObject;
int gBlockerCalls;

Object *tableBlocker(Object *mover, int tile, int elevation)
{
    (void)mover;
    (void)elevation;
    gBlockerCalls++;
    return tile >= 0 && tile < HEX_GRID_SIZE && (*gBlocked)[tile] ? gBlockingObject : nullptr;
}

class PathfinderTest : public ActionWorldFixture {
protected:
    void SetUp() override
    {
        ActionWorldFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        gBlockingObject = wallAt(0);
        gBlocked = &mReference.blocked;
        gBlockerCalls = 0;
        // A bare object that is not a critter: no hazards, no doors.
        mMover = objectAt(kMiddle, OBJ_TYPE_MISC, OBJECT_NO_BLOCK);
    }

    void TearDown() override
    {
        gBlocked = nullptr;
        gBlockingObject = nullptr;
        ActionWorldFixture::TearDown();
    }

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

// A map built in the world, the mover, its start and goal, and the directions expected.
struct PathCase {
    const char *name;
    std::function<Object *(PathfinderTest *, int start)> build;  // the mover
    int goalDirections[3][2];  // up to three legs {direction, count} from the start
    int goalTest;
    bool combat;
    const char *expected;
};

}  // namespace

class PathfinderWorldTest : public PathfinderTest {
public:
    Object *critter(int tile, int killType = 0, int bodyType = 0)
    {
        return critterAt(tile, kRunnerArt, killType, bodyType);
    }

    using ActionWorldFixture::doorAt;
    using ActionWorldFixture::hazardAt;
    using ActionWorldFixture::wallAt;
};

TEST_F(PathfinderWorldTest, Exploration)
{
    for (int rotation = 0; rotation < 6; rotation++) {
        int x, y;
        tileToScreenXY(step(kMiddle, rotation), &x, &y, 0);
        int x0, y0;
        tileToScreenXY(kMiddle, &x0, &y0, 0);
        printf("dir %d: tile %d dx %d dy %d\n", rotation, step(kMiddle, rotation) - kMiddle,
            x - x0, y - y0);
    }
}
