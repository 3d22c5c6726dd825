// SPDX-License-Identifier: MIT
// Every valid bitmap loads through the program's checked path, on each SDL,
// to the pixels the format defines for it, as an SDL-independent decoder
// (ImageMagick) reads it: also the layouts that classic SDL alone misreads.
// Run-length pixels past a row's end, which the format gives no place, are
// dropped, as other decoders drop them. A kind that this SDL cannot read at
// all (classic SDL reads neither run-length data nor 2-bit pixels) is
// refused with SDL's reason; a file refused although this SDL reads it must
// be one that SDL alone draws otherwise than the format means.

#include "BadBitmaps.h"
#include "Bitmap.h"
#include "bitmap/BitmapLoad.h"
#include "bitmap/BitmapRules.h"
#include "bitmap/BitmapRuns.h"
#include "bitmap/RunsInRows.h"
#include "Run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> seedFiles()
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(ZEMBROLT_SEED_DIR)) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0)
                files.push_back(std::string(ZEMBROLT_SEED_DIR "/") + name);
        }
        closedir(dir);
    }
    files.push_back(ZEMBROLT_DATA_DIR "/bg.bmp");
    files.push_back(ZEMBROLT_DATA_DIR "/pleft.bmp");
    return files;
}

std::string atDepth(int bits, int width = 7, int height = 5, int colours = -1)
{
    return sampleBmp(bits, width, height, colours);
}

// How a file is judged: against the decoder, at each channel's own
// precision (classic SDL widens 5 bits to 8 by a shift, sdl12-compat by
// scaling, and both are right), or against SDL alone.
enum class Judge { byTheBook, asSdlAlone };

struct MadeFile {
    std::string name;
    std::function<std::string()> bytes;
    Judge judge = Judge::byTheBook;
    bool everySdl = true;         // false: this SDL may not read this kind at all
    int channelBits[3] = {8, 8, 8};
    long long paddedTo = 0;       // a larger file, its tail a hole of zeros; 0: as made
    // What the decoder is given, where it is not the file: the same image
    // with what the file lacks put back.
    std::function<std::string()> book;

    void atPrecision(int red, int green = 0, int blue = 0)
    {
        channelBits[0] = red;
        channelBits[1] = green ? green : red;
        channelBits[2] = blue ? blue : red;
    }
};

void PrintTo(const MadeFile& f, std::ostream* out)
{
    *out << f.name;
}

std::vector<Rgb> colours(int n)
{
    std::vector<Rgb> palette;
    for (int i = 0; i < n; ++i)
        palette.push_back(Rgb{(i * 37 + 20) % 256, (i * 91 + 50) % 256, (i * 13 + 200) % 256});
    return palette;
}

std::uint32_t indexAt(int x, int y)
{
    return std::uint32_t(x * 3 + y * 5);
}

// A small picture at a palette depth, in the layout given.
std::string paletted(int bits, unsigned infoBytes,
                     BmpParts::Profile profile = BmpParts::Profile::none)
{
    BmpParts p;
    p.bits = bits;
    p.width = 13;
    p.height = 4;
    p.infoBytes = infoBytes;
    p.table = colours(1 << bits);
    p.profile = profile;
    return bmpFromParts(p, [bits](int x, int y) { return indexAt(x, y) % (1u << bits); });
}

// 16- and 32-bit pixels that differ in every channel.
std::uint32_t packed555(int x, int y)
{
    return std::uint32_t((x * 7 % 32) << 10 | (y * 9 % 32) << 5 | ((x + y) * 5 % 32));
}

std::uint32_t packed888(int x, int y)
{
    return std::uint32_t((x * 40 % 256) << 16 | (y * 70 % 256) << 8 | ((x + y) * 25 % 256));
}

BmpParts direct(int bits)
{
    BmpParts p;
    p.bits = bits;
    p.width = 7;
    p.height = 3;
    return p;
}

// A run-length picture with each kind of command: encoded runs, an
// absolute run, a move and ends of line.
std::string runLength(int bits)
{
    BmpParts p;
    p.bits = bits;
    p.width = 8;
    p.height = 4;
    p.table = colours(1 << bits);
    std::string runs = bits == 8 ? std::string("\x03\x01\x00\x05\x02\x03\x04\x05\x06\x00\x00\x00", 12)
                                 : std::string("\x03\x12\x00\x05\x34\x56\x70\x00\x00\x00", 10);
    runs += std::string("\x08\x07\x00\x00", 4);       // a full row of colour 7
    runs += std::string("\x00\x02\x02\x00\x04\x09", 6);  // two pixels on, then 4 of colour 9
    runs += std::string("\x00\x00\x08\x0a\x00\x01", 6);  // end of line, a row of 10, the end
    return bmpRunLengthFromParts(p, runs);
}

