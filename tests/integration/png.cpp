/*
 * Decodes a narrow set of PNG files into packed pixels. read_png walks the chunks, takes the
 * header fields from IHDR and joins the IDAT data, inflates that with zlib, has unfilter restore
 * the sample bytes in place and then packs them. The order matters: filters apply to inflated
 * rows, and each row is restored from the finished row above it.
 */
#include "png.h"

#include <string.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

static uint32_t big_endian(const unsigned char *bytes) {
    return (uint32_t)bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

// Returns whichever neighbour is nearest to a + b - c, ties going to a, then b. For 10, 20, 15 the
// estimate is 15, the distances are 5, 5 and 0, and the result is 15.
static int paeth(int a, int b, int c) {
    int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes each row's filter in place; rows begin with their filter type.
static bool unfilter(std::vector<unsigned char> &data, size_t stride, int height, int channels) {
    std::vector<unsigned char> before(stride, 0);
    for (int y = 0; y < height; y++) {
        unsigned char *row = &data[y * (stride + 1)], type = row[0], *line = row + 1;
        for (size_t i = 0; i < stride; i++) {
            // Filters work on bytes, so left is the same channel one pixel back, and 0 within the
            // first pixel.
            int left = i >= (size_t)channels ? line[i - channels] : 0, up = before[i];
            int corner = i >= (size_t)channels ? before[i - channels] : 0;
            int predicted = type == 0   ? 0
                            : type == 1 ? left
                            : type == 2 ? up
                            : type == 3 ? (left + up) / 2
                            : type == 4 ? paeth(left, up, corner)
                                        : -1;
            // Real predictions lie in 0 to 255, so -1 can only mean an unknown filter type.
            if (predicted < 0) return false;
            // The sum wraps modulo 256: 250 + 10 gives 4.
            line[i] = (unsigned char)(line[i] + predicted);
        }
        memcpy(before.data(), line, stride);
    }
    return true;
}

bool read_png(const std::string &path, PNG_T *image, std::string *why) {
    std::ifstream in(path, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const unsigned char *bytes = (const unsigned char *)file.data();
    if (file.size() < 8 || memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) != 0) {
        *why = "no PNG: " + path;
        return false;
    }
    std::string compressed;
    int depth = 0, colour = -1, interlace = 0;
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t length = big_endian(bytes + at);
        std::string type = file.substr(at + 4, 4);
        const unsigned char *data = bytes + at + 8;
        // A chunk running past the end of the file ends the walk; the checks below judge what was
        // gathered.
        if (at + 12 + length > file.size()) break;
        if (type == "IHDR") {
            image->width = (int)big_endian(data);
            image->height = (int)big_endian(data + 4);
            depth = data[8], colour = data[9], interlace = data[12];
        }
        if (type == "IDAT") compressed.append((const char *)data, length);
        at += 12 + length;
    }
    // Without an IHDR colour is still -1, which gives 0 channels and is refused like an
    // unsupported type.
    int channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 6 ? 4 : 0;
    if (depth != 8 || channels == 0 || interlace != 0 || image->width <= 0) {
        *why = "a PNG of a kind not read here: " + path;
        return false;
    }
    size_t stride = (size_t)image->width * channels;
    std::vector<unsigned char> raw((stride + 1) * image->height);
    uLongf size = raw.size();
    // size goes in as the capacity and comes back as the inflated length, so too little data is
    // caught by the comparison and too much by uncompress itself.
    if (uncompress(raw.data(), &size, (const Bytef *)compressed.data(), compressed.size()) !=
            Z_OK ||
        size != raw.size() || !unfilter(raw, stride, image->height, channels)) {
        *why = "a broken PNG: " + path;
        return false;
    }
    image->pixels.clear();
    for (int y = 0; y < image->height; y++)
        for (int x = 0; x < image->width; x++) {
            const unsigned char *p = &raw[y * (stride + 1) + 1 + x * channels];
            // The product repeats a grey sample in all three colours, 0x80 giving 0x808080; alpha
            // is dropped.
            image->pixels.push_back(channels < 3 ? p[0] * 0x010101u
                                                 : (uint32_t)p[0] << 16 | p[1] << 8 | p[2]);
        }
    return true;
}
