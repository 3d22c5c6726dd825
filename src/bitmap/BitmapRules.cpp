// SPDX-License-Identifier: MIT
#include "BitmapRules.h"

#include "BitmapLimits.h"
#include "Reason.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace {

using Header = const BitmapHeader&;

int countBits(std::uint32_t mask)
{
    return __builtin_popcount(mask);
}

// Only an exact match passes, so a size that falls between two entries of infoSizes is refused.
// The rules after this one may take infoBytes to be one of the listed sizes.
bool definedInfoSize(Header h)
{
    for (long long size : infoSizes)
        if (h.infoBytes == size)
            return true;
    return false;
}

bool definedDepth(Header h)
{
    for (unsigned bits : {1u, 2u, 4u, 8u, 16u, 24u, 32u})
        if (h.bits == bits)
            return true;
    return false;
}

// Uncompressed pixels pass at every depth that got this far. Bit fields pass only through
// takesMasks, and each run-length method only at its own depth: bit fields at 24 bits match none
// of the four tests, and neither does 8-bit run-length data at 4 bits.
bool compressionSuits(Header h)
{
    return h.compression == Compression::none || takesMasks(h) ||
           (h.compression == Compression::runLength8 && h.bits == 8) ||
           (h.compression == Compression::runLength4 && h.bits == 4);
}

// The first mask wider than SDL 1.2's 8 bits a channel, or -1.
int wideMask(Header h)
{
    // Looks in the order red, green, blue, and the index it gives also picks the colour's name in
    // the rule's reason. A 10-10-10 layout gives 0, so red is the one named.
    for (int i = 0; i < 3; ++i)
        if (countBits(h.masks[i]) > 8)
            return i;
    return -1;
}

// What the copy can give every SDL alike (ChannelBytes.h): each channel
// one unbroken run of bits, of its own. Only whole bytes in SDL's order
// are handed on as they are.
bool drawnMasks(Header h)
{
    std::uint32_t taken = 0;
    for (std::uint32_t mask : h.masks) {
        const std::uint32_t low = mask ? mask >> __builtin_ctz(mask) : 0;
        if (mask == 0 || (low & (low + 1)) != 0 || (taken & mask) != 0)
            return false;
        taken |= mask;
    }
    return true;
}

// a * b + c, or the largest long long where that would not fit: more
// bytes than any file holds. The rules ahead of the one that asks bound
// the width, height and depth, but the figure must not depend on their
// order.
long long bytesOrMost(long long a, long long b, long long c)
{
    long long product, sum;
    if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum))
        return LLONG_MAX;
    return sum;
}

// Every pixel row but the last in full; the last row's padding carries no
// pixels, and a file that lacks it is handed on with the padding put back.
long long pixelBytesNeeded(Header h)
{
    return bytesOrMost(rowBytes(h), h.rows() - 1, (h.width * h.bits + 7) / 8);
}

std::string cutShort(Header h)
{
    return reason("BMP header cut short: the file has only ", h.fileBytes, " bytes");
}

// One rule: what it refuses, in words for the rule list that the
// documents give; when it refuses a header; and why, for that header.
struct Rule {
    const char* summary;
    // True means that the header is bad, the opposite sense to checkHeader's result.
    bool (*refuses)(Header);
    // Called only for a header that refuses has just returned true for, and may depend on that.
    std::string (*reason)(Header);
};

