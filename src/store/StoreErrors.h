#pragma once
#include <stdexcept>

namespace driftsort {

struct DatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A text assigned to a field that does not convert to the field's type.
struct ConversionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace driftsort
