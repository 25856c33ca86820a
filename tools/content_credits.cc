// The credits and quotes of the generated game, rolled from the main menu, and a short
// self-running demo on Haven that the menu plays when it is left alone or on "D": the hero walks
// by clicks, opens the inventory and the skill picker and closes them again.
#include <string>
#include <vector>

#include <SDL.h>

#include "content_writer.h"
#include "vcr_writer.h"

namespace {

const char *const kCredits = R"(;The credits of the generated game: '@' titles, '#' names in grey.
@ASHVALE II

#An Emberline Works production


@Lead Design
Maren Holt
Tobias Wyck

@World and Story
Ilse Varrow
Desmond Achterberg
#with Pell Orry

@Engine Programming
Konrad Lisle
Yusra Demant
Aldo Fenwick

@Interface and Tools
Hana Bruckel
Teodor Swale

@Art
Rosalind Ketter
Ivo Marchetti
Nadia Osterhout
#Towns and ruins by Grete Sollis

@Sound and Music
Felix Amberly
Corin Vask

@Voices
Wendell Price as the Narrator
Lotte Harrow as Sela
Brom Ottley as Brakk

@Quality Assurance
Jun Calloway
Piet Vandersloot
Amira Keshet
Old Tam, who found the cellar bug

@Special Thanks
The people of Haven
Everyone who walked the wastes with us


#Thank you for playing
)";

const char *const kQuotes = R"(;Sayings of the wastes, shown with Shift on the credits button.
@"Water first. Then the argument."
#- a Haven gate guard

@"Every ruin was somebody's town."
#- Ilse, the map-maker

@"The dust does not care who you were."
#- a raider, before the fight

@"Walk softly in the cellar. It listens."
#- Old Tam
)";

constexpr unsigned int kFrameMs = 16;  // a recorded poll, at the game's 60 frames a second
constexpr int kStartX = 320;           // where playback puts the cursor
constexpr int kStartY = 240;

struct DemoInput {
    std::vector<VcrEntry> entries;
    int x = kStartX;
    int y = kStartY;

    void key(int poll, int scanCode)
    {
        entries.push_back(vcrKeyEntry(poll * kFrameMs, poll, scanCode));
        entries.push_back(vcrKeyEntry((poll + 1) * kFrameMs, poll + 1, scanCode, true));
    }

    // Moved there at the poll, the left button pressed at the next and released after.
    void click(int poll, int toX, int toY)
    {
        entries.push_back(vcrMouseEntry(poll * kFrameMs, poll, toX - x, toY - y, 0));
        entries.push_back(vcrMouseEntry((poll + 1) * kFrameMs, poll + 1, 0, 0, 1));
        entries.push_back(vcrMouseEntry((poll + 2) * kFrameMs, poll + 2, 0, 0, 0));
        x = toX;
        y = toY;
    }
};

// A minute-long stroll: two walks across the square, the inventory, the skill picker and the
// automap opened and closed, and a last walk back.
std::vector<unsigned char> demoRecording()
{
    DemoInput input;
    input.entries.push_back(vcrInitialStateEntry(kStartX, kStartY, 0));
    input.click(30, 380, 200);
    input.click(240, 260, 260);
    input.key(420, SDL_SCANCODE_I);
    input.key(520, SDL_SCANCODE_ESCAPE);
    input.key(600, SDL_SCANCODE_S);
    input.key(700, SDL_SCANCODE_ESCAPE);
    input.key(725, SDL_SCANCODE_TAB);
    input.key(755, SDL_SCANCODE_ESCAPE);
    input.click(780, 330, 230);
    // The last entry keeps the demo running until the walk is over.
    input.entries.push_back(vcrMouseEntry(1000 * kFrameMs, 1000, 0, 0, 0));
    return vcrRecordingBytes(input.entries);
}

// The 30-byte descriptor: two 13-byte names and the big-endian stop key (Ctrl-R).
std::vector<unsigned char> demoDescriptor(const std::string &recording, const std::string &map)
{
    std::vector<unsigned char> bytes(26, 0);
    std::copy(recording.begin(), recording.end(), bytes.begin());
    std::copy(map.begin(), map.end(), bytes.begin() + 13);
    for (unsigned char byte : { 0, 0, 0, 18 }) {
        bytes.push_back(byte);
    }
    return bytes;
}

void put(ContentSet &content, const std::string &path, const std::string &text)
{
    content.files[path] = std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace

void contentAddCredits(ContentSet &content)
{
    put(content, "text/english/credits.txt", kCredits);
    put(content, "text/english/quotes.txt", kQuotes);
    content.files["selfrun/demo0.sdf"] = demoDescriptor("demo0.vcr", CONTENT_HAVEN_FILE);
    content.files["selfrun/demo0.vcr"] = demoRecording();
}
