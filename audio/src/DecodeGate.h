// SPDX-License-Identifier: MIT

#pragma once

// A gate for tests that run a program on the library and need a decode held
// in its middle (a stop request must find a file still in flight), however
// quick the machine. LIBBASS_DECODE_GATE names a FIFO: the process's first
// block request opens it for reading, which waits until the test opens it
// for writing (so the test knows a decode is under way), and then waits
// until the test closes it again. Every other request passes at once; so do
// all of them without the variable.

namespace ravlo::audio {

void PassDecodeGate();

} // namespace ravlo::audio
