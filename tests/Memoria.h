#pragma once

#include <cstddef>

#if defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define VELORA_MEMORIA_ASAN 1
#  endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#  define VELORA_MEMORIA_ASAN 1
#endif

#if defined(VELORA_MEMORIA_ASAN)
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

// The bytes the process's allocator holds for it right now (blocks in use, mapped ones included), for tests
// that show a reader's memory does not grow with its file. Under AddressSanitizer its own allocator counts.
inline size_t bytesReservadosAhora()
{
#if defined(VELORA_MEMORIA_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}
