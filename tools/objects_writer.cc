/*
 * Every record is built by recursion: objectRecordAppend writes an object's own words, then calls
 * itself for each thing carried, so a nested container lands complete before its next sibling. The
 * block and player functions only add counts or a tile around those records. All numbers pass
 * through appendWord, which emits the high byte first.
 */
#include "objects_writer.h"

#include <stddef.h>

static void appendWord(std::vector<unsigned char> &bytes, int value)
{
    unsigned int word = (unsigned int)value;
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back((unsigned char)(word >> shift));
    }
}

void objectRecordAppend(std::vector<unsigned char> &bytes, const ObjectRecordFixture &object)
{
    const int fixed[] = { object.id, object.tile, object.x, object.y, object.sx, object.sy,
        object.frame, object.rotation, object.fid, (int)object.flags, object.elevation, object.pid,
        object.cid, object.lightDistance, object.lightIntensity, (int)object.outline, object.sid,
        object.scriptIndex };
    for (int word : fixed) {
        appendWord(bytes, word);
    }

    int length = object.inventoryLength.value_or((int)object.contents.size());
    // Integer division rounds up to tens: 11 entries give 20 / 10 * 10 = 20, 10 give 10 and none
    // give 0.
    int capacity = object.inventoryCapacity.value_or((length + 9) / 10 * 10);
    appendWord(bytes, length);
    appendWord(bytes, capacity);
    appendWord(bytes, 0);
    for (int word : object.typeWords) {
        appendWord(bytes, word);
    }

    // The loop follows the real contents, not the declared length, so the two can differ on
    // purpose.
    for (size_t index = 0; index < object.contents.size(); index++) {
        appendWord(bytes, index < object.quantities.size() ? object.quantities[index] : 1);
        objectRecordAppend(bytes, object.contents[index]);
    }
}

std::vector<unsigned char> objectRecordBytes(const ObjectRecordFixture &object)
{
    std::vector<unsigned char> bytes;
    objectRecordAppend(bytes, object);
    return bytes;
}

std::vector<unsigned char> objectsBlockBytes(const std::vector<ObjectRecordFixture> &objects)
{
    std::vector<unsigned char> bytes;
    appendWord(bytes, (int)objects.size());
    // The total matches the three counts only while each object's elevation is 0 to 2; others are
    // counted in the total but get no record.
    for (int elevation = 0; elevation < 3; elevation++) {
        int count = 0;
        for (const ObjectRecordFixture &object : objects) {
            count += object.elevation == elevation ? 1 : 0;
        }
        appendWord(bytes, count);
        for (const ObjectRecordFixture &object : objects) {
            if (object.elevation == elevation) {
                objectRecordAppend(bytes, object);
            }
        }
    }
    return bytes;
}

std::vector<unsigned char> dudeRecordBytes(const ObjectRecordFixture &dude, int centerTile)
{
    std::vector<unsigned char> bytes = objectRecordBytes(dude);
    appendWord(bytes, centerTile);
    return bytes;
}
