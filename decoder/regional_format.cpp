#include "decoder/regional_format.h"

#include "decoder/iso_date_time.h"

namespace orvella {

void IsoFormat::appendDateTime(std::u16string& out, std::chrono::sys_seconds instant) const
{
    // Written in place: a copy from a buffer would first have to wait for its stores.
    const std::size_t size = out.size();
    out.resize(size + kIsoDateTimeLength);
    out.resize(static_cast<std::size_t>(putIsoDateTime(out.data() + size, instant, u' ') - out.data()));
}

std::optional<std::size_t> IsoFormat::putDateTime(char16_t* out, std::size_t room,
                                                  std::chrono::sys_seconds instant) const
{
    if (room < kIsoDateTimeLength)
        return std::nullopt;
    return static_cast<std::size_t>(putIsoDateTime(out, instant, u' ') - out);
}

}  // namespace orvella
