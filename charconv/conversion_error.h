// Status codes and the per-call result record of the character-set library.
#pragma once

#include <cstdint>

namespace charconv {

// Every operation of the library reports its outcome as one of these codes; 0 is success.
enum class ConversionError : uint32_t {
    Ok = 0,
    InvalidArgument =
        0x805C0001,             // null context or pointer, option out of range, unknown unit type
    NoDescriptor = 0x805C0004,  // no charset descriptor, or it lacks what the step needs
    BadStepCount = 0x805C0005,  // an error handler consumed no input, or more than remains
    NullSource = 0x805C0010,    // no source (or a one-character codec given no bytes)
    Truncated = 0x805C0011,     // input ends inside a character, or a partial unit is left
    InvalidInput = 0x805C0014,  // illegal byte or unit, value above 0x7FFFFFFF, code outside ranges
    IllegalSequence = 0x805C0015,  // surrogate code point, unpaired surrogate unit, overlong UTF-8
    Unmappable = 0x805C0020,       // no code in the target charset (or no Unicode value)
    OutOfRange = 0x805C0024,       // value does not fit the target form
    NoOutputBuffer = 0x805C0030,   // no output buffer was given (a counting call)
    OutputTooSmall = 0x805C0031,   // the output buffer could not take all the output
    AllErrors = 0x805C00FA,        // never returned: "every error kind" for the handler setters
};

// The name of a status as written in the library's contract ("Truncated", ...); "Unknown" for
// a value that is not one of the codes above.
const char* ConversionErrorName(ConversionError error);

// Written at the end of every stream conversion into the context's result record (if any).
struct ConversionResult {
    uint8_t sourceUnitSize;       // 1 bytes, 2 16-bit units, 4 32-bit units
    uint8_t destinationUnitSize;  // same coding
    uint8_t reserved;
    uint8_t lastCharUnits;            // source units of the last character read
    uint32_t lastChar;                // its code point (the unit itself for UCS-2 input)
    ConversionError status;           // what the call returned
    uint32_t sourceUnitsWalked;       // everything stepped over, also characters that did not fit
    uint32_t destinationUnitsNeeded;  // units written plus units that did not fit
    uint32_t charsRead;
    uint32_t charsConverted;  // including those whose output did not fit
    uint32_t charsConsumed;   // converted or skipped, up to the first that did not fit
    uint32_t charsWritten;    // for 16-bit destinations: units written
};

}  // namespace charconv
