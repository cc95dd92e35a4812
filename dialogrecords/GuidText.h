// SPDX-License-Identifier: MIT

#pragma once

// GUIDs in their registry text form, "{54F52A9C-F2ED-4BF7-B90E-0831BABA3093}".

#include "dialogrecords/QuilletDialogsTypes.h"

#include <optional>
#include <string>
#include <string_view>

// The brace form in upper-case hexadecimal.
std::string GuidToString(const TGUID& guid);

// Accepts exactly the brace form, in either case; nothing else.
std::optional<TGUID> GuidFromString(std::string_view text);

// As GuidFromString, raising EConvertError "'%s' is not a valid GUID value".
TGUID StringToGuid(std::string_view text);

// A fresh random (version 4) GUID.
TGUID CreateGuid();
