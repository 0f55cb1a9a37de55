#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

// ORVELLA_CHECKED_WRITES (set in debug and sanitizer builds): every write is checked against
// the end of the room reserved for it. Otherwise the cursor is a bare pointer.
namespace orvella::records {

// Where the next byte goes, in room reserved in an OutputBuffer (or a caller's array).
class WriteCursor {
public:
    WriteCursor(char* p, [[maybe_unused]] char* end)
        : m_p(p)
#if ORVELLA_CHECKED_WRITES
          ,
          m_end(end)
#endif
    {
    }

    // The next `n` bytes, to write through a plain pointer (a block copy, a function of the
    // decoder); then at() gives the cursor behind what was written.
    [[nodiscard]] char* take(std::size_t n) const
    {
        check(n);
        return m_p;
    }
    [[nodiscard]] WriteCursor at(char* end) const
    {
        check(static_cast<std::size_t>(end - m_p));
        WriteCursor next = *this;
        next.m_p = end;
        return next;
    }
    char& operator*() const
    {
        return *take(1);
    }
    char& operator[](std::size_t i) const
    {
        return take(i + 1)[i];
    }
    WriteCursor operator++(int)
    {
        const WriteCursor before = *this;
        *this += 1;
        return before;
    }
    WriteCursor& operator+=(std::size_t n)
    {
        check(n);
        m_p += n;
        return *this;
    }
    [[nodiscard]] WriteCursor operator+(std::size_t n) const
    {
        WriteCursor next = *this;
        return next += n;
    }
    [[nodiscard]] char* get() const
    {
        return m_p;
    }

private:
    void check([[maybe_unused]] std::size_t n) const
    {
#if ORVELLA_CHECKED_WRITES
        if (m_p > m_end || static_cast<std::size_t>(m_end - m_p) < n) {
            std::fprintf(stderr, "orvella: a write of %zu bytes overruns the room reserved (%td left)\n", n,
                         m_end - m_p);
            std::abort();
        }
#endif
    }

    char* m_p;
#if ORVELLA_CHECKED_WRITES
    char* m_end;
#endif
};

}  // namespace orvella::records