// 4-bit run-length data whose runs and moves all end on a byte: even runs
// and absolute runs, a move down, ends of line.
std::string runLength4InWholeBytes()
{
    BmpParts p;
    p.bits = 4;
    p.width = 8;
    p.height = 4;
    p.table = colours(16);
    std::string runs("\x02\x12\x00\x04\x34\x56\x02\x77\x00\x00", 10);
    runs += std::string("\x00\x06\x12\x34\x56\x00\x02\x99\x00\x00", 10);
    runs += std::string("\x04\xab\x00\x02\x00\x01", 6);  // half a row, a row down
    runs += std::string("\x04\xcd\x00\x01", 4);
    return bmpRunLengthFromParts(p, runs);
}

std::vector<MadeFile> madeFiles()
{
    std::vector<MadeFile> files;
    auto add = [&files](std::string name, std::function<std::string()> bytes) -> MadeFile& {
        MadeFile made;
        made.name = std::move(name);
        made.bytes = std::move(bytes);
        files.push_back(made);
        return files.back();
    };
    // The palette right after each longer header, where classic SDL
    // reads it at byte 54, and after a colour profile.
    for (int bits : {1, 4, 8})
        for (unsigned info : {52u, 56u, 108u, 124u}) {
            std::string name = "Palette" + std::to_string(bits) + "BitAfterHeaderOf" +
                               std::to_string(info) + "Bytes";
            add(name, [bits, info] { return paletted(bits, info); });
            if (info == 124)
                add(name + "AndAProfile",
                    [bits] { return paletted(bits, 124, BmpParts::Profile::beforePixels); })
                    .book = [bits] { return paletted(bits, 124, BmpParts::Profile::atTheEnd); };
        }
    // OS/2 2.x keeps the palette after its 64-byte header too. ImageMagick
    // looks for it 24 bytes early, so the decoder reads the same picture
    // with a 40-byte header.
    add("Os2InfoHeaderOf64Bytes8Bit", [] { return paletted(8, 64); }).book = [] {
        return paletted(8, 40);
    };
    add("Os2CoreHeader1Bit", [] { return paletted(1, 12); });
    add("Os2CoreHeader8Bit", [] { return paletted(8, 12); });
    add("Os2CoreHeader24Bit", [] { BmpParts p = direct(24); p.infoBytes = 12; return bmpFromParts(p, packed888); });
    for (unsigned info : {40u, 64u, 108u, 124u})
        add("Direct24BitInHeaderOf" + std::to_string(info) + "Bytes",
            [info] { BmpParts p = direct(24); p.infoBytes = info; return bmpFromParts(p, packed888); });
    // Its count left at 0, as some writers do: the 16 colours before the
    // pixel data are its palette. The decoder reads them from the file
    // that counts them.
    auto sixteenColours = [](long long count) {
        BmpParts p;
        p.bits = 8;
        p.width = 6;
        p.height = 3;
        p.table = colours(16);
        p.coloursUsed = count;
        return bmpFromParts(p, [](int x, int y) { return indexAt(x, y) % 16; });
    };
    add("PaletteOf16ColoursCountedAsNone", [sixteenColours] { return sixteenColours(0); }).book =
        [sixteenColours] { return sixteenColours(16); };
    add("TopDown8Bit", [] {
        BmpParts p;
        p.bits = 8;
        p.topDown = true;
        p.table = colours(256);
        return bmpFromParts(p, indexAt);
    });
    add("TopDown24Bit", [] { BmpParts p = direct(24); p.topDown = true; return bmpFromParts(p, packed888); });
    // 16- and 32-bit files with the optional colour table, which classic
    // SDL takes for masks, or a gap or a profile before the pixels, for
    // which it reads 16 bits as 5-6-5.
    for (int bits : {16, 32}) {
        auto value = bits == 16 ? packed555 : packed888;
        int precision = bits == 16 ? 5 : 8;
        std::string depth = std::to_string(bits) + "Bit";
        add(depth + "WithAColourTable", [bits, value] {
            BmpParts p = direct(bits);
            p.table = colours(16);
            return bmpFromParts(p, value);
        }).atPrecision(precision);
        add(depth + "WithAGapBeforeThePixels", [bits, value] {
            BmpParts p = direct(bits);
            p.gap = std::string(8, '\0');
            return bmpFromParts(p, value);
        }).atPrecision(precision);
        auto withProfile = [bits, value](BmpParts::Profile where) {
            BmpParts p = direct(bits);
            p.infoBytes = 124;
            p.profile = where;
            return bmpFromParts(p, value);
        };
        MadeFile& profiled = add(depth + "WithAProfile",
                                 [withProfile] { return withProfile(BmpParts::Profile::beforePixels); });
        profiled.atPrecision(precision);
        profiled.book = [withProfile] { return withProfile(BmpParts::Profile::atTheEnd); };
    }
    add("ThirtyTwoBitWithAnUnusedFourthByte",
        [] { return bmpFromParts(direct(32), [](int x, int y) { return packed888(x, y) | std::uint32_t(x * 30) << 24; }); });
    // Bit fields, in each place the masks can be.
    auto fields = [](int bits, std::vector<std::uint32_t> masks, unsigned infoBytes = 40) {
        BmpParts p = direct(bits);
        p.compression = 3;
        p.infoBytes = infoBytes;
        p.masks = std::move(masks);
        return p;
    };
    auto packed565 = [](int x, int y) {
        return std::uint32_t((x * 7 % 32) << 11 | (y * 21 % 64) << 5 | (x + y) % 32);
    };
    add("BitFields565", [=] {
        return bmpFromParts(fields(16, {0xf800, 0x07e0, 0x001f}), packed565);
    }).atPrecision(5, 6, 5);
    add("BitFields565InAV4Header", [=] {
        return bmpFromParts(fields(16, {0xf800, 0x07e0, 0x001f, 0}, 108), packed565);
    }).atPrecision(5, 6, 5);
    // The two layouts besides those that a plain file has: 5-5-5 spelt out,
    // and 8 bits a channel in the upper three bytes.
    add("BitFields555", [=] {
        return bmpFromParts(fields(16, {0x7c00, 0x03e0, 0x001f}), [](int x, int y) {
            return std::uint32_t((x * 7 % 32) << 10 | (y * 21 % 32) << 5 | (x + y) % 32);
        });
    }).atPrecision(5, 5, 5);
    add("BitFields32InTheUpperBytes", [=] {
        return bmpFromParts(fields(32, {0xff000000, 0x00ff0000, 0x0000ff00}),
                            [](int x, int y) { return packed888(x, y) << 8; });
    });
    // Other orders of whole bytes, which not every SDL reads: the copy
    // puts the bytes in the order that all read.
    add("BitFields32RedInTheTopByte", [=] {
        return bmpFromParts(fields(32, {0xff000000, 0x0000ff00, 0x000000ff}), [](int x, int y) {
            const std::uint32_t p = packed888(x, y);
            return (p & 0xff0000) << 8 | (p & 0xffff);
        });
    });
    add("BitFields32BlueOnTop", [=] {
        return bmpFromParts(fields(32, {0x0000ff00, 0x00ff0000, 0xff000000}), [](int x, int y) {
            const std::uint32_t p = packed888(x, y);
            return (p & 0xff0000) >> 8 | (p & 0xff00) << 8 | (p & 0xff) << 24;
        });
    });
    // Layouts that only the copy's widened pixels give every SDL alike:
    // 4-4-4, as ffmpeg writes it, and bytes across byte boundaries.
    add("BitFields444", [=] {
        return bmpFromParts(fields(16, {0x0f00, 0x00f0, 0x000f}), [](int x, int y) {
            return std::uint32_t((x * 7 % 16) << 8 | (y * 5 % 16) << 4 | (x + y) % 16);
        });
    }).atPrecision(4);
    add("BitFields32AcrossBytes", [=] {
        return bmpFromParts(fields(32, {0x3fc00000, 0x003fc000, 0x00003fc0}),
                            [](int x, int y) {
                                const std::uint32_t p = packed888(x, y);
                                return (p & 0xff0000) << 6 | (p & 0xff00) << 6 | (p & 0xff) << 6;
                            });
    });
    add("BitFields32BlueGreenRed", [=] {
        return bmpFromParts(fields(32, {0x000000ff, 0x0000ff00, 0x00ff0000}), packed888);
    });
    auto fieldsWithProfile = [](BmpParts::Profile where) {
        BmpParts p = direct(32);
        p.compression = 3;
        p.infoBytes = 124;
        p.masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
        p.profile = where;
        return bmpFromParts(p, packed888);
    };
    add("BitFields32InAV5HeaderWithAProfile",
        [fieldsWithProfile] { return fieldsWithProfile(BmpParts::Profile::beforePixels); })
        .book = [fieldsWithProfile] { return fieldsWithProfile(BmpParts::Profile::atTheEnd); };
    // Alpha bit fields, as Windows CE writes them: the program draws no
    // alpha.
    // The decoder reads the same masks from a V4 header.
    auto alphaFields = [](unsigned info, std::uint32_t compression) {
        BmpParts p = direct(32);
        p.compression = compression;
        p.infoBytes = info;
        p.masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
        return bmpFromParts(p, [](int x, int y) { return packed888(x, y) | std::uint32_t(x * 40) << 24; });
    };
    add("AlphaBitFields", [alphaFields] { return alphaFields(40, 6); }).book = [alphaFields] {
        return alphaFields(108, 3);
    };
    for (int bits : {1, 8, 24}) {
        auto padded = [bits](bool lastRowPadding) {
            BmpParts p = direct(bits);
            p.table = bits <= 8 ? colours(1 << bits) : std::vector<Rgb>();
            p.lastRowPadding = lastRowPadding;
            if (bits > 8)
                return bmpFromParts(p, packed888);
            return bmpFromParts(p, [bits](int x, int y) { return indexAt(x, y) % (1u << bits); });
        };
        add("LastRowWithoutPadding" + std::to_string(bits) + "Bit", [padded] { return padded(false); })
            .book = [padded] { return padded(true); };
    }
    add("RunLength8", [] { return runLength(8); }).everySdl = false;
    add("RunLength4", [] { return runLength(4); }).everySdl = false;
    add("RunLength4InWholeBytes", runLength4InWholeBytes).everySdl = false;
    // The decoder reads no 2-bit pixels: it gets the same at 4 bits.
    MadeFile& twoBits = add("TwoBitsPerPixel", [] { return paletted(2, 40); });
    twoBits.everySdl = false;
    twoBits.book = [] {
        BmpParts p;
        p.bits = 4;
        p.width = 13;
        p.height = 4;
        p.table = colours(4);
        return bmpFromParts(p, [](int x, int y) { return indexAt(x, y) % 4; });
    };
    MadeFile& past2 = add("PaddedPast2GiB", [] { return paletted(8, 40); });
    past2.paddedTo = (1LL << 31) + 4096;
    past2.book = past2.bytes;
    // Its size taken in 32 bits would be 64 bytes, less than the bitmap.
    MadeFile& past4 = add("PaddedPast4GiB", [] { return bmpFromParts(direct(24), packed888); });
    past4.paddedTo = (1LL << 32) + 64;
    past4.book = past4.bytes;
    // The largest that the program takes.
    add("UltraHd24Bit", [] { return atDepth(24, 3840, 2160); }).judge = Judge::asSdlAlone;
    add("LargestOneBit", [] { return atDepth(1, 4096, 3072); }).judge = Judge::asSdlAlone;
    add("WidestRow", [] { return atDepth(8, 16383, 3); }).judge = Judge::asSdlAlone;
    add("TallestColumn", [] { return atDepth(8, 3, 65535); }).judge = Judge::asSdlAlone;
    // Run-length data that spends each part of the allowance to the full,
    // in rows past the image's top.
    for (auto edge : {std::make_pair("Moves", RunLengthEdge::moves),
                      std::make_pair("AbsoluteRuns", RunLengthEdge::absoluteRuns),
                      std::make_pair("LongRuns", RunLengthEdge::longRuns)}) {
        MadeFile& f = add(std::string("RunLength") + edge.first + "AtTheAllowance",
                          [edge] { return runLengthAtAllowance(edge.second, false); });
        f.judge = Judge::asSdlAlone;
        f.everySdl = false;
    }
    return files;
}

