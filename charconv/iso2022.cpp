/*
 * Reads and writes Japanese text in ISO 2022 form, where escape sequences load character sets into
 * four registers and shifts choose the register in use. Reading goes from units to an item and
 * from the item's set and code to a code point; writing goes from a code point to a JIS code and
 * then to shift, escape and character bytes. The registers live in the conversion context and
 * change as items are read or written. The two stream loops therefore keep a committed copy, so
 * that after an overflow the context matches the input reported as consumed. A context needs a
 * configuration before use, which InitIso2022Context takes from the descriptor.
 */
#include "charconv/iso2022.h"

#include <cstring>

#include "charconv/multibyte_char.h"
#include "charconv/stream_driver.h"
#include "charconv/utf16_codec.h"

namespace charconv {
namespace {

using E = ConversionError;
using namespace detail;

constexpr uint32_t kEsc = 0x1B;
constexpr uint32_t kShiftIn = 0x0F;
constexpr uint32_t kShiftOut = 0x0E;

constexpr uint8_t kEscAscii[] = {0x1B, '(', 'B'};
constexpr uint8_t kEscRoman[] = {0x1B, '(', 'J'};
constexpr uint8_t kEscKatakana[] = {0x1B, '(', 'I'};
constexpr uint8_t kEsc1978[] = {0x1B, '$', '@'};
constexpr uint8_t kEsc1983[] = {0x1B, '$', 'B'};
constexpr uint8_t kEsc0212[] = {0x1B, '$', '(', 'D'};
constexpr uint8_t kEscPlane1[] = {0x1B, '$', '(', 'Q'};
constexpr uint8_t kEscPlane2[] = {0x1B, '$', '(', 'P'};

// The first value is the identity DecodeIso2022Set switches on. Registers are compared by the
// address of these constants, so each set must remain a single object.
constexpr Iso2022Set kAscii{0x04420000, 0, 0, 1, 3, kEscAscii, 0};
constexpr Iso2022Set kRoman{0x044A0000, 0, 0, 1, 3, kEscRoman, 0};
constexpr Iso2022Set kKatakana{0x04490000, 0, 0, 1, 3, kEscKatakana, 0};
// Has the same identity as kKatakana and decodes alike, but it has no escape sequence. It sits in
// G1 from the start and is reached by the shift SO.
constexpr Iso2022Set kKatakanaShift{0x04490000, 0, 1, 1, 0, nullptr, 0};
constexpr Iso2022Set k1978{0x08400000, 0, 0, 2, 3, kEsc1978, 0};
constexpr Iso2022Set k1983{0x08420000, 0, 0, 2, 3, kEsc1983, 0};
constexpr Iso2022Set k0212{0x08440000, 0, 0, 2, 4, kEsc0212, 0};
constexpr Iso2022Set kPlane1{0x08510000, 0, 0, 2, 4, kEscPlane1, 0};
constexpr Iso2022Set kPlane2{0x08500000, 0, 0, 2, 4, kEscPlane2, 0};

constexpr uint32_t kAsciiId = 0x04420000;
constexpr uint32_t kRomanId = 0x044A0000;
constexpr uint32_t kKatakanaId = 0x04490000;
constexpr uint32_t kControlId = 0x01430000;
constexpr uint32_t k1978Id = 0x08400000;
constexpr uint32_t k1983Id = 0x08420000;
constexpr uint32_t k0212Id = 0x08440000;
constexpr uint32_t kPlane1Id = 0x08510000;
constexpr uint32_t kPlane2Id = 0x08500000;

// Starts with ASCII in G0, the given set in G1 and the other two registers empty. The value 0xFF
// is no register number, so high bytes have no set until an escape sequence selects one.
constexpr Iso2022State Initial(const Iso2022Set* g1) {
    return Iso2022State{0, 0,    0, &kAscii, nullptr, {&kAscii, g1, nullptr, nullptr},
                        0, 0xFF, 0, 0xFF};
}

// ParseEscape walks these lists up to the null pointer, so each list must end with one.
constexpr const Iso2022Set* kList1[] = {&kAscii, &kRoman, &kKatakana, &k1978, &k1983, nullptr};
constexpr const Iso2022Set* kList2[] = {&kAscii, &kRoman, &kKatakanaShift, &k1978, &k1983, nullptr};
constexpr const Iso2022Set* kList3[] = {&kAscii, &kRoman, &k1978, &k1983, &k0212, nullptr};
constexpr const Iso2022Set* kList4[] = {&kAscii, &k1983, &kPlane1, &kPlane2, nullptr};
constexpr const Iso2022Set* kList5[] = {&kAscii, &kRoman, &k1978, &k1983, nullptr};

// GetIso2022Config numbers these from 1. The sets kRoman, k1978 and k0212 occur only in the
// reading lists, so text that uses them can be read but is not written with them.
constexpr Iso2022Config kConfigs[5] = {
    {Initial(nullptr), 0, kList1, 0, &kAscii, &kKatakana, &k1983, nullptr, nullptr},
    {Initial(&kKatakanaShift), 0, kList2, 0, &kAscii, &kKatakanaShift, &k1983, nullptr, nullptr},
    {Initial(nullptr), 0, kList3, 0, &kAscii, nullptr, &k1983, nullptr, nullptr},
    {Initial(nullptr), 0, kList4, 0, &kAscii, nullptr, &kPlane1, &kPlane2, nullptr},
    {Initial(nullptr), 0, kList5, 0, &kAscii, nullptr, &k1983, nullptr, nullptr},
};

// Units of one input in one of the five reader forms; `length` 0 means up to a NUL, which the
// parsers never read past.
struct Units {
    const uint8_t* p;
    // Counted in units, not bytes.
    uint32_t length;
    uint32_t code;

