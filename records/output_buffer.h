#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "records/write_cursor.h"

namespace orvella::records {

// A growable byte buffer that is written through a pointer: reserve room, write, commit.
class OutputBuffer {
public:
    // Room for `n` more bytes, which ends where the cursor's writes must stay; write there,
    // then commit() the cursor behind the last byte.
    WriteCursor reserve(std::size_t n)
    {
        if (m_capacity - m_size < n)
            grow(n);
        char* p = m_data.get() + m_size;
        return {p, p + n};
    }
    void commit(WriteCursor end) { m_size = static_cast<std::size_t>(end.get() - m_data.get()); }
    void append(std::string_view text)
    {
        if (text.empty())
            return;
        std::memcpy(reserve(text.size()).take(text.size()), text.data(), text.size());
        m_size += text.size();
    }

    [[nodiscard]] std::string_view view() const { return {m_data.get(), m_size}; }
    [[nodiscard]] std::size_t size() const { return m_size; }
    void clear() { m_size = 0; }

private:
    void grow(std::size_t n)
    {
        const std::size_t capacity = std::max(m_capacity * 2, m_size + n + 4096);
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (m_size > 0)
            std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

}  // namespace orvella::records
