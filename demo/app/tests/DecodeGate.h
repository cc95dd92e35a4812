// SPDX-License-Identifier: MIT

#pragma once

// Holds the decoding of one file where the test wants it. The renderer calls
// the audio library through the functions it bound at start-up; the gate
// puts wrappers in their place that watch the file's decoding handle and,
// while the gate is held, keep its next block request waiting until the test
// releases it. The state a test needs ("in the middle of decoding") is then
// a fact the test made, whatever the machine's speed.
//
// One gate at a time. Install it after the window is made: the window's
// start-up binds the functions anew.

#include <QString>
#include <functional>

namespace ravlo::demotest {

class DecodeGate {
public:
    explicit DecodeGate(const QString& fileName);
    // Opens the gate, so a held render runs on to its end; the wrappers stay
    // bound (a worker may be calling through them) and only forward.
    ~DecodeGate();
    DecodeGate(const DecodeGate&) = delete;
    DecodeGate& operator=(const DecodeGate&) = delete;

    // Any thread. From now on the file's next block request waits until
    // Release (or the gate's end).
    void Hold();
    void Release();
    // A decode of the file waits at the gate.
    bool Waiting() const;
    // The file's decoding handle is open: made and not yet freed.
    bool Decoding() const;
    // Block requests of the file so far.
    int Blocks() const;
    // Runs once, on the decoding thread, at the file's first block request,
    // before that request is served.
    void AtFirstBlock(std::function<void()> action);
};

} // namespace ravlo::demotest
