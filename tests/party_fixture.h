#pragma once
// The rules world with a party: "data\party.txt" written from the sections a test gives, the
// party and perk components started over it, and perk.msg with a few texts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db.h"
#include "party_member.h"
#include "perk.h"
#include "rules_fixture.h"
#include "xfile.h"

class PartyFixture : public RulesFixture {
protected:
    void SetUp() override
    {
        RulesFixture::SetUp();
        mDir.write("text/english/game/perk.msg",
            "{101}{}{Observant}\n{1101}{}{Knows more of others.}\n{120}{}{Bone Setter}\n");
        mCompanionPid = addCritterProto();
        startParty({ "party_member_pid=" + std::to_string(PROTO_DUDE_PID) + "\n",
            "party_member_pid=" + std::to_string(mCompanionPid) + "\n" });
    }

    void TearDown() override
    {
        _partyMemberClear();
        perksExit();
        partyMembersExit();
        pcStatsReset();
        RulesFixture::TearDown();
    }

    // Section n of the file is sections[n] (the keys, one per line); starts party and perks anew.
    void startParty(const std::vector<std::string> &sections)
    {
        std::string text;
        for (size_t index = 0; index < sections.size(); index++) {
            text += "[Party Member " + std::to_string(index) + "]\n" + sections[index];
        }
        mDir.write("data/party.txt", text);
        perksExit();
        ASSERT_EQ(partyMembersInit(), 0);
        ASSERT_EQ(perksInit(), 0);
    }

    static void setPoints(Object *critter, int skill, int points)
    {
        Proto *proto;
        ASSERT_EQ(protoGetProto(critter->pid, &proto), 0);
        proto->critter.data.skills[skill] = points;
    }

    // Writes through save, reads the bytes back.
    std::vector<unsigned char> saveBytes(const std::string &name, int (*save)(XFile *))
    {
        std::string path = mDir.file(name);
        XFile *stream = fileOpen(path.c_str(), "wb");
        EXPECT_NE(stream, nullptr);
        if (stream == nullptr) {
            return {};
        }
        EXPECT_EQ(save(stream), 0);
        fileClose(stream);
        return readFileBytes(path);
    }

    int loadBytes(
        const std::string &name, const std::vector<unsigned char> &bytes, int (*load)(XFile *))
    {
        std::string path = mDir.write(name, bytes);
        XFile *stream = fileOpen(path.c_str(), "rb");
        EXPECT_NE(stream, nullptr);
        if (stream == nullptr) {
            return -2;
        }
        int rc = load(stream);
        fileClose(stream);
        return rc;
    }

    int mCompanionPid = -1;
};