// What the decoder makes of the file: each pixel's colour, top row first,
// or nothing when it cannot read it.
std::vector<Rgb> decodedByTheBook(const std::string& file, int width, int height)
{
    // Into a folder of its own: the tests of the two SDLs may read the same
    // seed at once.
    TempDir dir;
    std::string raw = dir + "/decoded.rgb";
    std::string command = std::string("'" ZEMBROLT_IMAGEMAGICK "' '") + file +
                          "' -depth 8 'rgb:" + raw + "' 2>&1";
    std::string bytes = std::system(command.c_str()) == 0 ? readFile(raw) : "";
    if (bytes.size() != size_t(width) * size_t(height) * 3)
        return {};
    std::vector<Rgb> pixels;
    for (size_t i = 0; i < bytes.size(); i += 3)
        pixels.push_back(Rgb{(unsigned char)bytes[i], (unsigned char)bytes[i + 1],
                             (unsigned char)bytes[i + 2]});
    return pixels;
}

class BitmapCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(640, 480, 32, SDL_HWSURFACE | SDL_DOUBLEBUF), nullptr);
    }
    void TearDown() override { SDL_Quit(); }

    // Loads the file through SDL alone and through the program's checked
    // path, and expects the same outcome and the same pixels.
    void expectSameAsSdl(const std::string& file)
    {
        SCOPED_TRACE(file);
        SDL_Surface* plain = SDL_LoadBMP(file.c_str());
        std::string sdlReason = plain ? "" : SDL_GetError();
        SDL_Surface* expected = plain ? SDL_DisplayFormat(plain) : nullptr;
        std::string why;
        SDL_Surface* checked;
        loadBitmap(file.c_str(), checked, why);
        if (expected == nullptr) {
            // The checked load fails as well, and says what SDL says.
            EXPECT_EQ(checked, nullptr);
            EXPECT_EQ(why, sdlReason);
            return;
        }
        ASSERT_NE(checked, nullptr) << why;
        ++loaded;
        ASSERT_EQ(checked->w, expected->w);
        ASSERT_EQ(checked->h, expected->h);
        ASSERT_EQ(checked->pitch, expected->pitch);
        for (int y = 0; y < expected->h; ++y)
            for (int x = 0; x < expected->w; ++x) {
                Uint32 want = static_cast<Uint32*>(expected->pixels)[y * expected->pitch / 4 + x];
                Uint32 got = static_cast<Uint32*>(checked->pixels)[y * checked->pitch / 4 + x];
                ASSERT_EQ(got, want) << "at (" << x << ", " << y << ")";
            }
        SDL_FreeSurface(plain);
        SDL_FreeSurface(expected);
        SDL_FreeSurface(checked);
    }

    // Loads the file through the program's checked path and expects the
    // decoder's pixels.
    void expectByTheBook(const std::string& file, const std::string& book, const MadeFile& made)
    {
        SCOPED_TRACE(file);
        std::string why;
        SDL_Surface* checked;
        loadBitmap(file.c_str(), checked, why);
        if (checked == nullptr && !made.everySdl) {
            SDL_Surface* plain = SDL_LoadBMP(file.c_str());
            if (plain == nullptr) {
                EXPECT_EQ(why, SDL_GetError());
                return;
            }
            // Refused although SDL reads it: only where SDL alone would
            // draw it otherwise than the format means.
            SDL_Surface* converted = SDL_DisplayFormat(plain);
            SDL_FreeSurface(plain);
            ASSERT_NE(converted, nullptr) << SDL_GetError();
            std::string differs = differenceFromTheBook(converted, book, made);
            SDL_FreeSurface(converted);
            if (differs == noDecoder)
                GTEST_SKIP() << noDecoder;
            EXPECT_NE(differs, "") << "SDL alone draws it by the book, yet: " << why;
            return;
        }
        ASSERT_NE(checked, nullptr) << why;
        ++loaded;
        std::string differs = differenceFromTheBook(checked, book, made);
        SDL_FreeSurface(checked);
        if (differs == noDecoder)
            GTEST_SKIP() << noDecoder;
        EXPECT_EQ(differs, "");
    }

    // Where the image's pixels first part from the decoder's reading of
    // book, at each channel's own precision; empty where they never do.
    std::string differenceFromTheBook(SDL_Surface* image, const std::string& book,
                                      const MadeFile& made)
    {
        if (std::string(ZEMBROLT_IMAGEMAGICK) == "false")
            return noDecoder;
        int width = image->w, height = image->h;
        std::vector<Rgb> want = decodedByTheBook(book, width, height);
        if (want.empty())
            return "the decoder cannot read " + book + " at " + std::to_string(width) + " x " +
                   std::to_string(height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                Uint32 pixel = static_cast<Uint32*>(image->pixels)[y * image->pitch / 4 + x];
                Uint8 got[3];
                SDL_GetRGB(pixel, image->format, &got[0], &got[1], &got[2]);
                const Rgb& w = want[size_t(y) * size_t(width) + size_t(x)];
                int wanted[3] = {w.r, w.g, w.b};
                for (int c = 0; c < 3; ++c) {
                    int bits = made.channelBits[c];
                    if (got[c] >> (8 - bits) != wanted[c] >> (8 - bits))
                        return "channel " + std::to_string(c) + " at (" + std::to_string(x) +
                               ", " + std::to_string(y) + "): " + std::to_string(got[c]) +
                               " where the decoder has " + std::to_string(wanted[c]);
                }
            }
        return "";
    }

    const std::string noDecoder = "no decoder to judge by: install imagemagick";

    int loaded = 0;
};

