#include "widgets/chat/EmojiFilter.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <utility>

#include "engine/core/Node.h"
#include "engine/ui/Text.h"

namespace QV::WChat {

namespace {

bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool IsCombiningMark(char32_t c) {
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
}

void PutBigEndian(uint8_t* out, char32_t cp) {
    out[0] = static_cast<uint8_t>(cp >> 24);
    out[1] = static_cast<uint8_t>(cp >> 16);
    out[2] = static_cast<uint8_t>(cp >> 8);
    out[3] = static_cast<uint8_t>(cp);
}

uint32_t BigEndian(const std::vector<uint8_t>& bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

}  // namespace

std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto [cp, length] = engine::DecodeUtf8At(utf8, i);
        i += length;
        if (cp > 0xFFFF) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string FromUtf16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 3);
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (IsHigh(utf16[i]) && i + 1 < utf16.size() && IsLow(utf16[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        engine::AppendUtf8(out, cp);
    }
    return out;
}

void EmojiFilter::InitEmojiArray(std::string_view emojiString, const std::vector<uint8_t>& filterRangeArray) {
    if (HasInit) return;
    std::vector<FilterRangeInfo> ranges;
    for (size_t i = 0; i + 8 <= filterRangeArray.size(); i += 8)
        ranges.push_back({{filterRangeArray.begin() + static_cast<std::ptrdiff_t>(i),
                           filterRangeArray.begin() + static_cast<std::ptrdiff_t>(i + 4)},
                          {filterRangeArray.begin() + static_cast<std::ptrdiff_t>(i + 4),
                           filterRangeArray.begin() + static_cast<std::ptrdiff_t>(i + 8)}});
    // An element of any length gets a buffer of its own size, so no entry stops the list half-way.
    std::vector<std::vector<uint8_t>> emoji;
    for (size_t i = 0; i < emojiString.size();) {
        std::vector<uint8_t> element;
        for (bool first = true; i < emojiString.size(); first = false) {
            const auto [cp, length] = engine::DecodeUtf8At(emojiString, i);
            if (!first && !IsCombiningMark(cp)) break;
            element.resize(element.size() + 4);
            PutBigEndian(element.data() + element.size() - 4, cp);
            i += length;
        }
        emoji.push_back(std::move(element));
    }
    FilterList = std::move(ranges);
    emojiUnicodeList = std::move(emoji);
    TablesChanged();
    HasInit = true;
}

namespace {

// The tables as Validate searches them, and which lists they were made from.
struct Lookup {
    bool hasRanges = false;
    const FilterRangeInfo* rangesData = nullptr;
    size_t rangesSize = 0;
    const std::vector<uint8_t>* emojiData = nullptr;
    size_t emojiSize = 0;
    std::vector<std::pair<char32_t, char32_t>> refused;  // sorted, overlapping ranges merged
    std::vector<char32_t> allowed;                       // sorted single-character emoji
    // The same for the basic plane, one bit per code point (8 KiB each): most typed characters live there.
    using Bits = std::array<uint64_t, 1024>;
    Bits bmpRefused{}, bmpAllowed{};
};

bool Bit(const Lookup::Bits& bits, char32_t cp) {
    return (bits[cp >> 6] >> (cp & 63)) & 1u;
}
void SetBits(Lookup::Bits& bits, char32_t from, char32_t to) {
    for (char32_t cp = from; cp <= to && cp <= 0xFFFF; ++cp) bits[cp >> 6] |= uint64_t{1} << (cp & 63);
}
Lookup lookup_;

bool LookupIsCurrent() {
    const auto& FilterList = EmojiFilter::FilterList;
    const auto& emojiUnicodeList = EmojiFilter::emojiUnicodeList;
    return lookup_.hasRanges == FilterList.has_value() &&
           (!FilterList ||
            (lookup_.rangesData == FilterList->data() && lookup_.rangesSize == FilterList->size())) &&
           lookup_.emojiData == emojiUnicodeList.data() && lookup_.emojiSize == emojiUnicodeList.size();
}

}  // namespace

void EmojiFilter::TablesChanged() {
    auto made = std::make_unique<Lookup>();  // 16 KiB: not on the stack
    made->hasRanges = FilterList.has_value();
    if (FilterList) {
        made->rangesData = FilterList->data();
        made->rangesSize = FilterList->size();
        std::vector<std::pair<char32_t, char32_t>> ranges;
        for (const FilterRangeInfo& range : *FilterList) {
            // Ranges that are not one code point each way never match a 4-byte character.
            if (range.BeginCode.size() != 4 || range.EndCode.size() != 4) continue;
            const char32_t begin = BigEndian(range.BeginCode), end = BigEndian(range.EndCode);
            if (begin <= end) ranges.emplace_back(begin, end);
        }
        std::sort(ranges.begin(), ranges.end());
        for (const auto& range : ranges) {
            if (!made->refused.empty() && range.first <= made->refused.back().second + 1)
                made->refused.back().second = std::max(made->refused.back().second, range.second);
            else
                made->refused.push_back(range);
        }
    }
    made->emojiData = emojiUnicodeList.data();
    made->emojiSize = emojiUnicodeList.size();
    for (const auto& entry : emojiUnicodeList)
        if (entry.size() == 4) made->allowed.push_back(BigEndian(entry));
    std::sort(made->allowed.begin(), made->allowed.end());
    for (const auto& range : made->refused) SetBits(made->bmpRefused, range.first, range.second);
    for (const char32_t cp : made->allowed) SetBits(made->bmpAllowed, cp, cp);
    lookup_ = std::move(*made);
}

char16_t EmojiFilter::Validate(std::u16string& text, int& pos, char16_t ch) {
    if (IsHigh(ch)) return ch;
    const bool pair =
        pos > 0 && static_cast<size_t>(pos) <= text.size() && IsLow(ch) && IsHigh(text[pos - 1]);
    // A lone low surrogate encodes as the replacement character, as an encoder would.
    const char32_t cp = pair        ? 0x10000 + ((char32_t{text[pos - 1]} - 0xD800) << 10) + (ch - 0xDC00)
                        : IsLow(ch) ? char32_t{0xFFFD}
                                    : char32_t{ch};
    if (!LookupIsCurrent()) TablesChanged();  // only after the lists were replaced behind our back
    if (cp <= 0xFFFF) {
        if (Bit(lookup_.bmpAllowed, cp) || !FilterList || !Bit(lookup_.bmpRefused, cp)) return ch;
        return 0;  // a single unit: no pair to take back
    }
    // Whole code points, searched in sorted tables: the filter runs for every typed character.
    if (std::binary_search(lookup_.allowed.begin(), lookup_.allowed.end(), cp)) return ch;
    if (!FilterList) return ch;
    // The code point compared as one number: byte by byte would let in characters inside a range.
    const auto after = std::upper_bound(lookup_.refused.begin(), lookup_.refused.end(), cp,
                                        [](char32_t c, const auto& range) { return c < range.first; });
    if (after != lookup_.refused.begin() && cp <= std::prev(after)->second) {
        if (pair) {
            text.erase(static_cast<size_t>(pos - 1), 1);
            --pos;
        }
        return 0;
    }
    return ch;
}

char32_t EmojiFilterRegister::OnValidateInput(const std::string& text, int charIndex, char32_t addedChar) {
    // The field hands whole characters; one above U+FFFF is judged as its pair.
    std::u16string units = ToUtf16(text);
    int pos = charIndex;
    char16_t result;
    if (addedChar > 0xFFFF) {
        const char32_t v = addedChar - 0x10000;
        units.insert(units.begin() + std::clamp(pos, 0, static_cast<int>(units.size())),
                     static_cast<char16_t>(0xD800 + (v >> 10)));
        ++pos;
        result = EmojiFilter::Validate(units, pos, static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        return result != 0 ? addedChar : 0;
    }
    const size_t before = units.size();
    result = EmojiFilter::Validate(units, pos, static_cast<char16_t>(addedChar));
    if (result != 0) return addedChar;
    if (units.size() != before)
        if (engine::InputFieldBase* field = inputField.Get()) field->SetTextWithoutNotify(FromUtf16(units));
    return 0;
}

void EmojiFilterRegister::OnStart() {
    engine::Node* node = GetNode();
    auto* field = node != nullptr ? node->GetComponent<engine::InputFieldBase>() : nullptr;
    if (field == nullptr) return;
    inputField = field;
    // The field may outlive the register: without it, the field takes every character.
    field->onValidateInput = [self = engine::Ref<EmojiFilterRegister>(this)](
                                 const std::string& text, int charIndex, char32_t addedChar) {
        EmojiFilterRegister* live = self.Get();
        return live != nullptr ? live->OnValidateInput(text, charIndex, addedChar) : addedChar;
    };
}

}  // namespace QV::WChat
