#include "form/box_limits.h"

namespace orvella::form {
namespace {

using limits::State;

// Red outranks yellow; of two of a kind the value's own stays first.
int rank(State state)
{
    return limits::isRed(state) ? 2 : limits::isYellow(state) ? 1 : 0;
}

void append(std::u16string& to, std::u16string_view text)
{
    to.append(text.begin(), text.end());
}

void append(std::u16string& to, std::string_view ascii)
{
    for (const char c : ascii)
        to += static_cast<char16_t>(static_cast<unsigned char>(c));
}

// Adds one crossed limit to the box's texts: "below red low 10.5 V" in the tool tip,
// "volts; below red low 10.5" in the description; a count's is named so.
void add(BoxLimit& box, const Field& field, const limits::Check& check, bool count)
{
    if (check.state == State::InLimits)
        return;
    const std::string what = limits::describe(check);
    if (!box.toolTip.empty()) {
        box.toolTip += u"; ";
        box.description += u"; ";
    } else if (!field.unitWord.empty()) {
        append(box.description, field.unitWord);
        box.description += u"; ";
    }
    if (count) {
        box.toolTip += u"count ";
        box.description += u"count ";
    }
    append(box.toolTip, std::string_view(what));
    append(box.description, std::string_view(what));
    if (!count && !field.unit.empty()) {
        box.toolTip += u' ';
        append(box.toolTip, field.unit);
    }
    if (rank(check.state) > rank(box.state))
        box.state = check.state;
}

}  // namespace

std::optional<LimitSign> limitSign(State state)
{
    const bool above = state == State::YellowHigh || state == State::RedHigh;
    if (limits::isRed(state))
        return LimitSign{kRedLimit, above, 2};
    if (limits::isYellow(state))
        return LimitSign{kYellowLimit, above, 1};
    return std::nullopt;
}

BoxLimit checkBox(const limits::Table& table, const limits::Values& values, int slot)
{
    BoxLimit box;
    const Field& field = kFields.at(static_cast<std::size_t>(slot));
    if (const auto key = limits::valueKey(field))
        add(box, field, limits::check(table.at(*key), values.at(*key)), false);
    if (const auto key = limits::countKey(field))
        add(box, field, limits::check(table.at(*key), values.at(*key)), true);
    return box;
}

}  // namespace orvella::form
