#pragma once
// Golden images of what a screen shows: PCX files in the palette on show, so that a person can
// open them. ASHVALE_UPDATE_GOLDENS=1 writes them again from what the code draws.
#include <string>
#include <vector>

bool goldensUpdating();

// Compares the 8-bit picture (width x height, no padding) with the PCX file at path, or writes
// it when goldens are being updated; a picture that differs is written beside the test's
// temporary files and named in the failure.
void expectScreenGolden(
    const std::string &path, int width, int height, const std::vector<unsigned char> &pixels);

// The game's own screenshot (the 8-bit BMP its screenshot key writes) against the PCX file at
// path, written in the palette the game showed; false, with a failure, when the screenshot is
// missing or not such a BMP. The screenshot's size goes to the pointers.
bool expectScreenshotGolden(const std::string &screenshot, const std::string &path,
    int *widthPtr = nullptr, int *heightPtr = nullptr);
