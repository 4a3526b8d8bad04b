/*
 * Compares destinations by online id and checks a list, stopping at the first destination that is
 * not valid.
 */
#include "common/destination.h"

#include "common/string_key.h"

namespace common {

bool Destination::operator==(const Destination& other) const noexcept {
    return CompareTexts(onlineId_.GetText(), other.onlineId_.GetText()) == 0;
}

bool DestinationList::IsValid() const {
    for (const Destination& destination : destinations_) {
        if (!destination.IsValid()) {
            return false;
        }
    }
    return true;
}

}  // namespace common
