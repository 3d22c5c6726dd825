// SPDX-License-Identifier: MIT
#include "RunsInRows.h"

namespace {

class RowWriter {
public:
    RowWriter(const BitmapLayout& layout, std::vector<unsigned char>& out)
        : width(layout.width), rows(layout.rows()), out(out)
    {
    }

    // How many of count pixels from the current column fit in the row.
    long long fitting(long long count) const
    {
        const long long room = width - column;
        return count < room ? count : room;
    }

    // count pixels of one colour; count fits the row.
    void run(long long count, unsigned char index)
    {
        if (count <= 0)
            return;
        put(count, index);
        column += count;
    }

    // count pixels of the colours pixel(i) gives; count fits the row. An
    // absolute run has at least three pixels: fewer are runs of one.
    template <class Pixel>
    void absolute(long long count, Pixel pixel)
    {
        if (count <= 0)
            return;
        if (count < 3) {
            for (long long i = 0; i < count; ++i)
                put(1, pixel(i));
        } else {
            put(0, count);
            for (long long i = 0; i < count; ++i)
                out.push_back(pixel(i));
            if (count & 1)
                out.push_back(0);
        }
        column += count;
    }

    // Ends the row; false once the image's top is reached.
    bool endOfLine()
    {
        put(0, 0);
        column = 0;
        return ++row < rows;
    }

    // Moves right and up; false once the image's top is reached.
    bool move(long long right, long long up)
    {
        right = fitting(right);
        if (row + up >= rows)
            return false;
        if (right > 0 || up > 0) {
            put(0, 2);
            put(right, up);
        }
        column += right;
        row += up;
        return true;
    }

    void endOfBitmap() { put(0, 1); }

private:
    void put(long long first, long long second)
    {
        out.push_back((unsigned char)first);
        out.push_back((unsigned char)second);
    }

    const long long width, rows;
    long long column = 0, row = 0;
    std::vector<unsigned char>& out;
};

}

void runsInRows(const unsigned char* data, long long used, const BitmapLayout& layout,
                std::vector<unsigned char>& out)
{
    const bool fourBit = layout.compression == Compression::runLength4;
    RowWriter rows(layout, out);
    // The walk follows checkRuns, which has seen that every command is
    // whole and that the data ends in its end-of-bitmap.
    for (long long at = 0; at + 2 <= used;) {
        const int count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {
            const long long kept = rows.fitting(count);
            // A 4-bit run alternates the byte's two pixels, high first.
            const int high = fourBit ? value >> 4 : value, low = fourBit ? value & 15 : value;
            if (high == low || kept == 1)
                rows.run(kept, (unsigned char)high);
            else
                rows.absolute(kept, [=](long long i) { return (unsigned char)(i & 1 ? low : high); });
        } else if (value == 0) {
            if (!rows.endOfLine())
                break;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (!rows.move(data[at], data[at + 1]))
                break;
            at += 2;
        } else {
            const long long bytes = fourBit ? (value + 1) / 2 : value;
            const unsigned char* pixels = data + at;
            rows.absolute(rows.fitting(value), [=](long long i) {
                return (unsigned char)(fourBit ? (i & 1 ? pixels[i / 2] & 15 : pixels[i / 2] >> 4)
                                               : pixels[i]);
            });
            at += bytes + (bytes & 1);
        }
    }
    rows.endOfBitmap();
}
