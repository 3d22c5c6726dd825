// SPDX-License-Identifier: MIT
// Set-up failures of the real program, run as a user runs it: with a
// bitmap missing, damaged or made to trouble SDL, or with no display. Each
// must end with exit status 1 and one line on stderr that names what
// failed, never with a signal or a hang.

#include "BadBitmaps.h"
#include "Bitmap.h"
#include "Run.h"
#include "bitmap/BitmapHeader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string endOfBitmap("\0\1", 2);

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
// ever, a directory opens and then fails to read, and opening a device can
// itself do something. The pipe and the device are looked at and never
// opened: a writer waiting on the pipe stays waiting.
struct SpecialFile {
    const char* name;
    std::function<bool(const std::string&)> make;
    const char* reason;
    bool neverOpened;
};

void PrintTo(const SpecialFile& f, std::ostream* out)
{
    *out << f.name;
}

const SpecialFile specialFiles[] = {
    {"NamedPipe", [](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; },
     "it is a named pipe, not a regular file", true},
    {"Directory", [](const std::string& path) { return mkdir(path.c_str(), 0755) == 0; },
     "it is a directory, not a file", false},
    // A node of its own for /dev/null's device, so that no other program's
    // opens are seen; where nodes cannot be made, a link to /dev/zero.
    {"Device",
     [](const std::string& path) {
         return mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0 ||
                symlink("/dev/zero", path.c_str()) == 0;
     },
     "it is a device, not a regular file", true},
};

class SetupNotARegularFile : public SetupFailure, public ::testing::WithParamInterface<SpecialFile> {};

