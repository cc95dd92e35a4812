// SPDX-License-Identifier: MIT

#include "platform/io/Module.h"

#include <cfenv>
#include <dlfcn.h>

namespace ravlo::io {

Module::~Module() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

Module& Module::operator=(Module&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Module Module::load(const std::string& path) {
    std::fenv_t saved;
    std::fegetenv(&saved);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::fesetenv(&saved);
    return Module(handle);
}

Module Module::findLoaded(const std::string& name) {
    // RTLD_NOLOAD takes one more reference on a loaded module, which this
    // object drops again; the program's own hold keeps the module loaded.
    return Module(dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD));
}

std::string Module::folderOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    path.erase(slash == std::string::npos ? 0 : slash + 1);
    return path;
}

void* Module::find(const char* name) const {
    return handle_ == nullptr ? nullptr : dlsym(handle_, name);
}

} // namespace ravlo::io
