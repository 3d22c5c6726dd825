// SPDX-License-Identifier: MIT
#include "BitmapStream.h"

#include <cstring>

namespace {

BitmapStreamState& stateOf(SDL_RWops* stream)
{
    return *static_cast<BitmapStreamState*>(stream->hidden.unknown.data1);
}

int seekIn(SDL_RWops* stream, int offset, int whence)
{
    // The state's position is the only one there is: this seek moves it and readFrom goes on from
    // it.
    BitmapStreamState& state = stateOf(stream);
    const long long from = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? state.at
                           : whence == RW_SEEK_END ? state.copy->size
                                                   : -1;
    const long long to = from + offset;
    // The end itself is a valid place. An unknown whence comes here as -1 and is refused whatever
    // the offset; a refused seek leaves state.at as it was.
    if (from < 0 || to < 0 || to > state.copy->size) {
        SDL_SetError("cannot seek there in the bitmap");
        return -1;
    }
    state.at = to;
    return int(to);
}

int readFrom(SDL_RWops* stream, void* into, int size, int count)
{
    BitmapStreamState& state = stateOf(stream);
    if (size <= 0 || count <= 0 || state.failed)
        return 0;
    const BitmapCopy& copy = *state.copy;
    long long wanted = (long long)size * count;
    // Only whole items are given: with 10 bytes left, 3 items of 4 bytes become 8 bytes, and the
    // call returns 2.
    if (wanted > copy.size - state.at)
        wanted = (copy.size - state.at) / size * size;
    unsigned char* to = static_cast<unsigned char*>(into);
    const long long held = (long long)copy.bytes.size();
    // Each pass serves one stretch: the bytes in memory, then the file's, then zeros up to
    // copy.size. With 54 bytes held, a read of 100 at 50 takes 4 from memory and asks the file for
    // up to 96.
    for (long long left = wanted; left > 0;) {
        long long n = left;
        if (state.at < held) {
            n = n < held - state.at ? n : held - state.at;
            std::memcpy(to, copy.bytes.data() + state.at, size_t(n));
        } else if (state.at < held + copy.fromFile) {
            const long long inFile = state.at - held;
            n = n < copy.fromFile - inFile ? n : copy.fromFile - inFile;
            if (!state.file->readAt(copy.fileAt + inFile, to, n, state.why)) {
                // Set for good: every later read gives 0, even after a seek that succeeds.
                state.failed = true;
                SDL_SetError("%s", state.why.c_str());
                return 0;
            }
        } else {
            // The last row's padding, which the file may lack.
            std::memset(to, 0, size_t(n));
        }
        to += n;
        state.at += n;
        left -= n;
    }
    return int(wanted / size);
}

int writeTo(SDL_RWops*, const void*, int, int)
{
    SDL_SetError("the bitmap stream is read-only");
    return -1;
}

int closeStream(SDL_RWops* stream)
{
    // Only SDL's own structure goes; the state stays with the caller, who can still read failed
    // and why.
    SDL_FreeRW(stream);
    return 0;
}

}

SDL_RWops* openBitmapStream(BitmapStreamState& state)
{
    SDL_RWops* stream = SDL_AllocRW();
    if (stream == nullptr)
        return nullptr;
    stream->seek = seekIn;
    stream->read = readFrom;
    stream->write = writeTo;
    stream->close = closeStream;
    // state.at and state.failed are not reset here, so a state used before goes on as it was left.
    stream->hidden.unknown.data1 = &state;
    return stream;
}
