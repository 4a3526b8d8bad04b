// The transfer-encoding dispatchers: pick the codec by the TransferEncoding id
// in the input descriptor's tag word, run it from the input descriptor into
// the output descriptor, and set the output's length to the bytes written (also
// on failure: what was written before it stays written).
#pragma once

#include <cstdint>

#include "mime/data_descriptor.h"

namespace mime {

// Id 3: base64, standard alphabet, no line breaks; 6: quoted-printable; 0: a
// plain copy. The codec's result, or -9 without input, -10 without output, -2
// for any other id (nothing is opened or written), -1 when the stream can't be
// opened; a copy that fell short is -3. File sides are buffered for ids 3 and 6.
[[nodiscard]] int32_t EncodeTransfer(DataDescriptor* output, const DataDescriptor* input);

// Ids 0, 1 and 2: a plain copy; 3: standard base64; 6: quoted-printable, body
// mode; 8: uuencode; 9: percent. Results as EncodeTransfer's. File sides are
// buffered for every id but a plain copy.
[[nodiscard]] int32_t DecodeTransfer(DataDescriptor* output, const DataDescriptor* input);

}  // namespace mime
