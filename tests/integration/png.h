// PNG files read back by the tests, as a browser's screenshot or a page of
// a PDF makes them: 8 bits a sample, grey, RGB or RGBA, not interlaced.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct PNG_T {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB, row by row
};

// read_png - the image in the file at path; false, with why in *why, for a
//            file that is not one of those PNGs
bool read_png(const std::string &path, PNG_T *image, std::string *why);
