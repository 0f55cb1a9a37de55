#include "regional_format.h"

#include <array>

#include "iso_date_time.h"

namespace orvella {

void IsoFormat::appendDateTime(std::u16string& out, std::chrono::sys_seconds instant) const
{
    std::array<char16_t, kIsoDateTimeLength> text{};
    out.append(text.data(), putIsoDateTime(text.data(), instant, u' '));
}

}  // namespace orvella