TEST_F(BitmapCheck, EverySeedLoadsAsTheFormatDefinesIt)
{
    std::vector<std::string> files = seedFiles();
    ASSERT_GE(files.size(), 20u) << "seed bitmaps missing from " ZEMBROLT_SEED_DIR;
    for (const std::string& file : files) {
        MadeFile seed;
        // Classic SDL reads no run-length data.
        seed.everySdl = file.find("-rle") == std::string::npos;
        if (file.find("/16bit") != std::string::npos)
            seed.atPrecision(5);
        expectByTheBook(file, file, seed);
    }
    EXPECT_GE(loaded, 18);
}

// Pixels that index past a short palette have no colour in the format:
// both SDLs draw them black (sdl12-compat alone refuses the file once it
// has allocated the image, and classic SDL reads past its palette), and
// those inside it as the palette says.
TEST_F(BitmapCheck, PixelsPastAShortPaletteDrawBlackOnEverySdl)
{
    // Four colours, and none: the pixels right after the header.
    for (size_t held : {4, 0}) {
        SCOPED_TRACE(std::to_string(held) + " colours in the file");
        const std::vector<Rgb> palette = colours(4);
        BmpParts p;
        p.bits = 8;
        p.width = 8;
        p.height = 2;
        p.table.assign(palette.begin(), palette.begin() + long(held));
        auto index = [](int x, int y) { return std::uint32_t(y == 0 ? x % 4 : 200 + x); };
        TempDir dir;
        writeFile(dir + "/short.bmp", bmpFromParts(p, index));
        std::string why;
        SDL_Surface* image;
        loadBitmap((dir + "/short.bmp").c_str(), image, why);
        ASSERT_NE(image, nullptr) << why;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 8; ++x) {
                Uint8 r, g, b;
                SDL_GetRGB(static_cast<Uint32*>(image->pixels)[y * image->pitch / 4 + x],
                           image->format, &r, &g, &b);
                Rgb want = y == 0 && held > 0 ? palette[size_t(x % 4)] : Rgb{0, 0, 0};
                EXPECT_EQ((Rgb{r, g, b}), want) << "at (" << x << ", " << y << ")";
            }
        SDL_FreeSurface(image);
    }
}