// The rules in the order a reader meets the fields; each one may rely on
// the fields that the rules before it have passed.
const Rule rules[] = {
    {"a file that does not start with \"BM\"",
     [](Header h) { return !h.startsWithBM; },
     [](Header) { return reason("not a BMP file (it does not start with \"BM\")"); }},
    {"a file cut short before its header says its size",
     [](Header h) { return h.got < bmpAt::infoSize + 4; }, cutShort},
    {"a header size that the format does not have (it has 12, 40, 52, 56, 64, 108 and 124 "
     "bytes)",
     [](Header h) { return !definedInfoSize(h); },
     [](Header h) {
         return reason("BMP header size ", h.infoBytes, ", which the format does not define (it "
                       "has 12, 40, 52, 56, 64, 108 and 124)");
     }},
    {"a header cut short",
     [](Header h) {
         return h.got < bmpAt::infoSize + (h.isCore() ? coreInfoBytes : 40) ||
                h.fileBytes < fileHeaderBytes + h.infoBytes;
     },
     cutShort},
    {"colour planes other than 1",
     [](Header h) { return h.planes != 1; },
     [](Header h) {
         return reason(h.planes, " colour planes in the BMP header, where the format has 1");
     }},
    {"a depth that the format does not have (it has 1, 2, 4, 8, 16, 24 and 32 bits)",
     [](Header h) { return !definedDepth(h); },
     [](Header h) {
         return reason(h.bits, " bits per pixel, which the format does not define (it has 1, 2, "
                               "4, 8, 16, 24 and 32)");
     }},
    {"a compression method that does not suit the depth (bit fields at 8 or 24 bits, or in an "
     "OS/2 header; run-length data at another depth than its own)",
     [](Header h) { return !compressionSuits(h); },
     [](Header h) {
         return reason("compression method ", std::uint32_t(h.compression), " does not suit ",
                       h.bits, " bits per pixel", h.infoBytes == 64 ? " in an OS/2 header" : "");
     }},
    {"a width outside 1 to 16,383 pixels",
     [](Header h) { return h.width < 1 || h.width > widestImage; },
     [](Header h) {
         return reason("width of ", h.width, " pixels (it must be 1 to ", widestImage, ")");
     }},
    // Negative heights are top-down files.
    {"a height outside 1 to 65,535 rows, of either sign",
     [](Header h) { return h.rows() < 1 || h.rows() > tallestImage; },
     [](Header h) {
         return reason("height of ", h.height, " pixels (it must be 1 to ", tallestImage,
                       ", or -1 to -", tallestImage, ")");
     }},
    {"a top-down run-length file",
     [](Header h) { return h.runLength() && h.height < 0; },
     [](Header) {
         return reason("a top-down run-length file (its height is negative), which the format "
                       "does not allow");
     }},
    {"more pixels than the bound",
     [](Header h) { return h.width * h.rows() > largestImagePixels; },
     [](Header h) {
         return reason(h.width, " x ", h.rows(), " pixels is larger than the program takes (",
                       largestImagePixels, " pixels)");
     }},
    {"bit-field masks cut short",
     [](Header h) {
         return takesMasks(h) &&
                (h.got < bmpAt::masks + 12 || h.fileBytes < h.headerEnd());
     },
     cutShort},
    {"bit-field channels wider than 8 bits",
     [](Header h) { return takesMasks(h) && wideMask(h) >= 0; },
     [](Header h) {
         static const char* const names[3] = {"red", "green", "blue"};
         const int i = wideMask(h);
         return reason("colour channels wider than 8 bits (a ", countBits(h.masks[i]), "-bit ",
                       names[i], " mask), which SDL 1.2 cannot draw");
     }},
    {"bit-field masks that are not each one run of bits of their own (a channel missing, split "
     "or sharing bits)",
     [](Header h) { return takesMasks(h) && !drawnMasks(h); },
     [](Header h) {
         return reason("bit-field masks ", hex(h.masks[0]), ", ", hex(h.masks[1]), " and ",
                       hex(h.masks[2]), " (red, green, blue) at ", h.bits,
                       " bits, where each channel must be one run of bits of its own");
     }},
    {"a pixel-data offset past the end of the file",
     [](Header h) { return h.pixelOffset >= h.fileBytes; },
     [](Header h) {
         return reason("pixel data offset ", h.pixelOffset, " is past the end of the file (",
                       h.fileBytes, " bytes)");
     }},
    {"a pixel-data offset inside the header",
     [](Header h) { return h.pixelOffset < h.headerEnd(); },
     [](Header h) {
         return reason("pixel data offset ", h.pixelOffset,
                       " lies inside the BMP header, which ends at ", h.headerEnd());
     }},
    {"a palette with more colours than the depth can index",
     [](Header h) { return h.bits <= 8 && h.coloursUsed > (1LL << h.bits); },
     [](Header h) {
         return reason("palette of ", h.coloursUsed, " colours, more than a ", h.bits,
                       "-bit pixel can index (", 1LL << h.bits, ")");
     }},
    {"pixels cut short (a last row that lacks only its padding still loads)",
     [](Header h) {
         return !h.runLength() && h.fileBytes - h.pixelOffset < pixelBytesNeeded(h);
     },
     [](Header h) {
         return reason("file too short: it holds ", h.fileBytes - h.pixelOffset,
                       " bytes of pixels where its header declares ",
                       bytesOrMost(rowBytes(h), h.rows(), 0));
     }},
};

}

bool takesMasks(const BitmapHeader& header)
{
    return header.declaresBitFields() && (header.bits == 16 || header.bits == 32) &&
           header.infoBytes != 64;
}

long long rowBytes(const BitmapHeader& header)
{
    // Rounds the row's bits up to whole 32-bit words before turning words into bytes: 9 pixels at
    // 4 bits are 36 bits, (36 + 31) / 32 = 2 words, 8 bytes.
    return (header.width * header.bits + 31) / 32 * 4;
}

std::vector<std::string> ruleSummaries()
{
    std::vector<std::string> summaries;
    for (const Rule& rule : rules)
        summaries.push_back(rule.summary);
    return summaries;
}

bool checkHeader(const BitmapHeader& header, std::string& why)
{
    // Stopping at the first refusal is what lets a rule lean on those above it, so moving a rule
    // in the table can break the ones that need it. why is left as it was when all pass.
    for (const Rule& rule : rules)
        if (rule.refuses(header))
            return refuse(why, rule.reason(header));
    return true;
}
