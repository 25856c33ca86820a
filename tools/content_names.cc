// The character editor's name, age and sex windows: the name field, the box behind the age
// with its arrows, and the male and female buttons. The windows' background and the Done
// frame are the pause window's and the dialog button frame, drawn elsewhere.
#include <string>

#include "content_writer.h"
#include "draw_kit.h"
#include "frm_writer.h"

namespace {

std::vector<unsigned char> frame(const KitImage &image)
{
    return kitFrmBytes(image);
}

// Black like the box the engine fills behind the typed name, so that its green reads; it sits
// inside the dark plate of the window's background, which frames it.
KitImage nameField()
{
    KitImage image = kitImage(164, 19);
    kitPanel(image, 0, 0, 164, 19, KIT_METAL, true, 1);
    kitFill(image, 1, 1, 162, 17, kitBlack());
    return image;
}

// The big age digits sit in the dark window between the two arrows.
KitImage ageBox()
{
    KitImage image = kitImage(130, 30);
    kitPanel(image, 0, 0, 130, 30, KIT_WOOD, false, 2);
    kitPanel(image, 44, 0, 34, 30, KIT_METAL, true, 2);
    kitFill(image, 46, 2, 30, 26, kitBlack());
    return image;
}

KitImage sexButton(bool female, bool pressed)
{
    KitImage image = kitButton(
        46, 38, pressed ? KIT_BUTTON_DOWN : KIT_BUTTON_UP, "", pressed ? KIT_GOLD : KIT_METAL);
    int shift = pressed ? 1 : 0;
    kitFigure(image, 23 + shift, 3 + shift, 24, female ? KIT_RED : KIT_CLOTH,
        female ? KIT_GOLD : KIT_WOOD);
    kitTextCentred(image, 23 + shift, 28 + shift, female ? "FEMALE" : "MALE",
        kitColor(pressed ? KIT_WOOD : KIT_GOLD, pressed ? 0 : 5), 1, !pressed);
    return image;
}

}  // namespace

void contentAddNames(ContentSet &, ContentInterfaceArtMap &art)
{
    auto add = [&](int index, const std::string &name, const KitImage &image) {
        if (art.count(index) == 0) {
            art[index] = { name, frame(image) };
        }
    };
    add(205, "agebox.frm", ageBox());
    add(210, "femaleup.frm", sexButton(true, false));
    add(211, "femaledn.frm", sexButton(true, true));
    add(212, "maleup.frm", sexButton(false, false));
    add(213, "maledn.frm", sexButton(false, true));
    add(214, "namefld.frm", nameField());
}
