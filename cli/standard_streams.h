#pragma once

namespace orvella::cli {

// Makes the standard streams ready for orvella-decode, once at its start: a closed one gets a
// stand-in that fails as the closed stream would, so that no file opened later takes its
// place; a reader of a pipe that goes away is an error of the write, not a signal; on Windows
// the streams carry bytes, untranslated.
void prepareStandardStreams();

}  // namespace orvella::cli
