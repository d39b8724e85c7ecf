#pragma once

#include <cstddef>

// Counts heap allocations made on the calling thread while armed. The test binary
// replaces the global operator new to do the counting.
namespace AllocationCounter
{
    void arm();
    std::size_t disarm(); // returns the number of allocations since arm()

    struct Scope
    {
        Scope() { arm(); }
        ~Scope() { count(); }
        std::size_t count()
        {
            if (! done)
            {
                result = disarm();
                done = true;
            }
            return result;
        }

    private:
        std::size_t result = 0;
        bool done = false;
    };
} // namespace AllocationCounter
