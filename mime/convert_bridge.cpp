// The reader's one way into the charset front end.
#include "charconv/mail_front_end.h"
#include "mime/reader_support.h"

namespace mime::detail {

int32_t ConvertTextData(DataDescriptor* output, const DataDescriptor* input) {
    return charconv::ConvertText(output, input);
}

}  // namespace mime::detail
