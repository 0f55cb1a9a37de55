/*
 * Turns the windows' state into clipboard text in two independent ways. The plain text walks the
 * field table and formats what the boxes already show, decoding nothing. The JSON decodes the
 * given line afresh, checks it when limits are given, and passes it through the record writer into
 * a local buffer.
 */
#include "form/copy_fields.h"

#include <optional>

#include "records/output_buffer.h"
#include "records/record_limits.h"
#include "records/report_writer.h"
#include "text/utf8.h"

namespace orvella::form {
namespace {

// The label with each run of blanks as one blank.
void appendTidied(std::u16string& out, std::u16string_view label)
{
    bool blank = false;
    for (const char16_t c : label) {
        if (c == u' ') {
            blank = true;
            continue;
        }
        // A blank is written only when another character follows: "A   B" gives "A B", trailing
        // blanks vanish, and a leading run leaves one.
        if (blank)
            out += u' ';
        blank = false;
        out += c;
    }
}

}  // namespace

std::u16string fieldsText(const ShownFields& shown)
{
    std::u16string out;
    const auto line = [&out](std::u16string_view label, std::u16string_view value, std::u16string_view unit,
                             std::u16string_view reason) {
        if (value.empty())
            return;
        appendTidied(out, label);
        out += u": ";
        out += value;
        if (!unit.empty()) {
            out += u' ';
            out += unit;
        }
        if (!reason.empty()) {
            out += u"  [";
            out += reason;
            out += u']';
        }
        out += u'\n';
    };
    for (const Field& field : kFields) {
        // The table's order sets the order of the lines; the slot picks the field's text and
        // reason.
        const auto slot = static_cast<std::size_t>(field.slot);
        line(field.label, shown.texts[slot], field.unit, shown.reasons[slot]);
        if (field.reading == Reading::GpsSeconds)
            line(kText3Name, shown.time, {}, {});
    }
    return out;
}

std::string recordJson(std::u16string_view line, const limits::LimitSet* limits)
{
    std::string utf8;
    text::appendUtf8(utf8, line);
    records::LineDecoder decoder;
    const records::LineRecord& record = decoder.decodeUtf8(utf8);
    if (record.outcome == Outcome::NotAFrame)
        return {};
    // Declared outside the branch because where.limits points into it until the record is written.
    std::optional<records::RecordLimits> checker;
    records::LineContext where{"-", 1};
    if (limits) {
        checker.emplace(*limits);
        checker->check(record);
        where.limits = &*checker;
    }
    const auto writer = records::makeWriter(records::Format::Json, limits != nullptr);
    records::OutputBuffer out;
    writer->begin(out);
    writer->write(out, where, record);
    return std::string(out.view());
}

}  // namespace orvella::form
