// SPDX-License-Identifier: MIT

#pragma once

// Writes the program's output files whole or not at all (through the
// platform's WriteWholeFile): a kill or a failure at any moment leaves the
// old file, or none, under the name, or the new one, and no temporary file.

#include "platform/io/WholeFile.h"

#include <functional>
#include <string>

class TBitmap32;

namespace ravlo::cli {

// Creates the target's folders as needed; raises std::runtime_error with
// the reason when the picture cannot be written. `mayReplace` may refuse
// to replace a file that stands at the target.
void SavePngReplacing(const TBitmap32& picture, const std::string& target,
                      const ravlo::io::ReplacePolicy& mayReplace = {});

// The same for any file: `write` fills the file it is given by name (and
// raises when it cannot), the rest is done here.
void WriteFileReplacing(const std::string& target,
                        const std::function<void(const std::string& temporary)>& write,
                        const ravlo::io::ReplacePolicy& mayReplace = {});

} // namespace ravlo::cli
