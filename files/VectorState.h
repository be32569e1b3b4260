#pragma once

// Code built for SSE2 alone runs markedly slower on some processors while the upper halves of the
// AVX registers hold something, as libraries with code of their own for such processors may leave
// them. Clearing them before a long run of such code costs nothing where nothing was left.
inline void clearUpperVectorHalves() {
#if defined(__x86_64__) && !defined(__AVX__)
    static const bool hasAvx = __builtin_cpu_supports("avx");
    if (hasAvx) asm volatile("vzeroupper");
#endif
}
