// The world map's texts, "worldmap.msg": the circles' names when unknown, the car's empty tank,
// the entrance names under the town map's markers, and what the encounters say.
#include <map>
#include <string>
#include <vector>

#include "content_writer.h"
#include "message_writer.h"

namespace {

// The numbers the world map may ask for carry their file and number ("worldmap 101"), with the
// texts a person reads put over them.
std::string worldmapMessages()
{
    std::map<int, std::string> texts;
    for (int number = 100; number <= 1099; number++) {
        texts[number] = "worldmap " + std::to_string(number);
    }
    texts[200] = "Haven";  // area 0, entrance 0
    texts[1004] = "Unknown";
    texts[1502] = "The car has run out of fuel.";
    texts[2998] = "You encounter:";
    texts[2999] = "Random encounter";
    texts[3000] = "Raiders lying in wait on the road.";  // table 0, entry 0
    std::vector<MessageFixtureRecord> records;
    for (const auto &[number, text] : texts) {
        records.push_back({ std::to_string(number), "", text });
    }
    return messageFixtureText(records);
}

}  // namespace

void contentAddWorldmap(ContentSet &content, ContentInterfaceArtMap &)
{
    std::string text = worldmapMessages();
    content.files["text/english/game/worldmap.msg"] =
        std::vector<unsigned char>(text.begin(), text.end());
}
