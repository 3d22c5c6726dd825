// SPDX-License-Identifier: MIT
// The documents against what they describe: every test they name exists,
// every row of a table they name is one that the test named runs, and the
// bitmap limits they restate are those of src/bitmap/BitmapLimits.h.

#include "BadBitmaps.h"
#include "bitmap/BitmapLimits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readDocument(const std::string& path)
{
    std::ifstream in(std::string(ZEMBROLT_SOURCE_DIR) + "/" + path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every TEST, TEST_F and TEST_P of the tests and the benchmark, as
// Suite.Test, with the source its rows are in: a TEST or TEST_F's from its
// line to the next test's, a TEST_P's the whole file, since the table of
// its instantiation stands outside it.
std::map<std::string, std::string> definedTests()
{
    namespace fs = std::filesystem;
    static const std::regex test(R"(\bTEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\))");
    std::map<std::string, std::string> tests;
    for (const char* folder : {"/tests", "/bench"})
        for (const auto& entry :
             fs::recursive_directory_iterator(std::string(ZEMBROLT_SOURCE_DIR) + folder)) {
            if (entry.path().extension() != ".cpp")
                continue;
            std::ifstream in(entry.path());
            std::ostringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            std::string last;
            bool parameterised = false;
            size_t from = 0;
            auto keep = [&](size_t to) {
                if (!last.empty())
                    tests[last] = parameterised ? source : source.substr(from, to - from);
            };
            for (std::sregex_iterator at(source.begin(), source.end(), test), end; at != end; ++at) {
                keep(size_t(at->position()));
                last = (*at)[1].str() + "." + (*at)[2].str();
                parameterised = at->str().rfind("TEST_P", 0) == 0;
                from = size_t(at->position());
            }
            keep(source.size());
        }
    return tests;
}

// The rows of a table held in the test's own source: {"Name", ...}.
std::vector<std::string> rowsInSource(const std::string& source)
{
    static const std::regex row(R"(\{\s*"(\w+)\")");
    std::vector<std::string> rows;
    for (std::sregex_iterator at(source.begin(), source.end(), row), end; at != end; ++at)
        rows.push_back((*at)[1]);
    return rows;
}

std::vector<std::string> namesOf(const std::vector<BadFile>& files)
{
    std::vector<std::string> names;
    for (const BadFile& file : files)
        names.push_back(file.name);
    return names;
}

// The rows that each test of a table runs, for the tests whose table
// stands outside their own source; any other test's rows are those that
// its source holds.
std::map<std::string, std::vector<std::string>> tablesOfTests()
{
    return {
        {"BitmapCheck.EveryBadFileIsRefusedWithItsReason", namesOf(badFiles())},
        {"SetupBadBitmap.AsBackgroundOrSpriteEndsWithItsReason", endToEndBadFileNames()},
    };
}

// A row as a document names it, where "…" stands for any run of
// characters.
bool rowMatches(const std::string& pattern, const std::string& name)
{
    static const std::string any = "…";
    std::vector<std::string> pieces;
    for (size_t from = 0;;) {
        const size_t at = pattern.find(any, from);
        pieces.push_back(pattern.substr(from, at == std::string::npos ? at : at - from));
        if (at == std::string::npos)
            break;
        from = at + any.size();
    }
    if (name.compare(0, pieces.front().size(), pieces.front()) != 0)
        return false;
    size_t at = pieces.front().size();
    for (size_t i = 1; i < pieces.size(); ++i) {
        const size_t found = i + 1 == pieces.size()
                                 ? (name.size() >= at + pieces[i].size() &&
                                            name.compare(name.size() - pieces[i].size(),
                                                         pieces[i].size(), pieces[i]) == 0
                                        ? name.size() - pieces[i].size()
                                        : std::string::npos)
                                 : name.find(pieces[i], at);
        if (found == std::string::npos)
            return false;
        at = found + pieces[i].size();
    }
    return pieces.size() > 1 || name.size() == pieces.front().size();
}

const char* const documentsNamingTests[] = {"docs/robustness.md", "CONTRIBUTING.md",
                                            "tests/README.md"};

// A name in backquotes, `Suite.Test` or `Suite.*`, and the rows of its
// table that may follow it in parentheses: (`Row`, `Row…`).
TEST(Documents, NameOnlyTestsAndRowsThatExist)
{
    const std::map<std::string, std::string> defined = definedTests();
    const auto tables = tablesOfTests();
    static const std::regex named(R"(`([A-Z]\w*)\.([A-Z]\w*|\*)`( \((`[^`]+`(, `[^`]+`)*)\))?)");
    static const std::regex row(R"(`([^`]+)`)");
    static const std::regex shortened(R"(`[A-Z]\w*(\.\w*)?…`)");
    int names = 0;
    for (const char* document : documentsNamingTests) {
        SCOPED_TRACE(document);
        const std::string text = readDocument(document);
        // What is left once the names and their rows are read: a shortened
        // name there names no test.
        std::string rest = text;
        for (std::sregex_iterator at(text.begin(), text.end(), named), end; at != end; ++at) {
            rest.replace(size_t(at->position()), size_t(at->length()), size_t(at->length()), ' ');
            const std::string suite = (*at)[1], test = (*at)[2];
            // How the pages write a test's name.
            if (suite == "Suite" && test == "Test")
                continue;
            ++names;
            const std::string name = suite + "." + test;
            if (test == "*") {
                const auto first = defined.lower_bound(suite + ".");
                EXPECT_TRUE(first != defined.end() && first->first.rfind(suite + ".", 0) == 0)
                    << "no test of the suite " << suite;
                continue;
            }
            const auto source = defined.find(name);
            if (source == defined.end()) {
                ADD_FAILURE() << "no test " << name;
                continue;
            }
            if (!(*at)[4].matched)
                continue;
            const auto table = tables.find(name);
            const std::vector<std::string> runs =
                table != tables.end() ? table->second : rowsInSource(source->second);
            const std::string rows = (*at)[4];
            for (std::sregex_iterator r(rows.begin(), rows.end(), row); r != end; ++r) {
                const std::string pattern = (*r)[1];
                bool held = false;
                for (const std::string& candidate : runs)
                    held = held || rowMatches(pattern, candidate);
                EXPECT_TRUE(held) << name << " runs no row " << pattern;
            }
        }
        for (std::sregex_iterator at(rest.begin(), rest.end(), shortened), end; at != end; ++at)
            ADD_FAILURE() << "a shortened name, " << at->str() << ": write the test's whole name";
    }
    EXPECT_GT(names, 0) << "no test named at all: the pattern no longer reads the pages";
}

// A test is found from its name: each suite of FooTest.cpp is Foo or
// begins with it (FooLost, FooDeathTest), as its CTest test is foo.
TEST(Documents, EverySuiteIsNamedForItsFile)
{
    namespace fs = std::filesystem;
    static const std::regex test(R"(\bTEST(?:_F|_P)?\(\s*(\w+)\s*,)");
    int files = 0;
    for (const char* folder : {"/tests", "/bench"})
        for (const auto& entry :
             fs::recursive_directory_iterator(std::string(ZEMBROLT_SOURCE_DIR) + folder)) {
            const std::string name = entry.path().filename().string();
            const size_t end = name.rfind("Test.cpp");
            if (end == std::string::npos || end + 8 != name.size())
                continue;
            ++files;
            const std::string stem = name.substr(0, end);
            std::ifstream in(entry.path());
            std::ostringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            for (std::sregex_iterator at(source.begin(), source.end(), test), last; at != last; ++at)
                EXPECT_EQ((*at)[1].str().rfind(stem, 0), 0u)
                    << "the suite " << (*at)[1] << " in " << entry.path().string()
                    << " does not begin with " << stem;
        }
    EXPECT_GT(files, 0) << "no test file found";
}

// 12582912 as 12,582,912.
std::string withCommas(long long number)
{
    std::string digits = std::to_string(number);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    return digits;
}

long long withoutCommas(std::string figure)
{
    figure.erase(std::remove(figure.begin(), figure.end(), ','), figure.end());
    return std::stoll(figure);
}

// The document's text with its lines joined, and the manual page's
// multiplication sign as it shows.
std::string joined(const std::string& document)
{
    std::string text = readDocument(document);
    std::replace(text.begin(), text.end(), '\n', ' ');
    for (size_t at; (at = text.find("\\(mu")) != std::string::npos;)
        text.replace(at, 4, "×");
    return text;
}

// The bound as a document states it, width × height: their product is the
// program's largest image.
void expectLargestImage(const std::string& text, const std::string& before)
{
    const std::regex stated(before + R"((\d+) ?× ?(\d+) pixels)");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(text, found, stated)) << "no \"" << before << "W × H pixels\"";
    EXPECT_EQ(std::stoll(found[1]) * std::stoll(found[2]), largestImagePixels)
        << found[0] << " is not the bound of " << largestImagePixels << " pixels";
}

void expectFigure(const std::string& text, const std::string& pattern, long long figure)
{
    const std::regex stated(pattern);
    std::smatch found;
    ASSERT_TRUE(std::regex_search(text, found, stated)) << "nothing like " << pattern;
    EXPECT_EQ(withoutCommas(found[1]), figure) << found[0];
}

// README.md, docs/robustness.md's "The bound" and the manual page restate
// the limits of src/bitmap/BitmapLimits.h by hand.
TEST(Documents, RestateTheBitmapLimitsAsTheyAre)
{
    // Each allowance: so much a pixel and a row, and a constant.
    const long long bytesBase = runLengthAllowedBytes(0, 0);
    const long long bytesPerRow = runLengthAllowedBytes(0, 1) - bytesBase;
    const long long bytesPerPixel = runLengthAllowedBytes(1, 1) - runLengthAllowedBytes(0, 1);
    const long long pixelsBase = runLengthAllowedPixels(0, 0);
    const long long pixelsPerRow = runLengthAllowedPixels(0, 1) - pixelsBase;
    const long long pixelsPerPixel = runLengthAllowedPixels(1, 1) - runLengthAllowedPixels(0, 1);
    {
        SCOPED_TRACE("docs/robustness.md");
        const std::string text = joined("docs/robustness.md");
        expectLargestImage(text, R"(\*\*The bound\*\* is )");
        expectFigure(text, R"(\*\*The bound\*\* is \d+ × \d+ pixels \(([\d,]+)\))",
                     largestImagePixels);
        const std::string rest =
            ", at most " + withCommas(widestImage) + " pixels a row and " +
            withCommas(tallestImage) + " rows; run-length data may take at most " +
            std::to_string(bytesPerPixel) + " bytes a pixel and " + std::to_string(bytesPerRow) +
            " a row, plus " + std::to_string(bytesBase) + ", and decode at most " +
            (pixelsPerPixel == 1 ? std::string("the pixels")
                                 : std::to_string(pixelsPerPixel) + " times the pixels") +
            " plus " + std::to_string(pixelsPerRow) + " a row, plus " +
            std::to_string(pixelsBase) + ".";
        EXPECT_NE(text.find(withCommas(largestImagePixels) + ")" + rest), std::string::npos)
            << "the bound does not go on: " << rest;
    }
    {
        SCOPED_TRACE("packaging/zembrolt.6");
        const std::string text = joined("packaging/zembrolt.6");
        expectLargestImage(text, "at most ");
        expectFigure(text, R"(at most \d+×\d+ pixels \(([\d,]+)\))", largestImagePixels);
        expectFigure(text, R"(rows of at most ([\d,]+) pixels)", widestImage);
        expectFigure(text, R"(and at most ([\d,]+) rows)", tallestImage);
    }
    {
        SCOPED_TRACE("README.md");
        const std::string text = joined("README.md");
        expectLargestImage(text, "up to ");
        expectFigure(text, R"(larger than the program takes \(([\d,]+) pixels\))",
                     largestImagePixels);
    }
}

}
