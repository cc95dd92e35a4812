#include "renderer/BASSSampler.h"

#include <dlfcn.h>

TBassFunctions BassFunctions;
bool BassLoaded = false;

namespace {

template <typename Fn> bool bindOne(void* module, const char* name, Fn& target) {
    target = reinterpret_cast<Fn>(dlsym(module, name));
    return target != nullptr;
}

// RAII for the extra reference that dlopen(RTLD_NOLOAD) takes: the program
// keeps the module loaded, so dropping ours leaves the bound addresses valid.
struct ModuleRef {
    void* handle;
    ~ModuleRef() {
        if (handle)
            dlclose(handle);
    }
};

} // namespace

void BindBassFunctions() {
    BassLoaded = false;
    BassFunctions = {};
    ModuleRef module{dlopen(BassModuleName, RTLD_NOW | RTLD_NOLOAD)};
    if (!module.handle)
        return;
    TBassFunctions found;
    bool all = bindOne(module.handle, "BASS_MusicLoad", found.BASS_MusicLoad) &&
               bindOne(module.handle, "BASS_StreamCreateFile", found.BASS_StreamCreateFile) &&
               bindOne(module.handle, "BASS_ChannelGetLength", found.BASS_ChannelGetLength) &&
               bindOne(module.handle, "BASS_ChannelGetInfo", found.BASS_ChannelGetInfo) &&
               bindOne(module.handle, "BASS_ChannelIsActive", found.BASS_ChannelIsActive) &&
               bindOne(module.handle, "BASS_ChannelGetData", found.BASS_ChannelGetData) &&
               bindOne(module.handle, "BASS_ChannelGetPosition", found.BASS_ChannelGetPosition) &&
               bindOne(module.handle, "BASS_MusicFree", found.BASS_MusicFree) &&
               bindOne(module.handle, "BASS_StreamFree", found.BASS_StreamFree) &&
               bindOne(module.handle, "BASS_GetDevice", found.BASS_GetDevice) &&
               bindOne(module.handle, "BASS_ChannelPlay", found.BASS_ChannelPlay) &&
               bindOne(module.handle, "BASS_ChannelStop", found.BASS_ChannelStop) &&
               bindOne(module.handle, "BASS_ChannelPause", found.BASS_ChannelPause);
    if (!all)
        return;
    BassFunctions = found;
    BassLoaded = found.BASS_GetDevice() != static_cast<DWORD>(-1);
}
