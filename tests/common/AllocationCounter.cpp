/*
 * Counts the heap allocations, releases and mutex locks of one thread between arm and a disarm
 * call. It replaces the global operator new and delete and, unless a sanitizer owns the heap, the
 * C heap functions and pthread_mutex_lock for the whole process; each replacement updates a
 * counter and then forwards to the real function. The counters are thread-local, so arming, the
 * measured code and disarming must all run on the same thread.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer brings its own malloc and free, which replacements here would bypass. GCC announces
// it through these macros, Clang through __has_feature.
#define QUIRO_SANITIZER_OWNS_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUIRO_SANITIZER_OWNS_HEAP 1
#endif
#endif

#ifndef QUIRO_SANITIZER_OWNS_HEAP
#define QUIRO_SANITIZER_OWNS_HEAP 0
#endif

#if ! QUIRO_SANITIZER_OWNS_HEAP
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

// glibc's own entry points: the replacements below forward to them directly,
// so that no look-up (which may itself allocate) stands between a caller and
// the heap.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);
    void* __libc_memalign (std::size_t, std::size_t);
}
#endif

namespace
{
// Only the thread that armed the counter counts: the processor starts no
// threads, and JUCE's own background threads must not be charged to it.
// Plain constant-initialised thread_locals of the executable: reading them
// allocates nothing, so the heap functions can use them.
thread_local bool armed = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t releases = 0;
thread_local std::size_t locks = 0;

void countAllocation() noexcept
{
    // Counts the request before its outcome is known, so a failed allocation counts too.
    if (armed)
        ++allocations;
}

void countRelease (const void* p) noexcept
{
    // Freeing null does nothing to the heap, so it is not counted.
    if (armed && p != nullptr)
        ++releases;
}

#if QUIRO_SANITIZER_OWNS_HEAP
void* heapAllocate (std::size_t size) noexcept
{
    return std::malloc (size);
}
void* heapAllocateAligned (std::size_t alignment, std::size_t size) noexcept
{
    // aligned_alloc may reject a size that is not a multiple of the alignment, which is why
    // allocateAligned rounds it up first.
    return std::aligned_alloc (alignment, size);
}
void heapFree (void* p) noexcept
{
    std::free (p);
}
#else
void* heapAllocate (std::size_t size) noexcept
{
    // Going past the malloc replaced below keeps one operator new from being counted twice.
    return __libc_malloc (size);
}
void* heapAllocateAligned (std::size_t alignment, std::size_t size) noexcept
{
    return __libc_memalign (alignment, size);
}
void heapFree (void* p) noexcept
{
    __libc_free (p);
}
#endif

void* allocate (std::size_t size)
{
    countAllocation();

    // operator new must return a non-null pointer even for size zero, where malloc may return
    // null, so at least one byte is requested.
    if (auto* p = heapAllocate (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    countAllocation();

    const auto align = static_cast<std::size_t> (alignment);
    // Rounds up to a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128. Size
    // zero stays zero and is replaced by one full alignment unit below.
    const auto rounded = (size + align - 1) / align * align;

    if (auto* p = heapAllocateAligned (align, rounded == 0 ? align : rounded))
        return p;

    throw std::bad_alloc();
}

// Serves every form of delete, since free also takes blocks from the aligned allocators; the size
// and alignment arguments are not needed.
void release (void* p) noexcept
{
    countRelease (p);
    heapFree (p);
}
} // namespace

void AllocationCounter::arm()
{
    allocations = 0;
    releases = 0;
    locks = 0;
    // Set last, so that counting starts from cleared counters.
    armed = true;
}

AllocationCounter::Counts AllocationCounter::disarmCounts()
{
    // Stops counting first, so nothing done afterwards is charged to the measured code. The
    // counters keep their values until the next arm.
    armed = false;
    Counts counts;
    counts.allocations = allocations;
    counts.releases = releases;
    counts.locks = locks;
    return counts;
}

std::size_t AllocationCounter::disarm()
{
    return disarmCounts().total();
}

bool AllocationCounter::countsCHeapAndLocks() noexcept
{
    // When this is false, the lock count stays zero and direct malloc calls go unseen, so a zero
    // count says nothing about either.
    return ! QUIRO_SANITIZER_OWNS_HEAP;
}

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // Does not go through allocate, whose exception would end the program in a noexcept function;
    // failure comes back as null.
    countAllocation();
    return heapAllocate (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}
void operator delete (void* p) noexcept
{
    release (p);
}
void operator delete[] (void* p) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}

#if ! QUIRO_SANITIZER_OWNS_HEAP
// The C heap, replaced for the whole process; JUCE's HeapBlock (behind
// AudioBuffer and MemoryBlock) allocates here rather than through new.
extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        // Counts as one allocation, whether or not the block moves, and never as a release.
        countAllocation();
        return __libc_realloc (p, size);
    }

    void free (void* p) noexcept
    {
        countRelease (p);
        __libc_free (p);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        countAllocation();

        // A power of two no smaller than a pointer is also a multiple of its size. 24 fails, as 24
        // & 23 is 16. Errors are returned and *result is left untouched.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        if (auto* p = __libc_memalign (alignment, size))
        {
            *result = p;
            return 0;
        }

        return ENOMEM;
    }

    // Looked up on first use: dlsym may call calloc, which needs no lock here.
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        using LockFunction = int (*) (pthread_mutex_t*);
        // Constant-initialised, so this static needs no guard, which could itself take a lock.
        // Threads racing here look up the same function and store the same pointer.
        static std::atomic<LockFunction> next{nullptr};

        auto lock = next.load (std::memory_order_acquire);
        if (lock == nullptr)
        {
            // RTLD_NEXT finds the definition after this one in the search order; a plain call by
            // name would come back here and recurse.
            lock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
            next.store (lock, std::memory_order_release);
        }

        if (armed)
            ++locks;

        return lock (mutex);
    }
}
#endif
