// SPDX-License-Identifier: MIT
// Set-up failures of the real program, run as a user runs it: with a
// bitmap missing, damaged or made to trouble SDL, or with no display. Each
// must end with exit status 1 and one line on stderr that names what
// failed, never with a signal or a hang.

#include "Bitmap.h"
#include "Run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string validBmp(int bits, int width = 8, int height = 6)
{
    return sampleBmp(bits, width, height);
}

std::string withU16(std::string bytes, size_t at, unsigned value)
{
    putU16(bytes, at, value);
    return bytes;
}

std::string withU32(std::string bytes, size_t at, std::uint32_t value)
{
    putU32(bytes, at, value);
    return bytes;
}

std::string repeated(const std::string& piece, size_t bytes)
{
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes)
        out += piece;
    return out;
}

const std::string endOfBitmap("\0\1", 2);

struct BadFile {
    const char* name;
    std::function<std::string()> bytes;
    const char* reason;  // a piece of the message that says what is wrong
};

void PrintTo(const BadFile& f, std::ostream* out)
{
    *out << f.name;
}

// Offsets in the file header and the 40-byte info header.
const size_t pixelOffsetAt = 10, infoSizeAt = 14, widthAt = 18, heightAt = 22, planesAt = 26,
             bitsAt = 28, compressionAt = 30, coloursUsedAt = 46;

