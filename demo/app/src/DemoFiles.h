// SPDX-License-Identifier: MIT

#pragma once

// The files RavloDemo finds for itself: its background picture, the sample
// it offers on first start, and its help page.

#include <QString>
#include <QStringList>

class TBitmap32;
class TBitmap;

// The background picture of every image control, named without a folder.
inline constexpr const char* BackgroundPictureName = "abstract8_107.bmp";

// Where the program's own data lies: Name in the folder share/ravlo/RavloDemo
// relative to the executable's (../share/ravlo/RavloDemo from bin/), so an
// installation works under any prefix; the build tree stages the data the
// same way.
QString shippedFile(const char* Name);

// The picture in the current folder when it is there, else the shipped one;
// the bare name when neither exists, so an error names the file that was
// looked for.
QString backgroundPicturePath();

// Load the background picture; raise std::runtime_error with a message for
// the user when it cannot be read. The bitmap is unchanged then.
void loadBackgroundPicture(TBitmap32& Bitmap);
void loadBackgroundPicture(TBitmap& Bitmap);

// The sample shipped with the program.
inline constexpr const char* BundledSampleName = "ravlo-demo.mp3";

// The user's own copy of the bundled sample in the application's data folder,
// made on the first call; later calls find it there and leave it as it is
// (a render stores its samples in the copy's tag, never in the shipped file).
// Without a copy, FileName is empty and Problem says why, for the user (no
// sample shipped, no data folder, as for a user without a home folder).
struct TPresetSample {
    QString FileName;
    QString Problem;
};
TPresetSample presetSample();
// Its file name alone.
QString presetSampleCopy();

// What the file-name box starts with: the file named on the command line
// (Arguments as QCoreApplication::arguments gives them), else the preset
// copy of the bundled sample.
QString fileNameFromArguments(const QStringList& Arguments);

// The page that F1 and "Help" open: the project's README, shipped with the
// program (else the one of the source tree it was built from).
QString helpFile();