// The colour of each pixel of a converted image, top row first.
std::vector<Rgb> pixelsOf(SDL_Surface* image)
{
    std::vector<Rgb> pixels;
    for (int y = 0; y < image->h; ++y)
        for (int x = 0; x < image->w; ++x) {
            Uint8 r, g, b;
            SDL_GetRGB(static_cast<Uint32*>(image->pixels)[y * image->pitch / 4 + x],
                       image->format, &r, &g, &b);
            pixels.push_back(Rgb{r, g, b});
        }
    return pixels;
}

// Run-length pixels past the end of a row have no place in the format:
// they are dropped, whether of a run, of an absolute run or of a move, as
// ImageMagick and PIL drop those that encoders write (ImageMagick's runs
// cover each row's padding, GIMP's 4-bit rows take a pixel more at some
// odd widths), and the rest of the row and the rows after it are drawn as
// the format places them. Classic SDL reads no run-length data: there the
// file gets SDL's own reason.
TEST_F(BitmapCheck, RunLengthPixelsPastARowsEndAreDropped)
{
    struct Case {
        const char* name;
        int bits;
        std::string runs;             // bottom row first, 3 pixels a row
        std::vector<int> want;        // indices, top row first
    } cases[] = {
        {"RunsOverThePadding", 8, std::string("\1\1\1\2\1\3\1\11\0\0\4\5\0\1", 14),
         {5, 5, 5, 1, 2, 3}},
        {"RunPastTheEndThenMoreRuns", 8, std::string("\5\1\2\2\0\0\3\3\0\1", 10),
         {3, 3, 3, 1, 1, 1}},
        {"AbsoluteRunPastTheEnd", 8, std::string("\0\5\1\2\3\4\5\0\0\0\3\6\0\1", 14),
         {6, 6, 6, 1, 2, 3}},
        {"MovePastTheEnd", 8, std::string("\1\1\0\2\5\0\1\2\0\0\3\3\0\1", 14),
         {3, 3, 3, 1, 0, 0}},
        {"MovePastTheEndAndUp", 8, std::string("\1\1\0\2\5\1\2\7\0\1", 10),
         {0, 0, 0, 1, 0, 0}},
        {"FourBitRowsOfAPixelMore", 4, std::string("\4\x12\0\0\4\x34\0\1", 8),
         {3, 4, 3, 1, 2, 1}},
        {"FourBitAbsoluteRunPastTheEnd", 4, std::string("\0\5\x12\x34\x50\0\0\0\3\x66\0\1", 12),
         {6, 6, 6, 1, 2, 3}},
        {"FourBitRunsEndingInsideBytes", 4, std::string("\1\x10\1\x20\1\x30\0\0\3\x77\0\1", 12),
         {7, 7, 7, 1, 2, 3}},
        {"RunsPastTheTop", 8, std::string("\3\1\0\0\3\2\0\0\3\3\0\0\3\4\0\1", 16),
         {2, 2, 2, 1, 1, 1}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpParts p;
        p.bits = c.bits;
        p.width = 3;
        p.height = 2;
        p.table = colours(1 << c.bits);
        const std::string file = dir + "/runs.bmp";
        writeFile(file, bmpRunLengthFromParts(p, c.runs));
        std::string why;
        SDL_Surface* image;
        loadBitmap(file.c_str(), image, why);
        if (image == nullptr) {
            SDL_Surface* plain = SDL_LoadBMP(file.c_str());
            ASSERT_EQ(plain, nullptr) << "this SDL reads it, yet: " << why;
            EXPECT_EQ(why, SDL_GetError());
            continue;
        }
        std::vector<Rgb> want;
        for (int index : c.want)
            want.push_back(p.table[size_t(index)]);
        EXPECT_EQ(pixelsOf(image), want);
        SDL_FreeSurface(image);
    }
}

// 16-bit channels are drawn at the format's full scale on every SDL, each
// value its share of 255 rounded down (5-bit 31 is 255, 16 is 131), as
// sdl12-compat and PIL draw them, where classic SDL alone widens them by a
// shift (31 becomes 248). The sprite's magenta is then the key colour
// itself.
TEST_F(BitmapCheck, SixteenBitChannelsReachTheFullScaleOnEverySdl)
{
    auto widened = [](int value, int bits) {
        return value * 255 / ((1 << bits) - 1);
    };
    struct Layout {
        const char* name;
        std::vector<std::uint32_t> masks;  // empty: a plain 16-bit file, 5-5-5
        int greenBits;
    } layouts[] = {{"Plain555", {}, 5},
                   {"BitFields555", {0x7c00, 0x03e0, 0x001f}, 5},
                   {"BitFields565", {0xf800, 0x07e0, 0x001f}, 6},
                   {"BitFields565BlueOnTop", {0x001f, 0x07e0, 0xf800}, 6}};
    TempDir dir;
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        const int greenTop = (1 << l.greenBits) - 1;
        const bool blueOnTop = !l.masks.empty() && l.masks[0] == 0x001f;
        // Row 0: every value of each channel, in turn; row 1 one magenta
        // pixel, the rest black.
        auto pack = [&](int red, int green, int blue) {
            if (blueOnTop)
                std::swap(red, blue);
            return std::uint32_t(red << (5 + l.greenBits) | green << 5 | blue);
        };
        BmpParts p;
        p.bits = 16;
        p.width = greenTop + 1;
        p.height = 2;
        if (!l.masks.empty()) {
            p.compression = 3;
            p.masks = l.masks;
        }
        const std::string file = dir + "/sixteen.bmp";
        writeFile(file, bmpFromParts(p, [&](int x, int y) {
                      return y == 0 ? pack(x % 32, x, (31 - x % 32)) : x == 1 ? pack(31, 0, 31) : 0;
                  }));
        std::string why;
        SDL_Surface* keyed;
        ASSERT_TRUE(loadKeyedBitmap(file.c_str(), keyed, why)) << why;
        const std::vector<Rgb> got = pixelsOf(keyed);
        for (int x = 0; x <= greenTop; ++x)
            EXPECT_EQ(got[size_t(x)], (Rgb{widened(x % 32, 5), widened(x, l.greenBits),
                                           widened(31 - x % 32, 5)}))
                << "at " << x;
        EXPECT_EQ(got[size_t(p.width) + 1], keyColor);
        SDL_FreeSurface(keyed);
    }
}

