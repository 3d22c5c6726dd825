// SPDX-License-Identifier: MIT
#include "BitmapRuns.h"

#include "BitmapLimits.h"
#include "Reason.h"

// Walks run-length data as SDL's decoder would, without drawing it, and
// refuses data that would keep the decoder busy far longer than its image
// needs (SDL decodes every command and every run it is given, inside the
// image or not), and data that SDL would fail on only after it has
// allocated the image: data that is cut short, or that ends without its
// end-of-bitmap.
bool checkRuns(const unsigned char* data, const BitmapLayout& layout, long long& used,
               std::string& why)
{
    const long long rows = layout.height < 0 ? -layout.height : layout.height;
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
    long long at = 0, decoded = 0;
    for (;;) {
        // Encoded runs, by far the commonest command, in a tight loop of
        // their own; decoded only grows, so the allowance is looked at
        // once they end, with the same outcome as after each one.
        if (size - at >= 2) {
            const unsigned char* command = data + at;
            // A whole command starts before the last byte; two at a time
            // while two fit.
            const unsigned char* const lastByte = data + size - 1;
            while (command + 2 < lastByte && command[0] != 0 && command[2] != 0) {
                decoded += command[0] + command[2];
                command += 4;
            }
            while (command < lastByte && command[0] != 0) {
                decoded += command[0];
                command += 2;
            }
            at = command - data;
        }
        if (decoded > allowedPixels)
            return tooLong();
        if (at == size)
            return stopped("run-length data ends without its end-of-bitmap");
        if (at + 2 > size)
            return stopped("run-length data cut short in the middle of a command");
        int value = data[at + 1];
        at += 2;
        if (value == 1) {
            used = at;
            return true;
        } else if (value == 2) {
            at += 2;
        } else if (value > 2) {
            // Absolute mode: value pixels, padded to a whole 16-bit word.
            long long dataBytes = fourBit ? (value + 1) / 2 : value;
            at += dataBytes + (dataBytes & 1);
            decoded += value;
        }
        if (decoded > allowedPixels)
            return tooLong();
        if (at > size)
            return stopped("run-length data cut short in the middle of a command");
    }
}

bool runsSplitBytes(const unsigned char* data, long long used)
{
    for (long long at = 0; at + 2 <= used;) {
        int count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {
            if (count & 1)
                return true;
        } else if (value == 2) {
            if (at < used && data[at] != 0)
                return true;
            at += 2;
        } else if (value > 2) {
            if (value & 1)
                return true;
            long long dataBytes = (value + 1) / 2;
            at += dataBytes + (dataBytes & 1);
        }
    }
    return false;
}
