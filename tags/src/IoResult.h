// SPDX-License-Identifier: MIT

#pragma once

// The one mapping of the stream errors a load or a save meets to the unit's
// result codes.

#include "platform/io/Streams.h"
#include "tags/id3v2.h"

#include <cstdint>

namespace ravlo::detail {

// Runs `step` and returns its result, or the result code of the stream
// error it raised: idrFileNotFound when the file could not be opened,
// idrReadError, idrWriteError, and idrInOutError for the rest (seek, size,
// sync). `warnings` (read when the error is caught) join the code, and
// `failed` runs first on any error, for the state the caller must undo.
template <typename Step, typename Failed>
std::uint16_t ioResult(Step&& step, const std::uint16_t& warnings, Failed&& failed) {
    try {
        return step();
    } catch (const EFOpenError&) {
        failed();
        return idrFileNotFound | warnings;
    } catch (const EReadError&) {
        failed();
        return idrReadError | warnings;
    } catch (const EWriteError&) {
        failed();
        return idrWriteError | warnings;
    } catch (const EStreamError&) {
        failed();
        return idrInOutError | warnings;
    }
}

// Runs `step`; a stream error it raises leaves the system's error number in
// `into` on its way out, since the result code it becomes says only what
// failed, not why.
template <typename Step> auto keepingSystemError(int& into, Step&& step) {
    try {
        return step();
    } catch (const EStreamError& e) {
        into = e.ErrorCode;
        throw;
    }
}

template <typename Step> std::uint16_t ioResult(Step&& step, const std::uint16_t& warnings = 0) {
    return ioResult(static_cast<Step&&>(step), warnings, [] {});
}

} // namespace ravlo::detail