// The bytes this process has read from files so far, as the kernel counts
// them (read and pread alike).
long long bytesReadSoFar()
{
    std::string io = readFile("/proc/self/io");
    size_t at = io.find("rchar: ");
    return at == std::string::npos ? -1 : std::atoll(io.c_str() + at + 7);
}

// Each byte of a file is read once, also where the palette and the pixels
// lie right after the header, inside the bytes first read for it.
TEST_F(BitmapCheck, EachByteIsReadOnce)
{
    TempDir dir;
    for (int bits : {1, 8, 24}) {
        SCOPED_TRACE(bits);
        std::string file = dir + "/small.bmp";
        writeFile(file, paletted(bits == 24 ? 8 : bits, 40));
        if (bits == 24)
            writeFile(file, atDepth(24, 3, 2));
        long long size = (long long)readFile(file).size();
        std::string why;
        // Each look at /proc/self/io counts the bytes of the look before.
        long long look = bytesReadSoFar();
        long long before = bytesReadSoFar();
        look = before - look;
        SDL_Surface* image;
        loadBitmap(file.c_str(), image, why);
        long long read = bytesReadSoFar() - before - look;
        ASSERT_NE(image, nullptr) << why;
        SDL_FreeSurface(image);
        EXPECT_EQ(read, size);
    }
}

