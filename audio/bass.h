// SPDX-License-Identifier: MIT

#pragma once

// C interface of libbass, our decode-only audio library. Programs link it
// for the start-up calls; the renderer binds the rest by name at run time,
// so every entry point here keeps C linkage and a fixed signature.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t DWORD; // unsigned 32 bits
typedef uint64_t QWORD; // unsigned 64 bits
typedef int BOOL;       // 0 false, anything else true
typedef DWORD HMUSIC;   // a tracker-module decoding channel
typedef DWORD HSTREAM;  // a file-stream decoding channel
typedef DWORD HCHANNEL; // either of the two

#define BASS_VERSION_WORD 0x0203u // the high 16 bits of BASS_GetVersion()

// Channel creation flags.
#define BASS_SAMPLE_FLOAT 0x100u     // 32-bit float samples
#define BASS_STREAM_PRESCAN 0x20000u // exact length from a scan at creation
#define BASS_MUSIC_STOPBACK 0x80000u // a module ends at a backward jump
#define BASS_STREAM_DECODE 0x200000u // decode only, never played

// BASS_ChannelGetData length flags; otherwise the low bits are a byte count.
#define BASS_DATA_FLOAT 0x40000000u    // float sample data
#define BASS_DATA_FFT512 0x80000000u   // 256 magnitudes of a 512-frame FFT
#define BASS_DATA_FFT_INDIVIDUAL 0x10u // one FFT per channel, interleaved

// BASS_ChannelSetPosition modes.
#define BASS_POS_BYTE 0u // a byte position in the decoded data

// BASS_CHANNELINFO flags beside the creation flags: positioning decodes only
// a short stretch before the position, not everything from the start, and
// still yields exactly what a decode from the start yields from there on.
#define BASS_INFO_QUICKSEEK 0x40000000u

// BASS_ChannelIsActive results.
#define BASS_ACTIVE_STOPPED 0u
#define BASS_ACTIVE_PLAYING 1u

// BASS_ErrorGetCode results.
#define BASS_OK 0
#define BASS_ERROR_MEM 1
#define BASS_ERROR_FILEOPEN 2
#define BASS_ERROR_HANDLE 5
#define BASS_ERROR_POSITION 7
#define BASS_ERROR_ALREADY 14
#define BASS_ERROR_ILLPARAM 20
#define BASS_ERROR_DEVICE 23
#define BASS_ERROR_NOTAVAIL 37
#define BASS_ERROR_DECODE 38
#define BASS_ERROR_FILEFORM 41
#define BASS_ERROR_UNKNOWN -1

// Filled by BASS_ChannelGetInfo. Callers rely on the channel count being
// the second 32-bit field.
typedef struct BASS_CHANNELINFO {
    DWORD freq;    // sample rate of the decoded data
    DWORD chans;   // 1 or 2: wider input is mixed down to stereo
    DWORD flags;   // the creation flags, and BASS_INFO_QUICKSEEK
    DWORD ctype;   // BASS_CTYPE_* below
    DWORD origres; // bits per sample of the source, 0 when not applicable
} BASS_CHANNELINFO;

#define BASS_CTYPE_STREAM 0x10000u // a file stream
#define BASS_CTYPE_MUSIC 0x20000u  // a tracker module

// The library's version: BASS_VERSION_WORD in the high 16 bits.
DWORD BASS_GetVersion(void);
// device -1 (default) or 0: the no-sound device, which always initialises.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* win, const void* clsid);
BOOL BASS_Stop(void);
BOOL BASS_Free(void);
// The current device, or (DWORD)-1 before BASS_Init succeeded.
DWORD BASS_GetDevice(void);
// The error of this thread's last call (BASS_OK after a success).
int BASS_ErrorGetCode(void);

//@{
// file is a zero-terminated path (mem = FALSE) or a memory block of length
// bytes (mem = TRUE). Return 0 on failure (see BASS_ErrorGetCode).
HMUSIC BASS_MusicLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD flags,
                      DWORD freq);
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
//@}
//@{
// Freeing a handle of the other kind, or one already freed, is a no-op.
BOOL BASS_MusicFree(HMUSIC handle);
BOOL BASS_StreamFree(HSTREAM handle);
//@}

// Byte length of the decoded float data; (QWORD)-1 on error.
QWORD BASS_ChannelGetLength(DWORD handle);
BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info);
DWORD BASS_ChannelIsActive(DWORD handle);
// Returns the bytes of audio consumed (FFT requests) or written (sample
// requests); 0 at the end; (DWORD)-1 on error.
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);
// Bytes of decoded float data consumed so far; (QWORD)-1 on error.
QWORD BASS_ChannelGetPosition(DWORD handle);
// Only BASS_POS_BYTE, rounded down to a whole frame. Afterwards the data
// requests return exactly what a decode from the start returns from that
// position on. A position past the end of the decoded data fails with
// BASS_ERROR_POSITION and leaves the channel at its end; at the end the
// channel has no data left.
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);
// Decoding channels cannot be played: these always fail.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
BOOL BASS_ChannelStop(DWORD handle);
BOOL BASS_ChannelPause(DWORD handle);

#ifdef __cplusplus
}
#endif
