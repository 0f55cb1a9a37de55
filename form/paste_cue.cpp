/*
 * Builds the cue in two stages: the outcome chooses the opening words, then a red and a yellow
 * list may be appended from the limit states. Field labels in both stages go through the same
 * blank-tidying helper, and counts are widened from ASCII digits.
 */
#include "form/paste_cue.h"

namespace orvella::form {
namespace {

void append(std::u16string& to, std::string_view ascii)
{
    // Going through unsigned char keeps a byte from 0x80 up from being sign-extended where char is
    // signed.
    for (const char c : ascii)
        to += static_cast<char16_t>(static_cast<unsigned char>(c));
}

// A label with its runs of blanks as one blank, none at the ends.
void appendTidied(std::u16string& to, std::u16string_view label)
{
    bool blank = false;
    bool started = false;
    for (const char16_t c : label) {
        if (c == u' ') {
            // A blank is only noted here and written once another character follows, so trailing
            // blanks vanish; before the first character nothing is noted. "  A   B " becomes "A
            // B".
            blank = started;
            continue;
        }
        if (blank)
            to += u' ';
        to += c;
        blank = false;
        started = true;
    }
}

}  // namespace

std::u16string pasteCue(const BeaconValues& run, std::u16string_view time, std::size_t length,
                        const std::array<limits::State, kSlotCount>* states)
{
    std::u16string cue;
    switch (run.outcome) {
    case Outcome::Full:
        cue = u"Decoded: ";
        cue += time;
        break;
    case Outcome::NoHousekeeping:
        cue = u"Decoded without housekeeping: ";
        cue += time;
        cue += u"; the voltages and temperatures keep their values";
        break;
    case Outcome::NotAFrame:
        cue = u"Not a beacon line: ";
        append(cue, std::to_string(length));
        cue += u" characters, not ";
        append(cue, std::to_string(kFrameLength));
        cue += u" starting with F; the boxes keep their values";
        break;
    case Outcome::Stopped:
        // The field after the last one set held no number, or the time of the last did not
        // fit: the boxes after the last one set keep their values.
        if (run.fieldsSet == 0) {
            cue = u"Decoding stopped at the first field; the boxes keep their values";
        } else {
            cue = u"Decoding stopped after ";
            // The zero case is handled above, so the subtraction cannot wrap; with 3 fields set
            // this names kFields[2].
            appendTidied(cue, kFields[run.fieldsSet - 1].label);
            cue += u"; the boxes after it keep their values";
        }
        break;
    }
    if (!states || run.fieldsSet == 0)
        return cue;
    for (const bool red : {true, false}) {
        // Names are gathered apart because their count is written before them.
        std::u16string names;
        int count = 0;
        // Covers all fields, even after a run that stopped early.
        for (std::size_t i = 0; i < kFields.size(); ++i) {
            const limits::State state = (*states)[i];
            if (red ? !limits::isRed(state) : !limits::isYellow(state))
                continue;
            if (count++ > 0)
                names += u", ";
            appendTidied(names, kFields[i].label);
        }
        if (count == 0)
            continue;
        cue += u"; ";
        append(cue, std::to_string(count));
        cue += red ? u" red: " : u" yellow: ";
        cue += names;
    }
    return cue;
}

}  // namespace orvella::form
