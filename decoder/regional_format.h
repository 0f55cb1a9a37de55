#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvella {

// The user's regional settings as far as the decoder needs them.
class RegionalFormat {
public:
    virtual ~RegionalFormat() = default;
    // The decimal separator of the voltages; the view lives as long as this object.
    [[nodiscard]] virtual std::u16string_view decimalSeparator() const = 0;
    // Appends the text form of a date and time, to the second, to `out`.
    virtual void appendDateTime(std::u16string& out, std::chrono::sys_seconds instant) const = 0;
    // The same text written at `out`, where it surely fits `room` characters: its length; nullopt
    // where this form is only given by appendDateTime (the default).
    [[nodiscard]] virtual std::optional<std::size_t> putDateTime(char16_t* out, std::size_t room,
                                                                 std::chrono::sys_seconds instant) const
    {
        (void)out, (void)room, (void)instant;
        return std::nullopt;
    }
};

// "." and the ISO form "2011-01-27 00:01:18".
class IsoFormat final : public RegionalFormat {
public:
    [[nodiscard]] std::u16string_view decimalSeparator() const override { return u"."; }
    void appendDateTime(std::u16string& out, std::chrono::sys_seconds instant) const override;
    [[nodiscard]] std::optional<std::size_t> putDateTime(char16_t* out, std::size_t room,
                                                         std::chrono::sys_seconds instant) const override;
};

}  // namespace orvella
