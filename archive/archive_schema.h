#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "records/record_columns.h"

// The archive's schema, made from the record's columns (records/record_columns.h): one table,
// `frames`, with a typed column for each of them but the limits' states, and two indexes.
namespace orvella::archive {

// PRAGMA user_version of the archives this program writes and reads.
inline constexpr int kSchemaVersion = 1;

// The statements that make the table and its indexes. SQLite keeps each statement's text, and
// an archive is ours only where it holds exactly these texts (archive_file.h), so that within a
// version they never change: version 1's columns stand in the order and on the lines that it
// has always written.
[[nodiscard]] const std::string& schemaStatements();

// The insert of a frame, a parameter for each of kArchived's columns, in their order. A frame
// that is already there (the same station, reception time and line) is left as it is.
[[nodiscard]] std::string insertStatement();

namespace detail {
inline constexpr std::size_t kArchivedCount = [] {
    std::size_t n = 0;
    for (const records::Column& column : records::kColumns)
        if (column.kept != records::Kept::Records)
            ++n;
    return n;
}();
}  // namespace detail

// The record's columns that an archive keeps, in the order the insert binds them.
inline constexpr std::array<records::Column, detail::kArchivedCount> kArchived = [] {
    std::array<records::Column, detail::kArchivedCount> kept{};
    std::size_t n = 0;
    for (const records::Column& column : records::kColumns)
        if (column.kept != records::Kept::Records)
            kept[n++] = column;
    return kept;
}();

}  // namespace orvella::archive
