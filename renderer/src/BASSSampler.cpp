// SPDX-License-Identifier: MIT

#include "renderer/BASSSampler.h"

#include "platform/io/Module.h"

#ifndef RAVLO_BASS_SONAME
#define RAVLO_BASS_SONAME "libbass.so"
#endif

TBassFunctions BassFunctions;
decltype(&::BASS_ErrorGetCode) BassErrorGetCode = nullptr;
bool BassLoaded = false;

void BindBassFunctions() {
    BassLoaded = false;
    BassFunctions = {};
    BassErrorGetCode = nullptr;
    // The loaded library answers to the names it was loaded by: its SONAME
    // (libbass.so.0) when the program links it, the link name when a program
    // loaded it by that name itself. The program keeps it loaded, so the
    // addresses stay valid once this look-up drops its own hold.
    auto module = ravlo::io::Module::findLoaded(RAVLO_BASS_SONAME);
    if (!module) {
        module = ravlo::io::Module::findLoaded(BassModuleName);
    }
    if (!module) {
        return;
    }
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
    if (!all) {
        return;
    }
    module.find("BASS_ChannelSetPosition", found.BASS_ChannelSetPosition);
    BassFunctions = found;
    if (!module.find("BASS_ErrorGetCode", BassErrorGetCode)) {
        BassErrorGetCode = nullptr;
    }
    BassLoaded = found.BASS_GetDevice() != static_cast<DWORD>(-1);
}
