// SPDX-License-Identifier: MIT

#pragma once

// The platform's conversion error: text that does not convert to the value a
// property or an input wants ("'%s' is not a valid GUID value", "'%s' is not a valid integer
// value").

#include <stdexcept>
#include <string>

class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
