#include "Engine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int screenWidth = 640;
const int screenHeight = 480;
const int screenBits = 32;

// Set-up failures end the program the way SDL's own test programs do: one
// line that names what failed, then a non-zero exit (SDL_Quit runs from
// atexit and closes the window).
[[noreturn]] void giveUp(const char* what, const char* why)
{
    std::fprintf(stderr, "zembrolt: %s: %s\n", what, why);
    std::exit(1);
}

// Room for the reasons that bitmapProblem and readBitmap compose.
char reason[256];

const char* because(const char* format, long long a, long long b = 0)
{
    std::snprintf(reason, sizeof reason, format, a, b);
    return reason;
}

unsigned readU16(const unsigned char* at)
{
    return unsigned(at[0]) | unsigned(at[1]) << 8;
}

std::uint32_t readU32(const unsigned char* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

// BMP compression methods.
const std::uint32_t uncompressed = 0;
const std::uint32_t runLength8 = 1;
const std::uint32_t runLength4 = 2;
const std::uint32_t bitFields = 3;

// An SDL 1.2 surface keeps its pitch in 16 bits, and every image ends up
// converted to the 32-bit display format: 16383 pixels is the widest row
// that can exist. The same bound keeps heights within SDL's 16-bit blit
// rectangles.
const long long largestSide = 16383;

const char* checkHeader(const unsigned char* header, long long headerBytes, long long fileBytes)
{
    const long long fileHeaderBytes = 14;
    if (headerBytes < 2 || header[0] != 'B' || header[1] != 'M')
        return "not a BMP file (it does not start with \"BM\")";
    if (headerBytes < fileHeaderBytes + 4)
        return because("BMP header cut short: the file has only %lld bytes", fileBytes);

    long long pixelOffset = readU32(header + 10);
    long long infoBytes = readU32(header + 14);
    if (infoBytes != 12 && infoBytes != 40 && infoBytes != 52 && infoBytes != 56 &&
        infoBytes != 108 && infoBytes != 124)
        return because("unsupported BMP header size %lld", infoBytes);
    // SDL reads the core header's 12 bytes, or the first 40 of any newer one.
    long long fieldsEnd = fileHeaderBytes + (infoBytes == 12 ? 12 : 40);
    if (headerBytes < fieldsEnd || fileBytes < fileHeaderBytes + infoBytes)
        return because("BMP header cut short: the file has only %lld bytes", fileBytes);

    long long width, height;
    unsigned planes, bits;
    std::uint32_t compression = uncompressed;
    long long colorsUsed = 0;
    if (infoBytes == 12) {
        width = readU16(header + 18);
        height = readU16(header + 20);
        planes = readU16(header + 22);
        bits = readU16(header + 24);
    } else {
        width = std::int32_t(readU32(header + 18));
        height = std::int32_t(readU32(header + 22));
        planes = readU16(header + 26);
        bits = readU16(header + 28);
        compression = readU32(header + 30);
        colorsUsed = readU32(header + 46);
    }

    if (planes != 1)
        return because("%lld colour planes in the BMP header (it must be 1)", planes);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return because("unsupported bit depth of %lld bits per pixel", bits);
    bool compressionFits = compression == uncompressed ||
                           (compression == runLength8 && bits == 8) ||
                           (compression == runLength4 && bits == 4) ||
                           (compression == bitFields && (bits == 16 || bits == 32));
    if (!compressionFits)
        return because("compression method %lld does not suit %lld bits per pixel", compression,
                       bits);
    if (width < 1 || width > largestSide)
        return because("width of %lld pixels (it must be 1 to 16383)", width);
    long long rows = height < 0 ? -height : height;
    if (rows < 1 || rows > largestSide)
        return because("height of %lld pixels (it must be 1 to 16383, or -1 to -16383)", height);
    if (bits <= 8 && colorsUsed > (1LL << bits))
        return because("palette of %lld colours for %lld bits per pixel", colorsUsed, bits);
    if (pixelOffset >= fileBytes)
        return because("pixel data offset %lld is past the end of the file (%lld bytes)",
                       pixelOffset, fileBytes);
    if (compression == uncompressed || compression == bitFields) {
        long long rowBytes = (width * bits + 31) / 32 * 4;
        long long pixelBytes = rowBytes * rows;
        if (fileBytes - pixelOffset < pixelBytes)
            return because("file too short: it holds %lld bytes of pixels where its header "
                           "declares %lld",
                           fileBytes - pixelOffset, pixelBytes);
    }
    return nullptr;
}

}

