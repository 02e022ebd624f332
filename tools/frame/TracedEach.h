#pragma once

// QUILVANE_EACH(M, (A...), (B...), ...): M(A...), M(B...), ... with commas
// between, for TracedCalls.inc's parameters (up to 8 a call).
#define QUILVANE_CAT_(a, b) a##b
#define QUILVANE_CAT(a, b) QUILVANE_CAT_(a, b)
#define QUILVANE_COUNT_(a1, a2, a3, a4, a5, a6, a7, a8, n, ...) n
#define QUILVANE_COUNT(...) QUILVANE_COUNT_(__VA_ARGS__, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define QUILVANE_EACH_1(m, a) m a
#define QUILVANE_EACH_2(m, a, ...) m a, QUILVANE_EACH_1(m, __VA_ARGS__)
#define QUILVANE_EACH_3(m, a, ...) m a, QUILVANE_EACH_2(m, __VA_ARGS__)
#define QUILVANE_EACH_4(m, a, ...) m a, QUILVANE_EACH_3(m, __VA_ARGS__)
#define QUILVANE_EACH_5(m, a, ...) m a, QUILVANE_EACH_4(m, __VA_ARGS__)
#define QUILVANE_EACH_6(m, a, ...) m a, QUILVANE_EACH_5(m, __VA_ARGS__)
#define QUILVANE_EACH_7(m, a, ...) m a, QUILVANE_EACH_6(m, __VA_ARGS__)
#define QUILVANE_EACH_8(m, a, ...) m a, QUILVANE_EACH_7(m, __VA_ARGS__)
#define QUILVANE_EACH(m, ...) QUILVANE_CAT(QUILVANE_EACH_, QUILVANE_COUNT(__VA_ARGS__))(m, __VA_ARGS__)

// A parameter (TYPE, NAME, KIND) as a declaration, as an argument, and as its typed value.
#define QUILVANE_PARAMETER(type, name, kind) type name
#define QUILVANE_ARGUMENT(type, name, kind) name
#define QUILVANE_VALUE(type, name, kind) kind(#name, name)
