// SPDX-License-Identifier: MIT
// Reading a bitmap file by byte range, against a pread that the test
// steers (linked with --wrap=pread64): reads interrupted by a signal, reads
// that give less than asked, a failing disk, and a file cut short after it
// was opened, alone and under the whole load.

#include "Bitmap.h"
#include "Run.h"
#include "bitmap/BitmapFile.h"
#include "bitmap/BitmapLoad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include <unistd.h>

// The program is built with 64-bit file offsets, under which glibc's pread
// is pread64 on every architecture.
static_assert(sizeof(off_t) == 8, "built without 64-bit file offsets");
extern "C" ssize_t __real_pread64(int descriptor, void* into, size_t n, off_t at);

namespace {

// What the next preads do; the default passes them on.
std::function<ssize_t(int, void*, size_t, off_t)> steer;
int calls = 0;

}

extern "C" ssize_t __wrap_pread64(int descriptor, void* into, size_t n, off_t at)
{
    ++calls;
    return steer ? steer(descriptor, into, n, at) : __real_pread64(descriptor, into, n, at);
}

namespace {

class BitmapFileReading : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir + "/file";
    std::string bytes;

    void SetUp() override
    {
        for (int i = 0; i < 1000; ++i)
            bytes += char(i * 7 + i / 256);
        writeFile(path, bytes);
        calls = 0;
    }
    void TearDown() override
    {
        steer = nullptr;
    }

    // Reads n bytes at offset at, as the loader does.
    bool read(long long at, long long n, std::string& got, std::string& why)
    {
        BitmapFile file;
        if (!file.open(path.c_str(), why))
            return false;
        EXPECT_EQ(file.size(), (long long)bytes.size());
        got.assign(size_t(n), '\0');
        return file.readAt(at, &got[0], n, why);
    }
};

TEST_F(BitmapFileReading, InterruptedReadsAreRetried)
{
    int interrupted = 0;
    steer = [&](int descriptor, void* into, size_t n, off_t at) -> ssize_t {
        if (interrupted < 3) {
            ++interrupted;
            errno = EINTR;
            return -1;
        }
        return __real_pread64(descriptor, into, n, at);
    };
    std::string got, why;
    ASSERT_TRUE(read(100, 800, got, why)) << why;
    EXPECT_EQ(got, bytes.substr(100, 800));
    EXPECT_EQ(interrupted, 3);
}

TEST_F(BitmapFileReading, ShortReadsAreContinuedToTheEndOfTheRange)
{
    steer = [](int descriptor, void* into, size_t n, off_t at) {
        return __real_pread64(descriptor, into, n < 7 ? n : 7, at);
    };
    std::string got, why;
    ASSERT_TRUE(read(3, 997, got, why)) << why;
    EXPECT_EQ(got, bytes.substr(3));
    EXPECT_GE(calls, 997 / 7);
}

TEST_F(BitmapFileReading, AFailingReadGivesTheSystemsReason)
{
    steer = [](int, void*, size_t, off_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    std::string got, why;
    EXPECT_FALSE(read(0, 10, got, why));
    EXPECT_EQ(why, "cannot read it: Input/output error");
}

TEST_F(BitmapFileReading, AFileCutShortAfterItWasOpenedIsRefused)
{
    BitmapFile file;
    std::string why;
    ASSERT_TRUE(file.open(path.c_str(), why)) << why;
    ASSERT_EQ(truncate(path.c_str(), 500), 0);
    std::string got(600, '\0');
    EXPECT_FALSE(file.readAt(0, &got[0], 600, why));
    EXPECT_EQ(why, "the file became shorter while it was read");
    // What is still there reads as ever.
    EXPECT_TRUE(file.readAt(0, &got[0], 500, why)) << why;
    EXPECT_EQ(got.substr(0, 500), bytes.substr(0, 500));
}

// The whole load of a bitmap that another program cuts short, between the
// open and the first read, and while SDL reads its pixels from the file:
// refused, never drawn with zeros or garbage for the rest.
TEST(BitmapFileLoading, CutShortAfterItWasOpenedIsRefused)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(640, 480, 32, SDL_SWSURFACE), nullptr) << SDL_GetError();
    TempDir dir;
    std::string path = dir + "/cut.bmp";
    // Before the first read, and after the header and a few rows.
    for (int cutAtRead : {1, 2, 5}) {
        SCOPED_TRACE(cutAtRead);
        writeFile(path, sampleBmp(24, 64, 48));
        int reads = 0;
        steer = [&](int descriptor, void* into, size_t n, off_t at) {
            if (++reads == cutAtRead) {
                EXPECT_EQ(truncate(path.c_str(), 54 + 64 * 3 * 20), 0);
            }
            return __real_pread64(descriptor, into, n, at);
        };
        SDL_Surface* image = nullptr;
        std::string why;
        EXPECT_FALSE(loadBitmap(path.c_str(), image, why));
        steer = nullptr;
        EXPECT_GE(reads, cutAtRead) << "the load read too little through pread";
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(why, "the file became shorter while it was read");
        if (image)
            SDL_FreeSurface(image);
    }
    SDL_Quit();
}

}