const BadFile badFiles[] = {
    {"Empty", [] { return std::string(); }, "not a BMP file"},
    {"Text", [] { return std::string("this is not a picture\n"); }, "not a BMP file"},
    {"PngSignature", [] { return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'x'); },
     "not a BMP file"},
    {"CutInTheFileHeader", [] { return validBmp(24).substr(0, 12); }, "cut short"},
    {"CutInTheInfoHeader", [] { return validBmp(24).substr(0, 40); }, "cut short"},
    {"HeaderSize41", [] { return withU32(validBmp(24), infoSizeAt, 41); }, "header size 41"},
    {"HeaderSizeHuge", [] { return withU32(validBmp(24), infoSizeAt, 0x7fffffff); },
     "header size"},
    {"TwoPlanes", [] { return withU16(validBmp(24), planesAt, 2); }, "planes"},
    {"ZeroPlanes", [] { return withU16(validBmp(8), planesAt, 0); }, "planes"},
    // A 1-bit file whose depth reads 49153: classic SDL 1.2.15 accepts it and
    // then crashes converting it to the display format.
    {"OneBitClaiming49153Bits", [] { return withU16(validBmp(1), bitsAt, 49153); },
     "49153 bits per pixel"},
    {"ZeroBits", [] { return withU16(validBmp(24), bitsAt, 0); }, "0 bits per pixel"},
    {"FifteenBits", [] { return withU16(validBmp(16), bitsAt, 15); }, "15 bits per pixel"},
    {"SixtyFourBits", [] { return withU16(validBmp(32), bitsAt, 64); }, "64 bits per pixel"},
    {"BitFieldsAt24Bits", [] { return withU32(validBmp(24), compressionAt, 3); },
     "compression method 3"},
    {"RunLength8At24Bits", [] { return withU32(validBmp(24), compressionAt, 1); },
     "compression method 1"},
    {"RunLength4At8Bits", [] { return withU32(validBmp(8), compressionAt, 2); },
     "compression method 2"},
    {"JpegCompression", [] { return withU32(validBmp(24), compressionAt, 4); },
     "compression method 4"},
    {"ZeroWidth", [] { return withU32(validBmp(24), widthAt, 0); }, "width of 0"},
    {"NegativeWidth", [] { return withU32(validBmp(24), widthAt, std::uint32_t(-8)); },
     "width of -8"},
    {"WidthPastSixteenBitPitch", [] { return withU32(validBmp(32), widthAt, 16384); },
     "width of 16384"},
    // sdl12-compat tries to read such a width and runs for many seconds.
    {"WidthOfAHundredMillion", [] { return withU32(validBmp(24), widthAt, 100000000); },
     "width of 100000000"},
    {"ZeroHeight", [] { return withU32(validBmp(24), heightAt, 0); }, "height of 0"},
    {"HeightPastSixteenBits", [] { return withU32(validBmp(24), heightAt, 65536); },
     "height of 65536"},
    // sdl12-compat runs out of time or memory on such a top-down height.
    {"TopDownHeightOfMinus700Million",
     [] { return withU32(validBmp(24), heightAt, std::uint32_t(-700000000)); },
     "height of -700000000"},
    {"LowestHeight", [] { return withU32(validBmp(24), heightAt, 0x80000000u); },
     "height of -2147483648"},
    {"PaletteLargerThanTheDepth", [] { return withU32(validBmp(8), coloursUsedAt, 300); },
     "palette of 300 colours"},
    {"FourBitPaletteOf257", [] { return withU32(validBmp(4), coloursUsedAt, 257); },
     "palette of 257 colours"},
    // Sizes past the bound, however little the file holds: sdl12-compat
    // allocated 1.35 GB for this 64-byte-long run-length file, and classic
    // SDL took 2 GB and 7 s for the 33 MB 1-bit one.
    {"RunLengthDeclaring16383Squared", [] { return bmpRunLength8(16383, 16383, endOfBitmap); },
     "16383 x 16383 pixels is larger than the program takes"},
    {"OneBit16383Squared",
     [] {
         std::string bytes = validBmp(1, 8, 1);
         putU32(bytes, widthAt, 16383);
         putU32(bytes, heightAt, 16383);
         bytes.resize(bytes.size() - 4 + size_t(2052) * 16383, '\x5a');
         putU32(bytes, 2, std::uint32_t(bytes.size()));
         return bytes;
     },
     "larger than the program takes"},
    {"JustPastTheBound", [] { return validBmp(1, 4097, 3072); },
     "4097 x 3072 pixels is larger than the program takes (12582912 pixels)"},
    // Runs that the decoder would spend seconds on, for a 1 x 1 image.
    {"RunLengthTinyImageWithMegabytesOfLongRuns",
     [] { return bmpRunLength8(1, 1, repeated(std::string("\xff\x05", 2), 4 << 20) + endOfBitmap); },
     "run-length data far longer than its 1 x 1 pixels need"},
    {"RunLengthTinyImageWithMegabytesOfEmptyMoves",
     [] { return bmpRunLength8(1, 1, repeated(std::string("\0\2\0\0", 4), 1 << 20)); },
     "run-length data far longer"},
    // One step past each part of the allowance.
    {"RunLengthMovesPastTheAllowance",
     [] { return runLengthAtAllowance(RunLengthEdge::moves, true); }, "run-length data far longer"},
    {"RunLength4AbsoluteRunsPastTheAllowance",
     [] { return runLengthAtAllowance(RunLengthEdge::absoluteRuns, true); },
     "run-length data far longer"},
    {"RunLengthLongRunsPastTheAllowance",
     [] { return runLengthAtAllowance(RunLengthEdge::longRuns, true); },
     "run-length data far longer"},
    {"PixelOffsetPastTheEnd", [] { return withU32(validBmp(24), pixelOffsetAt, 1000000); },
     "offset 1000000"},
    {"PixelsCutShort", [] { std::string b = validBmp(24); return b.substr(0, b.size() - 1); },
     "file too short"},
    {"HeightLargerThanThePixels", [] { return withU32(validBmp(32), heightAt, 7); },
     "file too short"},
    // Top-down (a negative height), one byte short: the program's own
    // reason, before SDL allocates the image and fails on its own.
    {"TopDownOneByteShort",
     [] {
         std::string b = withU32(validBmp(24), heightAt, std::uint32_t(-6));
         return b.substr(0, b.size() - 1);
     },
     "file too short"},
};

class SetupFailure : public ::testing::Test {
protected:
    std::string dir = makeTempDir();
    void TearDown() override { removeTree(dir); }

