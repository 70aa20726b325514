#pragma once
// Whether the build runs under the address sanitizer, whose stack frames are
// several times larger: recursion limits sized for the stack depend on it.

#if defined(__SANITIZE_ADDRESS__)
#define BRN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRN_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(BRN_ADDRESS_SANITIZER)
constexpr bool kBrnAddressSanitizer = true;
#else
constexpr bool kBrnAddressSanitizer = false;
#endif

// Marks memory a pool holds but has not handed out (or got back), so that a
// stray access shows under the address sanitizer; nothing elsewhere.
#if defined(BRN_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#define BRN_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define BRN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define BRN_POISON(p, n) ((void)(p), (void)(n))
#define BRN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif
