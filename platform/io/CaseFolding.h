// SPDX-License-Identifier: MIT

#pragma once

// Letter case in file names: how names are upper-cased when they are
// compared without case, and whether a file system tells two names that
// differ only in case apart. Most Linux file systems do; FAT, exFAT, HFS+,
// SMB shares and folders with ext4's or f2fs's case-folding flag do not, and
// there "Song.mp3" and "song.mp3" are one file.

#include <string>
#include <string_view>

namespace ravlo::io {

// Upper-cases UTF-8 text by the system locale's rules (ASCII as the fast
// path); bytes that are not valid UTF-8 are kept as they are.
std::string UpperCaseName(std::string_view text);

// The text with the case of every letter swapped ("Song" -> "sONG"); equal
// to the text when it holds no letter that has another case.
std::string SwappedCaseName(std::string_view text);

// True when the file system of Folder takes names that differ only in case
// for one name: by the folder's case-folding flag or by the kind of file
// system. A network file system whose server decides counts as folding:
// the side on which a collision is reported rather than lost.
bool FolderFoldsCase(const std::string& Folder);

// Whether two names of FileName's folder that differ only in case name one
// file. Asked of the file itself where it exists: its name with the case of
// its letters swapped leads to the same file exactly when the folder folds
// case. A name without such letters cannot differ in case (false); a file
// that cannot be examined is answered by FolderFoldsCase of its folder.
bool NameFoldsCase(const std::string& FileName);

} // namespace ravlo::io
