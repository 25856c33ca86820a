/*
 * Serialises frames into a big-endian frame file held in memory. frmBuild first works out where
 * each direction's frames will lie, then writes the header with those offsets and last the frames
 * themselves, so both passes must agree on the size of a frame. frmWrite hands the same bytes to
 * datWrite, while the patch functions overwrite words in bytes already built.
 */
#include "frm_writer.h"

#include "byte_writer.h"
#include "dat_writer.h"

FrmFrame frmPatternFrame(int width, int height, int seed)
{
    FrmFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.resize((size_t)width * (size_t)height);
    for (size_t index = 0; index < frame.pixels.size(); index++) {
        // The 1 is added after the modulo, so values run 1..255 and wrap past 0: with seed 0,
        // index 254 gives 255 and index 255 gives 1.
        frame.pixels[index] = (unsigned char)(1 + (index + (size_t)seed) % 255);
    }
    return frame;
}

FrmSpec frmSingleDirection(const std::vector<FrmFrame> &frames)
{
    FrmSpec spec;
    spec.directions[0] = frames;
    return spec;
}

static size_t frmFramesSize(const std::vector<FrmFrame> &frames)
{
    size_t size = 0;
    for (const FrmFrame &frame : frames) {
        // Counts the pixels held, not width * height, to match what frmBuild writes.
        size += FRM_FRAME_HEAD_SIZE + frame.pixels.size();
    }
    return size;
}

FrmBytes frmBuild(const FrmSpec &spec)
{
    int offsets[6];
    size_t dataSize = 0;
    for (int direction = 0; direction < 6; direction++) {
        // Direction 0 has none before it to share, so it gets offset 0 even when empty. With one
        // 10 x 10 frame in direction 0 (112 bytes) and none in direction 1, direction 2 starts at
        // 112.
        if (direction > 0 && spec.directions[direction].empty()) {
            offsets[direction] = offsets[direction - 1];
            continue;
        }
        offsets[direction] = (int)dataSize;
        dataSize += frmFramesSize(spec.directions[direction]);
    }

    // An explicit count changes only the header word, not the frames written; dataSize below works
    // the same way.
    int frameCount = spec.frameCount >= 0 ? spec.frameCount : (int)spec.directions[0].size();
    ByteWriter writer;
    writer.u32be((uint32_t)spec.version)
        .u16be((uint16_t)spec.framesPerSecond)
        .u16be((uint16_t)spec.actionFrame)
        .u16be((uint16_t)frameCount);
    for (int shift : spec.xShifts) {
        writer.u16be((uint16_t)shift);
    }
    for (int shift : spec.yShifts) {
        writer.u16be((uint16_t)shift);
    }
    for (int offset : offsets) {
        writer.u32be((uint32_t)offset);
    }
    writer.u32be((uint32_t)(spec.dataSize >= 0 ? spec.dataSize : (int)dataSize));

    FrmBytes result;
    for (const std::vector<FrmFrame> &frames : spec.directions) {
        for (const FrmFrame &frame : frames) {
            // Counted from the start of the file, header included. A direction that shares frames
            // adds no entry.
            result.frameOffsets.push_back(writer.size());
            writer.u16be((uint16_t)frame.width)
                .u16be((uint16_t)frame.height)
                .u32be((uint32_t)frame.pixels.size())
                .u16be((uint16_t)frame.x)
                .u16be((uint16_t)frame.y)
                .bytes(frame.pixels);
        }
    }
    result.bytes = writer.data();
    return result;
}

bool frmWrite(const std::string &path, const FrmSpec &spec)
{
    return datWrite(path, frmBuild(spec).bytes);
}

void frmPatch16(std::vector<unsigned char> &bytes, size_t offset, int value)
{
    bytes[offset] = (unsigned char)((unsigned int)value >> 8);
    bytes[offset + 1] = (unsigned char)value;
}

void frmPatch32(std::vector<unsigned char> &bytes, size_t offset, int value)
{
    // High half first: 0x01020304 is written as 0x0102, then 0x0304.
    frmPatch16(bytes, offset, (int)((unsigned int)value >> 16));
    frmPatch16(bytes, offset + 2, value);
}

std::vector<unsigned char> artListBuild(const std::vector<std::string> &lines)
{
    ByteWriter writer;
    for (const std::string &line : lines) {
        writer.text(line).text("\r\n");
    }
    return writer.data();
}
