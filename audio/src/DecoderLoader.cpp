// SPDX-License-Identifier: MIT

#include "Decoders.h"
#include "platform/io/Module.h"

#include <string>

namespace ravlo::audio {

namespace {

using TableEntry = const DecoderTable* (*)();

const DecoderTable* load() {
    // The module is taken only from the folder this library was loaded from:
    // never from the working folder or a search path someone else controls.
    const std::string folder = io::Module::folderOf(reinterpret_cast<const void*>(&Decoders));
    if (folder.empty()) {
        return nullptr;
    }
    io::Module module = io::Module::load(folder + kDecoderModuleName);
    TableEntry entry = nullptr;
    if (!module.find(kDecoderTableSymbol, entry)) {
        return nullptr;
    }
    // Never unloaded: channels hold objects whose code lives in the module.
    module.keep();
    return entry();
}

} // namespace

const DecoderTable* Decoders() {
    static const DecoderTable* const table = load();
    return table;
}

} // namespace ravlo::audio
