#include "renderer/BASSSampler.h"

#include <dlfcn.h>

#ifndef RAVLO_BASS_SONAME
#define RAVLO_BASS_SONAME "libbass.so"
#endif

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

// The loaded library answers to the names it was loaded by: its SONAME
// (libbass.so.0) when the program links it, the link name when a program
// loaded it by that name itself.
void* loadedBass() {
    void* module = dlopen(RAVLO_BASS_SONAME, RTLD_NOW | RTLD_NOLOAD);
    return module ? module : dlopen(BassModuleName, RTLD_NOW | RTLD_NOLOAD);
}

} // namespace

void BindBassFunctions() {
    BassLoaded = false;
    BassFunctions = {};
    ModuleRef module{loadedBass()};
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