    // How the program names a file of its folder in a load error: by its
    // full path, the folder as the system gives it.
    std::string loadError(const char* file)
    {
        char* real = realpath(dir.c_str(), nullptr);
        std::string path = std::string(real ? real : dir.c_str()) + "/" + file;
        std::free(real);
        return "zembrolt: cannot load " + path + ": ";
    }

    // A script in the test's folder that starts the program through the
    // shell, after the commands given (a closed stream); returns its path.
    std::string startedAfter(const std::string& commands)
    {
        std::string script = dir + "/start";
        writeScript(script, commands + "\nexec '" ZEMBROLT_PROGRAM "'");
        return script;
    }

    void putGoodBitmaps()
    {
        copyFile(ZEMBROLT_DATA_DIR "/bg.bmp", dir + "/bg.bmp");
        copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", dir + "/pleft.bmp");
    }

    // Runs the program and expects exit status 1 with exactly one line on
    // stderr that starts with prefix and contains reason.
    void expectFailure(const std::string& prefix, const std::string& reason,
                       std::vector<std::pair<std::string, std::string>> environment = {
                           {"SDL_VIDEODRIVER", "dummy"}})
    {
        expectFailureOf(ZEMBROLT_PROGRAM, prefix, reason, environment);
    }

    void expectFailureOf(const std::string& program, const std::string& prefix,
                         const std::string& reason,
                         std::vector<std::pair<std::string, std::string>> environment = {
                             {"SDL_VIDEODRIVER", "dummy"}})
    {
        // A refusal takes a moment; a program still running after this much
        // CPU time has got past its set-up, and spins in its loop.
        Child child = startProgram(program, dir, environment);
        bool spinning = waitForCpu(child, 10, 300);
        RunResult run = finishProgram(child, spinning ? 0 : 300);
        ASSERT_FALSE(spinning) << "still running after 10 s of CPU time";
        ASSERT_FALSE(run.timedOut) << "still running after 300 s";
        ASSERT_EQ(run.signal, 0) << "ended by signal " << run.signal << "\n" << run.errors;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors.rfind(prefix, 0), 0u) << run.errors;
        EXPECT_NE(run.errors.find(reason), std::string::npos) << run.errors;
        ASSERT_FALSE(run.errors.empty());
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "not one line:\n" << run.errors;
    }
};

TEST_F(SetupFailure, MissingBackground)
{
    copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", dir + "/pleft.bmp");
    expectFailure(loadError("bg.bmp"), "No such file or directory");
}

TEST_F(SetupFailure, MissingSprite)
{
    copyFile(ZEMBROLT_DATA_DIR "/bg.bmp", dir + "/bg.bmp");
    expectFailure(loadError("pleft.bmp"), "No such file or directory");
}

// Not regular files: a named pipe with no writer would block the open for
// ever, a directory opens and then fails to read.
struct SpecialFile {
    const char* name;
    std::function<bool(const std::string&)> make;
    const char* reason;
};

void PrintTo(const SpecialFile& f, std::ostream* out)
{
    *out << f.name;
}

const SpecialFile specialFiles[] = {
    {"NamedPipe", [](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; },
     "it is a named pipe, not a regular file"},
    {"Directory", [](const std::string& path) { return mkdir(path.c_str(), 0755) == 0; },
     "it is a directory, not a file"},
    {"Device",
     [](const std::string& path) { return symlink("/dev/zero", path.c_str()) == 0; },
     "it is a device, not a regular file"},
};

class NotARegularFile : public SetupFailure, public ::testing::WithParamInterface<SpecialFile> {};

