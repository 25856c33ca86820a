/*
 * Converts input recordings between VcrEntry values and big-endian bytes, in both directions. The
 * entry makers fill one kind of event each, vcrRecordingBytes serialises a list of them, and
 * vcrParseRecording reads such bytes back. Each entry is a 12-byte head of type, time and counter
 * followed by data whose size depends on the type, so the writer's and the parser's switches must
 * stay in step.
 */
#include "vcr_writer.h"

#include <string.h>

#include "byte_writer.h"

static VcrEntry vcrBlankEntry(unsigned int type, unsigned int time, unsigned int counter)
{
    VcrEntry entry;
    // Clears the whole entry, so fields that a maker does not set are 0 rather than stack
    // leftovers.
    memset(&entry, 0, sizeof(entry));
    entry.type = type;
    entry.time = time;
    entry.counter = counter;
    return entry;
}

VcrEntry vcrInitialStateEntry(int mouseX, int mouseY, int keyboardLayout)
{
    VcrEntry entry = vcrBlankEntry(VCR_ENTRY_TYPE_INITIAL_STATE, 0, 0);
    entry.initial.mouseX = mouseX;
    entry.initial.mouseY = mouseY;
    entry.initial.keyboardLayout = keyboardLayout;
    return entry;
}

VcrEntry vcrKeyEntry(unsigned int time, unsigned int counter, int key, bool released)
{
    VcrEntry entry = vcrBlankEntry(VCR_ENTRY_TYPE_KEYBOARD_EVENT, time, counter);
    // Press and release share the key code and differ only in the VCR_KEY_RELEASED bits.
    entry.keyboardEvent.key = (short)(released ? key | VCR_KEY_RELEASED : key);
    return entry;
}

VcrEntry vcrMouseEntry(unsigned int time, unsigned int counter, int dx, int dy, int buttons)
{
    VcrEntry entry = vcrBlankEntry(VCR_ENTRY_TYPE_MOUSE_EVENT, time, counter);
    entry.mouseEvent.dx = dx;
    entry.mouseEvent.dy = dy;
    entry.mouseEvent.buttons = buttons;
    return entry;
}

std::vector<unsigned char> vcrRecordingBytes(const std::vector<VcrEntry> &entries)
{
    ByteWriter writer;
    for (const VcrEntry &entry : entries) {
        writer.u32be(entry.type).u32be(entry.time).u32be(entry.counter);
        // An entry of another type is written as its head alone, and the parser returns false on
        // reaching it.
        switch (entry.type) {
            case VCR_ENTRY_TYPE_INITIAL_STATE:
                writer.u32be((uint32_t)entry.initial.mouseX)
                    .u32be((uint32_t)entry.initial.mouseY)
                    .u32be((uint32_t)entry.initial.keyboardLayout);
                break;
            case VCR_ENTRY_TYPE_KEYBOARD_EVENT:
                writer.u16be((uint16_t)entry.keyboardEvent.key);
                break;
            case VCR_ENTRY_TYPE_MOUSE_EVENT:
                writer.u32be((uint32_t)entry.mouseEvent.dx)
                    .u32be((uint32_t)entry.mouseEvent.dy)
                    .u32be((uint32_t)entry.mouseEvent.buttons);
                break;
        }
    }
    return writer.data();
}

static uint32_t vcrBigEndian(const std::vector<unsigned char> &bytes, size_t offset, int size)
{
    uint32_t value = 0;
    for (int index = 0; index < size; index++) {
        // Earlier bytes move up as later ones arrive: 01 02 gives 0x0102. There is no bounds check
        // here, so the caller must first make sure the bytes exist.
        value = (value << 8) | bytes[offset + index];
    }
    return value;
}

bool vcrParseRecording(const std::vector<unsigned char> &bytes, std::vector<VcrEntry> *entries)
{
    // Old contents are dropped first. On failure the list keeps the entries read before the bad
    // one.
    entries->clear();
    size_t offset = 0;
    while (offset + 12 <= bytes.size()) {
        VcrEntry entry = vcrBlankEntry(vcrBigEndian(bytes, offset, 4),
            vcrBigEndian(bytes, offset + 4, 4), vcrBigEndian(bytes, offset + 8, 4));
        size_t dataSize;
        switch (entry.type) {
            case VCR_ENTRY_TYPE_INITIAL_STATE:
            case VCR_ENTRY_TYPE_MOUSE_EVENT:
                dataSize = 12;
                break;
            case VCR_ENTRY_TYPE_KEYBOARD_EVENT:
                dataSize = 2;
                break;
            default:
                // Without a known type the data size is unknown too, so the next entry cannot be
                // found.
                return false;
        }
        // Has to come before the data is read, since a recording may end inside an entry.
        if (offset + 12 + dataSize > bytes.size()) {
            return false;
        }

        if (dataSize == 2) {
            // Narrowing through 16 bits restores the sign of the stored short: FFFF becomes -1,
            // not 65535.
            entry.keyboardEvent.key = (short)(uint16_t)vcrBigEndian(bytes, offset + 12, 2);
        } else {
            int values[3];
            for (int index = 0; index < 3; index++) {
                values[index] = (int)vcrBigEndian(bytes, offset + 12 + 4 * index, 4);
            }
            if (entry.type == VCR_ENTRY_TYPE_INITIAL_STATE) {
                entry.initial.mouseX = values[0];
                entry.initial.mouseY = values[1];
                entry.initial.keyboardLayout = values[2];
            } else {
                entry.mouseEvent.dx = values[0];
                entry.mouseEvent.dy = values[1];
                entry.mouseEvent.buttons = values[2];
            }
        }
        entries->push_back(entry);
        offset += 12 + dataSize;
    }
    // Leftover bytes too few for a head, 1 to 11 of them, make the result false. Empty input is
    // valid and gives no entries.
    return offset == bytes.size();
}
