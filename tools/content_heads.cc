// The gate guard's talking head of the generated game: a helmeted face in three moods, with
// idle fidgets (a blink, a glance, a nod), the mood changes between them and a mouth for each
// lip position; and the gate behind him that the head display shows.
#include <algorithm>
#include <string>

#include "art.h"
#include "content_writer.h"
#include "draw_kit.h"
#include "frm_writer.h"

namespace {

constexpr int FACE_WIDTH = 200;
constexpr int FACE_HEIGHT = 190;

enum Mood {
    MOOD_GOOD,
    MOOD_NEUTRAL,
    MOOD_BAD,
};

struct Pose {
    Mood mood = MOOD_NEUTRAL;
    int mouth = 0;      // 0 closed .. 8 wide open
    int eyes = 2;       // 0 shut .. 2 open
    int glance = 0;     // pupils to the side, pixels
    int nod = 0;        // the head lowered, pixels
    int browRaise = 0;  // pixels
};

void ellipse(KitImage &image, int cx, int cy, int rx, int ry, int color)
{
    for (int y = -ry; y <= ry; y++) {
        for (int x = -rx; x <= rx; x++) {
            if (x * x * ry * ry + y * y * rx * rx <= rx * rx * ry * ry) {
                kitPut(image, cx + x, cy + y, color);
            }
        }
    }
}

// A mouth opening by shape: width and height of the dark opening for each lip frame.
void mouth(KitImage &image, int cx, int cy, const Pose &pose)
{
    static const int kOpen[9][2] = { { 0, 0 }, { 14, 4 }, { 18, 8 }, { 10, 12 }, { 20, 12 },
        { 8, 8 }, { 22, 6 }, { 16, 14 }, { 24, 16 } };
    int lip = kitColor(KIT_RED, 1);
    int width = kOpen[pose.mouth][0];
    int height = kOpen[pose.mouth][1];
    if (width == 0) {
        // Closed: a smile, a line or a frown by mood.
        int curve = pose.mood == MOOD_GOOD ? -1 : (pose.mood == MOOD_BAD ? 1 : 0);
        for (int x = -18; x <= 18; x++) {
            int bend = curve * (x * x) / 40;
            kitFill(image, cx + x, cy - bend, 1, 3, lip);
        }
        return;
    }
    ellipse(image, cx, cy, width / 2 + 3, height / 2 + 3, lip);
    ellipse(image, cx, cy, width / 2, height / 2, kitBlack());
    if (height >= 8) {
        // Teeth along the top of a wide opening.
        kitFill(
            image, cx - width / 3, cy - height / 2 + 1, 2 * width / 3, 3, kitColor(KIT_SAND, 5));
    }
}

KitImage face(const Pose &pose)
{
    KitImage image = kitImage(FACE_WIDTH, FACE_HEIGHT);
    int cx = FACE_WIDTH / 2;
    int cy = 92 + pose.nod;
    int skin = kitColor(KIT_SKIN, pose.mood == MOOD_BAD ? 2 : 3);

    // Shoulders in the guard's coat, a collar, the neck.
    ellipse(image, cx, FACE_HEIGHT + 20, 98, 52, kitColor(KIT_CLOTH, 1));
    kitFill(image, cx - 60, FACE_HEIGHT - 26, 120, 6, kitColor(KIT_CLOTH, 3));
    kitFill(image, cx - 22, cy + 50, 44, FACE_HEIGHT - cy - 60, kitColor(KIT_SKIN, 2));
    // Ears, then the head.
    ellipse(image, cx - 54, cy + 4, 9, 15, kitColor(KIT_SKIN, 2));
    ellipse(image, cx + 54, cy + 4, 9, 15, kitColor(KIT_SKIN, 2));
    ellipse(image, cx, cy, 52, 66, skin);
    // Stubble on the jaw.
    for (int y = cy + 22; y < cy + 64; y += 3) {
        for (int x = cx - 40; x <= cx + 40; x += 4) {
            if ((x - cx) * (x - cx) * 66 * 66 + (y - cy) * (y - cy) * 52 * 52 < 52 * 52 * 66 * 66) {
                kitPut(image, x + (y % 2), y, kitColor(KIT_SKIN, 1));
            }
        }
    }
    // The helmet: a steel cap with a brim and a rivet row.
    ellipse(image, cx, cy - 40, 58, 36, kitColor(KIT_METAL, 2));
    kitFill(image, cx - 62, cy - 40, 124, 40, 0);
    ellipse(image, cx, cy - 40, 58, 36, kitColor(KIT_METAL, 2));
    kitFill(image, cx - 64, cy - 38, 128, 12, kitColor(KIT_METAL, 3));
    kitFill(image, cx - 64, cy - 38, 128, 2, kitColor(KIT_METAL, 5));
    for (int x = cx - 54; x <= cx + 54; x += 12) {
        kitFill(image, x, cy - 34, 3, 3, kitColor(KIT_GOLD, 4));
    }
    ellipse(image, cx - 20, cy - 58, 16, 8, kitColor(KIT_METAL, 4));

    // Brows: raised when pleased, drawn down to the nose when angry.
    int browY = cy - 18 - pose.browRaise - (pose.mood == MOOD_GOOD ? 3 : 0);
    for (int side : { -1, 1 }) {
        for (int x = 0; x < 22; x++) {
            int slope = pose.mood == MOOD_BAD ? (21 - x) / 3 : 0;
            kitFill(image, cx + side * (8 + x) - (side < 0 ? 1 : 0), browY + slope, 1, 4,
                kitColor(KIT_EARTH, 0));
        }
    }
    // Eyes.
    for (int side : { -1, 1 }) {
        int ex = cx + side * 20;
        int ey = cy - 4;
        if (pose.eyes == 0) {
            kitFill(image, ex - 9, ey, 18, 2, kitColor(KIT_SKIN, 0));
            continue;
        }
        int open = pose.eyes == 1 ? 3 : 6;
        ellipse(image, ex, ey, 9, open, kitColor(KIT_SAND, 5));
        ellipse(image, ex + pose.glance, ey, 4, std::min(open, 4), kitColor(KIT_WATER, 1));
        kitFill(image, ex + pose.glance - 1, ey - 1, 2, 2, kitBlack());
    }
    // Nose and a scar across the cheek.
    kitFill(image, cx - 4, cy, 8, 22, kitColor(KIT_SKIN, 4));
    kitFill(image, cx - 4, cy + 20, 10, 3, kitColor(KIT_SKIN, 1));
    for (int step = 0; step < 14; step++) {
        kitPut(image, cx + 30 + step / 2, cy + 6 + step, kitColor(KIT_RED, 2));
    }
    mouth(image, cx, cy + 40, pose);
    kitOutline(image);
    return image;
}

FrmFrame frame(const Pose &pose)
{
    return kitFrame(face(pose));
}

std::vector<uint8_t> sheet(const std::vector<Pose> &poses, int framesPerSecond)
{
    std::vector<FrmFrame> frames;
    for (const Pose &pose : poses) {
        frames.push_back(frame(pose));
    }
    FrmSpec spec = frmSingleDirection(frames);
    spec.framesPerSecond = framesPerSecond;
    return frmBuild(spec).bytes;
}

// Idle fidgets of a mood: 1 a blink, 2 a glance to each side, 3 a nod with the brows up.
std::vector<Pose> fidget(Mood mood, int variant)
{
    Pose rest;
    rest.mood = mood;
    std::vector<Pose> poses;
    if (variant == 1) {
        for (int eyes : { 2, 1, 0, 1, 2 }) {
            Pose pose = rest;
            pose.eyes = eyes;
            poses.push_back(pose);
        }
    } else if (variant == 2) {
        for (int glance : { 0, 3, 5, 5, 3, 0, -3, -5, -5, -3, 0 }) {
            Pose pose = rest;
            pose.glance = glance;
            poses.push_back(pose);
        }
    } else {
        for (int nod : { 0, 2, 4, 6, 4, 2, 0 }) {
            Pose pose = rest;
            pose.nod = nod;
            pose.browRaise = nod / 2;
            poses.push_back(pose);
        }
    }
    return poses;
}

// From one mood to another: the eyes close as the face changes.
std::vector<Pose> transition(Mood from, Mood to)
{
    std::vector<Pose> poses;
    const int eyes[] = { 2, 1, 0, 1, 2 };
    for (int index = 0; index < 5; index++) {
        Pose pose;
        pose.mood = index < 2 ? from : to;
        pose.eyes = eyes[index];
        pose.browRaise = from == to ? 2 - eyes[index] : 0;
        poses.push_back(pose);
    }
    return poses;
}

std::vector<Pose> lips(Mood mood)
{
    std::vector<Pose> poses;
    for (int shape = 0; shape <= 8; shape++) {
        Pose pose;
        pose.mood = mood;
        pose.mouth = shape;
        poses.push_back(pose);
    }
    return poses;
}

// 388 x 200, what lies behind the guard: sky, the town wall and its gate.
KitImage gate()
{
    KitImage image = kitImage(388, 200);
    kitGradient(image, 0, 0, 388, 90, KIT_WATER, KIT_SAND);
    kitTexture(image, 0, 70, 388, 130, KIT_STONE, 31);
    for (int y = 70; y < 200; y += 14) {
        kitFill(image, 0, y, 388, 1, kitColor(KIT_STONE, 1));
        for (int x = (y / 14) % 2 * 20; x < 388; x += 40) {
            kitFill(image, x, y, 1, 14, kitColor(KIT_STONE, 1));
        }
    }
    kitPanel(image, 250, 60, 110, 140, KIT_WOOD, false, 3);
    for (int x = 262; x < 350; x += 18) {
        kitFill(image, x, 64, 2, 136, kitColor(KIT_WOOD, 1));
    }
    kitFill(image, 250, 110, 110, 6, kitColor(KIT_METAL, 2));
    kitFill(image, 20, 40, 6, 70, kitColor(KIT_WOOD, 1));
    ellipse(image, 23, 36, 8, 10, kitColor(KIT_GOLD, 5));
    return image;
}

// The guardhouse inside the wall.
KitImage guardhouse()
{
    KitImage image = kitImage(388, 200);
    kitTexture(image, 0, 0, 388, 200, KIT_WOOD, 77);
    for (int x = 0; x < 388; x += 32) {
        kitFill(image, x, 0, 2, 200, kitColor(KIT_WOOD, 1));
    }
    kitPanel(image, 30, 30, 90, 60, KIT_STONE, true, 2);
    kitGradient(image, 34, 34, 82, 52, KIT_WATER, KIT_SAND);
    return image;
}

void putHeadArt(ContentSet &content, const std::string &name, const std::vector<uint8_t> &bytes)
{
    content.files["art/heads/" + name] = bytes;
}

}  // namespace

