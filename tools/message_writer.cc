/*
 * Produces message-file fixtures in three steps that belong together: messageFixtureRecords makes
 * varied records from a seed, messageFixtureText writes them as file text, and
 * messageFixtureExpected works out the entries that loading this text should give.
 */
#include "message_writer.h"

#include <stdlib.h>

std::string messageFixtureText(const std::vector<MessageFixtureRecord> &records)
{
    std::string text;
    int index = 0;
    for (const MessageFixtureRecord &record : records) {
        text += "# record " + std::to_string(index++) + "\n";
        text += "{" + record.number + "}{" + record.audio + "}\n{" + record.text + "}\n";
    }
    return text;
}

std::vector<MessageFixtureRecord> messageFixtureRecords(int count, unsigned seed)
{
    // A small LCG keeps the fixture independent of the engine's generator.
    unsigned state = seed;
    auto next = [&state](unsigned range) {
        // Unsigned arithmetic wraps, and the result comes from the high bits because the low bits
        // of such a generator repeat in short cycles. Each call advances the state, so adding or
        // moving one changes the records that follow.
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    };

    std::vector<MessageFixtureRecord> records;
    std::vector<int> used;
    for (int index = 0; index < count; index++) {
        MessageFixtureRecord record;
        // Steps of ten keep fresh numbers apart: index 3 gives 30 to 39.
        int number = index * 10 + (int)next(10);
        switch (next(8)) {
            case 0:
                // Repeats an earlier number: the later record must win.
                if (!used.empty()) {
                    number = used[next((unsigned)used.size())];
                }
                break;
            case 1:
                number = -number;
                break;
        }
        used.push_back(number);
        record.number =
            std::string(next(6) == 0 && number >= 0 ? "+" : "") + std::to_string(number);
        record.audio = next(4) == 0 ? "speech" + std::to_string(index) : "";

        int lines = 1 + (int)next(3);
        for (int line = 0; line < lines; line++) {
            if (line > 0) {
                record.text += next(4) == 0 ? "\r\n" : "\n";
            }
            record.text += "Line " + std::to_string(line) + " of record " + std::to_string(index);
            record.text += std::string(next(40), '.');
        }
        records.push_back(record);
    }
    return records;
}

std::map<int, MessageFixtureEntry> messageFixtureExpected(
    const std::vector<MessageFixtureRecord> &records)
{
    std::map<int, MessageFixtureEntry> expected;
    for (const MessageFixtureRecord &record : records) {
        std::string text;
        for (char ch : record.text) {
            // Only the line feed goes: a CR LF leaves its carriage return in the text.
            if (ch != '\n') {
                text += ch;
            }
        }
        // atoi reads "+7" as 7, and the assignment replaces an earlier record with the same
        // number.
        expected[atoi(record.number.c_str())] = { record.audio, text };
    }
    return expected;
}
