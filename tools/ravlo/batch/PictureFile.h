#pragma once

// Writes a picture so that its name never shows a half-written file: the
// PNG goes into a hidden file beside the target, reaches the disk, and is
// renamed over the target. An interrupted or failed write leaves the
// target as it was.

#include <functional>
#include <string>

class TBitmap32;

namespace ravlo::cli {

// Creates the target's folders as needed; raises std::runtime_error with
// the reason when the picture cannot be written.
void SavePngReplacing(const TBitmap32& picture, const std::string& target);

// The same for any file: `write` fills the temporary file it is given (and
// raises when it cannot), the rest is done here.
void WriteFileReplacing(const std::string& target,
                        const std::function<void(const std::string& temporary)>& write);

} // namespace ravlo::cli