void contentAddHeads(ContentSet &content, std::vector<std::string> (&lists)[11])
{
    // The head's fidget counts: one good, three neutral, one bad.
    lists[OBJ_TYPE_HEAD].push_back("guard,1,3,1");
    const std::string head = "guard";
    putHeadArt(content, head + "gf1.frm", sheet(fidget(MOOD_GOOD, 1), 10));
    for (int variant = 1; variant <= 3; variant++) {
        putHeadArt(content, head + "nf" + std::to_string(variant) + ".frm",
            sheet(fidget(MOOD_NEUTRAL, variant), 10));
    }
    putHeadArt(content, head + "bf1.frm", sheet(fidget(MOOD_BAD, 1), 10));

    const struct {
        const char *code;
        Mood from;
        Mood to;
    } transitions[] = { { "gv", MOOD_GOOD, MOOD_GOOD }, { "gn", MOOD_GOOD, MOOD_NEUTRAL },
        { "ng", MOOD_NEUTRAL, MOOD_GOOD }, { "nb", MOOD_NEUTRAL, MOOD_BAD },
        { "bn", MOOD_BAD, MOOD_NEUTRAL }, { "bv", MOOD_BAD, MOOD_BAD } };

    for (const auto &each : transitions) {
        putHeadArt(content, head + each.code + ".frm", sheet(transition(each.from, each.to), 10));
    }
    putHeadArt(content, head + "gp.frm", sheet(lips(MOOD_GOOD), 10));
    putHeadArt(content, head + "np.frm", sheet(lips(MOOD_NEUTRAL), 10));
    putHeadArt(content, head + "bp.frm", sheet(lips(MOOD_BAD), 10));

    // Backgrounds 1 and 2; 2 is a conversation's first.
    lists[OBJ_TYPE_BACKGROUND].push_back("guardhs.frm");
    lists[OBJ_TYPE_BACKGROUND].push_back("gate.frm");
    content.files["art/backgrnd/guardhs.frm"] =
        frmBuild(frmSingleDirection({ kitFrame(guardhouse()) })).bytes;
    content.files["art/backgrnd/gate.frm"] =
        frmBuild(frmSingleDirection({ kitFrame(gate()) })).bytes;
}
