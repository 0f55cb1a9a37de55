#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_columns.h"

// The archive's schema, made from the record's columns (records/record_columns.h): the table
// `frames`, with a typed column for each of them but the limits' states, its indexes, and the
// view `beacons`.
namespace orvella::archive {

// PRAGMA user_version of the archives this program writes and reads.
inline constexpr int kSchemaVersion = 2;

// One object of the schema: a table, an index, a view, and the statement that makes it.
struct SchemaObject {
    std::string_view type;  // "table", "index", "view"
    std::string name;
    std::string sql;  // without its semicolon
};

// The objects of an archive of kSchemaVersion, one entry each, in the order they are made. A
// new archive and an upgraded one are both made from this list. SQLite keeps each statement's
// text, and an archive is ours only where it holds exactly these texts (archive_file.h).
[[nodiscard]] const std::vector<SchemaObject>& schemaObjects();
// Their statements, each ended by ";\n".
[[nodiscard]] const std::string& schemaStatements();

// The statements of an archive of version 1, as it has always made them: such an archive is
// read as it is, and upgraded where it is written to.
[[nodiscard]] std::string_view version1Statements();
// What the upgrade from version 1 runs before it makes the objects of schemaObjects(): version
// 1's indexes dropped and its table renamed to kVersion1Table, from which the frames are then
// read and added again.
inline constexpr std::string_view kVersion1Table = "frames_version1";
[[nodiscard]] std::string_view upgradeFromVersion1Statements();

// The insert of a frame, a parameter for each column of insertedColumns(), in its order (the
// frame's key first). A frame with a key that is already there is left out: the writer then
// looks whether it is the same frame.
[[nodiscard]] std::string insertStatement();
// The columns that insertStatement() binds, in order: "key", the archived record columns, with
// "prefix" (the line's text before its beacon line) just before "frame".
[[nodiscard]] const std::vector<std::string_view>& insertedColumns();

namespace detail {
// The look angles are the records' alone: they depend on the station's location given to one
// run, not on the frame.
constexpr bool isArchived(const records::Column& column)
{
    return column.kept != records::Kept::Records;
}
inline constexpr std::size_t kArchivedCount = [] {
    std::size_t n = 0;
    for (const records::Column& column : records::kColumns)
        if (isArchived(column))
            ++n;
    return n;
}();
}  // namespace detail

// The record's columns that an archive keeps, in the order the insert binds them.
inline constexpr std::array<records::Column, detail::kArchivedCount> kArchived = [] {
    std::array<records::Column, detail::kArchivedCount> kept{};
    std::size_t n = 0;
    for (const records::Column& column : records::kColumns)
        if (detail::isArchived(column))
            kept[n++] = column;
    return kept;
}();

}  // namespace orvella::archive
