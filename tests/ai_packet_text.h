#pragma once
// ai.txt sections for the tests that read AI packets: every key the reader requires.
#include <map>
#include <string>

// The required keys of a packet, all 0.
inline const char *const kRequiredKeys[] = { "packet_num", "max_dist", "min_to_hit", "min_hp",
    "aggression", "secondary_freq", "called_freq", "font", "color", "outline_color", "chance",
    "run_start", "run_end", "move_start", "move_end", "attack_start", "attack_end", "miss_start",
    "miss_end", "hit_head_start", "hit_head_end", "hit_left_arm_start", "hit_left_arm_end",
    "hit_right_arm_start", "hit_right_arm_end", "hit_torso_start", "hit_torso_end",
    "hit_right_leg_start", "hit_right_leg_end", "hit_left_leg_start", "hit_left_leg_end",
    "hit_eyes_start", "hit_eyes_end", "hit_groin_start", "hit_groin_end" };

typedef std::map<std::string, std::string> Keys;

// A section with every required key; keys given replace or add to them, "" drops one.
inline std::string aiSection(const std::string &name, int packetNum, const Keys &keys = {})
{
    Keys all;
    for (const char *key : kRequiredKeys) {
        all[key] = "0";
    }
    all["packet_num"] = std::to_string(packetNum);
    for (const auto &[key, value] : keys) {
        if (value.empty()) {
            all.erase(key);
        } else {
            all[key] = value;
        }
    }
    std::string text = "[" + name + "]\n";
    for (const auto &[key, value] : all) {
        text += key + "=" + value + "\n";
    }
    return text;
}
