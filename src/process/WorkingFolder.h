// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_WORKING_FOLDER_H
#define ZEMBROLT_WORKING_FOLDER_H

#include <string>

// The path of a file of the folder that the program runs in, as the user
// would look for it: however long the path is, and, for a folder removed
// since the start, the path it had, said to be gone.
std::string whereIs(const char* file);

#endif
