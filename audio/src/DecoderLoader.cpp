#include "Decoders.h"

#include <dlfcn.h>
#include <string>

namespace ravlo::audio {

namespace {

using TableEntry = const DecoderTable* (*)();

// The module is taken only from the folder this library was loaded from:
// never from the working folder or a search path someone else controls.
std::string modulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Decoders), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    path.erase(slash == std::string::npos ? 0 : slash + 1);
    return path + kDecoderModuleName;
}

const DecoderTable* load() {
    const std::string path = modulePath();
    if (path.empty())
        return nullptr;
    // Never closed: channels hold objects whose code lives in the module.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    auto entry = reinterpret_cast<TableEntry>(dlsym(module, kDecoderTableSymbol));
    return entry ? entry() : nullptr;
}

} // namespace

const DecoderTable* Decoders() {
    static const DecoderTable* const table = load();
    return table;
}

} // namespace ravlo::audio
