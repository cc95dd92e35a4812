// SPDX-License-Identifier: MIT

#pragma once

// Run-time binding of the audio library. The renderer never links libbass:
// it looks the functions up by name in the module that the program already
// loaded, so a program without the library still draws cached samples.

#include <ravlo/audio/bass.h>
#include <ravlo/renderer/Ravlo.h>

class Tid3v2tag;

// The thirteen functions the renderer binds. The last three are bound only
// so that a library lacking them is refused: the binding takes all or none.
struct TBassFunctions {
    //@{
    // The library's function of the same name (audio/bass.h).
    decltype(&::BASS_MusicLoad) BASS_MusicLoad = nullptr;
    decltype(&::BASS_StreamCreateFile) BASS_StreamCreateFile = nullptr;
    decltype(&::BASS_ChannelGetLength) BASS_ChannelGetLength = nullptr;
    decltype(&::BASS_ChannelGetInfo) BASS_ChannelGetInfo = nullptr;
    decltype(&::BASS_ChannelIsActive) BASS_ChannelIsActive = nullptr;
    decltype(&::BASS_ChannelGetData) BASS_ChannelGetData = nullptr;
    decltype(&::BASS_ChannelGetPosition) BASS_ChannelGetPosition = nullptr;
    decltype(&::BASS_MusicFree) BASS_MusicFree = nullptr;
    decltype(&::BASS_StreamFree) BASS_StreamFree = nullptr;
    decltype(&::BASS_GetDevice) BASS_GetDevice = nullptr;
    decltype(&::BASS_ChannelPlay) BASS_ChannelPlay = nullptr;
    decltype(&::BASS_ChannelStop) BASS_ChannelStop = nullptr;
    decltype(&::BASS_ChannelPause) BASS_ChannelPause = nullptr;
    //@}
    /// Bound when the library has it, outside the thirteen: without it a
    /// recording is decoded in one pass, as it always was.
    decltype(&::BASS_ChannelSetPosition) BASS_ChannelSetPosition = nullptr;
};

// The bound functions; all null until BindBassFunctions found them all.
extern TBassFunctions BassFunctions;

// The library's error code, bound beside the thirteen when the library has
// it (not required: a library without it is still taken). Null otherwise.
extern decltype(&::BASS_ErrorGetCode) BassErrorGetCode;

// Returns true once all thirteen functions are bound and a device is current.
// Written only by BindBassFunctions, which programs call once at start-up.
extern bool BassLoaded;

// The link name of the module that BindBassFunctions looks for (it also
// knows the versioned name, libbass.so.0, that a linked program records).
inline constexpr const char* BassModuleName = "libbass.so";

// Queries the already loaded audio library (never loads it), binds the
// thirteen functions and sets BassLoaded.
void BindBassFunctions();

// The sample picture kept in an audio file's own tag: a private frame with
// this identifier whose data is the TSampleCache bytes, held compressed.
inline constexpr const char* SampleCacheFrameID = "SESC";

// Cache := the plain data of Tag's first "SESC" frame; empty when the tag
// is not loaded, holds no such frame, or its data cannot be made plain.
void ReadSampleCache(Tid3v2tag& Tag, TSampleCache& Cache);

// Replaces Tag's first "SESC" frame by a new last frame holding Cache,
// compressed at the best level and declaring it. Only when Force or
// Tag.Loaded. Returns true when the frame was stored compressed; the tag is not
// saved here.
bool WriteSampleCache(Tid3v2tag& Tag, const TSampleCache& Cache, bool Force);
