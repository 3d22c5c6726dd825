// SPDX-License-Identifier: MIT
#ifndef ZEMBROLT_TESTS_EARLY_INIT_H
#define ZEMBROLT_TESTS_EARLY_INIT_H

// 0.001 added 400 times to 0.0 by a dynamic initialiser (EarlyInit.cpp).
extern const double earlySum;

#endif
