// Layout of the handler-table slots (internal to charconv).
#pragma once

#include "charconv/conversion_context.h"

namespace charconv::detail {

// The error kinds a Unicode (source, destination) pair raises, in slot order; returns their count.
int UnicodePairKinds(UnicodeForm source, UnicodeForm destination, ConversionError kinds[3]);
// Index of the pair's first slot in UnicodeErrorHandlerTable::slots.
int UnicodePairOffset(UnicodeForm source, UnicodeForm destination);

// Slots of ErrorHandlerTable groups; -1 when the group has no slot for the kind.
int CharsetDecodeWriterSlot(UnicodeForm destination, ConversionError kind);
int CharsetDecodeProducerSlot(ConversionError kind);
int CharsetEncodeKindSlot(ConversionError kind);

}  // namespace charconv::detail