TEST_P(SetupNotARegularFile, AsBackgroundOrSpriteIsRefusedAtOnce)
{
    for (const char* file : {"bg.bmp", "pleft.bmp"}) {
        SCOPED_TRACE(file);
        putGoodBitmaps();
        std::string path = dir + "/" + file;
        ASSERT_EQ(remove(path.c_str()), 0);
        ASSERT_TRUE(GetParam().make(path));
        struct stat made;
        bool watch = GetParam().neverOpened && lstat(path.c_str(), &made) == 0 &&
                     !S_ISLNK(made.st_mode);
        int opens = watch ? inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1;
        if (watch) {
            ASSERT_GE(opens, 0);
            ASSERT_GE(inotify_add_watch(opens, path.c_str(), IN_OPEN), 0);
        }
        expectFailure(loadError(file), GetParam().reason);
        if (watch) {
            // The events of a process that has ended are all queued.
            alignas(inotify_event) char events[4096];
            ssize_t got = read(opens, events, sizeof events);
            EXPECT_LT(got, 0) << "the program opened it";
            close(opens);
        }
        removeTree(path);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SetupNotARegularFile, ::testing::ValuesIn(specialFiles),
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

// Started in a folder whose file system was then unmounted lazily (umount
// -l, as an automounter or a removed stick leaves it): the folder has no
// path any more, and the line says where the file was looked for.
TEST_F(SetupFailure, AWorkingFolderNoLongerMountedIsNamedSo)
{
    const std::string mounted = dir + "/stick";
    ASSERT_EQ(mkdir(mounted.c_str(), 0755), 0);
    std::string command = "mount -t tmpfs -o size=4m zembrolt-test '" + mounted + "' 2>/dev/null";
    if (geteuid() != 0 || std::system(command.c_str()) != 0)
        GTEST_SKIP() << "only root can mount a file system here";
    copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", mounted + "/pleft.bmp");
    expectFailureOf(startedAfter("cd '" + mounted + "' && umount -l '" + mounted + "' || exit 9"),
                    "zembrolt: cannot load bg.bmp (in a working folder that is no longer mounted): ",
                    "No such file or directory");
}

// A large background under address space limits (ulimit -v) too tight for
// its copy: the program refuses it in its own line, as SDL refuses the
// same lack of memory, at every limit where it starts at all, never by the
// C++ runtime's abort. Below some 24 MiB the program never starts: the
// loader cannot map SDL's libraries (status 127), or on SDL 3 sdl2-compat's
// own start-up cannot load SDL 3 and aborts, before main.
TEST_F(SetupFailure, UnderATightAddressLimitALargeBitmapIsRefusedInOneLine)
{
    if (std::getenv("ASAN_OPTIONS") != nullptr)
        GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit";
    putGoodBitmaps();
    writeFile(dir + "/bg.bmp", bmpAtDepth(32, 4096, 3072, {}, nullptr,
                                          [](int x, int y) { return Rgb{x % 256, y % 256, 9}; }));
    int refused = 0;
    for (int mib = 24; mib <= 72; mib += 8) {
        SCOPED_TRACE("ulimit -v " + std::to_string(mib * 1024));
        RunResult run = runProgram(startedAfter("ulimit -v " + std::to_string(mib * 1024)), dir,
                                   {{"SDL_VIDEODRIVER", "dummy"}}, 300);
        // sdl12-compat and sdl2-compat each load the SDL below them as they
        // start, before main, and say so in one line where they cannot.
        const bool sdlNotLoaded = run.errors.find("Failed loading SDL") != std::string::npos &&
                                  run.errors.find('\n') == run.errors.size() - 1;
        if ((run.exited && run.status == 127) || sdlNotLoaded)
            continue;
        ASSERT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.errors;
        // The tightest limits that it starts under may fail the window
        // first, also in one line.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors.rfind("zembrolt: ", 0), 0u) << run.errors;
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "not one line:\n" << run.errors;
        refused += run.errors == loadError("bg.bmp") + "Out of memory\n";
    }
    EXPECT_GE(refused, 3) << "too few limits reached the load";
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

// A POSIX message queue calls itself a regular file, and reads give its
// status: refused for what it is. Made in a mount namespace of its own,
// where that can be had (as root).
TEST_F(SetupFailure, AMessageQueueIsRefusedForWhatItIs)
{
    const std::string probe = "unshare -m sh -c 'mkdir \"$0/probe\" && mount -t mqueue none "
                              "\"$0/probe\"' '" + dir + "' 2>/dev/null";
    if (geteuid() != 0 || std::system(probe.c_str()) != 0)
        GTEST_SKIP() << "a message queue file system needs root, unshare and mqueue";
    copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", dir + "/pleft.bmp");
    writeScript(dir + "/start", "exec unshare -m sh -c 'mkdir q && mount -t mqueue none q && "
                                ": >q/queue && ln -s q/queue bg.bmp && exec \"$0\"' '" ZEMBROLT_PROGRAM
                                "'");
    expectFailureOf(dir + "/start", loadError("bg.bmp"),
                    "it is a message queue, not a stored picture");
}

// Started with standard error a pipe whose reader has gone: the line
// cannot be written, and the program still ends with its own status, not
// by SIGPIPE.
TEST_F(SetupFailure, BrokenStandardErrorStillEndsWithStatusOne)
{
    copyFile(ZEMBROLT_DATA_DIR "/bg.bmp", dir + "/bg.bmp");
    // The fifo opened both ways gives the shell a reader while it opens
    // the fifo for standard error; then that reader goes.
    RunResult run = runProgram(
        startedAfter("mkfifo fifo && exec 4<>fifo && exec 2>fifo && exec 4<&-"), dir,
        {{"SDL_VIDEODRIVER", "dummy"}}, 300);
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 1);
}

// Whatever the folder that it runs in is called, a set-up failure is one
// line that names it: bytes a terminal would act on are written \xHH (a
// backslash doubled), a path past PATH_MAX is named whole, and a folder
// removed before the start is named as such.
struct FolderName {
    const char* name;
    std::string commands;  // run in the test's folder before the program
    std::string shown;     // the line's path after the test's folder
    bool fromRoot = false; // shown is the whole path, not after the folder
};

void PrintTo(const FolderName& f, std::ostream* out)
{
    *out << f.name;
}

std::string hundred(char c)
{
    return std::string(100, c);
}

std::string deepFolders()
{
    // cd -P: dash would otherwise hand chdir the whole path, past PATH_MAX.
    std::string commands = "for i in $(seq 45); do mkdir " + hundred('d') + " && cd -P " +
                           hundred('d') + " || exit 9; done";
    return commands;
}

std::string deepPath()
{
    std::string path;
    for (int i = 0; i < 45; ++i)
        path += "/" + hundred('d');
    return path;
}

const FolderName folderNames[] = {
    {"Newline", "mkdir \"$(printf 'two\\nlines')\" && cd two*", "/two\\x0alines"},
    {"EscapeSequences", "mkdir \"$(printf 'a\\033[2J\\033]0;title\\007b')\" && cd a*",
     "/a\\x1b[2J\\x1b]0;title\\x07b"},
    {"InvalidUtf8AndDel", "mkdir \"$(printf 'x\\377\\302y\\177z')\" && cd x*",
     "/x\\xff\\xc2y\\x7fz"},
    {"Utf8AndBackslash", "mkdir 'caf\xc3\xa9 \\ k' && cd caf*", "/caf\xc3\xa9 \\\\ k"},
    // A C1 control (CSI) in UTF-8, and overlong forms of '/' and of U+00E9.
    {"Utf8C1ControlAndOverlongForms",
     "mkdir \"$(printf 'p\302\233q\300\257r\340\203\251s')\" && cd p*",
     "/p\\xc2\\x9bq\\xc0\\xafr\\xe0\\x83\\xa9s"},
    // The root's path ends in its slash already.
    {"TheRoot", "cd /", "", true},
    {"PastPathMax", deepFolders(), deepPath()},
    {"RemovedBeforeTheStart", "mkdir gone && cd gone && rmdir ../gone",
     "/gone/bg.bmp (its folder no longer exists)"},
};

class SetupInAFolderNamed : public SetupFailure, public ::testing::WithParamInterface<FolderName> {};

TEST_P(SetupInAFolderNamed, TheLineIsOneLineThatNamesIt)
{
    const FolderName& folder = GetParam();
    RunResult run = runProgram(startedAfter(folder.commands), dir, {{"SDL_VIDEODRIVER", "dummy"}},
                               300);
    // rm copes with a tree deeper than PATH_MAX, which removeTree may not.
    std::string remove = "rm -rf '" + dir + "/" + hundred('d') + "'";
    EXPECT_EQ(std::system(remove.c_str()), 0);
    char* real = realpath(dir.c_str(), nullptr);
    std::string folderPath = std::string(real ? real : dir.c_str());
    std::free(real);
    std::string path = (folder.fromRoot ? "" : folderPath) + folder.shown;
    if (path.find("(its folder") == std::string::npos)
        path += "/bg.bmp";
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "zembrolt: cannot load " + path + ": No such file or directory\n");
}

INSTANTIATE_TEST_SUITE_P(Folders, SetupInAFolderNamed, ::testing::ValuesIn(folderNames),
                         [](const ::testing::TestParamInfo<FolderName>& info) {
                             return std::string(info.param.name);
                         });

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
    // A compositor that WAYLAND_DISPLAY names is named, not "no display",
    // and libwayland says nothing first.
    {"WaylandDisplayWithNoCompositor",
     {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-3997"}},
     "WAYLAND_DISPLAY names wayland-3997, but there is no such socket in /"},
    {"WaylandDisplayAsAPathWithNoCompositor",
     {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", "/nonexistent/wayland-0"}},
     "WAYLAND_DISPLAY names /nonexistent/wayland-0, but there is no such socket; check that the "
     "compositor runs and what WAYLAND_DISPLAY names"},
    {"WaylandDisplayLongerThanASocketsName",
     {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", std::string(120, 'w')}},
     ", whose socket's path in /"},
    // As after su -, in a chroot or a container: SDL's Wayland driver,
    // tried first, has libwayland say that the variable is unset.
    {"RuntimeFolderUnset",
     {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", ""}},
     "no display was found"},
    {"X11ChosenWithNoDisplay",
     {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, ""},
    {"X11ChosenWithAServerThatDoesNotAnswer",
     {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", ":3997"}, {"WAYLAND_DISPLAY", ""}}, ""},
};

// An X display whose socket takes connections and never answers, as a
// stopped X server's or a stuck forwarder's does: the kernel accepts them
// into the listening socket's queue, and nothing reads them.
class SilentDisplay {
public:
    SilentDisplay()
    {
        mkdir("/tmp/.X11-unix", 01777);
        for (int n = 4000 + getpid() % 1000; n < 6000 && listening < 0; ++n) {
            std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
            // Free by both names that the X library tries: the abstract
            // socket first, then the file.
            sockaddr_un abstract{};
            abstract.sun_family = AF_UNIX;
            std::snprintf(abstract.sun_path + 1, sizeof abstract.sun_path - 1, "%s",
                          path.c_str());
            const socklen_t abstractLength =
                socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            bool taken = connect(probe, reinterpret_cast<sockaddr*>(&abstract), abstractLength) == 0;
            close(probe);
            struct stat existing;
            if (taken || lstat(path.c_str(), &existing) == 0)
                continue;
            sockaddr_un file{};
            file.sun_family = AF_UNIX;
            std::snprintf(file.sun_path, sizeof file.sun_path, "%s", path.c_str());
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (bind(fd, reinterpret_cast<sockaddr*>(&file), sizeof file) == 0 && listen(fd, 16) == 0) {
                listening = fd;
                socketPath = path;
                name = ":" + std::to_string(n);
            } else {
                close(fd);
            }
        }
    }
    ~SilentDisplay()
    {
        if (listening >= 0) {
            close(listening);
            unlink(socketPath.c_str());
        }
    }
    int listening = -1;
    std::string socketPath, name;
};

TEST_F(SetupFailure, ADisplayThatNeverAnswersEndsWithOneLine)
{
    putGoodBitmaps();
    SilentDisplay display;
    ASSERT_GE(display.listening, 0) << "no free X display number";
    expectFailure("zembrolt: cannot start SDL video: the X server " + display.name +
                      " does not answer",
                  "choose another display",
                  {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display.name}, {"WAYLAND_DISPLAY", ""}});
}

// No loop runs yet to take a quit request while the display keeps set-up
// waiting: Ctrl+C or SIGTERM ends the program there and then, as the
// signal ends any program, not after the display watch's 10 s.
TEST_F(SetupFailure, AQuitRequestEndsItWhileTheDisplayKeepsItWaiting)
{
    putGoodBitmaps();
    SilentDisplay display;
    ASSERT_GE(display.listening, 0) << "no free X display number";
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        Child child = startProgram(ZEMBROLT_PROGRAM, dir,
                                   {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display.name},
                                    {"WAYLAND_DISPLAY", ""}});
        // Waiting: asleep on the display (its handlers are in before that).
        ASSERT_FALSE(waitForEnd(child, 0.5, 60)) << "it ended instead of waiting on the display";
        kill(child.pid, signal);
        RunResult run = finishProgram(child, 60);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, signal) << run.errors;
        EXPECT_EQ(run.errors, "");
    }
}

// SDL_VIDEODRIVER set but empty, as a script's VAR= leaves it: no driver
// chosen.
TEST_F(SetupFailure, AnEmptyDriverNameChoosesNoDriver)
{
    putGoodBitmaps();
    expectFailureOf(startedAfter("export SDL_VIDEODRIVER=\nexec >output"),
                    "zembrolt: cannot start SDL video: ", "no display was found",
                    {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                     {"XDG_RUNTIME_DIR", dir}, {"TERM", "xterm"}});
    EXPECT_EQ(readFile(dir + "/output"), "");
}

// SDL 3 reads the driver's name from SDL_VIDEO_DRIVER too, and takes a
// list of names in either variable: a driver asked for by that name, or
// in a list, is the user's choice, never refused as a fallback. The other
// SDLs read neither, and fall back on their own or fail with their own
// words.
TEST_F(SetupFailure, ADriverAskedForBySdl3sOwnNameOrInAListIsNotRefused)
{
    putGoodBitmaps();
    for (auto asked : {std::make_pair("", "dummy"), std::make_pair("x11,dummy", "")}) {
        SCOPED_TRACE(std::string(asked.first) + " " + asked.second);
        Child child = startProgram(ZEMBROLT_PROGRAM, dir,
                                   {{"SDL_VIDEODRIVER", asked.first},
                                    {"SDL_VIDEO_DRIVER", asked.second},
                                    {"DISPLAY", ""},
                                    {"WAYLAND_DISPLAY", ""},
                                    {"XDG_RUNTIME_DIR", dir}});
        waitForCpu(child, 0.5, 300);
        RunResult run = finishProgram(child, 0);
        EXPECT_EQ(run.errors.find("\"dummy\" driver shows no window"), std::string::npos)
            << run.errors;
    }
}

class SetupWithoutADisplay : public SetupFailure, public ::testing::WithParamInterface<NoDisplay> {};

TEST_P(SetupWithoutADisplay, EndsWithTheLineThatSaysSo)
{
    putGoodBitmaps();
    auto environment = GetParam().environment;
    // As a desktop session has it, unless the case says otherwise.
    bool runtimeFolderSet = false;
    for (const auto& variable : environment)
        runtimeFolderSet |= variable.first == "XDG_RUNTIME_DIR";
    if (!runtimeFolderSet)
        environment.push_back({"XDG_RUNTIME_DIR", dir});
    // A terminal that classic SDL's terminal drivers would draw on: they
    // leave nothing on standard output before the line.
    environment.push_back({"TERM", "xterm"});
    expectFailureOf(startedAfter("exec >output"), "zembrolt: cannot start SDL video: ",
                    GetParam().reason, environment);
    EXPECT_EQ(readFile(dir + "/output"), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupWithoutADisplay, ::testing::ValuesIn(noDisplays),
                         [](const ::testing::TestParamInfo<NoDisplay>& info) {
                             return std::string(info.param.name);
                         });

// The whole program on the rows that show the one line and the status for
// each kind of file that made an SDL crash, allocate or decode for long;
// bitmap_check holds every row's reason, in the process.
std::vector<BadFile> endToEndRows()
{
    const std::vector<std::string>& names = endToEndBadFileNames();
    std::vector<BadFile> rows;
    for (const std::string& name : names)
        for (const BadFile& bad : badFiles())
            if (bad.name == name)
                rows.push_back(bad);
    if (rows.size() != names.size())
        ADD_FAILURE() << "a row named here is not in the table";
    return rows;
}

class SetupBadBitmap : public SetupFailure, public ::testing::WithParamInterface<BadFile> {};

TEST_P(SetupBadBitmap, AsBackgroundOrSpriteEndsWithItsReason)
{
    for (const char* file : {"bg.bmp", "pleft.bmp"}) {
        SCOPED_TRACE(file);
        putGoodBitmaps();
        writeFile(dir + "/" + file, GetParam().bytes());
        expectFailure(loadError(file), GetParam().reason);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, SetupBadBitmap, ::testing::ValuesIn(endToEndRows()),
                         [](const ::testing::TestParamInfo<BadFile>& info) {
                             return std::string(info.param.name);
                         });

}

// Files that something outside the program holds up, or changes under it
// while it starts. Each start must end on its own, at once: with the
// picture loaded, or refused with the reason, never waiting or loading
// what no check has seen.
class SetupUnderInterference : public SetupFailure {
protected:
    // Runs something in a child of its own, over and over, until stopped.
    pid_t churn(const std::function<void()>& step)
    {
        pid_t parent = getpid();
        pid_t pid = fork();
        if (pid == 0) {
            becomeDisposableChild(parent);
            for (;;)
                step();
        }
        adoptChild(pid);
        return pid;
    }

    // One start of the program, scripted to quit as soon as its first
    // frame is drawn. One that froze (asleep, gaining no CPU time) or ran
    // on is killed, and marked timed out.
    RunResult startOnce()
    {
        writeFile(dir + "/script", "quit 0\nquit 1\n");
        Child child = startProgram(ZEMBROLT_SCRIPTED, dir,
                                   {{"SDL_VIDEODRIVER", "dummy"},
                                    {"ZEMBROLT_SCRIPT", dir + "/script"},
                                    {"ZEMBROLT_TRACE", dir + "/trace"}});
        bool ended = waitForEnd(child, 3, 300);
        RunResult run = finishProgram(child, ended ? 300 : 0);
        run.timedOut = run.timedOut || !ended;
        return run;
    }

    void expectRefusal(const RunResult& run, const char* file, const std::string& reason)
    {
        ASSERT_FALSE(run.timedOut) << "it froze or ran on";
        EXPECT_EQ(run.status, 1) << run.errors;
        EXPECT_EQ(run.errors, loadError(file) + reason + "\n");
    }
};

// As root, /proc/kmsg is a "regular file" of size 0 whose reads wait for
// the kernel's next message; others may not open it.
TEST_F(SetupUnderInterference, AKernelFileThatBlocksIsRefused)
{
    putGoodBitmaps();
    ASSERT_EQ(remove((dir + "/bg.bmp").c_str()), 0);
    ASSERT_EQ(symlink("/proc/kmsg", (dir + "/bg.bmp").c_str()), 0);
    expectRefusal(startOnce(), "bg.bmp",
                  geteuid() == 0
                      ? "it is one of the kernel's files (/proc, /sys), not a stored picture"
                      : "Permission denied");
}

// sysfs files call themselves regular too, with a size of 4096 whatever
// they hold.
TEST_F(SetupUnderInterference, ASysfsFileIsRefused)
{
    const char* sysfs = "/sys/kernel/uevent_seqnum";
    if (access(sysfs, R_OK) != 0)
        GTEST_SKIP() << sysfs << " cannot be read here";
    putGoodBitmaps();
    ASSERT_EQ(remove((dir + "/pleft.bmp").c_str()), 0);
    ASSERT_EQ(symlink(sysfs, (dir + "/pleft.bmp").c_str()), 0);
    expectRefusal(startOnce(), "pleft.bmp",
                  "it is one of the kernel's files (/proc, /sys), not a stored picture");
}

// Another program holds a lease on the file: opening it would wait out the
// kernel's lease-break time (45 s by default).
TEST_F(SetupUnderInterference, AFileUnderALeaseIsRefusedAsBusy)
{
    putGoodBitmaps();
    // The lease's break is announced to its holder with SIGIO, which would
    // end this test.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGIO, &ignore, &before);
    // A write lease, which holds off readers too.
    int held = open((dir + "/bg.bmp").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(fcntl(held, F_SETLEASE, F_WRLCK), 0) << std::strerror(errno);
    RunResult run = startOnce();
    fcntl(held, F_SETLEASE, F_UNLCK);
    close(held);
    sigaction(SIGIO, &before, nullptr);
    expectRefusal(run, "bg.bmp",
                  "it is busy: another program holds a lease on it; try again once it is done");
}

// The sprite's name swapped, as fast as can be, between a good bitmap and
// a fresh named pipe: the name the program checks is not the file it
// reads, unless it reads what it opened.
TEST_F(SetupUnderInterference, ANameSwappedWithAPipeNeverHoldsTheStartUp)
{
    putGoodBitmaps();
    std::string good = dir + "/good.bmp", name = dir + "/pleft.bmp";
    copyFile(ZEMBROLT_DATA_DIR "/pleft.bmp", good);
    pid_t swapper = churn([&] {
        std::string step = dir + "/step";
        // A turn whose link finds a step left over only skips it.
        if (link(good.c_str(), step.c_str()) == 0)
            rename(step.c_str(), name.c_str());
        mkfifo(step.c_str(), 0644);
        rename(step.c_str(), name.c_str());
    });
    int loaded = 0, refused = 0;
    for (int start = 0; start < 40; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        RunResult run = startOnce();
        ASSERT_FALSE(run.timedOut) << "it froze or ran on";
        if (run.status == 0) {
            ++loaded;
            continue;
        }
        ++refused;
        expectRefusal(run, "pleft.bmp", "it is a named pipe, not a regular file");
    }
    killChildGroup(swapper);
    waitpid(swapper, nullptr, 0);
    std::printf("%d starts loaded the sprite, %d found the pipe\n", loaded, refused);
}

// A run-length sprite whose size, depth and compression are rewritten
// while the program starts, between its own and 16383 x 16383 at 32 bits
// (a gigabyte of pixels). The program reads the header once: it loads the
// small picture (classic SDL refuses run-length data) or refuses the large
// one, and never holds or allocates for the large one.
TEST_F(SetupUnderInterference, AHeaderRewrittenDuringTheLoadIsReadOnce)
{
    putGoodBitmaps();
    std::string runs;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; x += 2)
            runs += std::string("\x01", 1) + char(x / 2) + std::string("\x01", 1) + char(y);
        runs += std::string("\0\0", 2);
    }
    std::string small = bmpRunLength8(256, 256, runs + endOfBitmap);
    std::string large = small;
    putU32(large, bmpAt::width, 16383);
    putU32(large, bmpAt::height, 16383);
    putU16(large, bmpAt::bits, 32);
    putU32(large, bmpAt::compression, 0);
    writeFile(dir + "/pleft.bmp", small);
    int file = open((dir + "/pleft.bmp").c_str(), O_WRONLY);
    ASSERT_GE(file, 0);
    std::map<std::string, int> outcomes;
    pid_t rewriter = churn([&] {
        if (pwrite(file, small.data() + bmpAt::width, 16, bmpAt::width) != 16 ||
            pwrite(file, large.data() + bmpAt::width, 16, bmpAt::width) != 16)
            return;
    });
    for (int start = 0; start < 40; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        RunResult run = startOnce();
        ASSERT_FALSE(run.timedOut) << "it froze or ran on";
        // The large image alone would take over a gigabyte.
        EXPECT_LT(run.peakMiB, 600) << run.errors;
        if (run.status != 0) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.errors.rfind(loadError("pleft.bmp"), 0), 0u) << run.errors;
            // SDL's reason when it has allocated for a header that it reads
            // after the check, and finds too little data behind it.
            EXPECT_EQ(run.errors.find("Error reading from datastream"), std::string::npos);
        }
        ++outcomes[run.status == 0 ? "loaded\n" : run.errors.substr(run.errors.find(": ", 12) + 2)];
    }
    for (const auto& outcome : outcomes)
        std::printf("%2d starts: %s", outcome.second, outcome.first.c_str());
    killChildGroup(rewriter);
    waitpid(rewriter, nullptr, 0);
    close(file);
}
