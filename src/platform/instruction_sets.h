// The mark of a function compiled once per instruction set: for x86-64-v3
// (AVX2, BMI1, BMI2, POPCNT), for POPCNT alone and for the base set, with
// every call inside it inlined so that the whole body gets the newer
// instructions. The program picks the copy the processor can run when it
// loads (GCC's target_clones, resolved by the dynamic loader).
//
// An attribute cannot come from a constant or a template, hence the macro.
// The ThreadSanitizer build gets one plain copy: the loader runs the copy
// selectors before the sanitizer's runtime is ready, and the sanitizer's
// instrumentation of them crashes the program.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define TARVESK_INSTRUCTION_SET_COPIES
#else
#define TARVESK_INSTRUCTION_SET_COPIES [[gnu::target_clones("arch=x86-64-v3", "popcnt", "default"), gnu::flatten]]
#endif
