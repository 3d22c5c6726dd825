// SPDX-License-Identifier: MIT
// The doubles of the fall on a 32-bit x86 CPU without SSE2.

#if defined(__i386__) && defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ == 2
#include <fpu_control.h>

namespace {

// The x87 unit rounds to a 64-bit significand by default, so a sum or a
// product held in a register is not the double that the frame trace is made
// of (0.001 added 400 times would give 0.40000000000000002, not
// 0.4000000000000003). Narrow the unit to double precision once, before
// main runs; nothing changes it afterwards. Priority 101, the first that a
// program may use, runs it before every default-priority constructor and
// every dynamic initialiser of the program, in whatever order the objects
// are linked. This unit is linked as an object, never from an archive, so the
// setting is kept although nothing calls it.
__attribute__((constructor(101))) void useDoublePrecision()
{
    fpu_control_t control;
    _FPU_GETCW(control);
    control = (control & ~_FPU_EXTENDED) | _FPU_DOUBLE;
    _FPU_SETCW(control);
}

}
#endif
