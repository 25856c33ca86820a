/*
 * Nests three levels into one writer: the block holds five lists, a list holds extents, and an
 * extent holds 16 slots plus its trailer. Slots vary in size, so the byte length of an extent
 * depends on the sids in it.
 */
#include "scripts_block_writer.h"

static constexpr int EXTENT_SLOTS = 16;

void scriptsBlockSlot(ByteWriter &writer, const ScriptsBlockRecord &record)
{
    writer.u32be((uint32_t)record.sid).u32be(0);
    // The top byte of the sid picks the layout: 0x01000004 gives type 1 and two extra words.
    int type = (int)((uint32_t)record.sid >> 24);
    if (type == 1) {
        writer.u32be((uint32_t)record.builtTile).u32be((uint32_t)record.radius);
    } else if (type == 2) {
        writer.u32be((uint32_t)record.time);
    }
    writer.u32be((uint32_t)record.flags)
        .u32be((uint32_t)record.index)
        .u32be(0)
        .u32be((uint32_t)record.ownerId)
        .u32be((uint32_t)record.localVarsOffset)
        .u32be((uint32_t)record.localVarsCount)
        .u32be(0)
        .u32be(0)
        .u32be((uint32_t)record.fixedParam)
        .u32be(0)
        .u32be(0)
        .u32be(0)
        .u32be(0)
        .u32be(0);
}

void scriptsBlockList(ByteWriter &writer, const std::vector<ScriptsBlockRecord> &records)
{
    int count = (int)records.size();
    writer.u32be((uint32_t)count);
    // For 20 records this writes two extents, the second with 4 in use and 12 blank slots. An
    // empty list is just its count of 0.
    for (int first = 0; first < count; first += EXTENT_SLOTS) {
        int inUse = count - first < EXTENT_SLOTS ? count - first : EXTENT_SLOTS;
        for (int slot = 0; slot < EXTENT_SLOTS; slot++) {
            scriptsBlockSlot(writer, slot < inUse ? records[first + slot] : ScriptsBlockRecord());
        }
        writer.u32be((uint32_t)inUse).u32be(0);
    }
}

std::vector<unsigned char> scriptsBlockBytes(const std::vector<ScriptsBlockRecord> (&lists)[5])
{
    ByteWriter writer;
    for (const std::vector<ScriptsBlockRecord> &records : lists) {
        scriptsBlockList(writer, records);
    }
    return writer.data();
}
