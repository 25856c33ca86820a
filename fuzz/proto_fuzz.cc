// Input: one byte choosing the object type (modulo 6), then the bytes of a .pro file that the
// type's list names. The record is loaded, then every data member and every predicate is read.
#include "proto.h"

#include <filesystem>
#include <fstream>
#include <stdint.h>
#include <stdlib.h>
#include <string>

#include "fuzz_scratch.h"
#include "xfile.h"

static const char *const kTypeNames[PROTO_TYPE_COUNT] = { "items", "critters", "scenery", "walls",
    "tiles", "misc" };
// The same list is read for whichever type the input chose; it is not cut down to the members of
// one type.
static const int kMembers[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 555 };

static std::string gFolder;

static void setUp()
{
    gFolder = fuzzScratchFolder();

    // Each type's list has a single row, so index 1 of any type leads to that folder's fuzz.pro,
    // the file rewritten for every input.
    for (const char *name : kTypeNames) {
        std::string folder = gFolder + "/proto/" + name;
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + name + ".lst") << "fuzz.pro the only line\n";
    }
    if (!xbaseOpen(gFolder.c_str())) {
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setUp();
        ready = true;
    }
    if (size < 1) {
        return 0;
    }

    // A first byte of 8 gives 8 % 6 = 2, so the rest is written as a scenery record.
    int type = data[0] % PROTO_TYPE_COUNT;
    {
        // The inner block closes the stream, which flushes the bytes to disk before the load below
        // reads them.
        std::string path = gFolder + "/proto/" + kTypeNames[type] + "/fuzz.pro";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write((const char *)data + 1, (std::streamsize)(size - 1));
    }

    // An input of the same type has the same pid as the one before, so a record still held in
    // memory could be used in place of the new file.
    _proto_remove_all();
    // Type in the top byte, list row in the low bits: scenery gives 0x02000001.
    int pid = (type << 24) | 1;
    Proto *proto;
    if (_proto_load_pid(pid, &proto) == 0) {
        for (int member : kMembers) {
            ProtoDataMemberValue value;
            value.integerValue = 0;
            protoGetDataMember(pid, member, &value);
        }
        _proto_action_can_use(pid);
        _proto_action_can_use_on(pid);
        _proto_action_can_talk_to(pid);
        _proto_action_can_pickup(pid);
    }
    return 0;
}