// Every row of the bad-bitmap table is refused by the checked load, with
// its reason, on this SDL (the set-up tests run the whole program on a
// few of them, and the foreign builds on all).
TEST_F(BitmapCheck, EveryBadFileIsRefusedWithItsReason)
{
    TempDir dir;
    for (const BadFile& bad : badFiles()) {
        SCOPED_TRACE(bad.name);
        const std::string file = dir + "/bad.bmp";
        writeFile(file, bad.bytes());
        std::string why;
        SDL_Surface* image = nullptr;
        EXPECT_FALSE(loadBitmap(file.c_str(), image, why));
        SDL_FreeSurface(image);
        EXPECT_NE(why.find(bad.reason), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
}

class BitmapCheckMadeBitmap : public BitmapCheck, public ::testing::WithParamInterface<MadeFile> {};

TEST_P(BitmapCheckMadeBitmap, LoadsAsTheFormatDefinesIt)
{
    const MadeFile& made = GetParam();
    TempDir dir;
    std::string file = dir + "/made.bmp";
    writeFile(file, made.bytes());
    if (made.paddedTo > 0)
        std::filesystem::resize_file(file, std::uintmax_t(made.paddedTo));
    std::string book = file;
    if (made.book) {
        book = dir + "/book.bmp";
        writeFile(book, made.book());
    }
    if (made.judge == Judge::asSdlAlone)
        expectSameAsSdl(file);
    else
        expectByTheBook(file, book, made);
}

INSTANTIATE_TEST_SUITE_P(Files, BitmapCheckMadeBitmap, ::testing::ValuesIn(madeFiles()),
                         [](const ::testing::TestParamInfo<MadeFile>& info) {
                             return std::string(info.param.name);
                         });

}

// Runs and moves past the end of a row are taken (their pixels are
// dropped), and the faults of the data are still called by their names:
// far too long first, then unfinished.
TEST(BitmapCheckRunLengthRows, RunsAndMovesPastTheEndOfARowAreTaken)
{
    struct Case {
        const char* name;
        int bits;
        std::vector<unsigned char> runs;
        const char* refused;  // a piece of the reason, or nullptr: taken
        bool inRows;          // taken: whether it keeps to its rows
    } cases[] = {
        {"RunsToTheRowEnd", 8, {2, 1, 2, 2, 0, 0, 4, 3, 0, 1}, nullptr, true},
        {"MoveToTheRowEndThenEndOfLine", 8, {0, 2, 4, 0, 0, 0, 4, 1, 0, 1}, nullptr, true},
        {"AbsoluteRunToTheRowEnd", 8, {0, 4, 1, 2, 3, 4, 0, 1}, nullptr, true},
        {"FourBitRunToTheRowEnd", 4, {4, 0x12, 0, 0, 4, 0x34, 0, 1}, nullptr, true},
        {"RunOfSevenInARowOfFour", 8, {7, 1, 4, 2, 0, 1}, nullptr, false},
        {"RunsThatAddUpPastTheRowEnd", 8, {3, 1, 2, 2, 0, 1}, nullptr, false},
        {"MovePastTheRowEnd", 8, {0, 2, 5, 0, 2, 2, 0, 1}, nullptr, false},
        {"MoveToTheRowEndThenARun", 8, {0, 2, 4, 0, 1, 2, 0, 1}, nullptr, false},
        {"AbsoluteRunPastTheRowEnd", 8, {0, 5, 1, 1, 1, 1, 1, 0, 0, 1}, nullptr, false},
        {"FourBitRunOfEightInARowOfFour", 4, {8, 0x11, 4, 0x22, 0, 1}, nullptr, false},
        {"PastTheRowEndAndUnfinished", 8, {6, 1, 2, 2}, "ends without its end-of-bitmap", false},
        {"AbsoluteRunPastTheRowEndThenCutShort", 8, {0, 6, 1, 1, 1, 1}, "cut short", false},
        {"PastTheRowEndAndFarTooLong", 8, {255, 1, 255, 1, 255, 1, 255, 1, 0, 1},
         "far longer than its 4 x 2 pixels need", false},
    };
    for (const Case& c : cases) {
        BitmapLayout layout;
        layout.width = 4;
        layout.height = 2;
        layout.bits = unsigned(c.bits);
        layout.compression = c.bits == 4 ? Compression::runLength4 : Compression::runLength8;
        layout.pixelBytes = (long long)c.runs.size();
        long long used = -1;
        bool inRows = !c.inRows;
        std::string why;
        const bool taken = checkRuns(c.runs.data(), layout, used, inRows, why);
        if (c.refused == nullptr) {
            EXPECT_TRUE(taken) << c.name << ": " << why;
            EXPECT_EQ(used, (long long)c.runs.size()) << c.name;
            EXPECT_EQ(inRows, c.inRows) << c.name;
        } else {
            EXPECT_FALSE(taken) << c.name;
            EXPECT_NE(why.find(c.refused), std::string::npos) << c.name << ": " << why;
        }
    }
}

// The list of refusals that users read is the rule table's own, in its
// order: a rule added, dropped or reworded without the list fails here.
TEST(BitmapCheckRuleList, TheDocumentListsEveryRuleInTheTablesOrder)
{
    std::istringstream doc(readFile(ZEMBROLT_ROBUSTNESS_DOC));
    std::vector<std::string> listed;
    bool inList = false;
    for (std::string line; std::getline(doc, line);) {
        if (line.rfind("<!-- rules", 0) == 0)
            inList = true;
        else if (line.rfind("<!-- /rules", 0) == 0)
            inList = false;
        else if (inList && line.rfind("- ", 0) == 0)
            listed.push_back(line.substr(2));
        else if (inList && !line.empty())
            ADD_FAILURE() << "not a rule line in the list: " << line;
    }
    EXPECT_EQ(listed, ruleSummaries());
}
