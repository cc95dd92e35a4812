// SPDX-License-Identifier: MIT

#pragma once

// The embedding program's own header, of the same name as one of the
// library's.
inline int ownFilesHeader() {
    return 7;
}
