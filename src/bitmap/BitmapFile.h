// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_BITMAP_FILE_H
#define ZEMBROLT_BITMAP_FILE_H

// One bitmap file, opened once and read by byte range. Nothing outside the
// program can hold it up here: a named pipe, a device, a file of the
// kernel's (/proc, /sys) or a file that another program holds a lease on is
// refused with the reason instead of waited for.

#include <string>

class BitmapFile {
public:
    BitmapFile() {}
    ~BitmapFile();
    BitmapFile(const BitmapFile&) = delete;
    BitmapFile& operator=(const BitmapFile&) = delete;

    // Opens the file by this name, or says why not.
    bool open(const char* name, std::string& why);

    // The file's size when it was opened.
    long long size() const { return bytes; }

    // Reads n bytes from offset at, or says why not: a file that has
    // become shorter since it was opened cannot give them.
    bool readAt(long long at, void* to, long long n, std::string& why);

private:
    // Looks at what was opened, on the same terms as the name.
    bool take(int opened, std::string& why);

    int descriptor = -1;
    long long bytes = 0;
};

#endif
