// SPDX-License-Identifier: MIT
#include "BitmapLayout.h"

#include "BitmapLimits.h"
#include "BitmapRules.h"

BitmapLayout layoutOf(const BitmapHeader& header)
{
    BitmapLayout layout;
    layout.width = header.width;
    layout.height = header.height;
    layout.bits = header.bits;
    layout.entryBytes = header.entryBytes();
    layout.pixelsAt = header.pixelOffset;

    if (takesMasks(header)) {
        layout.compression = Compression::bitFields;
        for (int i = 0; i < 3; ++i)
            layout.masks[i] = header.masks[i];
    } else if (header.bits == 16) {
        layout.compression = Compression::bitFields;
        layout.masks[0] = 0x7c00, layout.masks[1] = 0x03e0, layout.masks[2] = 0x001f;
    } else if (header.bits == 32) {
        layout.compression = Compression::bitFields;
        layout.masks[0] = 0xff0000, layout.masks[1] = 0x00ff00, layout.masks[2] = 0x0000ff;
    } else {
        layout.compression = header.compression;
    }

    if (header.bits <= 8) {
        layout.paletteSize = 1u << header.bits;
        const long long declared = header.coloursUsed != 0 ? header.coloursUsed : layout.paletteSize;
        // Some writers leave the count at 0 and keep only the colours they
        // use, the pixels right after them: what lies past the pixel data's
        // offset is not palette.
        const long long room = (header.pixelOffset - header.headerEnd()) / layout.entryBytes;
        layout.paletteAt = header.headerEnd();
        layout.paletteInFile = unsigned(declared < room ? declared : room);
    }

    const long long available = header.fileBytes - header.pixelOffset;
    if (header.runLength()) {
        // Moves and absolute runs count by their bytes, as SDL reads them:
        // sdl12-compat reads run-length data a byte at a time, so the bytes
        // are what its time goes on.
        const long long allowedBytes = runLengthAllowedBytes(header.width, header.rows());
        layout.runsGoOn = available > allowedBytes;
        layout.pixelBytes = layout.runsGoOn ? allowedBytes : available;
        layout.pixelBytesInFile = layout.pixelBytes;
        return layout;
    }
    layout.pixelBytes = rowBytes(header) * header.rows();
    layout.pixelBytesInFile = available < layout.pixelBytes ? available : layout.pixelBytes;
    return layout;
}
