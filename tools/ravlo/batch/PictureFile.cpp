// SPDX-License-Identifier: MIT

#include "batch/PictureFile.h"

#include "platform/graphics/Png.h"

namespace ravlo::cli {

// Both functions end in WriteWholeFile: the picture form only supplies a callback that saves a PNG
// under the name it is handed, so the replace policy and the making of folders are set in one
// place for every output.
void SavePngReplacing(const TBitmap32& picture, const std::string& target,
                      const ravlo::io::ReplacePolicy& mayReplace) {
    WriteFileReplacing(
        target, [&](const std::string& name) { SaveBitmap32ToPng(picture, name); }, mayReplace);
}

void WriteFileReplacing(const std::string& target,
                        const std::function<void(const std::string& temporary)>& write,
                        const ravlo::io::ReplacePolicy& mayReplace) {
    ravlo::io::WholeFileOptions options;
    options.mayReplace = mayReplace;
    options.makeFolders = true;
    ravlo::io::WriteWholeFile(target, write, options);
}

} // namespace ravlo::cli
