// SPDX-License-Identifier: MIT
#include "BitmapRuns.h"

#include "BitmapLimits.h"
#include "Reason.h"

// Walks run-length data as SDL's decoder would, without drawing it, and
// refuses data that would keep the decoder busy far longer than its image
// needs (SDL decodes every command and every run it is given, inside the
// image or not), and data that SDL would fail on only after it has
// allocated the image: data that is cut short, or that ends without its
// end-of-bitmap. Runs and moves past the end of a row are taken: encoders
// write them (runsInRows drops their pixels).
bool checkRuns(const unsigned char* data, const BitmapLayout& layout, long long& used,
               bool& inRows, std::string& why)
{
    const long long rows = layout.rows();
    const long long allowedPixels = runLengthAllowedPixels(layout.width, rows);
    const bool fourBit = layout.compression == Compression::runLength4;
    const long long size = layout.pixelBytes;
    auto tooLong = [&] {
        return refuse(why, reason("run-length data far longer than its ", layout.width, " x ",
                                  rows, " pixels need"));
    };
    // What stops the walk at the end of what was read: data that goes on
    // past it is far too long, and data that ends there is unfinished.
    auto stopped = [&](const char* unfinished) {
        return layout.runsGoOn ? tooLong() : refuse(why, unfinished);
    };
    // column is where the next pixel goes in its row; it only grows
    // between ends of line, so one look after each tight loop is enough.
    long long at = 0, decoded = 0, column = 0;
    inRows = true;
    for (;;) {
        // Encoded runs and moves, the commands that long data is made of,
        // each in a tight loop of its own. decoded only grows, and moves
        // leave it as it is, so the allowance is looked at once they end,
        // with the same outcome as after each one. A move cut short is
        // left to the steps below.
        while (at + 2 <= size && data[at] != 0) {
            decoded += data[at];
            column += data[at];
            at += 2;
        }
        while (at + 4 <= size && data[at] == 0 && data[at + 1] == 2) {
            column += data[at + 2];
            at += 4;
        }
        inRows = inRows && column <= layout.width;
        if (at + 2 <= size && data[at] != 0)
            continue;
        if (decoded > allowedPixels)
            return tooLong();
        if (at == size)
            return stopped("run-length data ends without its end-of-bitmap");
        if (at + 2 > size)
            return stopped("run-length data cut short in the middle of a command");
        int value = data[at + 1];
        at += 2;
        if (value == 0) {
            column = 0;
        } else if (value == 1) {
            used = at;
            return true;
        } else if (value == 2) {
            // A move cut short is left to the checks below.
            if (at + 2 <= size)
                column += data[at];
            at += 2;
        } else {
            // Absolute mode: value pixels, padded to a whole 16-bit word.
            long long dataBytes = fourBit ? (value + 1) / 2 : value;
            at += dataBytes + (dataBytes & 1);
            decoded += value;
            column += value;
        }
        inRows = inRows && column <= layout.width;
        if (decoded > allowedPixels)
            return tooLong();
        if (at > size)
            return stopped("run-length data cut short in the middle of a command");
    }
}
