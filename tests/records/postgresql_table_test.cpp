// docs/postgresql.sql against the record's columns: the table that the CSV is loaded into has
// the CSV's columns in its order (HEADER match refuses any other), each typed as PostgreSQL
// reads the CSV's text of that kind, NOT NULL where every record has a value.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "records/record_columns.h"

namespace orvella::records {
namespace {

struct TableColumn {
    std::string name;
    std::string definition;  // the type and constraints, single-spaced
    friend bool operator==(const TableColumn&, const TableColumn&) = default;
};
std::ostream& operator<<(std::ostream& out, const TableColumn& column)
{
    return out << column.name << " " << column.definition;
}

// The columns of the first CREATE TABLE in `sql`, its comments left out.
std::vector<TableColumn> columnsOf(const std::string& sql)
{
    std::string text;
    std::istringstream lines(sql);
    for (std::string line; std::getline(lines, line);)
        text += line.substr(0, line.find("--")) + ' ';
    const std::size_t open = text.find('(', text.find("CREATE TABLE"));
    const std::size_t close = text.find(");", open);
    if (open == std::string::npos || close == std::string::npos)
        return {};
    std::vector<TableColumn> columns;
    std::istringstream entries(text.substr(open + 1, close - open - 1));
    for (std::string entry; std::getline(entries, entry, ',');) {
        std::istringstream words(entry);
        TableColumn column;
        words >> column.name;
        for (std::string word; words >> word;)
            column.definition += (column.definition.empty() ? "" : " ") + word;
        columns.push_back(column);
    }
    return columns;
}

// The type PostgreSQL gives the CSV's text of each kind: the times with their zone, but the
// window's instant, which is GPS time, without one.
std::string postgresTypeOf(ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
        return "text";
    case ColumnType::Boolean:
        return "boolean";
    case ColumnType::Integer:
        return "integer";
    case ColumnType::BigInteger:
        return "bigint";
    case ColumnType::Number:
        return "double precision";
    case ColumnType::UtcTime:
        return "timestamptz";
    case ColumnType::GpsTime:
        return "timestamp";
    }
    return "?";
}

TEST(PostgreSqlTable, HasTheCsvColumnsInTheirOrder)
{
    std::ifstream file(ORVELLA_POSTGRESQL_TABLE);
    ASSERT_TRUE(file) << ORVELLA_POSTGRESQL_TABLE;
    std::stringstream sql;
    sql << file.rdbuf();

    // The CSV without --limits: every column but the archive's own and the limits' states.
    std::vector<TableColumn> expected;
    for (const Column& column : kColumns)
        if (column.kept == Kept::Everywhere)
            expected.push_back(
                {std::string(column.key),
                 postgresTypeOf(column.type) + (column.presence == Presence::Always ? " NOT NULL" : "")});
    EXPECT_EQ(columnsOf(sql.str()), expected);
}

}  // namespace
}  // namespace orvella::records
