// The feeds of a build without them (the Windows one): --influx is refused.
#include "cli/feed.h"

namespace orvella::cli {

bool feedsBuilt()
{
    return false;
}

std::string influxApi(std::string_view, std::string& why)
{
    why = "this build has no InfluxDB feed";
    return {};
}

std::string postgresConninfoError(const std::string&)
{
    return "this build has no PostgreSQL feed";
}

std::unique_ptr<Feed> openPostgresFeed(const PostgresSettings&, std::string& why)
{
    why = "this build has no PostgreSQL feed";
    return nullptr;
}

std::unique_ptr<Feed> openInfluxFeed(const InfluxSettings&, std::string& why)
{
    why = "this build has no InfluxDB feed";
    return nullptr;
}

}  // namespace orvella::cli
