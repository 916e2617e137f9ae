// Standard input and output as the process found them at its start.
#pragma once

namespace orvik::app {

struct StandardStreams {
    int input;   // 0, or -1 when it was closed at start
    int output;  // 1, or -1 when it was closed at start
};

// Must run first, before anything opens a descriptor: a closed descriptor 0,
// 1 or 2 is taken by /dev/null so that no socket or file opened later lands on
// it and is mistaken for a standard stream. A closed input or output is
// reported as -1, which makes the transport's start fail as it should.
StandardStreams claimStandardStreams();

}  // namespace orvik::app
