#pragma once
// Writes frame files (.frm, .fr0-.fr5) and art lists from their byte layouts. Frame file
// fields are big-endian; the offsets below let a test damage one word on purpose.
#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

static constexpr size_t FRM_FRAMES_PER_SECOND = 4;
static constexpr size_t FRM_FRAME_COUNT = 8;
static constexpr size_t FRM_DATA_OFFSETS = 34;  // six 32-bit words
static constexpr size_t FRM_DATA_SIZE = 58;
static constexpr size_t FRM_HEADER_SIZE = 62;
// From the start of a frame head.
static constexpr size_t FRM_FRAME_HEAD_SIZE = 12;
static constexpr size_t FRM_FRAME_WIDTH = 0;
static constexpr size_t FRM_FRAME_HEIGHT = 2;
static constexpr size_t FRM_FRAME_SIZE = 4;

struct FrmFrame {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    std::vector<unsigned char> pixels;  // written as they are; the size word counts them
};

struct FrmSpec {
    int version = 4;
    int framesPerSecond = 10;
    int actionFrame = 0;
    int xShifts[6] = {};
    int yShifts[6] = {};
    // A direction after the first left empty shares the previous one's frames (same offset).
    std::vector<FrmFrame> directions[6];
    int frameCount = -1;  // -1: direction 0's frames
    int dataSize = -1;    // -1: the frame data's real size
};

struct FrmBytes {
    std::vector<unsigned char> bytes;
    std::vector<size_t> frameOffsets;  // each frame head, in file order
};

// Rows of 1 + (x + y * width + seed) % 255: no transparent pixel, every row distinct.
FrmFrame frmPatternFrame(int width, int height, int seed = 0);
// One direction of frames shared by all six.
FrmSpec frmSingleDirection(const std::vector<FrmFrame> &frames);

FrmBytes frmBuild(const FrmSpec &spec);
bool frmWrite(const std::string &path, const FrmSpec &spec);

void frmPatch16(std::vector<unsigned char> &bytes, size_t offset, int value);
void frmPatch32(std::vector<unsigned char> &bytes, size_t offset, int value);

// One entry a line, each ended with CR LF, as the game's lists are.
std::vector<unsigned char> artListBuild(const std::vector<std::string> &lines);