    // Returns false at the end of a bounded input. With length 0 there is no bound, so the callers
    // have to stop at the NUL themselves.
    bool At(uint32_t i, uint32_t* u) const {
        if (length != 0 && i >= length) {
            return false;
        }
        switch (code) {
            case kIso2022Byte:
                *u = p[i];
                return true;
            case kIso2022Unit16:
            case kIso2022Unit16Swapped: {
                uint16_t v;
                // Copying avoids any alignment demand on the source pointer.
                std::memcpy(&v, p + 2 * static_cast<size_t>(i), 2);
                *u = code == kIso2022Unit16 ? v : static_cast<uint16_t>(v << 8 | v >> 8);
                return true;
            }
            case kIso2022Unit32:
            case kIso2022Unit32Swapped: {
                uint32_t v;
                std::memcpy(&v, p + 4 * static_cast<size_t>(i), 4);
                *u = code == kIso2022Unit32 ? v : __builtin_bswap32(v);
                return true;
            }
            default:
                return false;
        }
    }
};

// Continue means the sequence only affected the state or was passed over, and reading goes on.
// Item hands it to the caller as an escape, C1 means it stands for an eight-bit control, and Stop
// ends the item without a character.
enum class EscOutcome : uint8_t { Continue, Item, C1, Stop, Error };
struct Escape {
    EscOutcome outcome;
    uint32_t length;
    uint32_t c1;
    ConversionError error;
};

Escape Fail(ConversionError e, uint32_t length) {
    // A length of at least 1 lets a caller that steps over the bad input make progress.
    return {EscOutcome::Error, length == 0 ? 1 : length, 0, e};
}

// One escape sequence at `pos` (an ESC): a designation of a known set loads its register;
// other sequences are parsed as intermediates 0x20-0x2F and a final 0x30-0x7E (ECMA-35
// section 13) and act as the engine's rules say.
Escape ParseEscape(Iso2022State* st, const Iso2022Config* cfg, const Units& u, uint32_t pos) {
    for (const Iso2022Set* const* s = cfg->decoding; *s != nullptr; ++s) {
        const Iso2022Set* set = *s;
        if (set->escapeLength == 0) {
            continue;
        }
        // Starts at 1 because the caller has already seen the ESC.
        uint32_t k = 1;
        for (; k < set->escapeLength; ++k) {
            uint32_t v = 0;
            if (!u.At(pos + k, &v)) {
                // The input ended while it still agreed with a known sequence, so more units could
                // complete it. ESC $ at the end of a bounded text gives Truncated with length 2. A
                // NUL is a plain mismatch here and is caught further down.
                return Fail(E::Truncated, k);
            }
            if (v != set->escape[k]) {
                break;
            }
        }
        if (k == set->escapeLength) {
            // Loads the register without selecting it; the shift state in gl and gr stays as it
            // was.
            st->g[set->reg] = set;
            return {EscOutcome::Continue, k, 0, E::Ok};
        }
    }
    uint32_t v = 0;
    if (!u.At(pos + 1, &v) || v == 0) {
        return Fail(E::Truncated, 1);
    }
    if (v >= 0x30 && v <= 0x3F) {
        return {EscOutcome::Item, 2, 0, E::Ok};  // a private control function
    }
    if (v >= 0x40 && v <= 0x5F) {
        // Adding 0x40 gives the eight-bit form of the control: ESC [ (0x5B) becomes 0x9B and ESC N
        // (0x4E) becomes 0x8E.
        return {EscOutcome::C1, 2, v + 0x40, E::Ok};
    }
    if (v >= 0x60 && v <= 0x7E) {
        // Locking shifts: each stores the register number that later characters are taken from, in
        // gl for low bytes or gr for high ones. Other finals in this range are accepted without
        // effect.
        switch (v) {
            case 'n':
                st->gl = 2;
                break;
            case 'o':
                st->gl = 3;
                break;
            case '~':
                st->gr = 1;
                break;
            case '}':
                st->gr = 2;
                break;
            case '|':
                st->gr = 3;
                break;
            default:
                break;
        }
        return {EscOutcome::Continue, 2, 0, E::Ok};
    }
    // What remains valid is an intermediate, 0x20-0x2F. For anything else only the ESC counts as
    // bad, and the unit after it is read afresh.
    if (v < 0x20 || v > 0x7E) {
        return Fail(E::InvalidInput, 1);
    }
    const uint32_t first = v;
    uint32_t second = 0;
    uint32_t count = 1;
    uint32_t i = pos + 2;
    uint32_t final = 0;
    for (;;) {
        uint32_t w = 0;
        if (!u.At(i, &w) || w == 0) {
            return Fail(E::Truncated, i - pos);
        }
        if (w >= 0x20 && w <= 0x2F) {
            // The second intermediate is kept because it names the register in the multi-byte
            // designations.
            if (count == 1) {
                second = w;
            }
            ++count;
            ++i;
            continue;
        }
        if (w >= 0x30 && w <= 0x7E) {
            final = w;
            break;
        }
        // The length leaves out the offending unit.
        return Fail(E::InvalidInput, i - pos);
    }
    const uint32_t length = i - pos + 1;
    if ((first == ' ' || first == '&' || first == '\'') && count > 1) {
        return Fail(E::InvalidInput, length);
    }
    switch (first) {
        case '%':
            // ESC % @ is the return to ISO 2022, so reading just goes on. Another ESC % sequence
            // switches to a different coding system: its final is stored for the caller and
            // reading stops.
            if (count == 1 && final == 0x40) {
                return {EscOutcome::Continue, length, 0, E::Ok};
            }
            st->lastPercentFinal = static_cast<uint8_t>(final);
            return {EscOutcome::Stop, length, 0, E::Ok};
        case '!':
            // A control set that is not known here leaves a null pointer. ReadItem then reports
            // IllegalSequence for such controls instead of decoding them with the previous set.
            st->c0 = nullptr;
            break;
        case '"':
            st->c1 = nullptr;
            break;
        case '(':
        case ')':
        case '*':
        case '+':
            // The characters ( ) * + stand for G0 to G3. A sequence arriving here was not in the
            // configuration's list, so the register is emptied and characters read from it become
            // IllegalSequence.
            st->g[first - '('] = nullptr;
            break;
        case '-':
        case '.':
        case '/':
            // These forms designate 96-character sets. They start at G1: - gives 1, . gives 2 and
            // / gives 3.
            st->g[first - ','] = nullptr;
            break;
        case '$':
            // ESC $ with a final directly after it is the short form and loads G0. Longer forms
            // name the register in the second intermediate, with the same numbering as the
            // single-byte designations.
            if (count == 1) {
                st->g[0] = nullptr;
            } else if (second >= '(' && second <= '+') {
                st->g[second - '('] = nullptr;
            } else if (second >= '-' && second <= '/') {
                st->g[second - ','] = nullptr;
            }
            break;
        default:
            break;  // ESC SP, ESC &, ESC ' and the rest: passed over
    }
    return {EscOutcome::Continue, length, 0, E::Ok};
}

// The defaults describe an item without output, as after trailing shifts. A Character whose set is
// null carries its code point directly in code, as the space does.
struct Item {
    ConversionError status = E::Ok;
    // Counts from the start of the item, including the shifts and designations passed before the
    // character.
    uint32_t consumed = 0;
    Iso2022ItemKind kind = Iso2022ItemKind::Nothing;
    const Iso2022Set* set = nullptr;
    uint32_t code = 0;
    uint32_t escapeLength = 0;
};

// A character of `set` starting with `first` at `pos` (its high bit already stripped).
Item ReadCharacter(const Iso2022State* st, const Iso2022Set* set, uint32_t first, const Units& u,
                   uint32_t pos) {
    Item it;
    it.code = first;
    // An empty register holds no known set, so the unit cannot be interpreted.
    if (set == nullptr) {
        it.status = E::IllegalSequence;
        it.consumed = pos + 1;
        return it;
    }
    it.set = set;
    it.kind = Iso2022ItemKind::Character;
    if (set->bytesPerChar == 1) {
        it.consumed = pos + 1;
        return it;
    }
    uint32_t w = 0;
    if (!u.At(pos + 1, &w)) {
        it.status = E::Truncated;
        // Gives the length the character would need, which is one more than the input holds.
        it.consumed = pos + 2;
        return it;
    }
    if ((st->flags & kIso2022EightBit) && w >= 0x80 && w <= 0xFF) {
        // In eight-bit mode both halves of a character may carry the high bit: 0xB0 0xA1 yields
        // the same code, 0x3021, as 0x30 0x21.
        w &= 0x7F;
    }
    // Flag 0x02 marks a 96-character set, which also uses the positions 0x20 and 0x7F.
    const bool wide = set->flags & 0x02;
    if (w < (wide ? 0x20u : 0x21u) || w > (wide ? 0x7Fu : 0x7Eu)) {
        it.status = E::InvalidInput;
        // A NUL as second unit is left unread so that it can end the text.
        it.consumed = w == 0 ? pos + 1 : pos + 2;
        return it;
    }
    it.code = first << 8 | w;
    it.consumed = pos + 2;
    return it;
}

// A C1 control at `pos`, `length` units long.
Item ReadC1(Iso2022State* st, uint32_t byte, const Units& u, uint32_t pos, uint32_t length) {
    // The control may have arrived as one eight-bit unit or as the pair ESC and final; length, 1
    // or 2, keeps the counts right for both.
    Item it;
    it.code = byte;
    it.consumed = pos + length;
    if (st->c1 == nullptr) {
        it.status = E::IllegalSequence;
        return it;
    }
    if (byte == 0x8E || byte == 0x8F) {
        // SS2, SS3: the next character comes from G2 or G3.
        uint32_t v = 0;
        if (!u.At(pos + length, &v)) {
            it.status = E::Truncated;
            return it;
        }
        // A single shift: the register is used for this character alone, and gl and gr are left
        // unchanged.
        return ReadCharacter(st, st->g[byte == 0x8E ? 2 : 3], v & 0x7F, u, pos + length);
    }
    if (byte == 0x9B) {
        // CSI: parameters 0x30-0x3F, intermediates 0x20-0x2F, a final 0x40-0x7E.
        uint32_t i = pos + length;
        for (;;) {
            uint32_t w = 0;
            if (!u.At(i, &w) || w == 0) {
                it.status = E::Truncated;
                it.consumed = i;
                return it;
            }
            ++i;
            if (w >= 0x40 && w <= 0x7E) {
                break;
            }
            // The counter has already moved, so the offending unit is consumed here, unlike a NUL,
            // which is left in place.
            if (w < 0x20 || w > 0x3F) {
                it.status = E::InvalidInput;
                it.consumed = i;
                return it;
            }
        }
        it.kind = Iso2022ItemKind::Escape;
        it.code = kEsc;
        // Covers the introducer as well as the parameters: ESC [ 0 m is one escape item of 4
        // units.
        it.escapeLength = i - pos;
        it.consumed = i;
        return it;
    }
    it.kind = Iso2022ItemKind::Character;
    it.set = st->c1;
    return it;
}

// Reads up to and including the next item, carrying out shifts and designations on the way. State
// changes remain even when the item ends in an error, so a caller that may have to retry must keep
// a copy of the state.
Item ReadItem(Iso2022State* st, const Iso2022Config* cfg, const Units& u) {
    uint32_t pos = 0;
    for (;;) {
        uint32_t v = 0;
        // A NUL in first position is not an end here; it goes on to the control branch below.
        if (!u.At(pos, &v) || (v == 0 && pos > 0)) {
            // Shifts and designations followed by the end of the text or its NUL.
            Item it;
            it.consumed = pos;
            // With nothing read at all the input is too short. After shifts or designations the
            // result is Ok with kind Nothing, so their effect and length are not lost.
            it.status = pos == 0 ? E::Truncated : E::Ok;
            return it;
        }
        if (v == kShiftIn) {
            // Selects a register only; what it contains is not touched.
            st->gl = 0;
            ++pos;
            continue;
        }
        if (v == kShiftOut) {
            st->gl = 1;
            ++pos;
            continue;
        }
        if (v == kEsc) {
            const Escape e = ParseEscape(st, cfg, u, pos);
            switch (e.outcome) {
                case EscOutcome::Continue:
                    // The continue belongs to the outer loop, so the search for an item resumes
                    // after the sequence.
                    pos += e.length;
                    continue;
                case EscOutcome::Stop: {
                    Item it;
                    it.consumed = pos + e.length;
                    return it;
                }
                case EscOutcome::Item: {
                    Item it;
                    it.kind = Iso2022ItemKind::Escape;
                    it.code = kEsc;
                    it.escapeLength = e.length;
                    it.consumed = pos + e.length;
                    return it;
                }
                case EscOutcome::C1:
                    return ReadC1(st, e.c1, u, pos, e.length);
                case EscOutcome::Error: {
                    Item it;
                    it.status = e.error;
                    it.consumed = pos + e.length;
                    return it;
                }
            }
        }
        if (v < 0x20) {
            Item it;
            it.code = v;
            it.consumed = pos + 1;
            if (st->c0 == nullptr) {
                it.status = E::IllegalSequence;
            } else {
                it.kind = Iso2022ItemKind::Character;
                it.set = st->c0;
            }
            return it;
        }
        // Space and DEL are read the same way whatever set is selected, even a two-byte one, so
        // the item carries no set.
        if (v == 0x20 || v == 0x7F) {
            Item it;
            it.kind = Iso2022ItemKind::Character;
            it.code = v;
            it.consumed = pos + 1;
            return it;
        }
        if (v < 0x7F) {
            return ReadCharacter(st, st->g[st->gl & 3], v, u, pos);
        }
        // Also rejects wide units above 0xFF, which no position in these sets can represent.
        if (v > 0xFF || !(st->flags & kIso2022EightBit)) {
            Item it;
            it.status = E::InvalidInput;
            it.code = v;
            it.consumed = pos + 1;
            return it;
        }
        if (v <= 0x9F) {
            return ReadC1(st, v, u, pos, 1);
        }
        // The start value 0xFF of gr gives no set, which ReadCharacter turns into IllegalSequence.
        const Iso2022Set* set = st->gr <= 3 ? st->g[st->gr] : nullptr;
        // A 94-character set has no positions 0x20 and 0x7F, which is what these two bytes become
        // without their high bit.
        if (set != nullptr && !(set->flags & 0x02) && (v == 0xA0 || v == 0xFF)) {
            Item it;
            it.status = E::InvalidInput;
            it.code = v;
            it.consumed = pos + 1;
            return it;
        }
        return ReadCharacter(st, set, v & 0x7F, u, pos);
    }
}

const JapaneseCharsetDescriptor* JapaneseOf(const ConversionContext* context) {
    // The cast relies on the context having been set up with a JapaneseCharsetDescriptor, the type
    // InitIso2022Context takes.
    return static_cast<const JapaneseCharsetDescriptor*>(context->descriptor);
}

void StoreUnit(uint8_t* d, uint32_t index, uint32_t unitCode, uint32_t value) {
    switch (unitCode) {
        case kIso2022Byte:
            d[index] = static_cast<uint8_t>(value);
            break;
        case kIso2022Unit16:
        case kIso2022Unit16Swapped: {
            const uint16_t v =
                static_cast<uint16_t>(unitCode == kIso2022Unit16 ? value : value << 8);
            std::memcpy(d + 2 * static_cast<size_t>(index), &v, 2);
            break;
        }
        default: {
            const uint32_t v = unitCode == kIso2022Unit32 ? value : value << 24;
            std::memcpy(d + 4 * static_cast<size_t>(index), &v, 4);
            break;
        }
    }
}

}  // namespace

const Iso2022Set* GetIso2022SetAscii() {
    return &kAscii;
}
const Iso2022Set* GetIso2022SetJisRoman() {
    return &kRoman;
}
const Iso2022Set* GetIso2022SetKatakana() {
    return &kKatakana;
}
const Iso2022Set* GetIso2022SetKatakanaShift() {
    return &kKatakanaShift;
}
const Iso2022Set* GetIso2022SetJis1978() {
    return &k1978;
}
const Iso2022Set* GetIso2022SetJis1983() {
    return &k1983;
}
const Iso2022Set* GetIso2022SetJisX0212() {
    return &k0212;
}
const Iso2022Set* GetIso2022SetJisX0213Plane1() {
    return &kPlane1;
}
const Iso2022Set* GetIso2022SetJisX0213Plane2() {
    return &kPlane2;
}

const Iso2022Config* GetIso2022Config(uint32_t number) {
    return number >= 1 && number <= 5 ? &kConfigs[number - 1] : nullptr;
}

JapaneseCharsetDescriptor* BuildIso2022JpDescriptor(JapaneseCharsetDescriptor* d) {
    if (d == nullptr) {
        return nullptr;
    }
    d->identity = kIso2022JpTag;
    // What a byte means depends on the state in the context, so this descriptor offers no
    // functions for single characters without one.
    d->decode = nullptr;
    d->encode = nullptr;
    d->iso2022Config = &kConfigs[0];
    InitJapaneseDescriptorTables(d);
    return d;
}

void InitIso2022State(Iso2022State* state) {
    if (state == nullptr) {
        return;
    }
    *state = Iso2022State{};
    // Marks the high register as unselected. This blank state is provisional: the stream loops
    // load the configuration's initial state when a call does not continue an earlier text.
    state->gr = 0xFF;
    state->reserved2 = 0xFF;
}

void SaveIso2022State(const Iso2022State* state, Iso2022State* save) {
    // Copies pointers to the sets, not the sets themselves.
    if (state != nullptr && save != nullptr) {
        *save = *state;
    }
}

void RestoreIso2022State(Iso2022State* state, const Iso2022State* save) {
    if (state != nullptr && save != nullptr) {
        *state = *save;
    }
}

ConversionError InitIso2022Context(ConversionContext* context,
                                   const JapaneseCharsetDescriptor* descriptor) {
    const ConversionError s = InitCharsetContext(context, descriptor);
    if (s != E::Ok) {
        return s;
    }
    if (descriptor->iso2022Config == nullptr) {
        // By this time InitCharsetContext has already set up the context, so a failure here does
        // not leave it as it was before the call.
        return E::NoDescriptor;
    }
    InitIso2022State(&context->iso2022);
    context->iso2022Config = descriptor->iso2022Config;
    if (descriptor->iso2022Config->options & 1) {
        context->escapeStripping = 1;
    }
    return E::Ok;
}

ConversionError CopyIso2022Context(ConversionContext* destination,
                                   const ConversionContext* source) {
    return CopyConversionContext(destination, source);
}

ConversionError DecodeIso2022(ConversionContext* context, const void* source, uint32_t length,
                              uint32_t unitCode, uint32_t* consumed, const Iso2022Set** set,
                              uint32_t* code, uint32_t* escapeLength, Iso2022ItemKind* kind) {
    if (context == nullptr || unitCode < kIso2022Byte || unitCode > kIso2022Unit32Swapped) {
        return E::InvalidArgument;
    }
    if (source == nullptr) {
        return E::NullSource;
    }
    if (context->iso2022Config == nullptr) {
        return E::NoDescriptor;
    }
    const Units u{static_cast<const uint8_t*>(source), length, unitCode};
    const Item it = ReadItem(&context->iso2022, context->iso2022Config, u);
    // The outputs are optional and are filled even when the item failed, so the caller can tell
    // how much input the bad item covers. The code is a position in the set; DecodeIso2022Set
    // turns it into a code point.
    if (consumed != nullptr) {
        *consumed = it.consumed;
    }
    if (set != nullptr) {
        *set = it.set;
    }
    if (code != nullptr) {
        *code = it.code;
    }
    if (escapeLength != nullptr) {
        *escapeLength = it.escapeLength;
    }
    if (kind != nullptr) {
        *kind = it.kind;
    }
    return it.status;
}

ConversionError ReadIso2022EscapeItem(ConversionContext* context, const void* source,
                                      uint32_t length, uint32_t unitCode, uint32_t* consumed,
                                      uint8_t* destination, uint32_t room, uint32_t* written) {
    if (written != nullptr) {
        *written = 0;
    }
    if (context == nullptr || unitCode < kIso2022Byte || unitCode > kIso2022Unit32Swapped) {
        return E::InvalidArgument;
    }
    if (source == nullptr) {
        return E::NullSource;
    }
    if (context->iso2022Config == nullptr) {
        return E::NoDescriptor;
    }
    const Units u{static_cast<const uint8_t*>(source), length, unitCode};
    uint32_t first = 0;
    // This entry takes one escape sequence only; shifts or characters in front of it are refused.
    if (!u.At(0, &first) || first != kEsc) {
        return E::InvalidInput;
    }
    // Any designation takes effect here, before the output is checked, so it stays in force if
    // copying fails. ESC [ counts as two units, because its parameters are not read at this level.
    const Escape e = ParseEscape(&context->iso2022, context->iso2022Config, u, 0);
    if (consumed != nullptr) {
        *consumed = e.length;
    }
    if (e.outcome == EscOutcome::Error) {
        return e.error;
    }
    if (context->escapeStripping) {
        return E::Ok;
    }
    // Set before the buffer checks, so a call without a destination reports the room needed.
    if (written != nullptr) {
        *written = e.length;
    }
    if (destination == nullptr) {
        return E::NoOutputBuffer;
    }
    if (room < e.length) {
        return E::OutputTooSmall;
    }
    for (uint32_t i = 0; i < e.length; ++i) {
        uint32_t v = 0;
        (void)u.At(i, &v);
        // Nothing is lost by narrowing, since the units of an accepted sequence are at most 0x7E.
        destination[i] = static_cast<uint8_t>(v);
    }
    return E::Ok;
}

ConversionError DecodeIso2022Set(const ConversionContext* context, uint32_t setIdentity,
                                 uint32_t code, uint32_t* codePoint) {
    if (context == nullptr || context->descriptor == nullptr) {
        return E::NoDescriptor;
    }
    const JapaneseCharsetDescriptor* d = JapaneseOf(context);
    switch (setIdentity) {
        case kAsciiId:
        case kRomanId:
            // ASCII and JIS Roman share the descriptor's base table, so that table alone decides
            // how their bytes are read.
            return SingleByteToUnicode(d->base, code, codePoint);
        case kControlId:
            *codePoint = code;
            return E::Ok;
        case kKatakanaId:
            // Maps onto the half-width block: 0x21 is U+FF61, 0x31 is U+FF71 and 0x5F is U+FF9F.
            if (code >= 0x21 && code <= 0x5F) {
                *codePoint = 0xFF61 + (code - 0x21);
                return E::Ok;
            }
            return E::Unmappable;
        case k1978Id:
        case k1983Id:
        case kPlane1Id:
            // Both halves are offset by 0x20, so code 0x3021 is row 16, cell 1. The three sets
            // share one row table.
            return DecodeJisRowCell(d, (code >> 8) - 0x20, (code & 0xFF) - 0x20, codePoint);
        case kPlane2Id: {
            // Plane 2 rows are translated first; 0 means that the plane has no such row.
            const uint32_t row = JisPlane2Row((code >> 8) - 0x20);
            if (row == 0) {
                return E::Unmappable;
            }
            return DecodeJisRowCell(d, row, (code & 0xFF) - 0x20, codePoint);
        }
        case k0212Id: {
            if (d->jisX0212 == nullptr) {
                return E::Unmappable;
            }
            uint32_t cp = 0;
            const ConversionError s = d->jisX0212(d, (code >> 8) - 0x20, (code & 0xFF) - 0x20, &cp);
            if (s != E::Ok) {
                return s;
            }
            uint32_t tilde = 0;
            // A tilde from this set is accepted only when the base table also reads the byte 0x7E
            // as a tilde.
            if (cp == 0x7E &&
                (SingleByteToUnicode(d->base, 0x7E, &tilde) != E::Ok || tilde != 0x7E)) {
                return E::Unmappable;
            }
            *codePoint = cp;
            return E::Ok;
        }
        default:
            return E::Unmappable;
    }
}

ConversionError DecodeIso2022Item(ConversionContext* context, const uint8_t* source,
                                  uint32_t length, uint32_t* consumed, uint32_t* codePoint,
                                  void* destination, uint32_t room, uint32_t unitCode,
                                  uint32_t* written) {
    if (written != nullptr) {
        *written = 0;
    }
    const Iso2022Set* set = nullptr;
    uint32_t code = 0;
    uint32_t escapeLength = 0;
    uint32_t used = 0;
    Iso2022ItemKind kind = Iso2022ItemKind::Nothing;
    // Rejects a null context, so the uses of context further down are reached only with a real
    // one.
    ConversionError s = DecodeIso2022(context, source, length, kIso2022Byte, &used, &set, &code,
                                      &escapeLength, &kind);
    if (consumed != nullptr) {
        *consumed = used;
    }
    if (s != E::Ok) {
        return s;
    }
    if (kind == Iso2022ItemKind::Character) {
        // Without a set, as for a space, the code already is the code point.
        uint32_t cp = code;
        if (set != nullptr) {
            s = DecodeIso2022Set(context, set->identity, code, &cp);
        }
        if (s == E::Ok && codePoint != nullptr) {
            *codePoint = cp;
        }
        return s;
    }
    // Characters went to codePoint above; destination serves only escape sequences that are passed
    // on. Items without output and stripped sequences end here with a written count of 0.
    if (kind != Iso2022ItemKind::Escape || context->escapeStripping) {
        return E::Ok;
    }
    if (unitCode < kIso2022Byte || unitCode > kIso2022Unit32Swapped) {
        return E::InvalidArgument;
    }
    if (written != nullptr) {
        *written = escapeLength;
    }
    if (destination == nullptr) {
        return E::NoOutputBuffer;
    }
    if (room < escapeLength) {
        return E::OutputTooSmall;
    }
    // Shifts and designations may come first in the bytes used, so the sequence is found from the
    // end. For SO followed by ESC [ m, used is 4 and escapeLength 3, which starts the copy at 1.
    const uint32_t start = used - escapeLength;
    for (uint32_t i = 0; i < escapeLength; ++i) {
        StoreUnit(static_cast<uint8_t*>(destination), i, unitCode, source[start + i]);
    }
    return E::Ok;
}

ConversionError WriteIso2022Designation(Iso2022State* state, const Iso2022Config* config,
                                        uint32_t jisCode, uint8_t* destination, uint32_t room,
                                        uint32_t* written) {
    uint32_t unusedWritten = 0;
    if (written == nullptr) {
        written = &unusedWritten;
    }
    *written = 0;
    if (state == nullptr || config == nullptr) {
        return E::NoDescriptor;
    }
    // The code packs the cell in the low 7 bits, the row in the next 7 and the plane above. Code
    // 2049 is 16 * 128 + 1: row 16, cell 1, sent as 0x30 0x21.
    const uint32_t plane = jisCode >> 14;
    const uint32_t row = (jisCode >> 7) & 0x7F;
    const uint32_t cell = jisCode & 0x7F;
    const Iso2022Set* set = nullptr;
    uint8_t bytes[2];
    uint32_t count = 1;
    if (plane == 0 && jisCode < 0x80) {
        // Written as characters, these two would act as shifts and change how the following bytes
        // are read.
        if (jisCode == kShiftOut || jisCode == kShiftIn) {
            return E::OutOfRange;
        }
        set = config->singleByte;
        bytes[0] = static_cast<uint8_t>(jisCode);
    } else if (plane == 0 && jisCode <= 0xFF) {
        if (jisCode < 0xA0) {
            // A C1 control as ESC Fe (ECMA-35 section 9.2.1) where the configuration allows.
            if (!config->c1AsEscape) {
                return E::OutOfRange;
            }
            *written = 2;
            if (destination == nullptr) {
                return E::NoOutputBuffer;
            }
            if (room < 2) {
                return E::OutputTooSmall;
            }
            destination[0] = kEsc;
            // Turns the control into its seven-bit form: 0x85 is sent as ESC and 0x45. The
            // registers are not involved.
            destination[1] = static_cast<uint8_t>(jisCode - 0x40);
            return E::Ok;
        }
        set = config->katakana;
        // The set is read through seven-bit codes, so 0xB1 is sent as 0x31.
        bytes[0] = static_cast<uint8_t>(jisCode & 0x7F);
    } else {
        set = plane == 1 ? config->plane1 : plane == 2 ? config->plane2 : config->plane0TwoByte;
        if (row < 1 || row > 94 || cell < 1 || cell > 94) {
            return E::OutOfRange;
        }
        bytes[0] = static_cast<uint8_t>(row + 0x20);
        bytes[1] = static_cast<uint8_t>(cell + 0x20);
        count = 2;
    }
    // The configuration names no set for this kind of character, so it cannot be written.
    if (set == nullptr) {
        return E::OutOfRange;
    }
    uint32_t shift = 0;
    uint8_t shiftBytes[2];
    // A shift is needed only when the character's register is not the one already selected for low
    // bytes.
    if (state->gl != set->reg) {
        switch (set->reg) {
            case 0:
                shiftBytes[0] = kShiftIn;
                shift = 1;
                break;
            case 1:
                shiftBytes[0] = kShiftOut;
                shift = 1;
                break;
            default:
                shiftBytes[0] = kEsc;
                shiftBytes[1] = set->reg == 2 ? 'n' : 'o';
                shift = 2;
                break;
        }
    }
    // The escape is left out while the register still holds the set, so a run of characters from
    // one set carries it once.
    const uint32_t escape = state->g[set->reg] == set ? 0 : set->escapeLength;
    // Demands room beyond the bytes written, for the later return to the single-byte set: 3 for an
    // escape such as ESC ( B and 1 for SI. A first kanji after ASCII writes 3 + 2 = 5 bytes but
    // needs 8; the next one writes 2 and needs 5.
    const uint32_t reserve = (set == config->singleByte ? 0 : 3) + (set->reg != 0 ? 1 : 0);
    const uint32_t total = shift + escape + count + reserve;
    *written = total - reserve;
    // The state moves on before the buffer checks, also when nothing is written. RunEncode undoes
    // this with its committed copy; other callers must save the state themselves if they want to
    // retry.
    state->gl = set->reg;
    state->g[set->reg] = set;
    if (destination == nullptr) {
        return E::NoOutputBuffer;
    }
    if (room < total) {
        return E::OutputTooSmall;
    }
    uint8_t* d = destination;
    // The shift, the escape and the character have to be sent in this order, which is also the
    // order the lengths were counted in.
    std::memcpy(d, shiftBytes, shift);
    d += shift;
    if (escape != 0) {
        std::memcpy(d, set->escape, escape);
        d += escape;
    }
    std::memcpy(d, bytes, count);
    return E::Ok;
}

ConversionError EncodeIso2022Jp(uint32_t codePoint, ConversionContext* context,
                                uint8_t* destination, uint32_t room, uint32_t* written) {
    uint32_t unusedWritten = 0;
    if (written == nullptr) {
        written = &unusedWritten;
    }
    *written = 0;
    if (context == nullptr || context->descriptor == nullptr) {
        return E::NoDescriptor;
    }
    uint32_t code = 0;
    // A character without a JIS code returns here, before the state is touched.
    const ConversionError s = UnicodeToJis(codePoint, JapaneseOf(context), &code);
    if (s != E::Ok) {
        return s;
    }
    return WriteIso2022Designation(&context->iso2022, context->iso2022Config, code, destination,
                                   room, written);
}

namespace {

// Calls a handler for a bad item the way the charset streams do; returns false when the call
// must end with *status.
struct HandlerStep {
    // The step is in source units and the handler may change it; produced is in destination units.
    uint32_t step = 0;
    uint32_t produced = 0;
};

bool RunHandler(ConversionContext* context, const HandlerSet& handlers, ConversionError e,
                const void* position, uint32_t remaining, bool unlimited, uint32_t preset,
                uint8_t* out, uint32_t room, HandlerStep* result, ConversionError* status) {
    ValueHandler secondary = nullptr;
    const ErrorHandler handler = handlers.Find(e, &secondary);
    // Without a handler the error itself ends the stream.
    if (handler == nullptr) {
        *status = e;
        return false;
    }
    // The handler receives the context, so these fields must describe the current error before it
    // is called.
    context->currentError = e;
    context->pendingLength = 0;
    context->handlerCharCount = 0;
    context->secondaryHandler = secondary;
    context->scratch = position;
    // Proposes the length of the bad item, and at least 1, as the distance to skip.
    uint32_t step = preset == 0 ? 1 : preset;
    uint32_t produced = 0;
    const ConversionError h =
        handler(position, unlimited ? 0 : remaining, &step, out, room, &produced, context);
    if (h != E::Ok) {
        *status = h;
        return false;
    }
    // A step of 0 would repeat the same item forever, and one beyond the input would make the
    // unsigned remaining count wrap.
    if (step == 0 || (!unlimited && step > remaining)) {
        *status = E::BadStepCount;
        return false;
    }
    result->step = step;
    result->produced = produced;
    return true;
}

ConversionError RunDecode(ConversionContext* context, const uint8_t* source, uint32_t length,
                          uint8_t* destination, uint32_t room, uint32_t* consumed,
                          uint32_t* written) {
    const CallOptions options = BeginCall(context);
    StreamCounters c;
    bool overflow = false;
    const Iso2022Config* cfg = context->iso2022Config;
    if (cfg == nullptr || context->descriptor == nullptr) {
        return FinishStream(context, 1, 2, E::NoDescriptor, c, false, destination != nullptr,
                            consumed, written);
    }
    // A continuing call keeps the registers the previous one left, so a text may be split between
    // calls while another set is selected.
    if (!options.continuing) {
        context->iso2022 = cfg->initial;
    }
    const HandlerSet handlers = DecodeHandlers(context, UnicodeForm::Ucs2);
    // Follows the live state only while output fits; it is what the context receives at the end.
    Iso2022State committed = context->iso2022;
    const bool unlimited = length == 0;
    uint32_t remaining = length;
    const uint8_t* p = source;
    bool first = true;
    ConversionError status = E::Ok;
    // The needed count grows even without a destination or after an overflow, so the total size is
    // known at the end. The first write that does not fit sets room to 0 and blocks the later
    // ones, so nothing is written beyond a gap.
    auto writeUnits = [&](const uint16_t* units, uint32_t n) {
        c.needed += n;
        if (destination == nullptr) {
            return;
        }
        if (!overflow && room >= n) {
            std::memcpy(destination + 2 * static_cast<size_t>(c.writtenUnits), units, 2 * n);
            c.writtenUnits += n;
            c.charsWritten += n;
            room -= n;
        } else {
            overflow = true;
            room = 0;
        }
    };
    // Must run after the item's output has been written, because the overflow flag decides whether
    // the item counts as consumed and its state is committed.
    auto advance = [&](uint32_t n) {
        c.walked += n;
        if (!overflow) {
            c.consumedUnits += n;
            committed = context->iso2022;
        }
        p += n;
        if (!unlimited) {
            remaining -= n;
        }
    };
    while (c.read < options.charLimit && c.converted < options.outputLimit &&
           (unlimited || remaining > 0)) {
        // A NUL ends the text in counted input too.
        if (*p == 0) {
            break;
        }
        // Sits inside the loop so that empty input yields no byte order mark.
        if (first && options.bomMode == 3) {
            const uint16_t bom = 0xFEFF;
            writeUnits(&bom, 1);
        }
        first = false;
        const Units u{p, unlimited ? 0 : remaining, kIso2022Byte};
        const Item it = ReadItem(&context->iso2022, cfg, u);
        c.lastUnits = it.consumed;
        c.lastChar = it.code;
        ConversionError e = it.status;
        uint32_t cp = it.code;
        if (e == E::Ok && it.kind == Iso2022ItemKind::Character && it.set != nullptr) {
            e = DecodeIso2022Set(context, it.set->identity, it.code, &cp);
        }
        // UCS-2 has one unit per character, so a supplementary character is an error here and goes
        // to the handler lookup.
        if (e == E::Ok && it.kind == Iso2022ItemKind::Character && cp > 0xFFFF) {
            e = E::OutOfRange;
        }
        if (e == E::Ok) {
            if (it.kind == Iso2022ItemKind::Character) {
                c.lastChar = cp;
                const uint16_t unit = static_cast<uint16_t>(cp);
                ++c.read;
                ++c.converted;
                writeUnits(&unit, 1);
                if (!overflow) {
                    ++c.consumedChars;
                }
            } else if (it.kind == Iso2022ItemKind::Escape) {
                ++c.read;
                if (!context->escapeStripping) {
                    uint16_t units[64];
                    uint32_t n = 0;
                    for (uint32_t i = it.consumed - it.escapeLength; i < it.consumed; ++i) {
                        // A control sequence has no fixed maximum length, so it is widened and
                        // written in pieces of 64 units.
                        if (n == 64) {
                            writeUnits(units, n);
                            n = 0;
                        }
                        units[n++] = p[i];
                    }
                    ++c.converted;
                    writeUnits(units, n);
                }
                if (!overflow) {
                    ++c.consumedChars;
                }
            }
            // Also moves over items without output, such as trailing designations; these do not
            // count as a character read.
            advance(it.consumed);
            continue;
        }
        // These two end the call without asking a handler. The item's own state changes are
        // dropped when the committed copy is put back.
        if (e == E::Truncated || e == E::IllegalSequence) {
            status = e;
            break;
        }
        HandlerStep step;
        uint8_t* out = destination != nullptr
                           ? destination + 2 * static_cast<size_t>(c.writtenUnits)
                           : nullptr;
        // After an overflow the handler is still called, with no room, so that its output enters
        // the needed count.
        const uint32_t handlerRoom = overflow ? 0 : room;
        if (!RunHandler(context, handlers, e, p, remaining, unlimited, it.consumed, out,
                        handlerRoom, &step, &status)) {
            break;
        }
        ++c.read;
        if (step.produced != 0) {
            ++c.converted;
            c.needed += step.produced;
            if (destination != nullptr && !overflow && step.produced <= handlerRoom) {
                c.writtenUnits += step.produced;
                c.charsWritten += step.produced;
                room -= step.produced;
            } else if (destination != nullptr) {
                overflow = true;
                room = 0;
            }
        }
        if (!overflow) {
            ++c.consumedChars;
        }
        // Moves by what the handler chose, which may differ from the length of the bad item.
        advance(step.step);
    }
    // After an overflow the loop has read on just to measure, so the live state is ahead of the
    // consumed input.
    context->iso2022 = committed;
    return FinishStream(context, 1, 2, status, c, overflow, destination != nullptr, consumed,
                        written);
}

ConversionError RunEncode(ConversionContext* context, const char16_t* source, uint32_t length,
                          uint8_t* destination, uint32_t room, uint32_t* consumed,
                          uint32_t* written) {
    const CallOptions options = BeginCall(context);
    StreamCounters c;
    bool overflow = false;
    const Iso2022Config* cfg = context->iso2022Config;
    if (cfg == nullptr || context->descriptor == nullptr) {
        return FinishStream(context, 2, 1, E::NoDescriptor, c, false, destination != nullptr,
                            consumed, written);
    }
    if (!options.continuing) {
        context->iso2022 = cfg->initial;
    }
    const HandlerSet handlers = EncodeHandlers(context, UnicodeForm::Ucs2);
    Iso2022State committed = context->iso2022;
    const bool unlimited = length == 0;
    uint32_t remaining = length;
    const char16_t* p = source;
    ConversionError status = E::Ok;
    bool reachedNul = false;
    auto account = [&](uint32_t n, ConversionError w, uint32_t units) {
        // One input item of n units whose output (units bytes) was written (Ok) or not.
        ++c.read;
        c.walked += n;
        c.needed += units;
        // Without a destination the status is an error, but overflow stays false, so a measuring
        // call still counts the input as consumed and commits its state.
        if (w == E::Ok) {
            c.writtenUnits += units;
            c.charsWritten += 1;
            room -= units;
        } else if (destination != nullptr) {
            overflow = true;
            room = 0;
        }
        if (!overflow) {
            ++c.consumedChars;
            c.consumedUnits += n;
            committed = context->iso2022;
        }
        p += n;
        if (!unlimited) {
            remaining -= n;
        }
    };
    while (c.read < options.charLimit && c.converted < options.outputLimit &&
           (unlimited || remaining > 0)) {
        const uint32_t unit = *p;
        c.lastUnits = 1;
        c.lastChar = unit;
        if (unit == 0) {
            reachedNul = true;
            break;
        }
        uint8_t* out = destination != nullptr ? destination + c.writtenUnits : nullptr;
        // Dropped wherever it occurs in the text, not just at the start. The helper counts one
        // character written for an Ok item, so that count is taken back.
        if (unit == 0xFEFF) {
            account(1, E::Ok, 0);
            --c.charsWritten;
            continue;
        }
        if (unit == kEsc) {
            // An escape sequence of the input: applied to the state and passed on.
            const Units u{reinterpret_cast<const uint8_t*>(p), unlimited ? 0 : remaining,
                          kIso2022Unit16};
            const Escape e = ParseEscape(&context->iso2022, cfg, u, 0);
            // A malformed sequence ends the call and is not offered to a handler.
            if (e.outcome == EscOutcome::Error) {
                status = e.error;
                break;
            }
            // A stripped sequence still changes the state but adds no bytes.
            const uint32_t n = context->escapeStripping ? 0 : e.length;
            ConversionError w = E::Ok;
            if (destination == nullptr) {
                w = E::NoOutputBuffer;
            } else if (overflow || room < n) {
                w = E::OutputTooSmall;
            } else {
                for (uint32_t i = 0; i < n; ++i) {
                    out[i] = static_cast<uint8_t>(p[i]);
                }
            }
            ++c.converted;
            account(e.length, n == 0 && destination != nullptr && !overflow ? E::Ok : w, n);
            continue;
        }
        ConversionError e = E::IllegalSequence;
        uint32_t w = 0;
        // A surrogate keeps the preset IllegalSequence and goes to the handler, since UCS-2 has no
        // pairs.
        if (!IsSurrogate(unit)) {
            e = EncodeIso2022Jp(unit, context, out, overflow ? 0 : room, &w);
        }
        // All three mean that the character has a code. The last two only lack space, and the
        // length in w still adds to the needed count.
        if (e == E::Ok || e == E::OutputTooSmall || e == E::NoOutputBuffer) {
            ++c.converted;
            account(1, e, w);
            continue;
        }
        // Only these two errors are put to a handler; an OutOfRange from the designation step, for
        // instance, ends the call.
        if (e != E::IllegalSequence && e != E::Unmappable) {
            status = e;
            break;
        }
        HandlerStep step;
        const uint32_t handlerRoom = overflow ? 0 : room;
        if (!RunHandler(context, handlers, e, p, remaining, unlimited, 1, out, handlerRoom, &step,
                        &status)) {
            break;
        }
        if (step.produced != 0) {
            ++c.converted;
            const bool fits = destination != nullptr && !overflow && step.produced <= handlerRoom;
            account(step.step, fits ? E::Ok : E::OutputTooSmall, step.produced);
        } else {
            // The handler skipped the input without output, so the character counted by the helper
            // is taken back.
            account(step.step, E::Ok, 0);
            --c.charsWritten;
        }
    }
    // The return to the single-byte set, unless the next call continues this text.
    const bool allConsumed = unlimited ? reachedNul : remaining == 0;
    // The closing sequence is left out only when the caller set the continuation bit 0x2 and the
    // whole input was used. After an error the text is not closed.
    if (status == E::Ok && !((context->continuation & 0x2) && allConsumed)) {
        Iso2022State* st = &context->iso2022;
        uint8_t bytes[8];
        uint32_t n = 0;
        // SI is right because the five configurations keep their single-byte set in G0.
        if (st->gl != cfg->singleByte->reg) {
            bytes[n++] = static_cast<uint8_t>(kShiftIn);
        }
        // After kanji in G0 this adds ESC ( B, 3 bytes. If only a shift was active, as with
        // katakana in G1, SI alone is enough.
        if (st->g[cfg->singleByte->reg] != cfg->singleByte) {
            std::memcpy(bytes + n, cfg->singleByte->escape, cfg->singleByte->escapeLength);
            n += cfg->singleByte->escapeLength;
        }
        if (n != 0) {
            c.needed += n;
            st->gl = cfg->singleByte->reg;
            st->g[cfg->singleByte->reg] = cfg->singleByte;
            // The reserve demanded by WriteIso2022Designation leaves room for these bytes after a
            // character it has written.
            if (destination != nullptr && !overflow && room >= n) {
                std::memcpy(destination + c.writtenUnits, bytes, n);
                c.writtenUnits += n;
                room -= n;
                committed = *st;
            } else if (destination != nullptr) {
                // The text then lacks its closing bytes, so the committed state keeps the other
                // set selected and matches what was really written.
                overflow = true;
            }
        }
        if (!overflow) {
            committed = *st;
        }
    }
    context->iso2022 = committed;
    return FinishStream(context, 2, 1, status, c, overflow, destination != nullptr, consumed,
                        written);
}

}  // namespace

// Each use ties three public entry points to one loop. The types and the unit widths 2 and 1 must
// agree with that loop's parameters and with the widths it passes to FinishStream.
CHARCONV_STREAM_ENTRIES(MeasureUcs2ToIso2022, ConvertUcs2ToIso2022String,
                        ConvertUcs2ToIso2022Counted, char16_t, uint8_t, 2, 1, RunEncode, true)
CHARCONV_STREAM_ENTRIES(MeasureIso2022ToUcs2, ConvertIso2022ToUcs2String,
                        ConvertIso2022ToUcs2Counted, uint8_t, char16_t, 1, 2, RunDecode, true)

ConversionError CheckCodePoint31(uint32_t value) {
    return CheckEncodable(value);
}

ConversionError CheckUnit16(uint32_t value) {
    // Looks at the low 16 bits only, so 0x1D800 is refused just like 0xD800.
    return IsSurrogate(value & 0xFFFF) ? E::IllegalSequence : E::Ok;
}

ConversionError CodePointToUcs2Unit(uint32_t value, char16_t* unit) {
    const ConversionError s = CheckCodePoint31(value);
    if (s != E::Ok) {
        return s;
    }
    // The value is judged before the pointer, so NoOutputBuffer is returned only for a value that
    // would fit in one unit.
    if (value > 0xFFFF) {
        return E::OutOfRange;
    }
    if (unit == nullptr) {
        return E::NoOutputBuffer;
    }
    *unit = static_cast<char16_t>(value);
    return E::Ok;
}

ConversionError CheckUcs2Value(uint32_t value, char16_t* unit) {
    return CodePointToUcs2Unit(value, unit);
}

}  // namespace charconv