const char* bitmapProblem(SDL_RWops* stream)
{
    int start = SDL_RWtell(stream);
    int end = SDL_RWseek(stream, 0, RW_SEEK_END);
    if (start < 0 || end < 0 || SDL_RWseek(stream, start, RW_SEEK_SET) != start)
        return "cannot seek in the file";
    // Enough for the file header and the 40 bytes of the info header that
    // SDL reads.
    unsigned char header[54];
    int got = SDL_RWread(stream, header, 1, sizeof header);
    if (got < 0)
        got = 0;
    const char* problem = checkHeader(header, got, (long long)end - start);
    SDL_RWseek(stream, start, RW_SEEK_SET);
    return problem;
}

SDL_Surface* readBitmap(SDL_RWops* stream, const char** why)
{
    if (const char* problem = bitmapProblem(stream)) {
        SDL_RWclose(stream);
        *why = problem;
        return nullptr;
    }
    SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
    if (loaded == nullptr) {
        *why = SDL_GetError();
        return nullptr;
    }
    SDL_Surface* converted = SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    if (converted == nullptr) {
        std::snprintf(reason, sizeof reason, "cannot convert it to the display format: %s",
                      SDL_GetError());
        *why = reason;
    }
    return converted;
}

void Engine::init()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        giveUp("cannot start SDL video", SDL_GetError());
    SDL_WM_SetCaption("Zembrolt", "Zembrolt");
    screen = SDL_SetVideoMode(screenWidth, screenHeight, screenBits, SDL_HWSURFACE | SDL_DOUBLEBUF);
    if (screen == nullptr)
        giveUp("cannot open a 640x480 window at 32 bits per pixel", SDL_GetError());
    SDL_ShowCursor(SDL_DISABLE);

    background = loadImage("bg.bmp");
    applySurface(background, screen, 0, 0);

    x = 580;
    y = 50;
    sprite = loadImage("pleft.bmp");
    colorKey = SDL_MapRGB(sprite->format, 255, 0, 255);
    SDL_SetColorKey(sprite, SDL_SRCCOLORKEY | SDL_RLEACCEL, colorKey);
    applySurface(sprite, screen, x, y);
}

SDL_Surface* Engine::loadImage(const char* file)
{
    const char* why = nullptr;
    SDL_Surface* image = nullptr;
    if (SDL_RWops* stream = SDL_RWFromFile(file, "rb"))
        image = readBitmap(stream, &why);
    else
        why = SDL_GetError();
    if (image == nullptr) {
        char what[64];
        std::snprintf(what, sizeof what, "cannot load %s", file);
        giveUp(what, why);
    }
    return image;
}

void Engine::applySurface(SDL_Surface* source, SDL_Surface* destination, int x, int y)
{
    // SDL_Rect holds 16-bit coordinates: a position beyond them is drawn
    // where its low 16 bits place it.
    SDL_Rect dest;
    dest.x = Sint16(x);
    dest.y = Sint16(y);
    SDL_BlitSurface(source, nullptr, destination, &dest);
}

void Engine::draw()
{
    applySurface(background, screen, 0, 0);
    applySurface(sprite, screen, x, y);
    SDL_Flip(screen);
}

void Engine::moveLeft(int amount)
{
    x -= amount;
}

void Engine::moveDown(int amount)
{
    y += amount;
}

int Engine::getY() const
{
    return y;
}
