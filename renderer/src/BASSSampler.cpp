#include "renderer/BASSSampler.h"

#include "platform/io/Module.h"

TBassFunctions BassFunctions;
bool BassLoaded = false;

void BindBassFunctions() {
    BassLoaded = false;
    BassFunctions = {};
    // The program keeps the library loaded, so the addresses stay valid once
    // this look-up drops its own hold.
    const auto module = ravlo::io::Module::findLoaded(BassModuleName);
    if (!module)
        return;
    TBassFunctions found;
    bool all = module.find("BASS_MusicLoad", found.BASS_MusicLoad) &&
               module.find("BASS_StreamCreateFile", found.BASS_StreamCreateFile) &&
               module.find("BASS_ChannelGetLength", found.BASS_ChannelGetLength) &&
               module.find("BASS_ChannelGetInfo", found.BASS_ChannelGetInfo) &&
               module.find("BASS_ChannelIsActive", found.BASS_ChannelIsActive) &&
               module.find("BASS_ChannelGetData", found.BASS_ChannelGetData) &&
               module.find("BASS_ChannelGetPosition", found.BASS_ChannelGetPosition) &&
               module.find("BASS_MusicFree", found.BASS_MusicFree) &&
               module.find("BASS_StreamFree", found.BASS_StreamFree) &&
               module.find("BASS_GetDevice", found.BASS_GetDevice) &&
               module.find("BASS_ChannelPlay", found.BASS_ChannelPlay) &&
               module.find("BASS_ChannelStop", found.BASS_ChannelStop) &&
               module.find("BASS_ChannelPause", found.BASS_ChannelPause);
    if (!all)
        return;
    BassFunctions = found;
    BassLoaded = found.BASS_GetDevice() != static_cast<DWORD>(-1);
}
