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