TEST_P(NotARegularFile, AsBackgroundOrSpriteIsRefusedAtOnce)
{
    for (const char* file : {"bg.bmp", "pleft.bmp"}) {
        SCOPED_TRACE(file);
        putGoodBitmaps();
        ASSERT_EQ(remove((dir + "/" + file).c_str()), 0);
        ASSERT_TRUE(GetParam().make(dir + "/" + file));
        expectFailure(loadError(file), GetParam().reason);
        removeTree(dir + "/" + file);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFile, ::testing::ValuesIn(specialFiles),
                         [](const ::testing::TestParamInfo<SpecialFile>& info) {
                             return std::string(info.param.name);
                         });

// A bitmap that the user may not read: the line gives the system's reason
// for the failed open, not only the file's name. Run as root, the test
// starts the program as nobody, whom the file's mode keeps out as well,
// from a copy in the test's folder (the build may lie where nobody cannot
// reach, under /root).
TEST_F(SetupFailure, UnreadableBitmapGivesTheReason)
{
    putGoodBitmaps();
    ASSERT_EQ(chmod((dir + "/pleft.bmp").c_str(), 0), 0);
    std::string program = ZEMBROLT_PROGRAM;
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        copyFile(ZEMBROLT_PROGRAM, dir + "/zembrolt");
        ASSERT_EQ(chmod((dir + "/zembrolt").c_str(), 0755), 0);
        program = dir + "/start";
        writeScript(program,
                    "exec setpriv --reuid=65534 --regid=65534 --clear-groups '" + dir + "/zembrolt'");
    }
    expectFailureOf(program, loadError("pleft.bmp"), "Permission denied");
}

// Started with its standard error closed, as by a script's 2>&-: the X
// connection must not take its number, or the error line goes into it and
// the program hangs in the X protocol. Nothing can be read of the line
// here; the status says it ended as it should.
TEST_F(SetupFailure, ClosedStandardErrorStillEndsWithStatusOne)
{
    copyFile(ZEMBROLT_DATA_DIR "/bg.bmp", dir + "/bg.bmp");
    RunResult run = runProgram(startedAfter("exec 2>&-"), dir, {{"SDL_VIDEODRIVER", "dummy"}}, 300);
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 1);
}

// No display, with no driver chosen: whatever SDL falls back to on its own
// shows no window (classic SDL's terminal drivers, sdl12-compat's
// offscreen), and is refused with the usual line. Chosen by name, a
// driver that does not work is reported as SDL reports it.
struct NoDisplay {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;
    const char* reason;
};

void PrintTo(const NoDisplay& d, std::ostream* out)
{
    *out << d.name;
}

const NoDisplay noDisplays[] = {
    {"DisplayUnset", {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
     "no display was found"},
    {"DisplayWithNoServer",
     {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ":3997"}, {"WAYLAND_DISPLAY", ""}},
     "no display was found"},
    {"DisplayNameOfNoMachine",
     {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", "foo"}, {"WAYLAND_DISPLAY", ""}},
     "no display was found"},
    {"X11ChosenWithNoDisplay",
     {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, ""},
    {"X11ChosenWithAServerThatDoesNotAnswer",
     {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", ":3997"}, {"WAYLAND_DISPLAY", ""}}, ""},
};

class WithoutADisplay : public SetupFailure, public ::testing::WithParamInterface<NoDisplay> {};

TEST_P(WithoutADisplay, EndsWithTheLineThatSaysSo)
{
    putGoodBitmaps();
    auto environment = GetParam().environment;
    // As a desktop session has it, so that SDL2's Wayland probe stays quiet.
    environment.push_back({"XDG_RUNTIME_DIR", dir});
    expectFailure("zembrolt: cannot start SDL video: ", GetParam().reason, environment);
}

INSTANTIATE_TEST_SUITE_P(Cases, WithoutADisplay, ::testing::ValuesIn(noDisplays),
                         [](const ::testing::TestParamInfo<NoDisplay>& info) {
                             return std::string(info.param.name);
                         });

class BadBitmap : public SetupFailure, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadBitmap, AsBackgroundOrSpriteEndsWithItsReason)
{
    for (const char* file : {"bg.bmp", "pleft.bmp"}) {
        SCOPED_TRACE(file);
        putGoodBitmaps();
        writeFile(dir + "/" + file, GetParam().bytes());
        expectFailure(loadError(file), GetParam().reason);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, BadBitmap, ::testing::ValuesIn(badFiles),
                         [](const ::testing::TestParamInfo<BadFile>& info) {
                             return std::string(info.param.name);
                         });

}
